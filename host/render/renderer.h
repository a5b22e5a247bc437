#pragma once

#include "host/render/render.h"

#include <variant>

/// The one object of the scene.
struct VRAY_Object {
    UT_Matrix4D transform;
    std::string surfaceShader;
    std::shared_ptr<const GU_Detail> geometry;
};

namespace standin {

/// What stands behind a procedural's calls: it answers from a request, and records what it is handed.
class Renderer {
public:
    /// Throws `UsageError` when the request does not fit the table.
    Renderer(std::span<const VRAY_ProceduralArg> table, const RenderRequest& request);

    void adopt(VRAY_Procedural& procedural) { procedural.renderer_ = this; }

    struct Numbers {
        std::vector<double> reals;
        std::vector<int> integers;
    };

    /// `Value` is `Numbers` or `std::string`. Null when no such argument is delivered.
    template <class Value>
    const Value* argument(const char* name) const
    {
        const auto found = arguments_.find(name);
        return found == arguments_.end() ? nullptr : std::get_if<Value>(&found->second);
    }

    /// Empty when it is absent.
    std::span<const double> setting(const char* name) const;
    const VRAY_Object& sceneObject() const { return sceneObject_; }

    GU_Detail* allocateGeometry();
    /// Takes an allocated geometry out of the pending ones.
    std::unique_ptr<GU_Detail> claimGeometry(GU_Detail* geometry);
    std::size_t pendingGeometries() const { return pendingGeometries_.size(); }

    /// An object that was left open is dropped.
    void openObject() { openObject_.emplace(); }
    RenderedObject& currentObject();
    /// An object that was given nothing is dropped.
    void closeObject();
    std::vector<RenderedObject>& objects() { return objects_; }

private:
    void readArguments(std::span<const VRAY_ProceduralArg> table, const RenderRequest& request);
    void readSettings(const RenderRequest& request);

    std::map<std::string, std::variant<Numbers, std::string>> arguments_;
    std::map<std::string, std::vector<double>> settings_;
    VRAY_Object sceneObject_;
    std::vector<std::unique_ptr<GU_Detail>> pendingGeometries_;
    std::optional<RenderedObject> openObject_;
    std::vector<RenderedObject> objects_;
};

} // namespace standin
