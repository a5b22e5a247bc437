#include "plugins/cache_import/common/import_node.h"

#include "core/foundation/paths.h"
#include "core/foundation/saturate.h"
#include "core/foundation/text/numbers.h"
#include "plugins/common/settings/setting_rules.h"

#include <cmath>
#include <limits>

namespace cache_import {

using namespace node;

namespace {

constexpr int kNoGeometry = 1;
/// Each cached frame keeps every particle or vertex of its file in memory, and a production cache fills a machine long
/// before this many frames. A longer count is taken for a slip: its frames would be counted out one by one, each with
/// an entry of its own, before the first is shown.
constexpr std::uint32_t kMostCachedFrames = 100'000;
constexpr settings::Rule kCacheCore{
    .bound = {[] { return (kMostCachedFrames - 1) / 2; }, "frames on each side that a cache holds"}};

std::vector<CH_LocalVariable> variablesWith(std::span<const char* const> own)
{
    std::vector<CH_LocalVariable> variables{{"PT", kPT}, {"NPT", kNPT}};
    for (const char* name : own) variables.push_back({name, static_cast<int>(variables.size())});
    return variables;
}

} // namespace

void LoadedFrame::noteVelocitiesMended(const char* cache, std::uint64_t count)
{
    if (count == 0) return;
    warnings.push_back(
        std::string(cache) + " cache mended (" + std::to_string(count) +
        (count == 1 ? " velocity is not finite and is read as 0)" : " velocities are not finite and are read as 0)"));
}

bool AddedValues::fit(std::span<const double> values)
{
    const double most = isInteger_ ? INT32_MAX : std::numeric_limits<float>::max();
    const double least = isInteger_ ? INT32_MIN : -most;
    const bool finite = std::ranges::all_of(values, [](double value) { return std::isfinite(value); });
    if (finite && std::ranges::all_of(values, [&](double value) { return value >= least && value <= most; }))
        return true;
    if (refused_++ == 0) {
        for (const double value : values) {
            if (!firstRefused_.empty()) firstRefused_ += ' ';
            firstRefused_ += corvane::formatText("%.9g", value);
        }
        fault_ = !finite      ? "is not a finite number"
                 : isInteger_ ? "is beyond 32-bit integers"
                              : "is beyond single precision";
    }
    return false;
}

void AddedValues::reportTo(OP_Node& node, std::int64_t points) const
{
    if (refused_ == 0) return;
    node.addWarning(kOwnMessage,
                    corvane::formatText("Setting %s=%s %s, at %lld of %lld points; the file's values are kept there",
                                        parameter_, firstRefused_.c_str(), fault_, static_cast<long long>(refused_),
                                        static_cast<long long>(points))
                        .c_str());
}

OP_VQ_Import_Operator::OP_VQ_Import_Operator(const char* name, const char* label, OP_Constructor factory,
                                             std::vector<PRM_Template> parameters,
                                             std::span<const char* const> ownVariables)
    : OP_Operator(name, label, factory, std::move(parameters), 0, variablesWith(ownVariables), OP_FLAG_GENERATOR)
{}

PRM_Template ImportNode::fileParameter()
{
    return {PRM_FILE, "fname", "File Name", {"def.bin"}};
}

PRM_Template ImportNode::missingParameter()
{
    return {PRM_ORD, "missing", "Missing Frames", {"0"}, {"Report Error", "No Geometry"}};
}

void ImportNode::appendSequenceParameters(std::vector<PRM_Template>& parameters)
{
    parameters.insert(
        parameters.end(),
        {
            {PRM_BEGINEND_J, "range", "Start/End Frame", {"0", "0"}, {}, PRM_Range{1, 100}},
            {PRM_INT, "offset", "Offset"},
            {PRM_TOGGLE, "lock", "Lock Current Frame"},
            {PRM_TOGGLE, "invert", "Invert Sequence"},
            {PRM_ORD, "cache", "Cache Mode", {"0"}, {"Current Frame", "Core Frames", "All Frames"}},
            {PRM_INT, "core", "Cache Core"},
            {.type = PRM_CALLBACK, .name = "reload", .label = "Reload Cache", .callback = reloadCacheCallback},
        });
}

void ImportNode::appendAttributeParameters(std::vector<PRM_Template>& parameters, const std::string& name,
                                           const char* label, const std::string& itemName, PRM_Type type,
                                           std::vector<std::string> defaults)
{
    parameters.push_back({.type = PRM_ORD,
                          .name = name,
                          .label = label,
                          .menu = {"Keep " + itemName, "Add " + itemName, "No " + itemName},
                          .joinNext = true});
    parameters.push_back({type, name + "_in", label, std::move(defaults)});
}

ImportNode::ImportNode(OP_Node* parent, const char* name, const OP_Operator* type)
    : SOP_Node(parent, name, type), variableCount_(std::ssize(type->variables))
{
    setTimeDep(true);
}

float ImportNode::getVariableValue(int index, int)
{
    if (currentPoint_ < 0 || index < 0 || index >= variableCount_) return 0;
    return index >= kFirstOwnVariable ? ownVariable(index - kFirstOwnVariable)
                                      : static_cast<float>(index == kPT ? currentPoint_ : pointCount_);
}

int ImportNode::reloadCacheCallback(OP_Node& node, fpreal)
{
    static_cast<ImportNode&>(node).frameCache_.clear();
    return 1;
}

std::string ImportNode::fileOf(std::int64_t frame)
{
    OP_Context context;
    context.setFrame(static_cast<fpreal>(frame - offset_));
    return evalText(*this, "fname", context.getTime());
}

std::string ImportNode::fileToRead(std::int64_t frame)
{
    return corvane::frameFileToRead(fileOf(frame),
                                    corvane::saturate<std::int32_t>(static_cast<double>(frame - offset_)));
}

float ImportNode::scaleAt(fpreal time)
{
    const double scale = evalFloat("scale", 0, time), fallback = 1;
    const std::string refusal = settings::refusalOf("scale", settings::kAnyNumber, {&scale, 1}, {&fallback, 1});
    if (refusal.empty()) return static_cast<float>(scale);
    addWarning(kOwnMessage, refusal.c_str());
    return 1;
}

UT_ErrorSeverity ImportNode::cookMySop(const OP_Context& context)
{
    setTimeDep(true);
    currentPoint_ = pointCount_ = 0;
    reportingTo(*this, [&] {
        const int frame = context.getFrame();
        const fpreal time = context.getTime();
        readSettings(frame, time);
        disableParms();
        if (error() >= UT_ERROR_ABORT) return;
        if (UT_String raw; evalStringRaw(raw, "fname"), !raw.isstring())
            return reportMissing("No file is given: fname is empty", time);
        if (settings_.range.contains(frame)) return showFrame(lockFrame_.value_or(frame), time);
        // Past the range the last frame shown stays; a node that has shown none says why it shows nothing.
        if (gdp->getNumPoints() == 0 && settings_.range.first <= settings_.range.last)
            addWarning(kOwnMessage, corvane::formatText("Frame %d lies outside Start/End Frame (range) %lld to %lld; "
                                                        "no file is read",
                                                        frame, static_cast<long long>(settings_.range.first),
                                                        static_cast<long long>(settings_.range.last))
                                        .c_str());
    });
    currentPoint_ = -1;
    return error();
}

void ImportNode::readSettings(int frame, fpreal time)
{
    const auto integer = [&](const char* name, int component = 0) { return evalInt(name, component, time); };
    offset_ = integer("offset");
    // The node's own preparation may set the range, so it comes first.
    const int ownKey = prepareCook(time);
    int cache = integer("cache");
    if (cache < kCurrentFrame || cache > kAllFrames) {
        addWarning(kOwnMessage,
                   corvane::formatText("Setting cache=%d names no cache mode, of which 0 is Current Frame, "
                                       "1 Core Frames and 2 All Frames; 0 is used",
                                       cache)
                       .c_str());
        cache = kCurrentFrame;
    }
    const FrameRange range{integer("range", 0), integer("range", 1)};
    if (const std::int64_t frames = range.last - range.first + 1; cache == kAllFrames && frames > kMostCachedFrames) {
        addWarning(kOwnMessage,
                   corvane::formatText("Setting range=%lld %lld holds %lld frames, more than the %u "
                                       "frames that a cache holds; each frame is read when it is shown, "
                                       "as with cache=0",
                                       static_cast<long long>(range.first), static_cast<long long>(range.last),
                                       static_cast<long long>(frames), kMostCachedFrames)
                       .c_str());
        cache = kCurrentFrame;
    }
    if (cache == kCoreFrames) {
        const auto [core, warning] = settings::boundedCount("core", kCacheCore, integer("core"));
        if (!warning.empty()) addWarning(kOwnMessage, warning.c_str());
        core_ = core;
    }
    const Settings now{ownKey, cache, offset_, integer("invert") != 0, range};
    if (std::exchange(settings_, now) != now) frameCache_.clear();
    lockFrame_ = integer("lock") != 0 ? std::optional(lockFrame_.value_or(frame)) : std::nullopt;
}

void ImportNode::showFrame(std::int64_t frame, fpreal time)
{
    if (cacheMode() == kCurrentFrame) {
        if (const auto loaded = loadFrame(fileShownAt(frame), time)) build(*loaded, time);
        return;
    }
    if ((cacheMode() != kCoreFrames && cacheMode() != kAllFrames) || !settings_.range.contains(frame)) return;

    if (!frameCache_.contains(frame)) {
        const FrameRange window{std::max(frame - core_, settings_.range.first),
                                std::min(frame + core_, settings_.range.last)};
        fillCache(cacheMode() == kCoreFrames ? window : settings_.range, time);
    } else {
        reportReading(*frameCache_.at(frame), time);
    }
    if (const auto cached = frameCache_.find(frame); cached != frameCache_.end()) {
        gdp->clearAndDestroy();
        build(*cached->second, time);
    }
}

std::string ImportNode::fileShownAt(std::int64_t frame)
{
    return fileToRead(settings_.invert ? sequence().first + sequence().last - frame : frame);
}

/// Reports a failure, and leaves the geometry empty.
std::unique_ptr<LoadedFrame> ImportNode::loadFrame(const std::string& file, fpreal time)
{
    auto loaded = load(file, time);
    if (!loaded) return nullptr;
    loaded->file = file;
    gdp->clearAndDestroy();
    reportReading(*loaded, time);
    return loaded;
}

void ImportNode::reportReading(const LoadedFrame& frame, fpreal time)
{
    for (const std::string& warning : frame.warnings) addWarning(kOwnMessage, (warning + ": " + frame.file).c_str());
    if (!frame.failure.empty()) reportMissing((frame.failure + ": " + frame.file).c_str(), time);
}

void ImportNode::reportMissing(const char* text, fpreal time)
{
    using enum NodeException::Severity;
    NodeException{text, evalInt("missing", 0, time) == kNoGeometry ? Warning : Error}.reportTo(*this);
}

/// An error leaves the cache empty, so that the next cook starts over. Neighbouring frames that show the same file,
/// as every frame of a name without a frame does, share one reading of it.
void ImportNode::fillCache(const FrameRange& frames, fpreal time)
{
    frameCache_.clear();
    decltype(frameCache_) filled;
    std::string previous;
    for (std::int64_t frame = frames.first; frame <= frames.last; ++frame) {
        std::string file = fileShownAt(frame);
        filled[frame] = frame > frames.first && file == previous ? filled[frame - 1] : loadFrame(file, time);
        if (!filled[frame] || error() >= UT_ERROR_ABORT) return;
        previous = std::move(file);
    }
    frameCache_ = std::move(filled);
}

} // namespace cache_import
