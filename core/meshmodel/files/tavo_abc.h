#pragma once

#include "core/foundation/export.h"
#include "core/meshmodel/mesh.h"

namespace TAVO::v5_0 {

/// Reads the polygon meshes of an Alembic scene as they stand at one sample.
class TAVO_EXPORT TAVO_ABC {
public:
    static constexpr int kLoaded = 1;
    static constexpr int kFailed = 0;
    /// A face is neither a triangle nor a quad.
    static constexpr int kUnsupportedFace = -3;

    /// `file` must outlive the reader. An index beyond the last sample selects that one. `value` has no effect.
    explicit TAVO_ABC(const corvane::QV_String& file, unsigned value = 0, unsigned sampleIndex = 0);
    explicit TAVO_ABC(corvane::QV_String&& file, unsigned value = 0, unsigned sampleIndex = 0) = delete;

    /// Appends the meshes, depth first, with smooth normals; the caller deletes them. Each is placed by its parent
    /// alone, which must be a transform. The archive's faces are taken to run clockwise seen from outside, and come out
    /// as triangles that run anticlockwise. Any result but `kLoaded` deletes every mesh of the array and empties it.
    int loadFile(corvane::ArrayOfPtr<corvane::Mesh>& meshes) const;

private:
    const corvane::QV_String* file_;
    std::uint32_t value_;
    std::uint32_t sampleIndex_;
};

} // namespace TAVO::v5_0
