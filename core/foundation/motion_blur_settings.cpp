/*
 * Turns a string of switches into the position and time offset of each motion blur sample. The
 * constructor parses the text into an `Options`, settles the sample count from it, and only then
 * fills both arrays, one `sampleAt` call per index. A count of 0 or 1 means no motion blur and
 * leaves the arrays empty. After construction nothing changes, and the accessors hand out views
 * into the object's own arrays.
 */
#include "core/foundation/motion_blur_settings.h"

#include "core/foundation/text/numbers.h"
#include "core/foundation/text/tokenizer.h"

#include <algorithm>
#include <limits>
#include <variant>
#include <vector>

namespace TAVO::v5_0 {

using namespace corvane;

namespace {

constexpr int32_t kCentredOnFrame = 1;
constexpr int32_t kEndingAtFrame = 2;
constexpr int32_t kAbsoluteType = 1;
constexpr float kSameShutterTime = 10 * std::numeric_limits<float>::epsilon();
/// More samples than any render takes: a larger count in a string would have gigabytes allocated for it.
constexpr int32_t kMostSteps = 1024;

struct Options {
    float shutterAngle = 0;
    int32_t steps = 1;
    int32_t timing = 0;
    bool rms = false;
    bool enabled = false;
    int32_t type = 0;
    float fps = 25;
    float frame = 0;
    std::vector<float> shutterTimes;
};

// The type of the member pointer decides how the value after the switch is read, so a new switch
// needs only a field in `Options` and a row in `kSwitches`.
struct Switch {
    std::string_view name;
    std::variant<float Options::*, int32_t Options::*, bool Options::*> field;
};

constexpr Switch kSwitches[] = {
    {"-tavo_shutterAngle", &Options::shutterAngle},
    {"-tavo_motionBlurSteps", &Options::steps},
    {"-tavo_motionBlurTiming", &Options::timing},
    {"-tavo_motionBlurRMS", &Options::rms},
    {"-tavo_motionBlur", &Options::enabled},
    {"-tavo_motionBlurType", &Options::type},
    {"-tavo_fps", &Options::fps},
    {"-tavo_frame", &Options::frame},
};

// A digit must follow the optional minus, which tells "-0.25" from a switch such as "-tavo_fps".
bool isShutterTime(std::string_view token)
{
    if (token.starts_with('-')) token.remove_prefix(1);
    return !token.empty() && isDigit(token.front());
}

/// Single characters, such as brackets around the list, are passed over.
void readShutterTimes(QV_Tokenizer& tokens, std::vector<float>& times)
{
    for (;;) {
        const std::string_view token = tokens.nextToken().view();
        if (isShutterTime(token))
            times.push_back(parseFloat(token));
        else if (token.size() != 1)
            break;
    }
    // The token that ended the list may be a switch, so `parseOptions` has to read it again.
    tokens.putBack();
}

Options parseOptions(const char* text)
{
    Options options;
    QV_TokenizerString tokens(text);
    while (!tokens.nextToken().empty()) {
        // Tokens that match no switch are skipped.
        const auto* match = std::ranges::find(kSwitches, tokens.token().view(), &Switch::name);
        if (match != std::end(kSwitches)) std::visit([&](auto field) { tokens >> options.*field; }, match->field);
        if (tokens.isToken("-shutter")) readShutterTimes(tokens, options.shutterTimes);
    }
    return options;
}

uint32_t sampleCount(const Options& options)
{
    const auto& times = options.shutterTimes;
    if (times.empty()) return options.enabled && options.steps >= 0 ? std::min(options.steps, kMostSteps) : 1;
    const auto differ = [](float a, float b) { return std::abs(a - b) > kSameShutterTime; };
    // One differing pair of neighbours keeps the whole list, repeated times included; a list of
    // equal times, or of one, gives a single sample and so no blur.
    return std::ranges::adjacent_find(times, differ) != times.end() ? checkedCount(times.size()) : 1;
}

struct Sample {
    float position, offset;
};

// Needs `count` above 1, since the computed samples divide by `count - 1` to include both ends of
// the shutter. With angle 180, 3 steps, timing 1, relative type and 25 fps, `duration` is 0.5 and
// `lead` 0.25: the positions are -0.25, 0 and 0.25, the offsets -0.01, 0 and 0.01.
Sample sampleAt(const Options& options, uint32_t i, uint32_t count)
{
    if (!options.shutterTimes.empty()) return {options.shutterTimes[i], options.shutterTimes[i] / options.fps};

    const bool absolute = options.type == kAbsoluteType;
    const float origin = absolute ? options.frame * options.fps : 0;
    const float duration = options.shutterAngle / 360 / (absolute ? options.fps : 1);
    const float lead = options.timing == kCentredOnFrame  ? duration / 2
                       : options.timing == kEndingAtFrame ? duration
                                                          : 0;
    const float sinceOpening = static_cast<float>(i) * (duration / static_cast<float>(count - 1));
    const float position = origin - lead + sinceOpening;
    if (absolute) return {position, position - origin};
    // `rms` shifts only the positions, to 0, 0.25 and 0.5 in that example; the offsets still
    // follow the timing.
    return {options.rms ? sinceOpening : position, position / options.fps};
}

} // namespace

MotionBlurSettings::MotionBlurSettings(const char* options)
{
    const Options parsed = parseOptions(options);
    steps_ = sampleCount(parsed);
    if (!isMotionBlur()) return;

    positions_.resize(steps_);
    offsets_.resize(steps_);
    for (uint32_t i = 0; i < steps_; ++i) {
        const Sample sample = sampleAt(parsed, i, steps_);
        positions_[i] = sample.position;
        offsets_[i] = sample.offset;
    }
}

bool MotionBlurSettings::isMotionBlur() const
{
    return steps_ > 1;
}

std::uint32_t MotionBlurSettings::steps() const
{
    return steps_;
}

std::span<const float> MotionBlurSettings::positions() const
{
    return positions_;
}

std::span<const float> MotionBlurSettings::offsets() const
{
    return offsets_;
}

} // namespace TAVO::v5_0
