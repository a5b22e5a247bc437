#pragma once

#include "core/polygoniser/surface/block_surface.h"

#include <memory>
#include <span>

namespace corvane {

/// A `BlockSurface` that waits for the merge. The spans last as long as `page` is held.
struct StoredSurface {
    std::shared_ptr<std::byte> page;
    std::span<const Vector3D> positions;
    std::span<const Vector3F> normals;
    std::span<const Tuple3U> triangles;
    std::vector<SeamVertex> seamVertices;
};

/// Packs one thread's block surfaces into large pages. A page goes straight back to the system when its last surface
/// lets go of it, so the merge needs little more memory than the mesh; the heap would keep it all to the end.
class SurfaceStore {
public:
    StoredSurface keep(const BlockSurface& surface);

private:
    void startPage(std::size_t bytes);

    template <class T>
    std::span<const T> append(const std::vector<T>& elements);

    std::shared_ptr<std::byte> page_;
    std::span<std::byte> free_;
};

} // namespace corvane
