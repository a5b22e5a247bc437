#pragma once

#include "host/geometry/geometry_view.h"
#include "host/include/gu_detail.h"
#include "host/include/vray_procedural.h"
#include "host/plugin/plugin.h"

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

namespace standin {

/// Values by name, written as on the command line: a tuple is "1 10".
using NamedTexts = std::map<std::string, std::string>;

/// The scene around a procedural.
struct RenderRequest {
    NamedTexts arguments = {};
    /// Those not given have the values of `defaultRenderSettings`.
    NamedTexts settings = {};
    /// Rounded to the nearest frame, it expands `$F`, and fills the argument `frame` unless that is given.
    double frame = 1;

    /// From the object's space to the camera's.
    UT_Matrix4D objectTransform = {};
    std::string surfaceShader = {};
    /// What `queryGeometry` answers; null stands for an empty geometry.
    std::shared_ptr<const GU_Detail> incomingGeometry = {};
    /// What `initialize` is given.
    std::optional<UT_BoundingBox> box = {};

    /// When false, the getters answer null for every argument that is not in `arguments`.
    bool deliverDefaults = true;
    /// The settings that `import` fails for.
    std::set<std::string> absentSettings = {};
};

struct VelocityBlur {
    double time;
    std::string attribute;
};

/// What a procedural handed over between opening an object and closing it.
struct RenderedObject {
    /// Never null.
    std::unique_ptr<GU_Detail> geometry;
    double geometryTime = 0;
    std::optional<VelocityBlur> velocityBlur;
    std::optional<UT_Matrix4> preTransform;
    double preTransformTime = 0;
    bool computeNormals = false;
    std::optional<std::string> surface;
    double surfaceTime = 0;

    GeometryView view() const { return *geometry; }
};

struct RenderResult {
    /// What `initialize` answered; after 0 the procedural is asked nothing more.
    int initialized = 0;
    UT_BoundingBox box;
    std::vector<RenderedObject> objects;
    /// Geometries that were allocated, and neither added nor freed.
    std::size_t leakedGeometries = 0;
};

/// The rows of a procedural's argument table, without the empty one. Throws `FileError` for another kind of plug-in.
HOST_API std::span<const VRAY_ProceduralArg> proceduralArguments(const Plugin& plugin);

/// Every render setting that there is, with the value of an ordinary camera.
HOST_API const NamedTexts& defaultRenderSettings();

/// Allocates the plug-in's procedural, initialises it, asks for its box, renders it and deletes it.
/// Throws `UsageError` for an unknown name or an unfit value; what the plug-in throws passes through.
HOST_API RenderResult render(const Plugin& plugin, const RenderRequest& request);

/// An allocated procedural in its scene, for a caller that takes the steps of `render` itself.
class HOST_API ProceduralRun {
public:
    ProceduralRun(const Plugin& plugin, const RenderRequest& request);
    ~ProceduralRun();

    VRAY_Procedural& procedural() { return *procedural_; }
    /// The objects closed so far.
    std::vector<RenderedObject>& objects();
    /// Geometries that were allocated, and so far neither added nor freed.
    std::size_t pendingGeometries() const;

private:
    std::unique_ptr<Renderer> renderer_;
    std::unique_ptr<VRAY_Procedural> procedural_;
};

} // namespace standin
