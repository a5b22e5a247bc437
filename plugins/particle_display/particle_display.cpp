/*
 * Registers a surface node that previews particle sequences as points, thinned to a tenth.
 * DisplayNode does the cooking and asks the small overrides here what to show; the operator ties
 * that node to its parameters and takes no input.
 */
#include "plugins/common/display/display_node.h"

namespace display {
namespace {

/// Of each file, a tenth of the particles is shown.
constexpr float kShownPercent = 10;

// The switcher's tabs take one parameter each from those that follow, so the order decides which
// tab holds which.
std::vector<PRM_Template> parameters()
{
    return {{PRM_SWITCHER, PRMswitcherName, "", {"1", "1"}, {"Particle Sequences", "Particles"}},
            templateOf(sequenceList(false)),
            axisParameter()};
}

class SOP_TAVO_Particle_Display final : public DisplayNode {
public:
    using DisplayNode::DisplayNode;

private:
    bool showsParticles(int, fpreal) override { return true; }
    float keptPercent(fpreal) override { return kShownPercent; }
    void finishCook(const OP_Context&, fpreal) override {}
};

class OP_VQ_Import_Operator final : public OP_Operator {
public:
    OP_VQ_Import_Operator()
        : OP_Operator("vq_particle_display", "VQ Particle Display", node::construct<SOP_TAVO_Particle_Display>,
                      parameters(), 0, {}, OP_FLAG_GENERATOR)
    {}

    bool getHDKHelp(UT_String& help) const override { return node::readHelpFile("vq_rarticle_display", help); }
};

} // namespace
} // namespace display

void newSopOperator(OP_OperatorTable* table)
{
    table->addOperator(new display::OP_VQ_Import_Operator);
}
