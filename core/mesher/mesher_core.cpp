/*
 * Takes the particles of a frame through loading, meshing, clipping, filtering, channels and
 * displacement. `loadParticles` must run before `run`: it fills `particles_` and turns the kernel
 * setting in `stages_` from a percentage into a length, which the meshing then reads. The stages
 * hand on one mesh inside the channel set, so their order matters, and an empty mesh after
 * clipping ends the run. A stop is remembered in `stopRequested_`, and `run` clears the mesh at
 * the end if one was asked for. Where no surface comes out, the log gets the reason.
 */
#include "core/mesher/mesher_core.h"

#include "core/mesher/channels/curvature.h"
#include "core/mesher/channels/particle_channels.h"
#include "core/mesher/channels/splashity.h"
#include "core/mesher/channels/uv_mapping.h"
#include "core/mesher/clipping/object_clipping.h"
#include "core/mesher/displacement/displacement.h"
#include "core/mesher/filters/filters.h"
#include "core/mesher/inputs/particle_inputs.h"
#include "core/mesher/level_set/level_set_meshing.h"
#include "core/mesher/lone_particles.h"
#include "core/mesher/optimize/decimation.h"
#include "core/particles/camera_frustum.h"

namespace corvane {
namespace {

/// Whether the polygoniser knows `type`; settings from outside may hold any number.
bool namesAField(FieldType type)
{
    switch (type) {
    case FieldType::Metaballs:
    case FieldType::Spheres:
    case FieldType::AveragePosition:
    case FieldType::Anisotropic: return true;
    }
    // A number cast to `FieldType` that matches no enumerator passes through the switch and ends
    // here.
    return false;
}

} // namespace

// The wave's particles join those of the caches first, so the camera cull and the radius rule
// treat both alike.
void MesherCore::loadParticles(const Mesh& waveMesh)
{
    particles_.load();
    logCacheProblems(stages_.logCallback_, particles_.problems_);
    if (stages_.insertUndula_) addWaveParticles(waveMesh, stages_.qzRadius_, particles_);
    // Counted after the wave is added and before the cull: a count above zero with no particles
    // left means that the camera clipping removed them all.
    const uint32_t loaded = particles_.size();
    if (stages_.cameraClip_) cullByCamera();
    // The largest radius is asked for after the cull, so the kernel radius follows the particles
    // that are left to mesh.
    applyRadiusRule();
    if (particles_.size() == 0) reportNoParticles(loaded);
}

// Farms render unattended, so an empty frame says why in the log.
void MesherCore::reportNoParticles(uint32_t loaded) const
{
    const LogCallback log = stages_.logCallback_;
    if (loaded != 0)
        logMessage(log, LogLevel::Warning,
                   "Nothing is meshed: camera clipping leaves out every one of the %u particles", loaded);
    else if (particles_.cachesRead() == 0)
        // A cache that was rejected has said why in a line of its own.
        logMessage(log, LogLevel::Warning, "Nothing is meshed: no particle cache of this frame is read");
    else
        // The rules that removed the particles say what to change.
        logMessage(log, LogLevel::Warning, "Nothing is meshed: the %u particle cache(s) read hold no particle%s%s",
                   particles_.cachesRead(), stages_.bounded_ ? " within the clipping box" : "",
                   leftOutWords(particles_.leftOut_).c_str());
}

// Spheres much smaller than the polygon size fall between the lattice's nodes.
void MesherCore::reportNoSurface() const
{
    const LogCallback log = stages_.logCallback_;
    const double largest = particles_.getMaxRadius();
    if (particles_.subtractivePosition_.empty())
        logMessage(
            log, LogLevel::Warning,
            "Nothing is meshed: the %u particle(s), whose largest radius is %g, enclose no node of the lattice at "
            "polygon size %g",
            particles_.size(), largest, stages_.polygonSize_);
    else
        logMessage(log, LogLevel::Warning,
                   "Nothing is meshed: the %u particle(s), whose largest radius is %g, less the %u subtractive one(s), "
                   "enclose no node of the lattice at polygon size %g",
                   particles_.size(), largest, particles_.subtractivePosition_.size(), stages_.polygonSize_);
}

// Expects `lone` above zero. With 5 lone out of 5 the whole mesh is missing; with 2 out of 5 only
// their part of the surface is.
void MesherCore::reportLoneParticles(uint32_t lone) const
{
    const LogCallback log = stages_.logCallback_;
    if (lone == particles_.size())
        logMessage(log, LogLevel::Warning,
                   "Nothing is meshed: none of the %u particle(s) has another within the kernel radius %g, and the "
                   "anisotropic field draws no surface around a particle alone",
                   lone, stages_.smoothRadius_);
    else
        logMessage(log, LogLevel::Warning,
                   "%u of %u particles leave no surface: the anisotropic field draws none around a particle with no "
                   "other within the kernel radius %g",
                   lone, particles_.size(), stages_.smoothRadius_);
}

void MesherCore::cullByCamera()
{
    cullParticlesByPlanes(particles_,
                          buildCameraFrustum(stages_.cameraPosition_, stages_.cameraTarget_, stages_.cameraUp_,
                                             stages_.fov_, stages_.fovRatio_, stages_.nearPlane_, stages_.farPlane_));
}

// Replaces the percentage in `smoothRadius_` by a length, in place, so it may run only once for
// each setting. With a largest radius of 2 and 50 percent, metaballs get (1.9 + 1.2) * 2 = 6.2,
// while spheres get 4 + 3 = 7. A second run would take that 7 for a percentage and give 4.42.
void MesherCore::applyRadiusRule()
{
    const double radius = particles_.getMaxRadius();
    const double percent = stages_.smoothRadius_;
    // A number that names no field takes this branch too; `meshParticles` turns it down later,
    // unless OpenVDB does the meshing.
    if (stages_.fieldType_ != FieldType::Spheres && stages_.fieldType_ != FieldType::AveragePosition) {
        stages_.smoothRadius_ = (percent * 3.8 / 100 + 1.2) * radius;
    } else if (percent > 0) {
        // Any percentage above zero turns spheres into the average position field.
        stages_.smoothRadius_ = 2 * radius + 3 * radius * percent / 100;
        stages_.fieldType_ = FieldType::AveragePosition;
    } else {
        // At zero or below, the field type stays as it was set and the kernel is just the largest
        // radius.
        stages_.smoothRadius_ = radius;
    }
}

void MesherCore::run(MeshChannelSet& set, Mesh& extension)
{
    runStages(set, extension);
    // The stages after the meshing may still run once a stop has come, so a half-processed mesh is
    // dropped here.
    if (stopRequested()) set.mesh().clear();
}

bool MesherCore::stopRequested()
{
    // The `||` stops at a remembered yes, so the callback is not asked again and its later answers
    // cannot undo the stop.
    return stopRequested_ = stopRequested_ || interrupted(interruptCallback_);
}

void MesherCore::runStages(MeshChannelSet& set, Mesh& extension)
{
    // `loadParticles` has already logged why there are none.
    if (particles_.size() == 0) return;
    meshParticles(set);
    // Taken before the clipping, so that the warning below blames the clip objects only if there
    // was a surface to remove.
    const uint32_t meshed = set.mesh().numTriangles();
    clipByObjects(stages_, particles_.position_, set);
    if (set.mesh().numTriangles() == 0) {
        if (meshed != 0)
            logMessage(stages_.logCallback_, LogLevel::Warning,
                       "Nothing is left: the clip objects remove every one of the %u polygons", meshed);
        return;
    }

    filterSurface(set);
    if (stages_.optimize_ != 0) optimizeMesh(stages_, set);
    if (stages_.openBoundaries_ || stages_.seaExtension_) sea_ = extendWaveSurface(stages_, set, extension);

    // The attenuation of the displacement reads the splashity of the final vertices.
    if (asksFor(stages_.magCode_, Channel::Splashity) || stages_.displacement_.settings_.displacement_)
        computeSplashity(stages_, set, particles_);
    // The particles' channels must be read before they are freed on the next line; the stages
    // after that work without `particles_`.
    transferChannels(stages_, set, particles_);
    particles_.freeChannels();
    if (asksFor(stages_.magCode_, Channel::Curvature)) computeCurvature(stages_, set);
    if (stages_.mappingType_ != 0) mapUVs(stages_, set, extension);
    displaceMesh(stages_, set, extension);
}

// Computes the splashity for its own steps and drops it at the end; `runStages` computes it afresh
// where the final vertices need it.
void MesherCore::filterSurface(MeshChannelSet& set)
{
    markFixedVertices(stages_, set);
    smoothBaseMesh(stages_, set);
    if (stages_.splashThinning_ || stages_.coreSmoothing_) computeSplashity(stages_, set, particles_);
    // A stop that the host asked for earlier holds: it answers yes only once.
    if (stages_.filterMesh_ && !stopRequested_) stopRequested_ = !filterMesh(stages_, set, interruptCallback_);
    if (stages_.splashThinning_) thinSplashes(stages_, set);
    // A false result means that the smoothing was interrupted.
    if (stages_.coreSmoothing_ && !stopRequested_) stopRequested_ = !smoothCore(stages_, set, interruptCallback_);
    // The vertices have moved, and later stages renumber them.
    set[MeshChannel::Splashity].release();
}

void MesherCore::meshParticles(MeshChannelSet& set)
{
    // Written as a negation so that NaN is turned down along with zero and negative sizes.
    if (!(stages_.polygonSize_ > 0))
        logMessage(stages_.logCallback_, LogLevel::Warning, "Cannot mesh with polygon size %g", stages_.polygonSize_);
    else if (stages_.openVDBMeshing_) {
        // This path is chosen before the field type is checked, so the type plays no part in it.
        meshWithOpenVDB(stages_, particles_, interruptCallback_, set.mesh());
        // Only the polygoniser weighs the particles; here the wave's count as fully as the caches' do.
        std::ranges::fill(particles_.fieldWeight_, 1.0F);
    } else if (!namesAField(stages_.fieldType_))
        logMessage(stages_.logCallback_, LogLevel::Warning, "Cannot mesh with field type %d, which names no field",
                   static_cast<int>(stages_.fieldType_));
    else
        polygonizeParticles(set);
}

void MesherCore::polygonizeParticles(MeshChannelSet& set)
{
    // Keeps the callback's latest answer, which tells an interrupted polygoniser from one that
    // refused the settings: both return no surface.
    bool stopped = false;
    auto surface = corvane::polygonizeParticles(
        {particles_.position_, particles_.radius_}, {particles_.subtractivePosition_, particles_.subtractiveRadius_},
        {.fieldType = stages_.fieldType_,
         .polygonSize = stages_.polygonSize_,
         .kernelRadius = stages_.smoothRadius_,
         .precise = stages_.precise_,
         .memoryMode = stages_.memoryMode_,
         .threads = stages_.threads_,
         .interrupted = [&] { return stopped = interrupted(interruptCallback_); }});
    if (!surface) {
        if (!stopped)
            logMessage(stages_.logCallback_, LogLevel::Warning, "Cannot mesh with polygon size %g and kernel radius %g",
                       stages_.polygonSize_, stages_.smoothRadius_);
        return;
    }

    // Other fields count as having no lone particles, and the search is skipped. By now
    // `smoothRadius_` is a length and serves as the reach.
    const std::optional<uint32_t> lone =
        stages_.fieldType_ == FieldType::Anisotropic
            ? countLoneParticles(particles_.position_, stages_.smoothRadius_, stages_.threads_, interruptCallback_)
            : 0;
    if (!lone) {
        // The yes was given inside the count, so it is recorded here for `run`. The surface has
        // not been moved into the mesh yet and is discarded.
        stopRequested_ = true;
        return;
    }
    // Lone particles explain a missing surface better than the lattice does, so they are reported
    // first.
    if (*lone != 0)
        reportLoneParticles(*lone);
    else if (surface->triangles.empty())
        reportNoSurface();
    // The surface gives up its arrays from here on, so the check for empty triangles has to come
    // before.
    set.mesh().editPositions() = std::move(surface->positions);
    set.mesh().editNormals() = std::move(surface->normals);
    set.mesh().editTriangles() = std::move(surface->triangles);
    particles_.fieldWeight_ = std::move(surface->particleWeights);
    // The host gets its turn after the merge too; `run` asks for the answer that counts.
    stopRequested();
}

} // namespace corvane
