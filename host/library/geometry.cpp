/*
 * Provides the storage behind a geometry: columns of 32-bit words that grow from heap blocks into
 * memory mappings, and the attributes built on them. GU_Detail keeps its content in one Data
 * object, so clearing or copying replaces that object. Attributes are found by owner and name, and
 * an absent or unsuitable one yields null. A column's capacity tells how its block was obtained,
 * so growing and releasing must go by the same limit.
 */
#include "host/interface/geometry.h"

#include "host/library/text.h"

#include <cstring>

#include <sys/mman.h>

namespace {

/// From here on a column has a mapping of its own, which the system zeroes, and moves without copying.
constexpr std::size_t kMappedBytes = std::size_t{2} << 20;

// The size must be the block's full capacity, since it alone tells heap from mapping. Null with 0
// bytes is fine, as free accepts it.
void releaseBlock(void* block, std::size_t bytes)
{
    if (bytes < kMappedBytes)
        std::free(block);
    else
        munmap(block, bytes);
}

/// Null when there is no memory, and then the old block stays.
void* growBlock(void* block, std::size_t oldBytes, std::size_t bytes)
{
    void* grown = nullptr;
    if (bytes < kMappedBytes) {
        grown = std::calloc(bytes, 1);
    } else {
        // A block that is already mapped keeps its content when remapped, so only heap blocks are
        // copied below.
        grown = oldBytes >= kMappedBytes
                    ? mremap(block, oldBytes, bytes, MREMAP_MAYMOVE)
                    : mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (grown == MAP_FAILED) return nullptr;
        madvise(grown, bytes, MADV_HUGEPAGE);
    }
    if (grown && block && oldBytes < kMappedBytes) {
        std::memcpy(grown, block, oldBytes);
        std::free(block);
    }
    return grown;
}

} // namespace

GA_Column::GA_Column(const GA_Column& other)
{
    growTo(other.size_);
    std::copy_n(other.words_, size_, words_);
}

GA_Column::~GA_Column()
{
    releaseBlock(words_, capacity_ * sizeof *words_);
}

// At least doubles the capacity, so that repeated growth rarely gets here. Going from nothing to
// 600000 words asks for 2400000 bytes, which is over the limit of 2097152 and is rounded up to
// 4194304, a capacity of 1048576 words. When memory runs out, the column keeps its old block and
// capacity.
void GA_Column::reallocate(std::size_t size)
{
    std::size_t bytes = std::max(size, 2 * capacity_) * sizeof *words_;
    if (bytes >= kMappedBytes) bytes += -bytes % kMappedBytes;
    void* block = growBlock(words_, capacity_ * sizeof *words_, bytes);
    if (!block) throw std::bad_alloc();
    words_ = static_cast<std::uint32_t*>(block);
    capacity_ = bytes / sizeof *words_;
}

void GU_Detail::clearAndDestroy()
{
    data_ = std::make_unique<Data>();
}

void GU_Detail::copy(const GU_Detail& source)
{
    // The new content is complete before the old is released, so a geometry can be copied onto
    // itself.
    data_ = std::make_unique<Data>(*source.data_);
}

GA_RWAttributeRef GU_Detail::addFloatTuple(GA_AttributeOwner owner, const char* name, int size)
{
    return addAttribute(owner, name, GA_STORE_REAL32, size);
}

GA_RWAttributeRef GU_Detail::addIntTuple(GA_AttributeOwner owner, const char* name, int size)
{
    return addAttribute(owner, name, GA_STORE_INT32, size);
}

void GU_Detail::destroyAttribute(GA_AttributeOwner owner, const char* name)
{
    data_->attributes[owner].remove_if([name](const GA_Attribute& attribute) { return attribute.name == name; });
}

GA_ROAttributeRef GU_Detail::findFloatTuple(GA_AttributeOwner owner, const char* name, int minSize, int maxSize) const
{
    GA_Attribute* found = findAttribute(owner, name);
    const bool fits =
        found && found->storage == GA_STORE_REAL32 && found->tupleSize >= minSize && found->tupleSize <= maxSize;
    return fits ? found : nullptr;
}

GA_ROAttributeRef GU_Detail::findIntTuple(GA_AttributeOwner owner, const char* name) const
{
    GA_Attribute* found = findAttribute(owner, name);
    return found && found->storage == GA_STORE_INT32 ? found : nullptr;
}

void GU_Detail::getDetailString(const char* name, UT_String& value) const
{
    if (const auto found = data_->detailStrings.find(name); found != data_->detailStrings.end())
        value.harden(found->second.c_str());
}

bool GU_Detail::getBBox(UT_BoundingBox& box) const
{
    if (getNumPoints() == 0) return false;
    box.initBounds(getPos3(0));
    for (GA_Offset point = 1; point < getNumPoints(); ++point) box.enlargeBounds(getPos3(point));
    return true;
}

void GU_Detail::meshCube(const UT_BoundingBox& box)
{
    // Bits 0, 1 and 2 of a corner choose the maximum x, y and z.
    constexpr int kSides[6][4] = {{0, 2, 6, 4}, {1, 5, 7, 3}, {0, 4, 5, 1}, {2, 3, 7, 6}, {0, 1, 3, 2}, {4, 6, 7, 5}};
    for (const auto& side : kSides) {
        GEO_PrimPoly polygon = GEO_PrimPoly::build(this);
        for (const int corner : side) {
            // Sides share no points, so a cube adds 24 points and 6 polygons. Corner 6, for
            // example, has the minimum x and the maximum y and z.
            const GA_Offset point = addElementBlock(1);
            setPos3(point, {(corner & 1 ? box.max : box.min).x, (corner & 2 ? box.max : box.min).y,
                            (corner & 4 ? box.max : box.min).z});
            polygon.appendVertex(point);
        }
    }
}

GA_Attribute* GU_Detail::addAttribute(GA_AttributeOwner owner, const char* name, GA_Storage storage, int size)
{
    // Within one owner a name serves a single attribute, whatever its type, and the positions'
    // name is barred for all owners.
    if (!standin::isIdentifier(name) || name == data_->positions.name || findAttribute(owner, name)) return nullptr;
    // Built aside, so that a failed allocation leaves the geometry's own list as it was. splice
    // then moves the node without copying, and the attribute's address stays the same.
    std::list<GA_Attribute> added;
    added.push_back({name, storage, size, {}});
    added.back().values.growTo(data_->counts[owner] * size);
    data_->attributes[owner].splice(data_->attributes[owner].end(), added);
    return &data_->attributes[owner].back();
}

GA_Attribute* GU_Detail::findAttribute(GA_AttributeOwner owner, const char* name) const
{
    const auto found = std::ranges::find(data_->attributes[owner], name, &GA_Attribute::name);
    return found == data_->attributes[owner].end() ? nullptr : &*found;
}
