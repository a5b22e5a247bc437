/*
 * Creates, copies, appends and empties the fixed channels of a mesh, and keeps its bounding box up
 * to date on demand. One table, `kFixedChannels`, describes each channel, and the constructor,
 * `copy`, `clear` and `ensure` loop over it or its parts. The registry `channels_` finds or adds a
 * channel, while `slots_` holds the handles by which the methods reach them. The box is cached
 * behind `MESH_BOUNDS_VALID`, so code that changes positions has to clear that flag.
 */
#include "core/meshmodel/mesh.h"

#include <bit>
#include <functional>

namespace corvane {
namespace {

using Slot = Mesh::Slot;

constexpr char kDefaultName[] = "Nameless";

// The member pointer is bound to one element type, which lets `ensure` create any channel without
// knowing its type.
struct FixedChannel {
    Slot slot;
    const char* name;
    uint32_t flags;
    bool (MeshChannelRegistry::*findOrAdd)(SharedHandle&, const MeshChannelDesc&);
};

template <class T>
constexpr FixedChannel fixed(Slot slot, const char* name, uint32_t flags)
{
    return {slot, name, flags, &MeshChannelRegistry::findOrAdd<T>};
}

/// In the order of registration: the base channels, the derived topology, and the smoothed normals.
constexpr FixedChannel kFixedChannels[] = {
    fixed<Tuple3U>(Slot::TrindexPos, "TrindexPos", MCF_TRIANGLE | MCF_TRINDEX),
    fixed<Tuple3U>(Slot::TrindexNor, "TrindexNor", MCF_TRIANGLE | MCF_TRINDEX),
    fixed<Vector3D>(Slot::Pos, "Pos", MCF_POINT | MCF_POSITION),
    fixed<Vector3F>(Slot::Nor, "Nor", MCF_POINT | MCF_NORMAL),
    fixed<Wector3F>(Slot::FaceNor, "FaceNor", MCF_TRIANGLE | MCF_NORMAL),
    fixed<Tuple3<IndexFacedge>>(Slot::TrindexFacedge, "TrindexFacedge", MCF_TRIANGLE),
    fixed<Tuple2<IndexFacedge>>(Slot::BindexFacedge, "BindexFacedge", MCF_BINDEX),
    fixed<Tuple2U>(Slot::BindexPos, "BindexPos", MCF_BINDEX),
    fixed<BlockDesc>(Slot::PosPosInfo, "PosPosInfo", MCF_VERTEX | MCF_INFO),
    fixed<uint32_t>(Slot::PosPosData, "PosPosData", MCF_DATA),
    fixed<BlockDesc>(Slot::PosEdgeInfo, "PosEdgeInfo", MCF_VERTEX | MCF_INFO),
    fixed<uint32_t>(Slot::PosEdgeData, "PosEdgeData", MCF_DATA),
    fixed<Vector3F>(Slot::NorAllSmoothed, "NorAllSmoothed", MCF_VERTEX | MCF_NORMAL | MCF_SMOOTHED),
};
// These ranges go by position in the table: six base rows, six topology rows, and "NorAllSmoothed"
// in neither. Moving a row changes whether it is created at construction and what `clear` and
// `releaseTopology` empty.
constexpr auto kBaseChannels = std::span(kFixedChannels).first<6>();
constexpr auto kTopologyChannels = std::span(kFixedChannels).subspan<6, 6>();

/// Appends the elements of `source`, which may be the same channel, each passed through `change`.
template <class T, class Change = std::identity>
void appendChannel(const SharedHandle& channel, const SharedHandle& source, Change change = {})
{
    // Read before the resize, because `source` may be the channel that is about to grow.
    const uint32_t count = source.size();
    SharedArray<T> elements(channel);
    const uint32_t first = elements.size();
    const uint32_t total = checkedCount(uint64_t{first} + count);
    // Room to spare keeps a long series of appends linear.
    if (total > elements.capacity()) elements.reserve(std::max(total, elements.capacity() + elements.capacity() / 8));
    elements.resize(total);
    // When a channel is appended to itself, its storage may have moved in the resize, so the
    // pointer is taken afterwards. With 3 elements, 0 to 2 are copied to 3 to 5.
    const T* added = source == channel ? elements.data() : source.read<T>().data();
    std::transform(added, added + count, elements.data() + first, change);
}

// With 8 positions already present, corner 5 of the added mesh becomes 13.
auto indicesShiftedBy(uint32_t offset)
{
    return [offset](Tuple3U corners) {
        for (uint32_t& index : corners) index += offset;
        return corners;
    };
}

// Only the triangle number moves; the edge number within it stays. An edge without a neighbour
// holds `none()`, which must not be shifted into a real reference.
auto facedgesShiftedBy(uint32_t triangles)
{
    return [triangles](Tuple3<IndexFacedge> edges) {
        for (IndexFacedge& edge : edges)
            if (edge != IndexFacedge::none()) edge = IndexFacedge::of(edge.triangle() + triangles, edge.edge());
        return edges;
    };
}

// A channel that already exists gives false and keeps its size and values. If both flags are set,
// the vertex count decides; with neither, the new channel stays empty.
template <class T>
bool addSizedChannel(Mesh& mesh, SharedHandle& out, const MeshChannelDesc& desc)
{
    if (!mesh.channels().findOrAdd<T>(out, desc)) return false;
    if (desc.flags & (MCF_VERTEX | MCF_TRIANGLE))
        SharedArray<T>(out).resize(desc.flags & MCF_VERTEX ? mesh.numVertices() : mesh.numTriangles(), T{});
    return true;
}

} // namespace

Mesh::Mesh() : name_(kDefaultName)
{
    for (const FixedChannel& base : kBaseChannels) ensure({base.slot});
}

// Delegates to the default constructor so that the base channels exist before `copy` empties and
// fills them.
Mesh::Mesh(const Mesh& other) : Mesh()
{
    copy(other, true);
}

Mesh& Mesh::operator=(const Mesh& other)
{
    copy(other, true);
    return *this;
}

void Mesh::copy(const Mesh& source, bool copyName)
{
    // Without this, copying a mesh onto itself would clear the source first.
    if (&source == this) return;
    // Also resets the name, so without `copyName` the mesh ends up with the default name and not
    // its former one.
    clear();
    // `clear` leaves this channel alone, but its old values would not fit the new positions if the
    // source has none.
    emptyChannelArray(channel(Slot::NorAllSmoothed));
    if (copyName) name_ = source.name_;
    for (const FixedChannel& row : kFixedChannels) {
        if (!source.channel(row.slot)) continue;
        ensure({row.slot});
        copyChannelData(channel(row.slot), source.channel(row.slot));
    }
    // The box and the flag that vouches for it travel together, and only after `clear` has
    // invalidated the old ones.
    flags_ = source.flags_;
    box_ = source.box_;
}

void Mesh::append(const Mesh& other)
{
    invalidateBounds();
    // Comes before "TrindexPos" grows, because `numTriangles` is the size of that channel. With 10
    // triangles present, a link to triangle 2 becomes one to 12.
    appendChannel<Tuple3<IndexFacedge>>(channel(Slot::TrindexFacedge), other.channel(Slot::TrindexFacedge),
                                        facedgesShiftedBy(numTriangles()));
    appendChannel<Tuple3U>(channel(Slot::TrindexPos), other.channel(Slot::TrindexPos), indicesShiftedBy(numVertices()));
    appendChannel<Tuple3U>(channel(Slot::TrindexNor), other.channel(Slot::TrindexNor),
                           indicesShiftedBy(channel(Slot::Nor).size()));
    // The values come after the indices, whose offsets are the counts before the append.
    appendChannel<Vector3D>(channel(Slot::Pos), other.channel(Slot::Pos));
    appendChannel<Vector3F>(channel(Slot::Nor), other.channel(Slot::Nor));
    appendChannel<Wector3F>(channel(Slot::FaceNor), other.channel(Slot::FaceNor));
    // These hold results for the old positions alone, so they are emptied and have to be computed
    // again.
    for (const Slot stale : {Slot::PosPosInfo, Slot::PosPosData, Slot::NorAllSmoothed})
        emptyChannelArray(channel(stale));
}

// The arrays are emptied but the channels and their handles stay, so the mesh can be filled again
// at once.
void Mesh::clear()
{
    setName(kDefaultName);
    for (const FixedChannel& base : kBaseChannels) emptyChannelArray(channel(base.slot));
    releaseTopology();
    invalidateBounds();
}

// The box is invalidated when the array is handed out, not when it is written. After a call to
// `getBoundingBox`, get the array anew before changing positions further.
SharedArray<Vector3D> Mesh::editPositions()
{
    invalidateBounds();
    return SharedArray<Vector3D>(channel(Slot::Pos));
}

bool Mesh::addChannelUInt(SharedHandle& out, const MeshChannelDesc& desc)
{
    return addSizedChannel<uint32_t>(*this, out, desc);
}

bool Mesh::addChannelFloat(SharedHandle& out, const MeshChannelDesc& desc)
{
    return addSizedChannel<float>(*this, out, desc);
}

bool Mesh::addChannelVector2F(SharedHandle& out, const MeshChannelDesc& desc)
{
    return addSizedChannel<Vector2F>(*this, out, desc);
}

bool Mesh::addChannelVector3F(SharedHandle& out, const MeshChannelDesc& desc)
{
    return addSizedChannel<Vector3F>(*this, out, desc);
}

bool Mesh::ensure(std::initializer_list<Slot> slots)
{
    bool created = false;
    for (const Slot slot : slots) {
        // Existing channels keep their content. The result is true only for a new one, which is
        // how `ensureNorAllSmoothed` knows that it has to compute values.
        if (channel(slot)) continue;
        // The search result is used unchecked, so every slot before `Count` needs a row in the
        // table.
        const FixedChannel& row = *std::ranges::find(kFixedChannels, slot, &FixedChannel::slot);
        (channels_.*row.findOrAdd)(slots_[static_cast<std::size_t>(slot)], {row.flags, row.name});
        created = true;
    }
    return created;
}

void Mesh::releaseTopology()
{
    for (const FixedChannel& derived : kTopologyChannels) emptyChannelArray(channel(derived.slot));
}

// Although const, this may write `box_` and `flags_` on the first call after a change.
const Box3& Mesh::getBoundingBox() const
{
    if (!(flags_ & MESH_BOUNDS_VALID)) computeBoundingBox();
    return box_;
}

void Mesh::computeBoundingBox() const
{
    if (numVertices() == 0) {
        // All bits set is a NaN. The valid flag stays clear for an empty mesh, so the next request
        // computes again.
        const auto notANumber = Vector3D::all(std::bit_cast<double>(~uint64_t{0}));
        box_ = {notANumber, notANumber};
        flags_ &= ~MESH_BOUNDS_VALID;
        return;
    }
    // Starts inverted so that the first position determines both corners; this needs at least one
    // position, hence the early return above.
    Box3 box = Box3::inverted();
    for (const Vector3D& position : positions()) box.expand(position);
    box_ = box;
    flags_ |= MESH_BOUNDS_VALID;
}

} // namespace corvane
