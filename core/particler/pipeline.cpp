/*
 * Runs the particler from settings to finished particles. `runParticler` has `fillSequenceRefs`
 * list the caches, builds a reader on that list, lets `processParticles` load, clip, thin,
 * multiply and size the particles, and hands them to a callback while the reader is still alive.
 * Random draws here come from one shared generator, so the order of the steps affects the numbers.
 * `getTAVOParticles` copies the outcome into the caller's set.
 */
#include "core/particler/pipeline.h"

#include "core/foundation/file_frame.h"
#include "core/foundation/random.h"
#include "core/foundation/tavo_common.h"
#include "core/particler/multipoint.h"
#include "core/particler/particler_curve.h"
#include "core/particles/camera_frustum.h"

namespace corvane {

using namespace TAVO::v5_0;

namespace {

using ControlPoints = std::span<const TAVO_ParticlerSize::ControlPoint>;

// Both `fillSequenceRefs` and `processParticles` ask this, so the identities are switched on for
// the same runs that add children.
bool makesChildren(const TAVO_ParticlerMultiPoint& settings)
{
    return settings.isMultiPoint_ && settings.density_ > 0;
}

Vector3F rounded(const Vector3D& v)
{
    return v.as<float>();
}

/// From 0 to just below 1.
float draw()
{
    return static_cast<float>(sharedRandom().next()) / (Random::kMax + 1);
}

void cullByCamera(ParticleArrays& particles, const CameraSettings& camera)
{
    cullParticlesByPlanes(particles,
                          buildCameraFrustum(rounded(camera.position_), rounded(camera.target_), rounded(camera.up_),
                                             camera.fov_, camera.fovRatio_, camera.nearPlane_, camera.farPlane_));
}

/// Scrambles the identities and keeps particles by them, so that the same ones stay in every frame.
void thin(ParticleArrays& particles, float percent)
{
    // A cache without identities reads as all zeros, which tell no particles apart.
    const bool identified = std::ranges::any_of(particles.identity_, [](uint32_t id) { return id != 0; });
    // The multiplier is odd, so the wrapping product keeps different identities different: 1
    // becomes 1103527590. `identified` has to be worked out before, since this turns 0 into 12345.
    // The new values stay in the particles.
    for (uint32_t& id : particles.identity_) id = id * 1103515245U + 12345U;

    BitSet kept(particles.size(), true);
    for (uint32_t i = 0; i < particles.size(); ++i) {
        // The upper bits are taken because the low bits of such a step follow short cycles.
        const float rank =
            identified ? static_cast<float>(particles.identity_[i] >> 16 & Random::kMax) / Random::kMax : draw();
        // A particle with an identity that is kept at one percentage is also kept at a higher one.
        // At 100 all ranks pass, for none exceeds 1.
        if (rank * 100 > percent) kept.clearBit(i);
    }
    particles.keepOnly(kept);
}

void varyRadii(std::span<float> radii, double percent)
{
    const auto share = static_cast<float>(percent * 0.01);
    // At 20 percent the factor runs from 0.8 to just under 1.2; a draw of 0.75 gives 1.1.
    for (float& radius : radii) radius *= (draw() * 2 - 1) * share + 1;
}

enum class UnknownTypes { Smooth, Linear };

ParticlerCurve sizeCurve(ControlPoints points, UnknownTypes unknown)
{
    ParticlerCurve curve;
    for (const auto& [position, value, type] : points) {
        const bool known = type >= ParticlerCurve::kLinear && type <= ParticlerCurve::kStep;
        // `Smooth` passes unknown types on, as the curve itself reads them as smooth. The tangents
        // stay 0, so the curve is level at a `kOwnSlopes` point.
        curve.addKey({position, value, known || unknown == UnknownTypes::Smooth ? type : ParticlerCurve::kLinear});
    }
    // Waits for the last key, since it changes the keys that stand first and last at this moment.
    // Without points the default of 1 leaves the radii alone.
    curve.setEndTension(0.5);
    curve.defaultValue = 1;
    return curve;
}

/// Multiplies each radius by the curve at `measure(particle)`, with `min` at position 0 and `max` at 1.
template <class Measure>
void scaleRadii(Array<float>& radii, const ParticlerCurve& curve, double min, double max, Measure measure)
{
    const auto start = static_cast<float>(min);
    const float range = static_cast<float>(max) - start;
    for (uint32_t i = 0; i < radii.size(); ++i) {
        const float beyond = measure(i) - start;
        // With bounds 2 and 6, a measure of 5 gives 0.75. Equal bounds make a switch: 1 above
        // them, 0 otherwise. Nothing is clamped here, as the curve holds its end values beyond its
        // keys.
        const float position = range != 0 ? beyond / range : static_cast<float>(beyond > 0);
        radii[i] *= static_cast<float>(curve.evaluate(position));
    }
}

void sizeParticles(ParticlesData& particles, const TAVO_ParticlerSize& size, const Vector3F& eye)
{
    varyRadii(particles.radius_, size.percentRandom_);
    if (size.scaledByMagnitude_)
        scaleRadii(particles.radius_,
                   sizeCurve({size.magControlPoints_, size.nMagControlPoints_}, UnknownTypes::Smooth),
                   size.magMinValue_, size.magMaxValue_,
                   [&](uint32_t i) { return particles.channelMagnitude(i, size.magnitude_); });
    if (size.scaledByCameraDistance_)
        scaleRadii(particles.radius_,
                   sizeCurve({size.camControlPoints_, size.nCamControlPoints_}, UnknownTypes::Linear),
                   size.camMinDistance_, size.camMaxDistance_,
                   [&](uint32_t i) { return (eye - particles.position_[i]).length(); });
}

/// Farms render unattended, so an empty run says why: `read` particles came from the caches, and `seen` of them were
/// left by camera clipping.
void reportNoParticles(const TAVO_ParticlerParams& params, const ParticlesData& particles, uint32_t read, uint32_t seen)
{
    const LogCallback log = params.particlerSystem_.logCallback_;
    // A cache that was rejected has said why in a line of its own.
    const uint32_t cachesRead = particles.cachesRead();
    const std::string rules = leftOutWords(particles.leftOut_);
    // The tests follow the order of the steps, so the first one that left nothing is named.
    if (cachesRead == 0)
        logMessage(log, LogLevel::Warning, "No particle is rendered: no particle cache of this frame is read");
    else if (read == 0)
        logMessage(log, LogLevel::Warning, "No particle is rendered: the %u particle cache(s) read hold no particle%s",
                   cachesRead, rules.c_str());
    else if (seen == 0)
        logMessage(log, LogLevel::Warning,
                   "No particle is rendered: camera clipping leaves out every one of the %u particles", read);
    else
        logMessage(log, LogLevel::Warning,
                   "No particle is rendered: keeping %g percent leaves none of the %u particles",
                   params.particlerGlobals_.percentTotalParticles_, seen);
}

} // namespace

bool runParticler(TAVO_ParticlerParams& params, const BoxZQ* clipBox,
                  const std::function<void(const ParticlesData&)>& take)
{
    try {
        ParticlesDataStdFileSequence::Sequences records;
        if (!params.fillSequenceRefs(records)) return false;
        const uint32_t* axis = &params.particlerGlobals_.axis_;
        // A pointer, because `processParticles` calls `getCode` once more after the reader is
        // built.
        const uint32_t* code = &params.particlerMagnitudes_.magCode_;
        auto particles = clipBox ? ParticlesDataStdFileSequence(&records, axis, code, *clipBox)
                                 : ParticlesDataStdFileSequence(&records, axis, code);
        params.processParticles(particles);
        // Inside the `try`, so that running out of memory while copying also ends in the log line.
        // The particles are gone once this function returns, so `take` must copy what it needs.
        take(particles);
        return true;
    } catch (const std::bad_alloc&) {
        logMessage(params.particlerSystem_.logCallback_, LogLevel::Error, "The particles do not fit in memory");
        return false;
    }
}

} // namespace corvane

namespace TAVO::v5_0 {

using namespace corvane;

bool TAVO_ParticlerParams::fillSequenceRefs(ParticlesDataStdFileSequence::Sequences& records)
{
    records = ParticlesDataStdFileSequence::Sequences(particlerSequences_.size());
    for (uint32_t i = 0; i < records.size(); ++i) {
        const TAVO_ParticlerSequence& sequence = particlerSequences_[i];
        const char* file = sequence.fileSeq_;
        // Tested before the wait, so a missing sequence holds nothing up.
        if (!tavo_common::fileExists(file)) continue;
        const std::int32_t frame = fileFrame(particlerCamera_.frame_, sequence.offset_);
        if (sequence.wait_ &&
            !waitForNextFrame(file, frame, particlerSystem_.logCallback_, particlerSystem_.interruptCallback_))
            return false;
        records[i] = {.file_ = file,
                      .radius_ = sequence.radius_,
                      .splash_ = sequence.splash_,
                      .core_ = sequence.core_,
                      .maxVelocity_ = sequence.velocity_,
                      .radiusPP_ = sequence.radiusPP_};
    }
    if (makesChildren(particlerMultiPoint_)) {
        // Has to precede the load. It changes the settings themselves, so the output carries the
        // identities too.
        particlerMagnitudes_.identity_ = true;
        particlerMagnitudes_.getCode();
    }
    return true;
}

void TAVO_ParticlerParams::processParticles(ParticlesData& particles)
{
    // The switches are public and may have changed since the code was last made.
    particlerMagnitudes_.getCode();
    particles.load();
    logCacheProblems(particlerSystem_.logCallback_, particles.problems_);
    const uint32_t read = particles.size();
    if (particlerClipping_.cameraClipping_) cullByCamera(particles, particlerCamera_);
    const uint32_t seen = particles.size();
    thin(particles, static_cast<float>(particlerGlobals_.percentTotalParticles_));
    if (particles.size() == 0) reportNoParticles(*this, particles, read, seen);
    // Children come after thinning, so the percentage applies to the parents, and before sizing,
    // so each child's radius varies on its own.
    if (makesChildren(particlerMultiPoint_)) {
        // `varyRadii` draws from the same generator later, so with children the radii depend on
        // this seed too.
        sharedRandom().seed(particlerMultiPoint_.seed_);
        addChildren(particles, particlerMultiPoint_);
    }
    sizeParticles(particles, particlerSize_, rounded(particlerCamera_.position_));
    // Last, because sizing may read a magnitude channel that is not asked for.
    particles.keepChannels(particlerMagnitudes_.magCode_);
}

void TAVO_ParticlerParams::copyToParticler(const ParticlesData& particles, TAVO_Particler& out) const
{
    out.assign(particles, particlerMagnitudes_.magCode_);
    // `assign` does not touch the boxes, so they are worked out here.
    out.getBoundingBox();
}

bool getTAVOParticles(TAVO_ParticlerParams* params, TAVO_Particler* out)
{
    const TAVO_ParticlerClipping& clipping = params->particlerClipping_;
    const bool done = runParticler(*params, clipping.boxClipping_ ? &clipping.box_ : nullptr,
                                   [&](const ParticlesData& particles) { params->copyToParticler(particles, *out); });
    // Also frees what an earlier run left in `out`, or what a copy cut short by lack of memory had
    // filled.
    if (!done) out->assign({}, 0);
    return done;
}

} // namespace TAVO::v5_0
