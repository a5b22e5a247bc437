/*
 * Turns an option string into an array of cloud sources. The switches are first read into parallel
 * lists, one for each setting, and the number of files alone then decides how many sources are
 * made. Each source takes its path and settings by its own index, and the one frame number is
 * applied last.
 */
#include "core/cloud/cloud_sequence.h"

#include "core/foundation/file_frame.h"
#include "core/foundation/text/switches.h"

namespace TAVO::v5_0 {

using namespace corvane;

TAVO_CloudSequence::TAVO_CloudSequence() = default;

// The path goes through `setFile`, as it does for parsed sources, but no frame is applied until
// `resolvePadding` is called.
TAVO_CloudSequence::TAVO_CloudSequence(const char* file, std::uint32_t type, float cellSize, float radius,
                                       bool radiusPP, std::uint32_t axis, std::uint32_t fieldType, float motionFactor)
    : type_(type), cellSize_(cellSize), radius_(radius), radiusPP_(radiusPP), axis_(axis), fieldType_(fieldType),
      motionFactor_(motionFactor)
{
    setFile(file);
}

void TAVO_CloudSequence::setFile(const char* path)
{
    fileSeq_.setPath(path);
}

void TAVO_CloudSequence::resolvePadding(std::uint32_t frame)
{
    fileSeq_.resolveFrame(frame);
}

void getTAVOCloudParameters(const char* options, TAVO_CloudSequence** out, unsigned* count)
{
    std::vector<std::string> files;
    std::vector<std::uint32_t> types, fieldTypes, axes;
    std::vector<float> cellSizes, radii, motionFactors;
    std::vector<bool> radiusPPs;
    double frame = 0;
    const Switch switches[] = {
        {"-tavo_fileSeq", &files},
        {"-tavo_type", &types},
        {"-tavo_cellSize", &cellSizes},
        {"-tavo_radius", &radii},
        {"-tavo_motionFactor", &motionFactors},
        {"-tavo_radiusPP", &radiusPPs},
        {"-tavo_fieldType", &fieldTypes},
        {"-tavo_frame", &frame},
        {"-tavo_axis", &axes},
    };
    readSwitches(options, switches);
    const std::int32_t wholeFrame = fileFrame(frame);

    // Owned here until every source is filled, so an exception on the way frees the array and
    // leaves `out` and `count` untouched. Without files this is still a non-null array of length
    // 0, which the caller has to free.
    auto sources = std::make_unique<TAVO_CloudSequence[]>(files.size());
    for (std::size_t i = 0; i < files.size(); ++i) {
        TAVO_CloudSequence& source = sources[i];
        source.setFile(files[i].c_str());
        takeListed(source.type_, types, i);
        takeListed(source.cellSize_, cellSizes, i);
        takeListed(source.radius_, radii, i);
        takeListed(source.radiusPP_, radiusPPs, i);
        takeListed(source.fieldType_, fieldTypes, i);
        takeListed(source.motionFactor_, motionFactors, i);
        takeListed(source.axis_, axes, i);
        // Needs the path that `setFile` stored above.
        source.resolvePadding(wholeFrame);
    }
    *count = static_cast<unsigned>(files.size());
    *out = sources.release();
}

} // namespace TAVO::v5_0
