#pragma once

#include "plugins/common/node/node_support.h"

#include <map>

namespace cache_import {

/// What was read of one file.
struct LoadedFrame {
    virtual ~LoadedFrame() = default;

    /// Why the file could not be read in full; empty when it was.
    std::string failure;
    /// The file, which every message of it names.
    std::string file;
    /// Warnings of a file that is read, such as of values that are read otherwise than it holds them, each of which
    /// is to name the file.
    std::vector<std::string> warnings;

    /// Notes that `count` velocities of a `cache` ("Particle", "Mesh") file are read as 0, if there are any.
    void noteVelocitiesMended(const char* cache, std::uint64_t count);
};

/// Counts the values of an Add parameter that its attribute cannot hold, each of which leaves the file's value in
/// place, for one warning after the build.
class AddedValues {
public:
    AddedValues(const char* parameter, bool isInteger) : parameter_(parameter), isInteger_(isInteger) {}

    /// Whether the attribute can hold all of `values`; otherwise they are counted.
    bool fit(std::span<const double> values);
    /// The warning, if any value did not fit, of the `points` that were given values.
    void reportTo(OP_Node& node, std::int64_t points) const;

private:
    const char* parameter_;
    bool isInteger_;
    std::int64_t refused_ = 0;
    std::string firstRefused_;
    const char* fault_ = "";
};

/// The entries of an attribute's menu: the file's values, those of the value parameter, or no attribute.
enum AttributeMode { kKeep, kAdd, kNone };

/// The local variables that both nodes have; their own follow.
enum Variable { kPT, kNPT, kFirstOwnVariable };

/// A surface operator that shows one file of a sequence at each frame, and may keep frames in memory.
class ImportNode : public SOP_Node {
public:
    ImportNode(OP_Node* parent, const char* name, const OP_Operator* type);

    /// 0 outside a cook.
    float getVariableValue(int index, int thread) final;

    static PRM_Template fileParameter();
    static PRM_Template missingParameter();
    /// "range", "offset", "lock" and "invert", and the three parameters of the cache.
    static void appendSequenceParameters(std::vector<PRM_Template>& parameters);
    /// The menu `name` and its value parameter, `name` + "_in".
    static void appendAttributeParameters(std::vector<PRM_Template>& parameters, const std::string& name,
                                          const char* label, const std::string& itemName, PRM_Type type,
                                          std::vector<std::string> defaults);

protected:
    enum CacheMode { kCurrentFrame, kCoreFrames, kAllFrames };

    struct FrameRange {
        std::int64_t first = 0, last = 0;

        bool contains(std::int64_t frame) const { return frame >= first && frame <= last; }
        bool operator==(const FrameRange&) const = default;
    };

    /// Reads the node's own parameters at the start of a cook, and returns a number whose change empties the cache.
    virtual int prepareCook(fpreal time) = 0;
    /// The frames that Invert Sequence mirrors.
    virtual FrameRange sequence() const { return settings_.range; }
    /// Null when there is no way to read the file, which leaves the geometry as it is.
    virtual std::unique_ptr<LoadedFrame> load(const std::string& path, fpreal time) = 0;
    /// Fills the empty geometry; `frame` is one of `load`'s.
    virtual void build(const LoadedFrame& frame, fpreal time) = 0;
    virtual float ownVariable(int index) const = 0;

    /// The file of a frame, before any inversion, by the offset of this cook.
    std::string fileOf(std::int64_t frame);
    /// The same, but a negative frame of the files whose own file does not exist reads frame 0's, so that a pre-roll
    /// shows the first frame of the cache, by the rule that every reader of numbered files follows (`frameFileToRead`).
    std::string fileToRead(std::int64_t frame);
    /// A warning with No Geometry, an error with Report Error.
    void reportMissing(const char* text, fpreal time);
    /// The "scale" parameter at `time`. One that is not a finite single-precision number stands for 1, with a warning.
    float scaleAt(fpreal time);
    int cacheMode() const { return settings_.cacheMode; }

    /// The values of PT and NPT.
    std::int64_t currentPoint_ = -1;
    std::int64_t pointCount_ = 0;

private:
    /// What the cached frames depend on.
    struct Settings {
        int ownKey = 0;
        int cacheMode = kCurrentFrame;
        int offset = 0;
        bool invert = false;
        FrameRange range;

        bool operator==(const Settings&) const = default;
    };

    static int reloadCacheCallback(OP_Node& node, fpreal time);

    UT_ErrorSeverity cookMySop(const OP_Context& context) final;
    void readSettings(int frame, fpreal time);
    void showFrame(std::int64_t frame, fpreal time);
    /// The file of a frame, after any inversion.
    std::string fileShownAt(std::int64_t frame);
    std::unique_ptr<LoadedFrame> loadFrame(const std::string& file, fpreal time);
    /// The failure and the warnings of a frame, at each cook that shows it.
    void reportReading(const LoadedFrame& frame, fpreal time);
    void fillCache(const FrameRange& frames, fpreal time);

    std::ptrdiff_t variableCount_;
    Settings settings_;
    int offset_ = 0;
    /// The frames on each side of the one shown that Core Frames keeps, as bounded.
    std::int64_t core_ = 0;
    std::optional<int> lockFrame_;
    /// A whole window or range, or nothing.
    std::map<std::int64_t, std::shared_ptr<const LoadedFrame>> frameCache_;
};

/// The operator of an import node, whose help file has its name.
class OP_VQ_Import_Operator : public OP_Operator {
public:
    OP_VQ_Import_Operator(const char* name, const char* label, OP_Constructor factory,
                          std::vector<PRM_Template> parameters, std::span<const char* const> ownVariables);

    bool getHDKHelp(UT_String& help) const override { return node::readHelpFile(name, help); }
};

} // namespace cache_import
