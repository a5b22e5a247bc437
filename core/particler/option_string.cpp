/*
 * Builds a full parameter set from one option string. Switches with a single value write straight
 * into the groups through the pointers that `switchesOf` hands out, while those repeated for each
 * curve key or sequence collect in `Lists`. Only when the whole string is read does the
 * constructor turn the lists into sequences and control points, so the order of different switches
 * in the string doesn't affect how they are paired. Values derived from the switches, such as the
 * channel code and the counts, are also set after the reading.
 */
#include "core/particler/particler_params.h"

#include "core/foundation/text/switches.h"

namespace TAVO::v5_0 {

using namespace corvane;

namespace {

// Parallel lists that describe one size curve: entry i of each belongs to key i.
struct CurveLists {
    std::vector<double> positions, values;
    std::vector<int32_t> types;

    // The positions decide how many keys there are. With 3 positions and 5 values the last 2
    // values are ignored, and without positions the curve has no keys at all.
    std::vector<TAVO_ParticlerSize::ControlPoint> keys() const
    {
        std::vector<TAVO_ParticlerSize::ControlPoint> keys(positions.size());
        for (std::size_t i = 0; i < keys.size(); ++i) {
            keys[i].position = positions[i];
            // The value and the type go through `takeListed` because nothing makes their lists as
            // long as the positions.
            takeListed(keys[i].value, values, i);
            takeListed(keys[i].type, types, i);
        }
        return keys;
    }
};

/// The switches that are given once for each key or sequence.
struct Lists {
    CurveLists magnitude, camera;
    std::vector<std::string> files;
    std::vector<float> radii, cores, splashes, velocities;
    std::vector<bool> radiiPP, waits;
    std::vector<int32_t> offsets;

    // Starts from a default sequence and lays entry i of each list over it. `i` must be below the
    // number of files, as `files[i]` is not checked. Entries pair up by count alone: the second
    // radius belongs to the second file, wherever the two switches stand in the string.
    TAVO_ParticlerSequence sequenceAt(std::size_t i) const
    {
        TAVO_ParticlerSequence sequence;
        sequence.setFile(files[i].c_str());
        takeListed(sequence.radius_, radii, i);
        takeListed(sequence.radiusPP_, radiiPP, i);
        takeListed(sequence.wait_, waits, i);
        takeListed(sequence.core_, cores, i);
        takeListed(sequence.splash_, splashes, i);
        takeListed(sequence.velocity_, velocities, i);
        takeListed(sequence.offset_, offsets, i);
        return sequence;
    }
};

// The table holds pointers into `p` and `lists`, so both must stay alive and in place until the
// switches have been read.
std::vector<Switch> switchesOf(TAVO_ParticlerParams& p, Lists& lists)
{
    TAVO_ParticlerSize& size = p.particlerSize_;
    TAVO_ParticlerCamera& camera = p.particlerCamera_;
    TAVO_ParticlerMultiPoint& multiPoint = p.particlerMultiPoint_;
    TAVO_ParticlerMagnitudes& toggles = p.particlerMagnitudes_;
    // The velocity entry reads nothing from the tokenizer and can only set its toggle, which is on
    // by default, so an option string can't turn the velocity off. Its lambda refers to the group
    // inside `p`, not to the local name, and so stays valid after the return. `texture_` and
    // `weight_` have no switch and keep their defaults.
    return {
        {"-tavo_percentRandomSize", &size.percentRandom_},
        {"-tavo_scaledByMagnitude", &size.scaledByMagnitude_},
        {"-tavo_magnitude", &size.magnitude_},
        {"-tavo_magControlPoint", &lists.magnitude.positions},
        {"-tavo_magControlValue", &lists.magnitude.values},
        {"-tavo_magControlType", &lists.magnitude.types},
        {"-tavo_magMinValue", &size.magMinValue_},
        {"-tavo_magMaxValue", &size.magMaxValue_},
        {"-tavo_scaledByCameraDistance", &size.scaledByCameraDistance_},
        {"-tavo_camControlPoint", &lists.camera.positions},
        {"-tavo_camControlValue", &lists.camera.values},
        {"-tavo_camControlType", &lists.camera.types},
        {"-tavo_camMinDistance", &size.camMinDistance_},
        {"-tavo_camMaxDistance", &size.camMaxDistance_},
        {"-tavo_core", &lists.cores},
        {"-tavo_splash", &lists.splashes},
        {"-tavo_maxVel", &lists.velocities},
        {"-tavo_seqOffset", &lists.offsets},
        {"-tavo_axis", &p.particlerGlobals_.axis_},
        {"-tavo_percentTotalParticles", &p.particlerGlobals_.percentTotalParticles_},
        {"-tavo_fileSeq", &lists.files},
        {"-tavo_radius", &lists.radii},
        {"-tavo_radiusPP", &lists.radiiPP},
        {"-tavo_wait", &lists.waits},
        {"-tavo_cameraPosition", readRounded(&camera.position_)},
        {"-tavo_cameraTarget", readRounded(&camera.target_)},
        {"-tavo_cameraUp", readRounded(&camera.up_)},
        {"-tavo_nearPlane", &camera.nearPlane_},
        {"-tavo_motionBlur", &camera.motionBlur_},
        {"-tavo_motionBlurType", &camera.motionBlurType_},
        {"-tavo_shutterClose", &camera.shutterClose_},
        {"-tavo_shutterOpen", &camera.shutterOpen_},
        {"-tavo_fov", &camera.fov_},
        {"-tavo_fovRatio", &camera.fovRatio_},
        {"-tavo_fps", &camera.fps_},
        {"-tavo_frame", &camera.frame_},
        {"-tavo_farPlane", &camera.farPlane_},
        {"-tavo_isMultiPoint", &multiPoint.isMultiPoint_},
        {"-tavo_mpDensity", &multiPoint.density_},
        {"-tavo_mpDispersion", &multiPoint.dispersion_},
        {"-tavo_mpDeformation", &multiPoint.deformation_},
        {"-tavo_mpSeed", &multiPoint.seed_},
        {"-tavo_cameraClip", &p.particlerClipping_.cameraClipping_},
        {"-tavo_boxClip", &p.particlerClipping_.boxClipping_},
        {"-tavo_box", readBox(&p.particlerClipping_.box_)},
        {"-tavo_magNeighbors", &toggles.neighbors_},
        {"-tavo_magDensity", &toggles.density_},
        {"-tavo_magAge", &toggles.age_},
        {"-tavo_magForce", &toggles.force_},
        {"-tavo_magNormal", &toggles.normal_},
        {"-tavo_magIdentity", &toggles.identity_},
        {"-tavo_magIsolation", &toggles.isolation_},
        {"-tavo_magPressure", &toggles.pressure_},
        {"-tavo_magMass", &toggles.mass_},
        {"-tavo_magTemperature", &toggles.temperature_},
        {"-tavo_magVelocity", [&toggles](QV_Tokenizer&) { toggles.velocity_ = true; }},
        {"-tavo_magViscosity", &toggles.viscosity_},
        {"-tavo_magVorticity", &toggles.vorticity_},
    };
}

} // namespace

TAVO_ParticlerParams::TAVO_ParticlerParams(const char* options)
{
    Lists lists;
    readSwitches(options, switchesOf(*this, lists));
    // The switches wrote the toggles directly, which leaves `magCode_` at its default until this
    // call.
    particlerMagnitudes_.getCode();

    for (std::size_t i = 0; i < lists.files.size(); ++i) {
        particlerSequences_.pushBack(lists.sequenceAt(i));
        // Only a sequence with an offset of its own in the string is resolved here: with three
        // files and one offset, just the first. The camera's frame has been read by now, even if
        // its switch came last.
        if (i < lists.offsets.size()) resolveFrame(particlerSequences_.back());
    }
    // A copy of the array's size, so a later change to the array must update it as well.
    nSequences_ = particlerSequences_.size();

    magPoints_.assign(lists.magnitude.keys());
    // `TAVO_ParticlerSize` only borrows its points, so the keys live in `magPoints_` and the
    // pointer is taken after the assignment has settled the storage. Assigning `magPoints_` again
    // means setting the pointer and the count again too; the same goes for the camera curve below.
    particlerSize_.magControlPoints_ = magPoints_.data();
    particlerSize_.nMagControlPoints_ = magPoints_.size();
    camPoints_.assign(lists.camera.keys());
    particlerSize_.camControlPoints_ = camPoints_.data();
    particlerSize_.nCamControlPoints_ = camPoints_.size();
}

} // namespace TAVO::v5_0
