/*
 * Cooks one frame: it clears the old results, imports a stored mesh or meshes the particles, and
 * reorders the axes last. On the particle path, the parameters become stages, `MesherCore` fills a
 * working mesh and a sea extension, and their arrays then move into the public results. The
 * instances refer to the `extensionMesh_` member, so the meshes and the instances are cleared and
 * converted together.
 */
#include "core/mesher/tavo_mesher.h"

#include "core/foundation/tavo_common.h"
#include "core/mesher/inputs/mesh_inputs.h"
#include "core/mesher/inputs/particle_inputs.h"
#include "core/mesher/mesher_core.h"
#include "core/mesher/ocean/extension_mesh.h"
#include "core/mesher/ocean/sea_tiles.h"
#include "core/mesher/result_conversion.h"
#include "core/mesher/single_precision.h"
#include "core/mesher/stages_from_params.h"

namespace TAVO::v5_0 {

using namespace corvane;

namespace {

// The particles are read with this mode; the axis order set in the parameters is applied to the
// finished results at the end of `cook`.
constexpr uint32_t kFileAxes = 0;
constexpr uint32_t kExchangeYZ = 1;
constexpr uint32_t kExchangeXZ = 2;

} // namespace

// Only the address is kept, so `cook` works with the values that `params` holds when it is called.
TAVOMesher::TAVOMesher(const TAVO_MesherParams& params) : params_(&params) {}

TAVOMesher::~TAVOMesher() = default;

void TAVOMesher::cook()
{
    clearResults();
    try {
        // Import needs both the switch and an existing file; with the file missing, the particles
        // are meshed instead.
        const TAVO_MesherImportVQMeshes& import = params_->mesherImportVQMeshes_;
        if (import.insert_ && tavo_common::fileExists(import.filesBin_))
            importFrameMesh(*params_, mesh_);
        else
            meshParticles();
    } catch (...) {
        // A failure can come after some results are filled, for instance between the two
        // `convertMesh` calls, so they are cleared before the exception goes on.
        clearResults();
        throw;
    }
    convertToAxis(params_->mesherGlobals_.axis_);
}

void TAVOMesher::meshParticles()
{
    const TAVO_MesherSystem& system = params_->mesherSystem_;
    const TAVO_MesherClipping& clipping = params_->mesherClipping_;
    const LogCallback log = system.logCallback_;

    const std::vector<Mesh> clipMeshes = loadClipObjects(*params_);
    Mesh waveMesh;
    if (params_->mesherUndula_.insertUndula_) loadWaveMesh(*params_, waveMesh);

    MesherStages stages = stagesFromParams(*params_);
    stages.clipMeshes_ = clipMeshes;
    const auto sequences = gatherSequences(*params_);
    // Returning early leaves the results as `cook` cleared them.
    if (!sequences) return;
    ParticlesDataStdFileSequence particles(&*sequences, &kFileAxes, &stages.magCode_, clipping.bounds_,
                                           clipping.isBounded_);
    particles.setThreads(stages.threads_);
    MesherCore core(stages, particles, system.interruptCallback_);
    core.loadParticles(waveMesh);

    logMessage(log, LogLevel::Progress, "Start meshing with %d threads", static_cast<int>(system.threads_));
    MeshChannelSet set;
    Mesh extension;
    addExtensionChannels(extension);
    core.run(set, extension);
    logMessage(log, LogLevel::Progress, "End meshing");
    logMessage(log, LogLevel::Progress, "Main mesh with %u polygons", set.mesh().numTriangles());
    if (extension.numTriangles() != 0)
        logMessage(log, LogLevel::Progress, "Extension mesh with %u polygons", extension.numTriangles());
    // Without a main mesh nothing is delivered, not even an extension that has polygons.
    if (set.mesh().numTriangles() == 0) return;
    // Has to come before `convertMesh`, which moves the positions and triangles out of the working
    // mesh.
    warnOfSinglePrecision(set.mesh(), stages.polygonSize_, log);

    convertMesh(set.mesh(), mesh_);
    convertMesh(extension, extensionMesh_);
    convertExtensionChannels(extension, extensionMesh_);
    // The sea level comes from the run's outcome rather than from the stages.
    if (core.seaOutcome().instanceTile && extensionMesh_.numFaces_ != 0)
        placeInstances(instanceOffsets(stages, core.seaOutcome().seaLevel));
    convertChannels(set, params_->mesherMagnitudes_, mesh_);
}

void TAVOMesher::placeInstances(std::span<const Vector3D> offsets)
{
    instances_.resize(checkedCount(offsets.size()));
    // Every instance points to the same `extensionMesh_`, so a copy of the sea costs an offset and
    // a pointer, not geometry.
    for (uint32_t i = 0; i < instances_.size(); ++i) instances_[i] = TAVOInstance(offsets[i], &extensionMesh_);
}

void TAVOMesher::clearResults()
{
    mesh_ = extensionMesh_ = TAVO_Mesh();
    instances_.resize(0);
}

void TAVOMesher::convertToAxis(uint32_t mode)
{
    mesh_.convertToAxis(mode);
    extensionMesh_.convertToAxis(mode);
    instances_.convertToAxis(mode);
}

void TAVOMesher::setHoudiniAxisSetup()
{
    convertToAxis(kExchangeXZ);
}

void TAVOMesher::setMayaAxisSetup()
{
    convertToAxis(kExchangeXZ);
}

void TAVOMesher::setXSIAxisSetup()
{
    convertToAxis(kExchangeXZ);
}

void TAVOMesher::setMaxAxisSetup()
{
    convertToAxis(kExchangeYZ);
}

int getTAVOMeshAprox(TAVO_MesherParams* params, const float* quality, TAVO_Mesh* out)
{
    // Quality outside 0 to 100 is clamped, so 150 gives a share of 1 and changes nothing.
    const double share = std::clamp(*quality, 0.0F, 100.0F) / 100.0;
    TAVO_MesherGlobals& globals = params->mesherGlobals_;
    const double fine = globals.polygonSize_;
    globals.smooth_ *= share;
    // Blends from ten times the size at share 0 to the size itself at share 1: a size of 0.2 at
    // quality 50 gives 1.8 * 0.5 + 0.2 = 1.1. The new values stay in `params`, so a further call
    // starts from them.
    globals.polygonSize_ = (10 * fine - fine) * (1 - share) + fine;

    *out = TAVO_Mesh();
    TAVOMesher mesher(*params);
    mesher.cook();
    // The mesher and its mesh end with this function, so `out` takes a copy.
    out->copy(mesher.mesh_);
    return out->numVertices_ > 0 ? 1 : 0;
}

} // namespace TAVO::v5_0
