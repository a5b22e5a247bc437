#include "plugins/common/procedural/mesh_procedural.h"

#include "plugins/common/host_vectors.h"
#include "plugins/common/procedural/log_sink.h"

#include <iostream>

namespace procedural {

using corvane::TAVO_Mesh;

namespace {

constexpr int kProgress = static_cast<int>(corvane::LogLevel::Progress);
constexpr int kError = static_cast<int>(corvane::LogLevel::Error);
constexpr int kBoxFromMesh = 0;

UT_BoundingBox boxOf(TAVO_Mesh& mesh)
{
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
        blurTime_ = arguments_.real("shutter") * view.velocityScale;
        wantsWeights_ = arguments_.isOn("weights");
        wantedAttributes_.clear();
        for (const auto& [toggle, attribute] : attributes_)
            if (!toggle || arguments_.isOn(toggle)) wantedAttributes_.push_back(attribute);
        params_ = buildMesherParams(arguments_, view);
        makeMesh();
    } catch (const std::exception& error) {
        mesher_.reset();
        printLogMessage(kError, "%s::initialize() failed: %s", className(), error.what());
    }
    return 1;
}

void MeshProcedural::makeMesh()
{
    printLogMessage(kProgress, "Using %u processor(s)\n", params_.mesherSystem_.threads_);
    mesher_.emplace(params_).cook();
    printLogMessage(kProgress, "Mesh with %u polygons computed", mesher_->mesh_.numFaces_);
    if (arguments_.integer("vmproc_boxstyle") == kBoxFromMesh) box_ = boxOf(mesher_->mesh_);
}

void MeshProcedural::render()
{
    if (!mesher_) return printLogMessage(kProgress, "TAVO Mesher initialization error.\n");
    const char* name = className();
    try {
        try {
            return renderMesh();
        } catch (const ProceduralException& error) {
            std::cout << name << "_Exception::what() - " << name << " exception:  " << error.what() << std::endl;
            std::cerr << name << "::render() - Exception encountered, copying incoming geometry\n\n";
            renderIncomingGeometry();
        }
    } catch (...) {
        std::cerr << name << "::render() - Unknown exception encountered, freeing geometry and exiting\n\n";
    }
    mesher_.reset();
}

OwnedGeometry MeshProcedural::meshToGeometry(const TAVO_Mesh& mesh) const
{
    OwnedGeometry geometry(allocateGeometry(), {this});
    addMeshElements(*geometry, mesh);
    for (const PointAttribute& attribute : wantedAttributes_) addMeshAttribute(*geometry, mesh, attribute);
    if (wantsWeights_) addMeshWeights(*geometry, mesh);
    return geometry;
}

void MeshProcedural::renderMesh()
{
    UT_String shader;
    querySurfaceShader(queryObject(nullptr), shader);
    OwnedGeometry geometry = meshToGeometry(mesher_->mesh_);

    openGeometryObject();
    addMovingGeometry(*this, std::move(geometry), blurTime_);
    if (shader.isstring()) setSurface(shader, 0);
    closeObject();
}

void MeshProcedural::renderIncomingGeometry()
{
    OwnedGeometry geometry(allocateGeometry(), {this});
    if (const GU_Detail* incoming = queryGeometry(queryObject(nullptr), 0)) geometry->copy(*incoming);
    openGeometryObject();
    addGeometry(geometry.release(), 0);
    closeObject();
}

} // namespace procedural
