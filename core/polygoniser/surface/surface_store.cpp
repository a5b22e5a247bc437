/*
 * Copies the three lists of a block surface one after another into a mapped page, starting a new
 * page when the current one lacks room for them all.
 */
#include "core/polygoniser/surface/surface_store.h"

#include <sys/mman.h>

namespace corvane {
namespace {

constexpr std::size_t kPageBytes = std::size_t{8} << 20;

/// Rounded up so that whatever follows is aligned.
template <class T>
std::size_t bytesOf(const std::vector<T>& elements)
{
    // If the alignment were 64, 36 bytes would take up 64.
    return (elements.size() * sizeof(T) + kArrayAlignment - 1) / kArrayAlignment * kArrayAlignment;
}

} // namespace

StoredSurface SurfaceStore::keep(const BlockSurface& surface)
{
    const std::size_t bytes = bytesOf(surface.positions) + bytesOf(surface.normals) + bytesOf(surface.triangles);
    if (bytes == 0) return {};
    if (bytes > free_.size()) startPage(std::max(bytes, kPageBytes));
    // Braces evaluate from left to right, so each append starts where the previous one ended.
    return {page_, append(surface.positions), append(surface.normals), append(surface.triangles), surface.seamVertices};
}

void SurfaceStore::startPage(std::size_t bytes)
{
    void* const page = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (page == MAP_FAILED) throw std::bad_alloc();
    preferHugePages(page, bytes);
    // The deleter keeps the length, which munmap needs.
    page_.reset(static_cast<std::byte*>(page), [bytes](std::byte* start) { munmap(start, bytes); });
    free_ = {page_.get(), bytes};
}

template <class T>
std::span<const T> SurfaceStore::append(const std::vector<T>& elements)
{
    T* const first = reinterpret_cast<T*>(free_.data());
    free_ = free_.subspan(bytesOf(elements));
    // No destructor runs on these copies, so the element types must not need one.
    return {first, std::uninitialized_copy(elements.begin(), elements.end(), first)};
}

} // namespace corvane
