#pragma once

#include "core/foundation/export.h"
#include "core/meshmodel/mesh.h"

namespace TAVO::v5_0 {

/// Reads the objects of an SD scene file as they stand at one frame.
class TAVO_EXPORT TAVO_SD {
public:
    /// `file` must outlive the reader. `axisMode` orders the components of vectors as `inAxisOrder` does, and picks the
    /// order of the rotations; above 2 nothing is rotated.
    explicit TAVO_SD(const corvane::QV_String& file, unsigned axisMode = 0);
    explicit TAVO_SD(corvane::QV_String&& file, unsigned axisMode = 0) = delete;

    /// Replaces `meshes` by one placed mesh for each object, with smooth normals. `frame` is taken as signed. One that
    /// has no complete record takes the nearest earlier record, or else the first; without any, objects stay at rest.
    ///
    /// False, and no meshes, when the file cannot be opened or is damaged before its frame records. A file that does
    /// not exist gives true and leaves `meshes` alone.
    bool readSD(unsigned frame, corvane::Array<corvane::Mesh>& meshes) const;

private:
    const corvane::QV_String* file_;
    std::uint32_t axisMode_;
};

} // namespace TAVO::v5_0
