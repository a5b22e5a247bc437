#pragma once

#include "core/foundation/array.h"
#include "core/foundation/export.h"

namespace TAVO::v5_0 {

/// The time samples that an option string asks for. Each switch takes one value, 0 unless given:
///
///     -tavo_motionBlur        enables the samples
///     -tavo_motionBlurSteps   their number, at most 1024; 1 unless given
///     -tavo_shutterAngle      in degrees
///     -tavo_motionBlurTiming  1 centres the shutter on the frame, 2 closes it there, any other value opens it there
///     -tavo_motionBlurType    1 for absolute positions, any other value for positions relative to the frame
///     -tavo_motionBlurRMS     relative positions start at 0 whatever the timing
///     -tavo_fps               25 unless given
///     -tavo_frame
///
/// "-shutter" takes a list of relative positions instead, and overrides every switch but the frame rate.
class TAVO_EXPORT MotionBlurSettings {
public:
    explicit MotionBlurSettings(const char* options);

    bool isMotionBlur() const;
    std::uint32_t steps() const;

    /// The shutter position of each sample; empty without motion blur.
    std::span<const float> positions() const;
    /// The seconds from the frame to each sample; empty without motion blur.
    std::span<const float> offsets() const;

private:
    std::uint32_t steps_ = 1;
    corvane::Array<float> positions_;
    corvane::Array<float> offsets_;
};

} // namespace TAVO::v5_0
