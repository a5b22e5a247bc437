#pragma once

#include "plugins/cache_export/formats/output_file.h"
#include "plugins/common/host_vectors.h"
#include "plugins/common/node/node_support.h"

#include <cmath>
#include <stdexcept>

namespace cache_export {

/// The host's codes for a driver's messages.
constexpr int kNoOutput = 0;
constexpr int kBadInput = 1;

/// Throws `message` as an error when a step of a writer has failed.
inline void require(int result, const char* message)
{
    if (result != kSuccess) throw node::NodeException{message};
}

/// An error in words that name the file, node or setting that it concerns.
struct DriverError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

/// `message`, the file that it concerns, and why when that is known: "Can not open ...: /a/b.bin (Permission denied)".
std::string aboutFile(std::string_view message, std::string_view file, std::error_code why = {});

/// Throws, in `message` and the file's name, when `file` exists and is not a regular file: a FIFO would hold the export
/// until something reads it, and a device or a folder is no cache.
void requireRegularOutput(std::string_view message, const char* file);

/// Opens `file` with the `open` of `writer`, or throws in words that name it and say why.
template <class Writer>
void openOutput(Writer& writer, int (Writer::*open)(const char*), std::string_view message, const char* file)
{
    requireRegularOutput(message, file);
    if ((writer.*open)(file) != kSuccess) throw DriverError(aboutFile(message, file, writer.error()));
}

/// Removes `file`, which a refused frame or scene opened and left unfinished, so that no reader takes its part for a
/// whole.
void removeUnfinished(const std::string& file);

/// The components of the real parameter `parameter` at `time`. When one is not finite, or beyond single precision, a
/// warning names the setting and its defaults are used in place of all.
std::vector<float> finiteSetting(OP_Node& driver, const PRM_Template& parameter, fpreal time);

/// Passes on finite values and counts the others, which become 0.
class FiniteValues {
public:
    float operator()(float value)
    {
        if (std::isfinite(value)) return value;
        ++replaced_;
        return 0;
    }

    Vector3F operator()(const Vector3F& v) { return {(*this)(v.x), (*this)(v.y), (*this)(v.z)}; }

    /// One warning for all that were replaced, if any, of the values of `what`, such as "the points of /obj/geo".
    void reportTo(OP_Node& driver, std::string_view what) const;

private:
    std::int64_t replaced_ = 0;
};

/// Whether every component of `position` is finite.
inline bool isFinite(const Vector3F& position)
{
    return std::isfinite(position.x) && std::isfinite(position.y) && std::isfinite(position.z);
}

/// The full path of `node`.
std::string pathOf(const OP_Node& node);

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
        /// The path of the surface operator, by which messages name the geometry.
        std::string source;
    };

    /// Throws a `node::NodeException` or a `DriverError` for what goes wrong. An error of the former is reported with
    /// the file's name.
    virtual void exportFrame(const Frame& frame) = 0;

    /// Opens the frame's file with the `open` of `writer`, or throws in words that name it. An error after this
    /// removes the file; an interrupt leaves what was written.
    template <class Writer>
    void openFrameFile(Writer& writer, int (Writer::*open)(const char*), std::string_view message, const char* file)
    {
        openOutput(writer, open, message, file);
        opened_ = file;
    }

private:
    bool findSopNode(fpreal time);
    const GU_Detail* fetchSopGeometry(fpreal time);

    SOP_Node* sop_ = nullptr;
    /// The file that the frame being exported opened, if any.
    std::string opened_;
};

} // namespace cache_export
