#include "plugins/common/display/display_node.h"

#include "core/foundation/paths.h"
#include "core/foundation/saturate.h"
#include "core/foundation/text/numbers.h"
#include "core/particler/tavo_particler.h"
#include "core/particles/channel.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

namespace display {

using namespace node;

namespace {

/// The particler's own axis mode for the host's axes. The "axis" menu reorders what it gives.
constexpr std::uint32_t kParticlerAxis = 2;
/// The band goes by the neighbour counts; nothing else of the particles is shown.
constexpr std::uint32_t kNeighbours = corvane::channelCode(corvane::Channel::Position, corvane::Channel::Neighbors);

/// By the entries of the "axis" menu; any other value keeps the particler's order.
UT_Vector3 inMenuAxes(const float* p, int axis)
{
    switch (axis) {
    case 0: return {p[2], p[1], p[0]};
    case 1: return {p[2], p[0], p[1]};
    default: return {p[0], p[1], p[2]};
    }
}

} // namespace

PRM_Template templateOf(const Parameter& parameter)
{
    PRM_Template declared = parameter.declared;
    for (const Parameter& instance : parameter.instances) declared.instances.push_back(templateOf(instance));
    return declared;
}

namespace {

/// Whether `name` is that of `parameter`, or of one of its instances when that ends in "#".
bool names(const PRM_Template& parameter, std::string_view name)
{
    if (!parameter.name.ends_with('#')) return name == parameter.name;
    const std::string_view stem = std::string_view(parameter.name).substr(0, parameter.name.size() - 1);
    return name.size() > stem.size() && name.starts_with(stem) &&
           std::ranges::all_of(name.substr(stem.size()), corvane::isDigit);
}

} // namespace

const Parameter* findParameter(std::span<const Parameter> parameters, std::string_view name)
{
    for (const Parameter& parameter : parameters) {
        if (names(parameter.declared, name)) return &parameter;
        if (const Parameter* instance = findParameter(parameter.instances, name)) return instance;
    }
    return nullptr;
}

Parameter sequenceList(bool withMeshing)
{
    // The core and splash shares are those of a full neighbourhood below and above which a particle is not shown.
    std::vector<Parameter> instances{{{PRM_FILE, "fname#", "File Name", {"def.bin"}}},
                                     {{PRM_INT, "offset#", "Offset"}}};
    if (withMeshing) instances.push_back({{PRM_FLT, "radius#", "Radius", {"0.08"}}, settings::kSize});
    instances.insert(instances.end(), {{{PRM_FLT, "core#", "Core", {"0"}, {}, PRM_Range{0, 1}}, settings::kShare},
                                       {{PRM_FLT, "splash#", "Splash", {"0"}, {}, PRM_Range{0, 1}}, settings::kShare}});
    if (withMeshing)
        instances.insert(instances.end(), {{{PRM_FLT, "max_velocity#", "Max Velocity", {"1000"}}, settings::kSize},
                                           {{PRM_TOGGLE, "subtractive#", "Subtractive"}}});
    instances.push_back({{PRM_TOGGLE, "mute#", "Mute"}});
    if (withMeshing) instances.push_back({{PRM_TOGGLE, "display_mesh#", "Display Mesh"}});
    return {.declared = {.type = PRM_MULTIPARM, .name = "seqnum", .label = "Number of Sequences", .defaults = {"10"}},
            .instances = std::move(instances)};
}

PRM_Template axisParameter()
{
    return {PRM_ORD, "axis", "Axis", {"2"}, {"YXZ", "ZXY", "YZX"}};
}

DisplayNode::DisplayNode(OP_Node* parent, const char* name, const OP_Operator* type) : SOP_Node(parent, name, type)
{
    setTimeDep(true);
}

std::optional<std::vector<double>> checkedNumbers(OP_Node& node, const std::string& name, const settings::Rule& rule,
                                                  fpreal time, const std::vector<double>& defaults)
{
    std::vector<double> values;
    for (std::size_t component = 0; component < defaults.size(); ++component)
        values.push_back(node.evalFloat(name.c_str(), static_cast<int>(component), time));
    const std::string refusal = settings::refusalOf(name, rule, values, defaults);
    if (refusal.empty()) return values;
    node.addWarning(kOwnMessage, refusal.c_str());
    return std::nullopt;
}

std::uint32_t boundedCount(OP_Node& node, const std::string& name, const settings::Rule& rule, double value,
                           double fallback)
{
    const auto [count, warning] = settings::boundedCount(name, rule, value, fallback);
    if (!warning.empty()) node.addWarning(kOwnMessage, warning.c_str());
    return count;
}

SequenceFrame sequenceFrame(OP_Node& node, int k, const OP_Context& context, fpreal time)
{
    const std::int64_t offset = node.evalInt(numbered("offset", k).c_str(), 0, time);
    const std::int64_t frame = context.getFrame() - offset;
    const double shifted = static_cast<double>(frame - 1) / OPgetDirector()->getFramesPerSecond();
    return {evalText(node, numbered("fname", k).c_str(), shifted),
            corvane::saturate<std::int32_t>(static_cast<double>(frame))};
}

std::optional<std::string> readableSequenceFile(OP_Node& node, const SequenceFrame& sequence)
{
    std::optional<std::string> file = corvane::readableFile(sequence.file, sequence.frame);
    if (file) return file;
    const std::string named = corvane::frameFileToRead(corvane::expandEnvironment(sequence.file), sequence.frame);
    std::error_code ignored;
    if (std::filesystem::exists(named, ignored))
        node.addWarning(kOwnMessage, ("Particle cache refused (it is no regular file): " + named).c_str());
    return std::nullopt;
}

void addCoreWarnings(OP_Node& node, const corvane::LogCollector& log)
{
    for (const auto& [level, text] : log.messages)
        if (level == corvane::LogLevel::Warning || level == corvane::LogLevel::Error)
            node.addWarning(kOwnMessage, text.c_str());
}

UT_ErrorSeverity DisplayNode::cookMySop(const OP_Context& context)
{
    setTimeDep(true);
    shownPercent_.reset();
    sequenceCount_.reset();
    const fpreal time = context.getTime();
    bool hasSequences = false;
    const UT_ErrorSeverity severity = reportingTo(*this, [&] {
        hasSequences = evalInt("seqnum", 0, time) >= 1;
        if (!hasSequences) return;
        disableParms();
        cookParticles(context, time);
        finishCook(context, time);
    });
    // A cook that failed part way, as when memory runs out, leaves no part of its output.
    if (severity >= UT_ERROR_ABORT) gdp->clearAndDestroy();
    return hasSequences ? severity : UT_ERROR_ABORT;
}

std::uint32_t DisplayNode::sequenceCount(fpreal time)
{
    if (!sequenceCount_) sequenceCount_ = boundedCount(*this, "seqnum", kSequenceCount, evalInt("seqnum", 0, time));
    return *sequenceCount_;
}

float DisplayNode::shownPercent(fpreal time)
{
    if (!shownPercent_) shownPercent_ = keptPercent(time);
    return *shownPercent_;
}

/// The output starts afresh at every cook, so that no particle goes to a primitive of earlier geometry.
void DisplayNode::cookParticles(const OP_Context& context, fpreal time)
{
    gdp->clearAndDestroy();
    particlePrimitive_.reset();
    const int count = static_cast<int>(sequenceCount(time));
    for (int k = 1; k <= count; ++k) {
        if (evalInt(numbered("mute", k).c_str(), 0, time) != 0 || !showsParticles(k, time)) continue;
        importParticles(k, sequenceFrame(*this, k, context, time), time);
    }
}

void DisplayNode::importParticles(int k, const SequenceFrame& sequence, fpreal time)
{
    const float percent = shownPercent(time);
    // Beyond this each particle would be repeated more than four billion times, which no frame can hold.
    constexpr float kMostPercent = 100.0F * 4294967296.0F;
    if (!(percent < kMostPercent)) throw NodeException{"The LOD asks for more particles than can be held"};
    if (!particlePrimitive_) particlePrimitive_ = GEO_PrimParticle::build(gdp.get());
    if (error() >= UT_ERROR_ABORT) return;

    try {
        const Operation operation("Importing Particles");
        const std::optional<std::string> file = readableSequenceFile(*this, sequence);
        if (!file) return;
        TAVO::v5_0::TAVO_Particler set;
        corvane::LogCollector log;
        // The particler takes the frame as signed, and reads frame 0's file for a negative one that has none.
        set.import(sequence.file.c_str(), kParticlerAxis, static_cast<std::uint32_t>(sequence.frame), false, percent,
                   kNeighbours, &corvane::LogCollector::sink);
        addCoreWarnings(*this, log);
        // The reader leaves out a particle whose position is not a finite number, as it does one far out of reach.
        // Where the reader has not already said why, the empty cache is named.
        if (set.nParticles_ == 0 && log.at(corvane::LogLevel::Warning).empty() &&
            log.at(corvane::LogLevel::Error).empty())
            addWarning(kOwnMessage, ("Particle cache holds no particle at a finite position: " + *file).c_str());
        const std::span<const float> neighbours(set.neighbors_, set.neighbors_ ? set.nParticles_ : 0);
        const float most = neighbours.empty() ? 0 : *std::ranges::max_element(neighbours);
        // Both start at 0.
        static const Parameter sequences = sequenceList(false);
        const auto share = [&](const char* stem) {
            const std::string name = numbered(stem, k);
            const settings::Rule& rule = findParameter({&sequences, 1}, name)->rule;
            return static_cast<float>(checkedNumbers(*this, name, rule, time, {0}).value_or(std::vector{0.0})[0]);
        };
        const float core = share("core"), splash = share("splash");
        const Band band{std::floor(core * most),
                        static_cast<float>(std::floor((1.0 - static_cast<double>(splash)) * most) + 1)};
        const int axis = evalInt("axis", 0, time);

        for (std::uint32_t j = 0; j < set.nParticles_; ++j) {
            operation.check();
            if (!band.contains(neighbours.empty() ? 0 : neighbours[j])) continue;
            const GA_Offset point = gdp->addElementBlock(1);
            gdp->setPos3(point, inMenuAxes(set.position_ + 3 * j, axis));
            particlePrimitive_->appendParticle(point);
        }
    } catch (const NodeException& interruption) {
        // The particles so far stay, and the other sequences follow.
        interruption.reportTo(*this);
    }
}

} // namespace display
