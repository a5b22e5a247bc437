#pragma once

#include "core/foundation/log_collector.h"
#include "plugins/common/node/node_support.h"
#include "plugins/common/settings/setting_rules.h"

#include <optional>
#include <span>

namespace display {

/// A parameter of a display node, and the rule of the numbers that a cook reads of it.
struct Parameter {
    PRM_Template declared;
    settings::Rule rule = settings::kAnyNumber;
    /// Of a multi-parameter, in place of those of `declared`.
    std::vector<Parameter> instances{};
};

/// What the host is given of `parameter`.
PRM_Template templateOf(const Parameter& parameter);
/// The parameter named `name`, or the instance that it names, as "radius3" does "radius#"; null when there is none.
const Parameter* findParameter(std::span<const Parameter> parameters, std::string_view name);

/// The most sequence instances that a cook walks. Each is evaluated parameter by parameter, and a cook of this many
/// instances that name no file still ends in a moment.
inline constexpr settings::Rule kSequenceCount{.bound = {[] { return 1000U; }, "sequences that a cook can show"}};

/// "seqnum", the sequence instances. Those of a node that meshes also have a radius, a largest velocity, a subtractive
/// toggle and the Display Mesh toggle.
Parameter sequenceList(bool withMeshing);
PRM_Template axisParameter();

/// The name of a parameter of instance `k`: "fname" and 2 give "fname2".
inline std::string numbered(const char* stem, int k)
{
    return stem + std::to_string(k);
}

/// The first `defaults.size()` numbers of parameter `name` at `time`. Nothing when they break `rule`, and then a
/// warning of the node names the parameter and says that `defaults` take their place.
std::optional<std::vector<double>> checkedNumbers(OP_Node& node, const std::string& name, const settings::Rule& rule,
                                                  fpreal time, const std::vector<double>& defaults);
/// `value` as a count of parameter `name`: 0 for a negative one, the bound of `rule` for one beyond and `fallback` for
/// one that is no number, with a warning.
std::uint32_t boundedCount(OP_Node& node, const std::string& name, const settings::Rule& rule, double value,
                           double fallback = 0);

/// What sequence instance `k` shows: the frame of the context less the instance's offset, and the instance's file as
/// the host gives it at that frame, with the frame in place of a token.
struct SequenceFrame {
    std::string file;
    std::int32_t frame;
};
SequenceFrame sequenceFrame(OP_Node& node, int k, const OP_Context& context, fpreal time);

/// The file that `sequence` reads, when it is a regular file that opens for reading. One that is there but is no
/// regular file, such as a folder or a FIFO, which would hold the cook without end, is refused with a warning of
/// `node` that names it. A missing one, as the "def.bin" of a fresh instance is, gives none without a word.
std::optional<std::string> readableSequenceFile(OP_Node& node, const SequenceFrame& sequence);

/// Makes each warning and error that `log` caught a warning of `node`: what would leave the output empty or short,
/// such as a cache that is rejected or cut short, or a setting that cannot be meshed with.
void addCoreWarnings(OP_Node& node, const corvane::LogCollector& log);

/// A surface operator that shows the current frame of a few particle caches as one particle system. Each cache is
/// thinned as it is read, and only its particles whose neighbour count lies in the band of its Core and Splash are
/// shown.
class DisplayNode : public SOP_Node {
public:
    DisplayNode(OP_Node* parent, const char* name, const OP_Operator* type);

    unsigned disableParms() override { return 0; }

protected:
    /// The number of sequence instances, up to its bound, asked once a cook, so that a count beyond it is named once.
    std::uint32_t sequenceCount(fpreal time);
    /// `keptPercent`, asked once a cook, so that a value that cannot be used is named once.
    float shownPercent(fpreal time);

private:
    struct Band {
        float low, high;
        bool contains(float neighbours) const { return !(low > neighbours || neighbours > high); }
    };

    /// Whether instance `k`, which is not muted, is drawn as particles.
    virtual bool showsParticles(int k, fpreal time) = 0;
    /// The percentage of each file's particles that is read.
    virtual float keptPercent(fpreal time) = 0;
    /// Runs after the particles are in place, and may replace them.
    virtual void finishCook(const OP_Context& context, fpreal time) = 0;

    UT_ErrorSeverity cookMySop(const OP_Context& context) final;
    void cookParticles(const OP_Context& context, fpreal time);
    void importParticles(int k, const SequenceFrame& sequence, fpreal time);

    /// The primitive of this cook's particles, made when the first sequence is read.
    std::optional<GEO_PrimParticle> particlePrimitive_;
    std::optional<float> shownPercent_;
    std::optional<std::uint32_t> sequenceCount_;
};

} // namespace display
