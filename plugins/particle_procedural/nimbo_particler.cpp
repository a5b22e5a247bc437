/*
 * Loads the particles once in initialize() and turns them into child procedurals in render(). The
 * first step also fixes the bounding box, which the host reads from getBoundingBox(). In between,
 * particles_ carries the state: it is empty after a failed load, and render() then adds nothing.
 * What the children have in common goes into one shared ParticleStyle.
 */
#include "host/interface/entry_points.h"
#include "plugins/common/host_vectors.h"
#include "plugins/common/out_of_memory.h"
#include "plugins/common/procedural/log_sink.h"
#include "plugins/particle_procedural/particle_child.h"
#include "plugins/particle_procedural/particler_arguments.h"

#include <cmath>
#include <iostream>
#include <numbers>
#include <optional>

using namespace procedural;
using namespace TAVO::v5_0;

namespace {

/// Runs the particler at initialisation and hands over one child procedural for each particle. No exception leaves it.
class VRAY_TAVO_NimboParticler : public VRAY_Procedural {
public:
    const char* className() const override { return "VRAY_TAVO_NimboParticler"; }

    /// Always 1: after a failure, which is logged, there is nothing to render.
    int initialize(const UT_BoundingBox*) override
    {
        try {
            RenderView view(*this);
            zoom_ = cameraZoom(*this);
            // Without a usable zoom the view still needs an angle for the core. The formula gives
            // degrees: a zoom of 0.5 would make 2 * atan(1), which is 90.
            if (!zoom_)
                view.fieldOfView = static_cast<float>(2 * std::atan(0.5 / kDefaultZoom) * 180 / std::numbers::pi);
            TAVO_ParticlerParams params = setupParticlerParams(arguments_, view);
            TAVO_Particler& particles = particles_.emplace();
            // The arguments have said why a render without a cache has no particle.
            if (params.nSequences_ != 0) getTAVOParticles(&params, &particles);
            // Must follow the load, since the box may come from the bounds that the particler
            // found.
            box_ = chooseBox(particles);
        } catch (const std::exception& error) {
            // Drops a half-filled result, so that render() does not go on with it.
            particles_.reset();
            printLogMessage(static_cast<int>(corvane::LogLevel::Error), "%s::initialize() failed: %s", className(),
                            failureWords(error));
        }
        return 1;
    }

    void getBoundingBox(UT_BoundingBox& box) override { box = box_; }

    void render() override
    {
        const char* name = className();
        try {
            // An illegal render type is thrown from here, out of the constructor of ParticleStyle,
            // and ends in the first handler.
            if (particles_) addChildren();
            return;
        } catch (const VRAY_TAVO_NimboParticler_Exception& error) {
            std::cerr << name << "_Exception::what() - " << name << " exception:  " << error.what() << '\n'
                      << name << "::render() - Exception encountered, copying incoming geometry\n\n";
        } catch (const std::bad_alloc&) {
            std::cerr << name << "::render() - " << kNotEnoughMemory << ", freeing geometry and exiting\n\n";
        } catch (...) {
            std::cerr << name << "::render() - Unknown exception encountered, freeing geometry and exiting\n\n";
        }
        // Reached only after a handler, as success has returned above.
        particles_.reset();
    }

private:
    UT_BoundingBox chooseBox(const TAVO_Particler& particles) const
    {
        if (arguments_.isOn("vmproc_boxstyle"))
            return boxSpanning(toHost(arguments_.triple("vmproc_minbound")),
                               toHost(arguments_.triple("vmproc_maxbound")));
        return {std::bit_cast<UT_Vector3>(particles.bboxMin_), std::bit_cast<UT_Vector3>(particles.bboxMax_)};
    }

    void addChildren()
    {
        auto made = std::make_shared<ParticleStyle>(*this, arguments_);
        // The zoom is set while the style can still be changed; the children see it as const.
        made->zoom = zoom_;
        const std::shared_ptr<const ParticleStyle> style = std::move(made);
        if (style->makesNothing()) return;
        for (std::size_t index = 0; index < particles_->nParticles_; ++index) {
            // The child is made before the object is opened, so a constructor that throws leaves
            // no open object behind. release() then hands the child to the host.
            auto child = std::make_unique<VRAY_TAVO_NimboParticlerChild>(style, *particles_, index);
            openProceduralObject();
            addProcedural(child.release());
            closeObject();
        }
    }

    Arguments arguments_{*this, particlerArguments()};
    UT_BoundingBox box_;
    // Empty when the camera gives no usable zoom, which also turns off the level-of-detail test in
    // the children.
    std::optional<float> zoom_;
    std::optional<TAVO_Particler> particles_;
};

} // namespace

VRAY_Procedural* allocProcedural(const char*)
{
    return new VRAY_TAVO_NimboParticler;
}

const VRAY_ProceduralArg* getProceduralArgs(const char*)
{
    return particlerArguments().records();
}
