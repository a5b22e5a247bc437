#pragma once

#include "core/foundation/callbacks.h"
#include "core/foundation/export.h"

#include <cstdint>

namespace corvane {
struct ParticleArrays;
}

namespace TAVO::v5_0 {

/// The particles that the particler hands out. The set owns its arrays, which come from `malloc`; an absent channel is
/// null. Every operation but the import throws `std::bad_alloc` when memory runs out.
class TAVO_EXPORT TAVO_Particler {
public:
    TAVO_Particler();
    /// Imports the channels whose toggles are set.
    TAVO_Particler(const char* file, std::uint32_t axis, std::uint32_t frame, bool radiusPP, float percent,
                   bool velocity, bool normal, bool force, bool neighbors, bool texture, bool age, bool isolation,
                   bool viscosity, bool density, bool pressure, bool mass, bool temperature, bool vorticity,
                   bool identity);
    TAVO_Particler(const TAVO_Particler& other);
    TAVO_Particler& operator=(const TAVO_Particler& other);
    ~TAVO_Particler();

    /// Becomes `percent` of one frame of a cache, taken at even steps: 0 keeps the first particle, and more than 100
    /// repeats particles. The boxes cover the whole frame. A missing or unreadable file gives the empty set, and so
    /// does a percentage that asks for more particles than can be held.
    void import(const char* file, std::uint32_t axis, std::uint32_t frame, bool radiusPP, float percent,
                std::uint32_t channelCode);
    /// The same, and names to `log` a file that is rejected or read cut short, in a warning, and one whose particles
    /// cannot be held, in an error.
    void import(const char* file, std::uint32_t axis, std::uint32_t frame, bool radiusPP, float percent,
                std::uint32_t channelCode, LogCallback log);

    /// Becomes a copy of the positions, the radii and the channels in `channelCode`. The boxes stay.
    void assign(const corvane::ParticleArrays& particles, std::uint32_t channelCode);

    /// Recomputes the boxes; one that has no values to go by stays.
    void getBoundingBox();

    /// Replaces the arrays of `other` by this set's, with the positions moved along the velocities for `time`. Its
    /// count and boxes stay: assign this set to it first.
    void getMotionBlurParticles(TAVO_Particler& other, float time) const;

    /// Frees the arrays; the count and the boxes stay.
    void release();
    /// Forgets the arrays, for when they have gone to another owner.
    void setNULL();

    std::uint32_t nParticles_ = 0;
    float* position_ = nullptr; ///< Three for each particle, like the normal, the velocity and the force.
    float* normal_ = nullptr;
    float* velocity_ = nullptr;
    float* texture_ = nullptr; ///< Two for each particle.
    float* force_ = nullptr;
    float* neighbors_ = nullptr;
    float* age_ = nullptr;
    float* isolation_ = nullptr;
    float* viscosity_ = nullptr;
    float* density_ = nullptr;
    float* pressure_ = nullptr;
    float* mass_ = nullptr;
    float* temperature_ = nullptr;
    float* vorticity_ = nullptr; ///< The particle's scalar, three times.
    std::int32_t* identity_ = nullptr;
    float* radius_ = nullptr;
    /// The box of the positions, widened by the largest radius.
    float bboxMin_[3] = {0, 0, 0};
    float bboxMax_[3] = {1, 1, 1};
    float velocityMin_[3] = {0, 0, 0};
    float velocityMax_[3] = {1, 1, 1};
};

} // namespace TAVO::v5_0
