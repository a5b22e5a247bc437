/*
 * Makes or loads the mesh in initialize and hands it to the renderer in render. The arguments are
 * turned into members during initialize, and render works from those. The mesh sits in mesher_ or
 * in loadedMesh_, and mesh() hides which. A failure caught in either step drops it, after which
 * render finds none and just logs that. The objects of a render are all built before the first is
 * opened.
 */
#include "plugins/common/procedural/mesh_procedural.h"

#include "core/foundation/file_frame.h"
#include "plugins/common/host_vectors.h"
#include "plugins/common/out_of_memory.h"
#include "plugins/common/procedural/log_sink.h"

#include <iostream>

namespace procedural {

using corvane::TAVO_Mesh;

namespace {

constexpr int kProgress = static_cast<int>(corvane::LogLevel::Progress);
constexpr int kError = static_cast<int>(corvane::LogLevel::Error);
constexpr int kBoxFromMesh = 0;
// Values of "action", with kLoad below. Any other value makes the mesh without saving it.
constexpr int kMeshAndSave = 1;
constexpr int kLoad = 2;

UT_BoundingBox boxOf(TAVO_Mesh& mesh)
{
    // Must come first, as bbox_ is read right after it: three floats for one corner, then three
    // for the opposite one.
    mesh.computeBoundingBox();
    const float* box = mesh.bbox_;
    return boxSpanning({box[0], box[1], box[2]}, {box[3], box[4], box[5]});
}

} // namespace

int MeshProcedural::initialize(const UT_BoundingBox*)
{
    try {
        const RenderView view(*this);
        box_ = boxSpanning(toHost(arguments_.triple("vmproc_minbound")), toHost(arguments_.triple("vmproc_maxbound")));
        // Scales the shutter to the unit of the velocities: a shutter of 0.5 and a scale of 24
        // give 12.
        blurTime_ = arguments_.real("shutter") * view.velocityScale;
        wantsWeights_ = arguments_.isOn("weights");
        // A repeated initialisation would otherwise append the same attributes again.
        wantedAttributes_.clear();
        for (const auto& [toggle, attribute, fillToggle] : attributes_) {
            if (toggle && !arguments_.isOn(toggle)) continue;
            PointAttribute& wanted = wantedAttributes_.emplace_back(attribute);
            // The attribute is still added, but without values. `wanted` is a copy, so the shared
            // table keeps its array.
            if (fillToggle && !arguments_.isOn(fillToggle)) wanted.array = nullptr;
        }
        params_ = buildMesherParams(arguments_, view);
        makeMesh();
    } catch (const std::exception& error) {
        // makeMesh puts the mesher in place before it cooks, so a cook that throws leaves one
        // behind. Without this, mesh() would offer it to render.
        releaseMesh();
        printLogMessage(kError, "%s::initialize() failed: %s", className(), failureWords(error));
    } catch (...) {
        releaseMesh();
        printLogMessage(kError, "%s::initialize() failed", className());
    }
    return 1;
}

TAVO_Mesh* MeshProcedural::mesh()
{
    // makeMesh empties both holders before it fills one, so at most one of them is set.
    if (loadedMesh_) return &*loadedMesh_;
    return mesher_ ? &mesher_->mesh_ : nullptr;
}

void MeshProcedural::releaseMesh()
{
    mesher_.reset();
    loadedMesh_.reset();
}

uint32_t MeshProcedural::frameNumber() const
{
    return corvane::fileFrame(arguments_.precise("frame"));
}

void MeshProcedural::makeMesh()
{
    printLogMessage(kProgress, "Using %u processor(s)\n", params_.mesherSystem_.threads_);
    // Frees the old mesh before the new one takes memory, and leaves no earlier mesher for
    // mesher() to return after a load.
    releaseMesh();
    const int action = arguments_.integer("action");
    if (action == kLoad) {
        loadMesh();
    } else {
        mesher_.emplace(params_).cook();
        // Returns before the box step, so a mesh that is saved keeps the box given by the
        // arguments.
        if (action == kMeshAndSave) return saveMesh();
        printLogMessage(kProgress, "Mesh with %u polygons computed", mesh()->numFaces_);
    }
    if (arguments_.integer("vmproc_boxstyle") == kBoxFromMesh) box_ = boxOf(*mesh());
}

void MeshProcedural::loadMesh()
{
    const std::string file = arguments_.text("abc_file");
    // The mesh object exists before the load is tried, so mesh() is not null in makeMesh's box
    // step even when loading fails.
    if (loadedMesh_.emplace().loadAbc(file.c_str(), frameNumber(), arguments_.integer("axis"), false))
        printLogMessage(kProgress, "Mesh with %u polygons loaded", mesh()->numFaces_);
    else
        printLogMessage(kError, "Mesh could not be loaded from %s", file.c_str());
}

// A failed save is logged and nothing more: the mesh stays and is still rendered.
void MeshProcedural::saveMesh()
{
    const std::string file = arguments_.text("abc_file");
    if (mesh()->saveAbc(file.c_str(), frameNumber(), arguments_.real("fps"), arguments_.integer("axis"), false, 0))
        printLogMessage(kProgress, "Mesh with %u polygons and saved in %s", mesh()->numFaces_, file.c_str());
    else
        printLogMessage(kError, "Mesh could not be saved in %s", file.c_str());
}

void MeshProcedural::render()
{
    if (!mesh()) return printLogMessage(kProgress, "TAVO Mesher initialization error.\n");
    const char* name = className();
    // Two levels are needed because the inner handler renders the incoming geometry, which may
    // itself throw, and a handler's exception can be caught only by an enclosing try.
    try {
        try {
            // Leaves the function on success, so the releaseMesh at the end runs after a failure.
            return renderMesh();
        } catch (const ProceduralException& error) {
            std::cout << name << "_Exception::what() - " << name << " exception:  " << error.what() << std::endl;
            std::cerr << name << "::render() - Exception encountered, copying incoming geometry\n\n";
            renderIncomingGeometry();
        }
    } catch (const std::bad_alloc&) {
        std::cerr << name << "::render() - " << kNotEnoughMemory << ", freeing geometry and exiting\n\n";
    } catch (...) {
        std::cerr << name << "::render() - Unknown exception encountered, freeing geometry and exiting\n\n";
    }
    releaseMesh();
}

OwnedGeometry MeshProcedural::meshToGeometry(const TAVO_Mesh& mesh) const
{
    OwnedGeometry geometry(allocateGeometry(), {this});
    // The points come first, since the attributes are written to the points already there.
    addMeshElements(*geometry, mesh);
    for (const PointAttribute& attribute : wantedAttributes_) addMeshAttribute(*geometry, mesh, attribute);
    if (wantsWeights_) addMeshWeights(*geometry, mesh);
    return geometry;
}

void MeshProcedural::renderMesh()
{
    UT_String shader;
    querySurfaceShader(queryObject(nullptr), shader);
    // The renderer keeps every object as it is closed, so a render that fails half way would leave it half a scene.
    std::vector<ObjectToAdd> objects;
    objects.push_back({meshToGeometry(*mesh()), Blur::Velocity, std::nullopt});
    buildMoreObjects(objects);
    // The geometry now has its own copy of the data, so a loaded mesh can be freed before the
    // renderer starts taking objects.
    loadedMesh_.reset();
    for (ObjectToAdd& object : objects) addObject(std::move(object), shader);
}

void MeshProcedural::buildMoreObjects(std::vector<ObjectToAdd>&) const {}

void MeshProcedural::addObject(ObjectToAdd object, const UT_String& shader)
{
    openGeometryObject();
    // Ownership passes to the renderer here. The bare pointer is kept because the blur call must
    // name the same geometry.
    GU_Detail* handedOver = object.geometry.release();
    addGeometry(handedOver, 0);
    // Moves the points by their attribute "v", so the table of attributes has to supply one under
    // that name.
    if (object.blur == Blur::Velocity) addVelocityBlurGeometry(handedOver, blurTime_, "v");
    if (object.transform) setPreTransform(*object.transform, blurTime_);
    setComputeN(1);
    if (shader.isstring()) setSurface(shader, 0);
    closeObject();
}

void MeshProcedural::renderIncomingGeometry()
{
    OwnedGeometry geometry(allocateGeometry(), {this});
    // The incoming geometry is const and belongs to the host, so a copy is handed over. Without
    // any, the object is empty.
    if (const GU_Detail* incoming = queryGeometry(queryObject(nullptr), 0)) geometry->copy(*incoming);
    openGeometryObject();
    addGeometry(geometry.release(), 0);
    closeObject();
}

} // namespace procedural
