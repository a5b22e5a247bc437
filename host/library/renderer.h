#pragma once

#include "host/interface/nodes.h"
#include "host/interface/procedural.h"
#include "host/interface/volume.h"
#include "host/library/plugin.h"

#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace standin {

/// What a procedural has said about one object.
struct RenderObject {
    std::unique_ptr<GU_Detail> geometry;
    UT_Matrix4 transform;
    std::optional<double> blurTime;
    std::string blurAttribute;
    bool computeNormals = false;
    std::string shader;
    UT_BoundingBox box; ///< Of the procedural, or the child, that made it.
    /// A volume object's geometry is empty. The plug-in must outlive the volume.
    std::unique_ptr<VGEO_Volume> volume;
};

/// The volume's "density" attribute, or 0 when it has none.
float sampleDensity(const VGEO_Volume& volume, const UT_Vector3& position);

struct Rendering {
    UT_BoundingBox box; ///< As the procedural reported it.
    std::vector<RenderObject> objects;
};

/// Runs the procedural of a plug-in and records what it is handed. Wrong names and values throw a `UsageError`.
class Renderer {
public:
    /// `plugin` must outlive the renderer. Throws a `Failure` when it holds no procedural.
    explicit Renderer(const Plugin& plugin, double frame = 1);
    /// Renders a node of a `RenderNodeType`, with its parameters at `frame` as the arguments. Texts are taken raw and
    /// expanded as given ones are. Throws a `Failure` for a node of another type.
    explicit Renderer(OP_Node& renderNode, double frame = 1);

    std::span<const VRAY_ProceduralArg> argumentTable() const { return table_; }

    /// Variables in a text are expanded; a tuple is its numbers between blanks.
    void setArgument(const std::string& name, const std::string& text);
    /// Changes one of the settings of an ordinary camera and an object in front of it.
    void setSetting(const std::string& name, const std::string& text);

    /// A child procedural is rendered and deleted as it arrives.
    Rendering render();
    /// Runs `procedural` in place of the plug-in's own, with the same arguments.
    Rendering render(VRAY_Procedural& procedural);
    /// Shows each object to `visit` and keeps none. Returns the procedural's box.
    UT_BoundingBox stream(std::function<void(RenderObject&)> visit);
    /// Calls `step` after each procedural's initialisation and box, before its render, where a renderer does work of
    /// its own.
    void betweenInitializeAndRender(std::function<void()> step) { between_ = std::move(step); }

private:
    friend VRAY_Procedural;

    struct Argument {
        bool isText = false;
        std::string text;
        const char* textPointer = nullptr;
        std::vector<fpreal> reals;
        std::vector<int> integers;
    };

    const Argument* findArgument(const char* name, bool isText) const;
    static void setNumbers(Argument& argument, std::vector<fpreal> numbers);
    std::unique_ptr<VRAY_Procedural> allocate() const;
    UT_BoundingBox run(VRAY_Procedural& procedural);
    /// The object that the procedural has opened; throws a `Failure` when none is.
    RenderObject& openObject();
    void closeObject();

    const Plugin& plugin_;
    double frame_;
    std::span<const VRAY_ProceduralArg> table_;
    std::map<std::string, Argument, std::less<>> arguments_;
    std::map<std::string, std::vector<double>, std::less<>> settings_;
    std::string shader_;
    GU_Detail incoming_;
    std::optional<RenderObject> open_;
    std::unique_ptr<VRAY_Procedural> child_;
    UT_BoundingBox runningBox_;
    std::function<void(RenderObject&)> visit_;
    std::function<void()> between_;
};

} // namespace standin
