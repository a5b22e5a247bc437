#pragma once

#include "core/foundation/export.h"
#include "core/foundation/owned_text.h"

namespace TAVO::v5_0 {

/// One source of a cloud: an OpenVDB grid file or a particle cache, and how it becomes a density field.
class TAVO_EXPORT TAVO_CloudSequence {
public:
    TAVO_CloudSequence();
    TAVO_CloudSequence(const char* file, std::uint32_t type, float cellSize, float radius, bool radiusPP,
                       std::uint32_t axis, std::uint32_t fieldType, float motionFactor);

    /// Stores `path` with its environment references expanded. Null is ignored.
    void setFile(const char* path);
    void resolvePadding(std::uint32_t frame);

    corvane::OwnedText fileSeq_;
    /// 0 vdb, 1 bin, 2 vpc, 3 pxy, 4 abc. The cloud itself goes by the file's extension.
    std::uint32_t type_ = 1;
    float cellSize_ = 0.1F;
    float radius_ = 0.1F;
    bool radiusPP_ = false; ///< Apply the cache's own radii.
    /// See `inAxisOrder` for particles, and `GridSlot::fromFile` for grids.
    std::uint32_t axis_ = 0;
    std::uint32_t fieldType_ = 0; ///< 0 gives each particle a trail, any other value a sphere.
    float motionFactor_ = 1;      ///< The length of the trails, in seconds.
};

/// One source for each "-tavo_fileSeq" in `options`, in an array that the caller frees with `delete[]`. The n-th value
/// of any other switch belongs to the n-th file; "-tavo_frame", 0 when absent, resolves the names of all.
extern "C" TAVO_EXPORT void getTAVOCloudParameters(const char* options, TAVO_CloudSequence** out, unsigned* count);

} // namespace TAVO::v5_0
