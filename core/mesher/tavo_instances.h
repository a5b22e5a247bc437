#pragma once

#include "core/foundation/value_types.h"
#include "core/meshmodel/tavo_mesh.h"

namespace TAVO::v5_0 {

/// One moved copy of a mesh, which it does not own.
class TAVO_EXPORT TAVOInstance {
public:
    TAVOInstance();
    TAVOInstance(const VectorZQ& offset, TAVO_Mesh* mesh);

    VectorZQ offset_{};
    TAVO_Mesh* mesh_ = nullptr;
};

class TAVO_EXPORT TAVOInstances {
public:
    explicit TAVOInstances(std::uint32_t count = 0);

    std::uint32_t size() const;
    /// Becomes `count` default instances.
    void resize(std::uint32_t count);

    TAVOInstance& operator[](std::uint32_t index);
    const TAVOInstance& operator[](std::uint32_t index) const;
    TAVOInstance* begin();
    const TAVOInstance* begin() const;
    TAVOInstance* end();
    const TAVOInstance* end() const;

    /// Reorders every offset as `corvane::inAxisOrder` does.
    void convertToAxis(std::uint32_t mode);

private:
    corvane::Array<TAVOInstance> instances_;
};

} // namespace TAVO::v5_0
