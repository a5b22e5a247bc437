#include "core/foundation/file_frame.h"
#include "core/foundation/paths.h"
#include "core/foundation/text/numbers.h"
#include "host/interface/entry_points.h"
#include "plugins/cloud_procedural/volume_cloud.h"
#include "plugins/common/host_vectors.h"
#include "plugins/common/out_of_memory.h"
#include "plugins/common/procedural/host_interrupt.h"
#include "plugins/common/procedural/log_sink.h"
#include "plugins/common/procedural/mesher_arguments.h"

#include <filesystem>
#include <iostream>

using namespace procedural;
using namespace TAVO::v5_0;

namespace {

constexpr int kProgress = static_cast<int>(corvane::LogLevel::Progress);
constexpr int kWarning = static_cast<int>(corvane::LogLevel::Warning);
constexpr int kError = static_cast<int>(corvane::LogLevel::Error);
constexpr int kBoxFromCloud = 0;
constexpr std::uint32_t kHostAxes = 2;
constexpr std::uint32_t kTrails = 0;
constexpr float kTrailSeconds = 1;

// Scenes also set the wait, the density scale, the percentage and the two density limits, which have no effect.
constexpr ArgumentRow kSourceArguments[] = {
    {"file_path_N", kText, ""},
    {"mute_N", kInteger, "0"},
    {"wait_N", kInteger, "0"},
    {"cell_size_N", kPositiveSize, "0.05"},
    {"radius_scale_N", kPositiveSize, "0.15"},
    {"density_scale_N", kReal, "1"},
    {"percent_N", kReal, "100"},
    {"radiusPP_N", kInteger, "0"},
    {"min_density_N", kReal, "0"},
    {"max_density_N", kReal, "1"},
};

// The host's frame, as the other procedurals have it, which the name of a cache alone cannot tell.
constexpr ArgumentRow kCloudFrameArguments[] = {
    {"frame", kReal, "0"},
};

const ArgumentTable kTable{kBoxArguments, kCloudFrameArguments, kSourceArguments};

std::uint32_t typeCodeOf(std::string_view path)
{
    constexpr std::string_view kExtensions[] = {"vdb", "bin", "vpc", "pxy", "abc"};
    const auto extension = corvane::formatExtensionOf(path);
    for (std::uint32_t code = 0; code < std::size(kExtensions); ++code)
        if (extension == kExtensions[code]) return code;
    return 0;
}

/// Why a slot that is not muted gives no source: its file is missing, or is there and is no regular file, such as a
/// folder, a device or a FIFO, which would be read without end or wait for a writer.
struct SkippedSlot {
    std::string words;
    bool isThere;
};

SkippedSlot skippedSlot(int slot, const std::string& path, std::int32_t frame)
{
    const std::string file = corvane::frameFileToRead(corvane::expandEnvironment(path), frame);
    std::error_code ignored;
    const bool isThere = std::filesystem::exists(file, ignored);
    return {corvane::formatText("%s %s %s", slotName("file_path_N", slot).c_str(), file.c_str(),
                                isThere ? "is no regular file" : "cannot be read"),
            isThere};
}

/// The slots that are not muted and whose file can be opened. A slot that names something else than a regular file is
/// refused in words; a missing file is left out without a word, unless no source is left, when one line says why each
/// slot gives none.
std::vector<TAVO_CloudSequence> readSources(const Arguments& arguments)
{
    std::vector<TAVO_CloudSequence> sources;
    std::vector<SkippedSlot> skipped;
    const std::int32_t frame = corvane::fileFrame(arguments.precise("frame"));
    for (int slot = 1; slot <= kSlots; ++slot) {
        const auto name = [&](const char* pattern) { return slotName(pattern, slot); };
        if (arguments.isOn(name("mute_N"))) continue;
        // The host has put the frame in place of the token; a negative one without a file reads frame 0's.
        const std::string given = arguments.text(name("file_path_N"));
        const auto file = corvane::readableFile(given, frame);
        if (!file) {
            if (!given.empty()) skipped.push_back(skippedSlot(slot, given, frame));
            continue;
        }
        const char* path = file->c_str();
        sources.emplace_back(path, typeCodeOf(path), arguments.real(name("cell_size_N")),
                             arguments.real(name("radius_scale_N")), arguments.isOn(name("radiusPP_N")), kHostAxes,
                             kTrails, kTrailSeconds);
    }
    if (sources.empty()) {
        std::string why;
        for (const SkippedSlot& slot : skipped) why += (why.empty() ? "" : "; ") + slot.words;
        printCloudLogMessage(kWarning, "The cloud has no source: %s",
                             why.empty() ? "every slot is muted or names no file" : why.c_str());
    } else {
        for (const SkippedSlot& slot : skipped)
            if (slot.isThere) printCloudLogMessage(kWarning, "Cloud source refused: %s", slot.words.c_str());
    }
    return sources;
}

struct VRAY_TAVO_Cloud_Exception : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class VRAY_TAVO_Cloud : public VRAY_Procedural {
public:
    const char* className() const override { return "VRAY_TAVO_Cloud"; }
    int initialize(const UT_BoundingBox* hostBox) override;
    void getBoundingBox(UT_BoundingBox& box) override { box = box_; }
    void render() override;

private:
    const TAVO_Cloud& buildDensityField();
    UT_BoundingBox chooseBox(const TAVO_Cloud& cloud, const UT_BoundingBox* hostBox) const;

    Arguments arguments_{*this, kTable, printCloudLogMessage};
    std::optional<TAVO_Cloud> cloud_;
    UT_BoundingBox box_;
};

int VRAY_TAVO_Cloud::initialize(const UT_BoundingBox* hostBox)
{
    try {
        box_ = chooseBox(buildDensityField(), hostBox);
    } catch (const std::exception& error) {
        cloud_.reset();
        printCloudLogMessage(kError, "%s::initialize() failed: %s", className(), failureWords(error));
    }
    return 1;
}

const TAVO_Cloud& VRAY_TAVO_Cloud::buildDensityField()
{
    const std::vector<TAVO_CloudSequence> sources = readSources(arguments_);
    printCloudLogMessage(kProgress, "Initializing density field...");
    TAVO_Cloud& cloud = cloud_.emplace();
    cloud.init(sources.data(), static_cast<unsigned>(sources.size()), printCloudLogMessage, hostInterrupted);
    printCloudLogMessage(kProgress, "Density field done!");
    return cloud;
}

UT_BoundingBox VRAY_TAVO_Cloud::chooseBox(const TAVO_Cloud& cloud, const UT_BoundingBox* hostBox) const
{
    if (arguments_.integer("vmproc_boxstyle") == kBoxFromCloud) {
        VectorZQ min, max;
        cloud.getBoundingBox(min, max);
        return {toHost(corvane::Vector3D(min).as<float>()), toHost(corvane::Vector3D(max).as<float>())};
    }
    if (hostBox) return *hostBox;
    return boxSpanning(toHost(arguments_.triple("vmproc_minbound")), toHost(arguments_.triple("vmproc_maxbound")));
}

void VRAY_TAVO_Cloud::render()
{
    if (!cloud_) return;
    try {
        printCloudLogMessage(kProgress, "Rendering...");
        auto volume = std::make_unique<VRAY_VolumeCloud>(box_, *cloud_);
        openVolumeObject();
        addVolume(volume.release(), 0);
        return closeObject();
    } catch (const VRAY_TAVO_Cloud_Exception& error) {
        std::cout << "VRAY_TAVO_Cloud_Exception::what() - VRAY_TAVO_Cloud exception:" << error.what() << '\n'
                  << "VRAY_TAVO_Cloud::render() - Exception encountered, copying incoming geometry\n\n";
    } catch (const std::bad_alloc&) {
        std::cout << "VRAY_TAVO_Cloud::render() - " << kNotEnoughMemory << ", freeing geometry and exiting\n\n";
    } catch (...) {
        std::cout << "VRAY_TAVO_Cloud::render() - Unknown exception encountered, freeing geometry and exiting\n\n";
    }
    cloud_.reset();
}

} // namespace

VRAY_Procedural* allocProcedural(const char*)
{
    return new VRAY_TAVO_Cloud;
}

const VRAY_ProceduralArg* getProceduralArgs(const char*)
{
    return kTable.records();
}
