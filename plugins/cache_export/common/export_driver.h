#pragma once

#include "plugins/cache_export/formats/output_file.h"
#include "plugins/common/host_vectors.h"
#include "plugins/common/node/node_support.h"

namespace cache_export {

/// The host's codes for a driver's messages.
constexpr int kNoOutput = 0;
constexpr int kBadInput = 1;

/// Throws `message` as an error when a step of a writer has failed.
inline void require(int result, const char* message)
{
    if (result != kSuccess) throw node::NodeException{message};
}

/// A driver's operator: the host's parameters and then `own`.
class OP_VQ_Export_Operator : public OP_Operator {
public:
    OP_VQ_Export_Operator(const char* name, const char* label, OP_Constructor factory,
                          const std::vector<PRM_Template>& own, int maxInputs);
};

PRM_Template outputFileParameter(const char* defaultName);
PRM_Template nodePathParameter(const char* name, const char* label);

/// False, with an error on the node, when "file_name" is empty.
bool hasOutputFile(OP_Node& driver, fpreal time);

/// A driver that writes the geometry of one surface operator to a file for each frame.
class FrameDriver : public ROP_Node {
public:
    using ROP_Node::ROP_Node;

    int startRender(int frames, fpreal startTime, fpreal endTime) override;
    int renderFrame(fpreal time, UT_Interrupt* boss) override;
    int endRender() override { return 1; }
    /// "soppath" follows the node's input.
    void inputConnectChanged(int input) override;

protected:
    struct Frame {
        const GU_Detail& geometry;
        const char* file;
        fpreal time;
        const node::Operation& operation;
    };

    /// Throws a `node::NodeException` for what goes wrong.
    virtual void exportFrame(const Frame& frame) = 0;

private:
    bool findSopNode(fpreal time);
    const GU_Detail* fetchSopGeometry(fpreal time);

    SOP_Node* sop_ = nullptr;
};

} // namespace cache_export
