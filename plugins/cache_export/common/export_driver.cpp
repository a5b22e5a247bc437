#include "plugins/cache_export/common/export_driver.h"

// A driver answers to this name too. Being here, it is linked into each driver and into no other plug-in.
void newSopOperator(OP_OperatorTable* table)
{
    newDriverOperator(table);
}

namespace cache_export {

using namespace node;

namespace {

std::vector<PRM_Template> afterBaseTemplates(const std::vector<PRM_Template>& own)
{
    std::vector<PRM_Template> all = ROP_Node::getROPbaseTemplate();
    all.insert(all.end(), own.begin(), own.end());
    return all;
}

} // namespace

OP_VQ_Export_Operator::OP_VQ_Export_Operator(const char* name, const char* label, OP_Constructor factory,
                                             const std::vector<PRM_Template>& own, int maxInputs)
    : OP_Operator(name, label, factory, afterBaseTemplates(own), maxInputs)
{}

PRM_Template outputFileParameter(const char* defaultName)
{
    return {PRM_FILE, "file_name", "Output File", {defaultName}};
}

PRM_Template nodePathParameter(const char* name, const char* label)
{
    return {.type = PRM_STRING, .name = name, .label = label, .defaults = {""}, .isNodePath = true};
}

bool hasOutputFile(OP_Node& driver, fpreal time)
{
    if (!evalText(driver, "file_name", time).empty()) return true;
    driver.addError(kNoOutput, "No output file given!");
    return false;
}

int FrameDriver::startRender(int, fpreal startTime, fpreal)
{
    return hasOutputFile(*this, startTime) && findSopNode(startTime) && fetchSopGeometry(startTime);
}

int FrameDriver::renderFrame(fpreal time, UT_Interrupt*)
{
    const GU_Detail* geometry = fetchSopGeometry(time);
    if (!geometry) return 0;
    return reportingTo(*this, [&] {
               const Operation operation("Exporting Geometry");
               operation.check();
               if (error() < UT_ERROR_ABORT)
                   exportFrame({*geometry, evalText(*this, "file_name", time).c_str(), time, operation});
           }) < UT_ERROR_ABORT;
}

void FrameDriver::inputConnectChanged(int input)
{
    if (input != 0) return;
    UT_String path;
    if (const OP_Node* source = getInput(0); source && source->getOpTypeID() == SOP_OPTYPE_ID)
        source->getFullPath(path);
    setString("soppath", path);
}

bool FrameDriver::findSopNode(fpreal time)
{
    OP_Node* found = findNode(evalText(*this, "soppath", time).c_str());
    if (!found) return false;
    if (found->getOpTypeID() != SOP_OPTYPE_ID) {
        addError(kBadInput, "The node is not a SOP node");
        return false;
    }
    sop_ = static_cast<SOP_Node*>(found);
    return true;
}

const GU_Detail* FrameDriver::fetchSopGeometry(fpreal time)
{
    const GU_Detail* geometry = sop_->getCookedGeo(OP_Context(time));
    if (!geometry) addError(kBadInput, "Can not get the geometry from the SOP");
    return geometry;
}

} // namespace cache_export
