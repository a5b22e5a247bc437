/*
 * Gives cache export drivers their common parameters, checks and messages, and the course of a
 * render. `startRender` checks the file name, finds the SOP node and cooks it once, so that these
 * failures show before the first frame. `renderFrame` cooks it again at its own time and passes
 * the geometry to `exportFrame`. `findSopNode` sets `sop_`, which the later steps dereference, so
 * a successful start must come first.
 */
#include "plugins/cache_export/common/export_driver.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <limits>
#include <sys/stat.h>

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

std::string aboutFile(std::string_view message, std::string_view file, std::error_code why)
{
    std::string text = std::string(message) + ": " + std::string(file);
    // A zero code adds nothing: "Cannot write" about "a.bin" gives just "Cannot write: a.bin".
    if (why) text += " (" + why.message() + ")";
    return text;
}

void requireRegularOutput(std::string_view message, const char* file)
{
    struct stat status {};
    // A file that does not exist passes, as does any path that `stat` fails for. `stat` follows
    // links, so a link to a regular file passes too.
    if (stat(file, &status) == 0 && !S_ISREG(status.st_mode))
        throw DriverError(std::string(message) + ": " + file + " (it exists and is not a regular file)");
}

void removeUnfinished(const std::string& file)
{
    // This form of `remove` reports through the code instead of throwing, so a failed removal
    // cannot replace the export failure that is being handled.
    std::error_code ignored;
    std::filesystem::remove(file, ignored);
}

namespace {

/// The shortest digits that read back as the single-precision `value`; those of the double when it is beyond.
std::string shown(double value)
{
    // Settings arrive as doubles: a single 0.1 widened to 0.10000000149 is shown as "0.1" again.
    // 1e39 would be infinite as a single, so its double digits are shown. The shortest form of a
    // double takes at most 24 characters, which fits.
    char digits[32];
    const auto single = static_cast<float>(value);
    char* end = std::isfinite(single) || !std::isfinite(value)
                    ? std::to_chars(digits, digits + sizeof digits, single).ptr
                    : std::to_chars(digits, digits + sizeof digits, value).ptr;
    return {digits, static_cast<std::size_t>(end - digits)};
}

/// The words of `texts` between blanks.
std::string joined(const std::vector<std::string>& texts)
{
    std::string text;
    for (std::size_t k = 0; k < texts.size(); ++k) text.append(k == 0 ? "" : " ").append(texts[k]);
    return text;
}

} // namespace

// Reads as many components as the parameter has defaults. A single unfit component replaces the
// whole tuple by the defaults, so given and default values never mix.
std::vector<float> finiteSetting(OP_Node& driver, const PRM_Template& parameter, fpreal time)
{
    std::vector<double> values;
    std::vector<std::string> given;
    for (std::size_t k = 0; k < parameter.defaults.size(); ++k) {
        values.push_back(driver.evalFloat(parameter.name.c_str(), static_cast<int>(k), time));
        given.push_back(shown(values.back()));
    }
    // The limit is tested on the doubles, before the narrowing at the end. 1e39 is finite but
    // above the largest float, about 3.4e38, so it is reported as beyond single precision; NaN or
    // infinity is reported as not finite.
    const bool fits = std::ranges::all_of(values, [](double value) {
        return std::isfinite(value) && std::abs(value) <= std::numeric_limits<float>::max();
    });
    if (!fits) {
        const bool isNumber = std::ranges::all_of(values, [](double value) { return std::isfinite(value); });
        driver.addWarning(kOwnMessage, ("Setting " + parameter.name + "=" + joined(given) +
                                        (isNumber ? " is beyond single precision" : " is not a finite number") +
                                        "; its default " + joined(parameter.defaults) + " is used")
                                           .c_str());
        // Overwrites in place, which fits because `values` has one entry for each default. The
        // warning above has already used the given texts.
        std::ranges::transform(parameter.defaults, values.begin(),
                               [](const std::string& text) { return std::stod(text); });
    }
    return {values.begin(), values.end()};
}

// Gives one warning for the whole count, not one for each value, and none when nothing was
// replaced.
void FiniteValues::reportTo(OP_Node& driver, std::string_view what) const
{
    if (replaced_ == 0) return;
    const bool one = replaced_ == 1;
    driver.addWarning(
        kOwnMessage,
        (std::to_string(replaced_) + (one ? " value of " : " values of ") + std::string(what) +
         (one ? " is not a finite number and is written as 0" : " are not finite numbers and are written as 0"))
            .c_str());
}

std::string pathOf(const OP_Node& node)
{
    UT_String path;
    node.getFullPath(path);
    return static_cast<const char*>(path);
}

bool hasOutputFile(OP_Node& driver, fpreal time)
{
    if (!evalText(driver, "file_name", time).empty()) return true;
    driver.addError(kNoOutput, "No output file given!");
    return false;
}

int FrameDriver::startRender(int, fpreal startTime, fpreal)
{
    // The order matters: each check adds its own error and stops the rest, and the last one needs
    // the `sop_` that the second has set.
    return hasOutputFile(*this, startTime) && findSopNode(startTime) && fetchSopGeometry(startTime);
}

int FrameDriver::renderFrame(fpreal time, UT_Interrupt*)
{
    // Cooked again because the geometry may differ from frame to frame. On null the error has been
    // added already, so returning 0 is enough.
    const GU_Detail* geometry = fetchSopGeometry(time);
    if (!geometry) return 0;
    return reportingTo(*this, [&] {
               const std::string file = evalText(*this, "file_name", time);
               const Operation operation("Exporting Geometry");
               operation.check();
               // Leaves before anything is written, so an earlier file of this name is untouched.
               if (error() >= UT_ERROR_ABORT) return;
               // Cleared for every frame. Otherwise a failure before this frame's file is opened
               // could delete the file that an earlier frame finished.
               opened_.clear();
               // The writer has closed the file by the time that its failure arrives here.
               try {
                   exportFrame({*geometry, file.c_str(), time, operation, pathOf(*sop_)});
               } catch (const NodeException& failure) {
                   // A warning goes on unchanged and the file is kept. Other failures remove the
                   // file that was opened and gain its name in their message.
                   if (failure.severity == NodeException::Severity::Warning) throw;
                   if (!opened_.empty()) removeUnfinished(opened_);
                   throw DriverError(aboutFile(failure.message, file));
               } catch (...) {
                   // Exceptions of other types get the same cleanup but keep their type and
                   // message.
                   if (!opened_.empty()) removeUnfinished(opened_);
                   throw;
               }
           }) < UT_ERROR_ABORT;
}

void FrameDriver::inputConnectChanged(int input)
{
    // Only the first input decides the path. When it is disconnected, or its source is not a SOP,
    // `path` is not filled, and `soppath` loses the node it named.
    if (input != 0) return;
    UT_String path;
    if (const OP_Node* source = getInput(0); source && source->getOpTypeID() == SOP_OPTYPE_ID)
        source->getFullPath(path);
    setString("soppath", path);
}

bool FrameDriver::findSopNode(fpreal time)
{
    const std::string path = evalText(*this, "soppath", time);
    // An empty path is not looked up, so that it gets a message of its own below.
    OP_Node* found = path.empty() ? nullptr : findNode(path.c_str());
    if (!found) {
        addError(kBadInput, (path.empty() ? std::string("No SOP node given: soppath is empty")
                                          : "The SOP node is not found: soppath=" + path)
                                .c_str());
        return false;
    }
    // The cast below checks nothing at run time, so the type has to be tested here. `sop_` changes
    // only once both tests have passed.
    if (found->getOpTypeID() != SOP_OPTYPE_ID) {
        addError(kBadInput, ("The node is not a SOP node: soppath=" + path).c_str());
        return false;
    }
    sop_ = static_cast<SOP_Node*>(found);
    return true;
}

const GU_Detail* FrameDriver::fetchSopGeometry(fpreal time)
{
    // Dereferences `sop_` without a test, so `findSopNode` must have succeeded before. Callers
    // need only stop on null, as the error is added here.
    const GU_Detail* geometry = sop_->getCookedGeo(OP_Context(time));
    if (!geometry) addError(kBadInput, ("Can not get the geometry from the SOP: " + pathOf(*sop_)).c_str());
    return geometry;
}

} // namespace cache_export
