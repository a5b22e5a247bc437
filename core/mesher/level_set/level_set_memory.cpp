#include "core/mesher/level_set/level_set_memory.h"

#include "core/fields/vdb/particle_list.h"
#include "core/foundation/geometry/cell_key.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <numbers>
#include <numeric>
#include <optional>
#include <vector>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/partitioner.h>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace corvane {
namespace {

/// The bytes that the level set takes at its peak. While it is drawn: for each leaf that a thread of the rasteriser
/// fills, and for each internal node above them in that thread's tree, a lower one holding 16^3 slots of 8 bytes and
/// an upper one 32^3. Once the trees are joined: for each lower node, which OpenVDB's meshing mirrors in trees of its
/// own; for each leaf a buffer more, where a volume filter runs; for each leaf that the surface crosses, which OpenVDB
/// meshes with buffers of its own; and for each triangle of the surface, with its points, as OpenVDB, the mesh and the
/// collapse of its coincident vertices hold them. The factors are fit to the peaks
/// measured on caches of several shapes at 4 and 15 threads, so that the sum lies some 1.2 times above them; a lower
/// node stands for the buffers of the leaves about it as well. Each small sphere gives the share of its surface that
/// the particles beside it in the list leave uncovered. Where spheres merge into a dense body the count still gives a
/// leaf up to 1.5 times the triangles that it gets, and at most as many as a plane at a slant, which a thin tube's
/// leaves and a bumpy body's may pass: a line of small spheres gets some three quarters of its own, as does a loose
/// block of large ones. Where they lie apart it gives them as they are, and drops strewn a few to a leaf their whole
/// surfaces, some 1.16 times what they get; where such drops fill a leaf, as a foam does, or a body's particles come in
/// no order, the faces between the points of it that they hold and those that they leave open give its triangles.
/// The leaves that the surface crosses follow its size on all of these, so they carry more of the sum and a triangle
/// less.
/// The table is in docs/mesher_procedural.md.
struct PeakBytes {
    double perLeaf, perLowerNode, perUpperNode, perMeshedNode, perFilteredLeaf, perSurfaceLeaf, perTriangle, perThread;
};
constexpr PeakBytes kPeakBytes{.perLeaf = 2100,
                               .perLowerNode = 116000,
                               .perUpperNode = 270000,
                               .perMeshedNode = 14000,
                               .perFilteredLeaf = 2000,
                               .perSurfaceLeaf = 7300,
                               .perTriangle = 56,
                               .perThread = 1.25 * (1 << 20)};

/// The side of OpenVDB's leaf nodes, in voxels, and the most triangles that the surface gives a leaf that it crosses,
/// as a plane at a slant does.
constexpr int kLeafSide = 8;
constexpr float kMostTrianglesOfALeaf = 210;

using LeafKey = CellKey;

/// Calls `work(item)` for the items 0 to `count` - 1, each as a task of its own, on the threads of the task arena that
/// the caller runs in: those of the work that the count weighs, which already hold their stacks and their arenas of
/// the allocator, so that the count maps nothing for threads of its own. What each item counts is fixed by its number
/// alone, whichever thread takes it.
template <class Work>
void forEachItem(uint32_t count, Work&& work)
{
    tbb::parallel_for(
        tbb::blocked_range<uint32_t>(0, count, 1),
        [&](const tbb::blocked_range<uint32_t>& items) {
            for (uint32_t item = items.begin(); item < items.end(); ++item) work(item);
        },
        tbb::simple_partitioner());
}

/// What the spheres that touch a leaf make of it.
struct LeafUse {
    float triangles = 0;  ///< that the spheres running through it would give it if each stood alone
    float exposed = 0;    ///< those triangles, each sphere's by e to the power of its share of the leaf's volume
    float covering = 0;   ///< the spheres' volume in the leaf, over the leaf's, overlaps counted as often as they lie
    bool inner = false;   ///< some sphere holds a voxel of it
    bool covered = false; ///< some sphere holds the whole of it, so that no surface runs through it
    bool merging = false; ///< some sphere in it is large, or shares surface with the particles beside it in the list
    bool large = false;   ///< some sphere that holds a voxel of it is large
    /// Of the leaf's 4^3 points two voxels apart, from a voxel in from its lowest corner on, a bit for each (x
    /// fastest), those that a small sphere holds which shares no surface with the particles beside it in the list.
    uint64_t lonePoints = 0;

    void add(const LeafUse& other)
    {
        triangles += other.triangles;
        exposed += other.exposed;
        covering += other.covering;
        inner |= other.inner;
        covered |= other.covered;
        merging |= other.merging;
        large |= other.large;
        lonePoints |= other.lonePoints;
    }
};

/// Leaves, or other places named by three numbers, with what is known of them, in a hash table that grows by
/// doubling. `Use::add` gathers what is known. The table holds only the places and where their uses lie, so that a
/// look-up passes over few lines of memory and growing moves no use. The places are visited in the order in which they
/// came, through the uses as they lie in memory.
template <class Use>
class KeyMap {
public:
    void add(const LeafKey& key, const Use& use) { at(key).add(use); }

    /// What is known of the place, made anew where nothing is.
    Use& at(const LeafKey& key)
    {
        // The particles that follow one another mostly lie in one place.
        if (last_ < uses_.size() && lastKey_ == key) return uses_[last_];
        last_ = indexAt(key);
        lastKey_ = key;
        return uses_[last_];
    }

    /// Where what is known of the place lies, made anew where nothing is: an index for `use`, which stays as the table
    /// grows.
    uint32_t indexAt(const LeafKey& key)
    {
        if (2 * (uses_.size() + 1) > slots_.size()) grow();
        Slot& slot = slotOf(key);
        if (slot.use == kNone) {
            if (uses_.size() == kNone) throw std::bad_alloc();
            slot = {key, static_cast<uint32_t>(uses_.size())};
            uses_.emplace_back();
            keys_.push_back(key);
        }
        return slot.use;
    }

    Use& use(uint32_t index) { return uses_[index]; }

    /// What is known of the place, or null where nothing is.
    const Use* find(const LeafKey& key) const
    {
        if (slots_.empty()) return nullptr;
        const Slot& slot = slotOf(key);
        return slot.use == kNone ? nullptr : &uses_[slot.use];
    }

    std::size_t size() const { return uses_.size(); }

    template <class Visit>
    void forEach(Visit&& visit) const
    {
        for (std::size_t n = 0; n < uses_.size(); ++n) visit(keys_[n], uses_[n]);
    }

private:
    /// A place and where its use lies, or `kNone` for a slot that holds none.
    struct Slot {
        LeafKey key;
        uint32_t use;
    };
    static constexpr uint32_t kNone = UINT32_MAX;

    Slot& slotOf(const LeafKey& key) { return const_cast<Slot&>(std::as_const(*this).slotOf(key)); }

    const Slot& slotOf(const LeafKey& key) const
    {
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t at = hashOf(key) & mask;; at = (at + 1) & mask)
            if (slots_[at].use == kNone || slots_[at].key == key) return slots_[at];
    }

    void grow()
    {
        slots_.assign(std::max<std::size_t>(1024, 2 * slots_.size()), Slot{{}, kNone});
        uses_.reserve(slots_.size() / 2);
        keys_.reserve(slots_.size() / 2);
        for (uint32_t n = 0; n < keys_.size(); ++n) slotOf(keys_[n]) = {keys_[n], n};
    }

    std::vector<Slot> slots_;
    std::vector<Use> uses_;
    std::vector<LeafKey> keys_; ///< of the uses
    std::size_t last_ = SIZE_MAX;
    LeafKey lastKey_{};
};

using LeafMap = KeyMap<LeafUse>;

/// Where a table's uses of the leaves of a box lie, kept by the leaves' places in the box, so that a leaf that is
/// reached from many places is looked up in the table once. The box is that of the places of a table, one leaf wider
/// on every side; none is kept where it holds far more leaves than the table holds places, as about spheres strewn
/// far apart.
class LeafBox {
public:
    template <class Use>
    explicit LeafBox(const KeyMap<Use>& places)
    {
        if (places.size() == 0) return;
        LeafKey low{INT32_MAX, INT32_MAX, INT32_MAX}, high{INT32_MIN, INT32_MIN, INT32_MIN};
        places.forEach([&](const LeafKey& key, const Use&) {
            low = {std::min(low.x, key.x), std::min(low.y, key.y), std::min(low.z, key.z)};
            high = {std::max(high.x, key.x), std::max(high.y, key.y), std::max(high.z, key.z)};
        });
        // The leaves of the spheres that are drawn lie within 2^27 of 0, so that a step beyond the box and the sides
        // below stay within range.
        low_ = {low.x - 1, low.y - 1, low.z - 1};
        const auto side = [](int32_t from, int32_t to) { return static_cast<int64_t>(to) - from + 3; };
        sideX_ = side(low.x, high.x);
        sideXY_ = sideX_ * side(low.y, high.y);
        const double leaves = static_cast<double>(sideXY_) * static_cast<double>(side(low.z, high.z));
        if (leaves <= kMostLeavesOfAPlace * static_cast<double>(places.size()))
            index_.assign(static_cast<std::size_t>(leaves), kUnknown);
    }

    /// The index in `table` of the use of `leaf`, which lies in the box, made anew where the table holds none.
    template <class Use>
    uint32_t indexIn(KeyMap<Use>& table, const LeafKey& leaf)
    {
        if (index_.empty()) return table.indexAt(leaf);
        uint32_t& kept = index_[static_cast<std::size_t>(leaf.x - low_.x) +
                                static_cast<std::size_t>(leaf.y - low_.y) * static_cast<std::size_t>(sideX_) +
                                static_cast<std::size_t>(leaf.z - low_.z) * static_cast<std::size_t>(sideXY_)];
        if (kept == kUnknown) kept = table.indexAt(leaf);
        return kept;
    }

private:
    /// The most leaves of the box for each place of the table, of 4 bytes each: 32 bytes, where a table of small
    /// spheres' neighbourhoods holds some 250 for a place.
    static constexpr double kMostLeavesOfAPlace = 8;
    static constexpr uint32_t kUnknown = UINT32_MAX;

    LeafKey low_{};
    int64_t sideX_ = 0, sideXY_ = 0;
    std::vector<uint32_t> index_;
};

/// Four floats, rounded each as a lone float would be, and their bits.
using Quad = float __attribute__((vector_size(4 * sizeof(float))));
using QuadBits = int32_t __attribute__((vector_size(4 * sizeof(int32_t))));

/// An amount for each of the 27 leaves about a leaf, by their offsets (x, y, z from -1 to 1, x fastest), and one more
/// that stays 0, so that they are added four at a time.
struct LeafAmounts {
    std::array<Quad, 7> quads{};

    float operator[](uint32_t n) const { return quads[n / 4][n % 4]; }

    /// Adds `amount` to the leaves of the bits of `leaves`, and 0 to the others, which leaves them as they are: they
    /// are never below 0.
    void addTo(uint32_t leaves, float amount)
    {
        static constexpr auto kLanesOf = [] {
            std::array<QuadBits, 16> lanes{};
            const auto lane = [](uint32_t bits, uint32_t n) { return (bits >> n & 1) != 0 ? -1 : 0; };
            for (uint32_t bits = 0; bits < 16; ++bits)
                lanes[bits] = QuadBits{lane(bits, 0), lane(bits, 1), lane(bits, 2), lane(bits, 3)};
            return lanes;
        }();
        const auto all = std::bit_cast<QuadBits>(Quad{amount, amount, amount, amount});
        for (uint32_t quad = 0; quad < quads.size(); ++quad)
            quads[quad] += std::bit_cast<Quad>(all & kLanesOf[leaves >> 4 * quad & 15]);
    }
};

/// What the small spheres about the particles in one leaf make of that leaf and of the 26 about it.
struct Neighbourhood {
    LeafAmounts triangles;
    LeafAmounts covering; ///< `LeafUse::covering`, which tells whether the spheres can fill a leaf
    uint32_t touched = 0;
    uint32_t inner = 0;
    uint32_t merging = 0; ///< `LeafUse::merging`
};

/// For spheres strewn at random, what a neighbourhood's spheres leave of each other's surface: `LeafUse::exposed` by
/// the offsets of the leaves.
struct Exposure {
    LeafAmounts exposed;
};

/// The leaf that holds the voxel at index `voxel`. The whole voxels are rounded down by hand and the leaves by a
/// shift, which rounds down too: less work than rounding doubles twice, where the target has no instruction for it.
int32_t leafOf(double voxel)
{
    static_assert(kLeafSide == 8);
    auto whole = static_cast<int64_t>(voxel);
    whole -= static_cast<double>(whole) > voxel;
    return static_cast<int32_t>(whole >> 3);
}

/// How far `at` lies from the nearest and from the farthest voxel of leaf `leaf` along one axis, in voxels.
std::pair<double, double> gapsToLeaf(double at, int32_t leaf)
{
    const double low = static_cast<double>(leaf) * kLeafSide, high = low + kLeafSide - 1;
    return {at < low ? low - at : at > high ? at - high : 0, std::max(std::abs(at - low), std::abs(at - high))};
}

/// Calls `visit(leaf, use)` for each leaf that holds a voxel within `reach` voxels of `centre`, as the rasteriser
/// fills them, the band and the inside alike, with what the sphere of `radius` makes of it; the use counts no
/// triangles yet. Stops when `visit` returns false.
template <class Visit>
void forEachLeafOfBall(const Vector3D& centre, double radius, double reach, Visit&& visit)
{
    for (int32_t x = leafOf(centre.x - reach), xEnd = leafOf(centre.x + reach); x <= xEnd; ++x) {
        const auto [nearX, farX] = gapsToLeaf(centre.x, x);
        for (int32_t y = leafOf(centre.y - reach), yEnd = leafOf(centre.y + reach); y <= yEnd; ++y) {
            const auto [nearY, farY] = gapsToLeaf(centre.y, y);
            const double left = reach * reach - nearX * nearX - nearY * nearY;
            if (left <= 0) continue;
            const double along = std::sqrt(left);
            for (int32_t z = leafOf(centre.z - along), zEnd = leafOf(centre.z + along); z <= zEnd; ++z) {
                const auto [nearZ, farZ] = gapsToLeaf(centre.z, z);
                const double near = nearX * nearX + nearY * nearY + nearZ * nearZ;
                if (near >= reach * reach) continue;
                const double far = farX * farX + farY * farY + farZ * farZ;
                const bool inner = near < radius * radius, covered = far < radius * radius;
                if (!visit(LeafKey{x, y, z}, LeafUse{.inner = inner, .covered = covered})) return;
            }
        }
    }
}

/// A particle as the rasteriser draws it, in voxels.
struct Sphere {
    Vector3D centre;
    double radius;
};

/// The particles' spheres as the rasteriser draws them. The particles that follow one another mostly have one radius,
/// which is kept in voxels.
class DrawnSpheres {
public:
    DrawnSpheres(const ParticleSpheres& particles, double voxelSize) : particles_(particles), voxelSize_(voxelSize) {}

    /// The particle's sphere, if the rasteriser draws it.
    std::optional<Sphere> operator()(uint32_t i)
    {
        const Vector3F& position = particles_.positions[i];
        const float radius = particles_.radii[i];
        if (!drawsRadius(radius) || !withinReach(position, radius)) return std::nullopt;
        return sphereAt(position);
    }

    /// The sphere of a particle of `radius` at `position`, if the rasteriser draws it, and draws as well a particle of
    /// that radius at any position whose coordinates lie no further from 0.
    std::optional<Sphere> drawnNearer(const Vector3F& position, float radius)
    {
        if (!drawsRadius(radius) || !plainlyWithinReach(position, radius)) return std::nullopt;
        return sphereAt(position);
    }

private:
    bool drawsRadius(float radius)
    {
        if (!(radius == lastRadius_)) {
            lastRadius_ = radius;
            lastVoxels_ = radius / voxelSize_;
        }
        return lastVoxels_ >= kSmallestVoxelRadius && lastVoxels_ <= kLargestVoxelRadius;
    }

    Sphere sphereAt(const Vector3F& position) const { return {position.as<double>() / voxelSize_, lastVoxels_}; }

    /// As `VdbParticleList::withinReach`, which is asked only where twice the farthest coordinate does not tell: the
    /// length, rounded as it is, lies below that, and rounding keeps the order of the sums.
    bool withinReach(const Vector3F& position, float radius) const
    {
        return plainlyWithinReach(position, radius) || VdbParticleList::withinReach(position, radius, voxelSize_);
    }

    /// Whether twice the farthest coordinate tells that the particle lies within reach. The farthest coordinate passes
    /// over one that is not a number, which is left to the length, as the sum of the coordinates tells.
    bool plainlyWithinReach(const Vector3F& position, float radius) const
    {
        const Vector3D at = position.as<double>();
        const double farthest = std::max({std::abs(at.x), std::abs(at.y), std::abs(at.z)});
        return !std::isnan(at.x + at.y + at.z) && 2 * farthest + std::abs(radius) < voxelSize_ * (1 << 30);
    }

    const ParticleSpheres& particles_;
    double voxelSize_;
    float lastRadius_ = NAN;
    double lastVoxels_ = NAN;
};

/// The sphere of a particle beside another in the list, as seen from that other's sphere: the radius of its surface,
/// and the way from the other's centre to its own, with the length of that way where the two spheres' surfaces
/// overlap.
struct Beside {
    bool overlaps = false;
    double radius = 0;
    Vector3D towards{};
    double apart = 0;

    Beside() = default;

    Beside(const Sphere& from, double fromRadius, const Sphere& other, double otherRadius)
        : radius(otherRadius), towards(other.centre - from.centre)
    {
        const double apartSquared = towards.lengthSq(), reach = fromRadius + otherRadius;
        overlaps = apartSquared < reach * reach;
        if (overlaps) apart = std::sqrt(apartSquared);
    }

    /// The sphere that this one was seen from, of radius `fromRadius`, as seen from this one: the same length, which
    /// takes no root again, the other way.
    Beside seenBack(double fromRadius) const
    {
        Beside back = *this;
        back.radius = fromRadius;
        back.towards = -towards;
        return back;
    }
};

/// The spheres of the particles that the rasteriser draws, each with those just before and just after it in the list,
/// with the radii of their surfaces, grown by `growth` voxels. The particles that one thread of the rasteriser draws
/// mostly follow one another, so that the sphere after one and the way to it serve the next.
class ListNeighbours {
public:
    ListNeighbours(const ParticleSpheres& particles, double voxelSize, double growth)
        : drawn_(particles, voxelSize), count_(particles.positions.size()), growth_(growth)
    {}

    /// Moves to particle `i`, which the rasteriser draws, and gives its sphere.
    const Sphere& moveTo(uint32_t i)
    {
        if (hasNext_ && i == at_ + 1) {
            before_ = after_.seenBack(surface(sphere_));
            sphere_ = next_;
        } else {
            sphere_ = *drawn_(i);
            const std::optional<Sphere> previous = i > 0 ? drawn_(i - 1) : std::nullopt;
            before_ = previous ? Beside(sphere_, surface(sphere_), *previous, surface(*previous)) : Beside();
        }
        at_ = i;
        const std::optional<Sphere> next = i + 1 < count_ ? drawn_(i + 1) : std::nullopt;
        hasNext_ = next.has_value();
        if (hasNext_) next_ = *next;
        after_ = hasNext_ ? Beside(sphere_, surface(sphere_), next_, surface(next_)) : Beside();
        return sphere_;
    }

    const Beside& before() const { return before_; }
    const Beside& after() const { return after_; }

private:
    double surface(const Sphere& sphere) const { return std::max(0.0, sphere.radius + growth_); }

    DrawnSpheres drawn_;
    std::size_t count_;
    double growth_;
    uint32_t at_ = 0;
    Sphere sphere_{};
    /// The sphere of the particle after `at_`, where the rasteriser draws it.
    bool hasNext_ = false;
    Sphere next_{};
    Beside before_, after_;
};

/// The rasteriser takes its particles in runs of the leaves that hold them: by bins of 32^3 leaves in order of x, y
/// and z, and within a bin along x first. A place of that order: the bin, and the column of leaves across x in it.
LeafKey runOfLeaf(const LeafKey& leaf)
{
    return {leaf.x >> 5, leaf.y >> 5, (leaf.z >> 5) * 32 + (leaf.x & 31)};
}

LeafKey runOf(const Sphere& sphere)
{
    return runOfLeaf({leafOf(sphere.centre.x), leafOf(sphere.centre.y), leafOf(sphere.centre.z)});
}

/// Four floats of the bytes at `at`, which need not be aligned.
Quad quadAt(const std::byte* at)
{
    Quad quad;
    std::memcpy(&quad, at, sizeof(quad));
    return quad;
}

/// The least and the most of each coordinate of `positions`, of a number that is a multiple of 4, where none is not a
/// number. They are read a quad at a time: 4 positions fill 3 quads, in each of which a coordinate takes fixed lanes.
std::optional<std::pair<Vector3F, Vector3F>> boundsOf(std::span<const Vector3F> positions)
{
    static_assert(sizeof(Vector3F) == 3 * sizeof(float));
    const auto* at = reinterpret_cast<const std::byte*>(positions.data());
    std::array<Quad, 3> low{}, high{};
    for (std::size_t k = 0; k < 3; ++k) low[k] = high[k] = quadAt(at + k * sizeof(Quad));
    QuadBits unordered{};
    for (std::size_t quad = 0; quad < positions.size() / 4 * 3; quad += 3)
        for (std::size_t k = 0; k < 3; ++k) {
            const Quad q = quadAt(at + (quad + k) * sizeof(Quad));
            unordered |= q != q;
            low[k] = q < low[k] ? q : low[k];
            high[k] = q > high[k] ? q : high[k];
        }
    for (int lane = 0; lane < 4; ++lane)
        if (unordered[lane] != 0) return std::nullopt;
    // Float n of the 12 lies in quad n / 4, lane n % 4, and is coordinate n % 3.
    constexpr std::array<std::array<int, 4>, 3> kFloatsOf{{{0, 3, 6, 9}, {1, 4, 7, 10}, {2, 5, 8, 11}}};
    std::pair<Vector3F, Vector3F> bounds;
    for (std::size_t axis = 0; axis < 3; ++axis) {
        float least = INFINITY, most = -INFINITY;
        for (const int n : kFloatsOf[axis]) {
            least = std::min(least, low[n / 4][n % 4]);
            most = std::max(most, high[n / 4][n % 4]);
        }
        bounds.first[axis] = least;
        bounds.second[axis] = most;
    }
    return bounds;
}

/// Whether all of `radii`, of a number that is a multiple of 4, are `radius`: none are where it is not a number.
bool allAre(std::span<const float> radii, float radius)
{
    const auto* at = reinterpret_cast<const std::byte*>(radii.data());
    QuadBits differ{};
    for (std::size_t quad = 0; quad < radii.size() / 4; ++quad) differ |= quadAt(at + quad * sizeof(Quad)) != radius;
    for (int lane = 0; lane < 4; ++lane)
        if (differ[lane] != 0) return false;
    return true;
}

/// The place of the rasteriser's order that all the particles from `first` to `end`, a multiple of 4 apart, lie in,
/// where the rasteriser draws them all, they have one radius, and the least and the most of their coordinates lie in
/// one place; otherwise none, and each particle is to be placed alone. Division by the voxel size and rounding down
/// keep the coordinates in order, so that a particle lies in the leaf and the bins of that place wherever its
/// coordinates lie between those.
std::optional<LeafKey> runOfAll(const ParticleSpheres& particles, DrawnSpheres& drawn, std::size_t first,
                                std::size_t end)
{
    const float radius = particles.radii[first];
    if (!allAre(particles.radii.subspan(first, end - first), radius)) return std::nullopt;
    const auto bounds = boundsOf(particles.positions.subspan(first, end - first));
    if (!bounds) return std::nullopt;
    const std::optional<Sphere> lowest = drawn.drawnNearer(bounds->first, radius);
    const std::optional<Sphere> highest = drawn.drawnNearer(bounds->second, radius);
    if (!lowest || !highest) return std::nullopt;
    const LeafKey run = runOf(*lowest);
    return run == runOf(*highest) ? std::optional(run) : std::nullopt;
}

/// The particles of a place of the rasteriser's order, and the slab that they fall to.
struct Run {
    uint32_t particles = 0;
    uint16_t slab = 0;

    void add(const Run& other)
    {
        particles += other.particles;
        slab = std::max(slab, other.slab);
    }
};

/// Whether the sphere of a particle of `voxels` a radius is small, as the plan moves its surface and widens its band:
/// it reaches no further than the leaves beside the one that holds its centre, and covers none of them whole.
bool isSmall(double voxels, const LevelSetPlan& plan)
{
    return voxels + plan.widening + plan.halfWidth < kLeafSide && std::max(0.0, voxels + plan.growth) < kLeafSide / 2.0;
}

/// The slab that draws each particle: runs of like numbers of particles in the rasteriser's order stand for the shares
/// of its threads. Each thread fills a tree of its own, the inside of the spheres included, and the trees are joined as
/// the threads end. The particles of the runs are counted on every `kRunSampling`th particle, which is enough to share
/// them out. Each slab's runs are shared in turn among a few pieces of it, by like numbers of particles, so that the
/// particles whose centres lie in one leaf, which lie in one run, fall to one piece.
class Slabs {
public:
    Slabs(const ParticleSpheres& particles, const LevelSetPlan& plan, uint16_t slabs, uint16_t piecesOfSlab,
          uint32_t threads);

    /// Calls `visit(i)` for the particles of the pieces from `first` to `last`, numbered slab by slab, in rising order,
    /// while it returns true.
    template <class Visit>
    void forEachParticle(uint16_t first, uint16_t last, Visit&& visit) const
    {
        if (first == last) {
            const std::size_t end = startOfPiece_[first + 1];
            for (std::size_t n = startOfPiece_[first]; n < end; ++n) {
                if (n + kAhead < end) {
                    const uint32_t later = order_[n + kAhead];
                    __builtin_prefetch(&particles_.positions[later]);
                    __builtin_prefetch(&particles_.radii[later]);
                }
                if (!visit(order_[n])) return;
            }
            return;
        }
        // The pieces' particles, merged: a slab has a few pieces.
        std::vector<std::pair<std::size_t, std::size_t>> left;
        for (uint32_t piece = first; piece <= last; ++piece)
            if (startOfPiece_[piece] < startOfPiece_[piece + 1])
                left.emplace_back(startOfPiece_[piece], startOfPiece_[piece + 1]);
        while (!left.empty()) {
            auto next = left.begin();
            for (auto piece = left.begin() + 1; piece != left.end(); ++piece)
                if (order_[piece->first] < order_[next->first]) next = piece;
            if (!visit(order_[next->first])) return;
            if (++next->first == next->second) left.erase(next);
        }
    }

    /// Whether some particle of `slab` has a sphere that is not small.
    bool holdsLarge(uint16_t slab) const { return holdsLarge_[slab].load(std::memory_order_relaxed); }

    /// The piece that the particles whose centres lie in `leaf` fall to, wherever any lie.
    uint16_t pieceOf(const LeafKey& leaf) const;

private:
    uint16_t pieceOfRun(const LeafKey& run) const;

    /// The particles are numbered in blocks of this many, most of which lie in one run whole.
    static constexpr std::size_t kBlock = 64;

    /// A piece's particles lie far apart in the list where they come in no order: each is fetched this many particles
    /// ahead of its turn.
    static constexpr std::size_t kAhead = 16;

    ParticleSpheres particles_;
    /// The particles that the rasteriser draws, piece by piece, each piece's in rising order; those of piece n from
    /// `startOfPiece_[n]` on.
    std::unique_ptr<uint32_t[]> order_;
    std::vector<std::size_t> startOfPiece_;
    std::vector<std::atomic<bool>> holdsLarge_;
    /// The piece of each run that a sampled particle lies in, in the rasteriser's order. A run that none lies in falls
    /// to the piece of the run before it.
    std::vector<std::pair<LeafKey, uint16_t>> pieceOfRun_;
};

/// Whether run `a` comes before run `b` in the rasteriser's order.
bool runBefore(const LeafKey& a, const LeafKey& b)
{
    return std::tie(a.x, a.y, a.z) < std::tie(b.x, b.y, b.z);
}

uint16_t Slabs::pieceOf(const LeafKey& leaf) const
{
    return pieceOfRun(runOfLeaf(leaf));
}

uint16_t Slabs::pieceOfRun(const LeafKey& run) const
{
    const auto after = std::ranges::upper_bound(pieceOfRun_, run, runBefore, &std::pair<LeafKey, uint16_t>::first);
    return after == pieceOfRun_.begin() ? 0 : std::prev(after)->second;
}

constexpr uint32_t kRunSampling = 8;

/// The worker's share of `count` items, as even as whole items allow: every worker takes one range, so that no worker
/// starts for the few that an even split of whole ranges leaves over.
std::pair<uint32_t, uint32_t> shareOfRange(std::size_t count, uint32_t worker, uint32_t workers)
{
    const auto edge = [&](uint32_t at) { return static_cast<uint32_t>(uint64_t{count} * at / workers); };
    return {edge(worker), edge(worker + 1)};
}

Slabs::Slabs(const ParticleSpheres& particles, const LevelSetPlan& plan, uint16_t slabs, uint16_t piecesOfSlab,
             uint32_t threads)
    : particles_(particles), holdsLarge_(slabs)
{
    const double voxelSize = plan.voxelSize;
    const std::size_t all = particles.positions.size();
    const auto count = static_cast<uint32_t>(all);
    // Each pass takes a few parts of the particles for each thread, so that where the machine takes a thread away for a
    // while, the others take on its parts. How the particles are shared out does not depend on the parts.
    const uint32_t parts = 4 * std::max(1U, threads);
    std::vector<KeyMap<Run>> found(parts);
    forEachItem(parts, [&](uint32_t part) {
        const auto [first, end] = shareOfRange(count, part, parts);
        DrawnSpheres drawn(particles, voxelSize);
        for (uint32_t i = (first + kRunSampling - 1) / kRunSampling * kRunSampling; i < end; i += kRunSampling)
            if (const std::optional<Sphere> sphere = drawn(i)) found[part].add(runOf(*sphere), {.particles = 1});
    });
    std::vector<std::pair<LeafKey, Run>> runs;
    for (const KeyMap<Run>& part : found)
        part.forEach([&](const LeafKey& key, const Run& run) { runs.emplace_back(key, run); });
    found.clear();
    std::ranges::sort(runs, [&](const auto& a, const auto& b) { return runBefore(a.first, b.first); });

    double sampled = 0;
    for (const auto& [key, run] : runs) sampled += run.particles;
    // Each run once, in the rasteriser's order, with its slab and its particles.
    struct Placed {
        LeafKey key;
        uint16_t slab;
        double particles;
    };
    std::vector<Placed> placed;
    double before = 0;
    for (const auto& [key, run] : runs) {
        const auto inSlab = static_cast<uint16_t>(std::min<double>(slabs - 1, std::floor(before / sampled * slabs)));
        before += run.particles;
        // Runs of one place meet again where several parts have each found some of its particles.
        if (placed.empty() || !(placed.back().key == key)) placed.push_back({key, inSlab, 0});
        placed.back().particles += run.particles;
    }
    // The piece of each run, numbered slab by slab.
    pieceOfRun_.reserve(placed.size());
    for (std::size_t first = 0, end = 0; first < placed.size(); first = end) {
        double inSlab = 0;
        for (end = first; end < placed.size() && placed[end].slab == placed[first].slab; ++end)
            inSlab += placed[end].particles;
        double within = 0;
        for (std::size_t n = first; n < end; ++n) {
            const double piece = std::min<double>(piecesOfSlab - 1, std::floor(within / inSlab * piecesOfSlab));
            within += placed[n].particles;
            pieceOfRun_.emplace_back(placed[n].key, static_cast<uint16_t>(placed[n].slab * piecesOfSlab + piece));
        }
    }
    // The pieces of the sampled runs, which hold most of the particles, by a look-up rather than a search.
    struct RunNumber {
        uint16_t piece = 0;
        void add(const RunNumber& other) { piece = other.piece; }
    };
    KeyMap<RunNumber> numberOfRun;
    for (const auto& [run, piece] : pieceOfRun_) numberOfRun.add(run, {piece});
    // Each part numbers whole blocks of particles, each particle by its piece and 1, 0 where the rasteriser leaves it
    // out, and counts the particles of each piece among them.
    const std::size_t blocks = (all + kBlock - 1) / kBlock;
    const std::unique_ptr<uint16_t[]> numbers(new uint16_t[all]);
    const std::size_t pieces = std::size_t{slabs} * piecesOfSlab;
    std::vector<std::vector<std::size_t>> ofPart(parts, std::vector<std::size_t>(pieces + 1));
    forEachItem(parts, [&](uint32_t part) {
        const auto [first, end] = shareOfRange(blocks, part, parts);
        std::vector<std::size_t>& counted = ofPart[part];
        // The particles that follow one another mostly lie in one run, or in two by turns where they straddle the
        // side of a leaf: the numbers of the last two runs are kept, the last first.
        DrawnSpheres drawn(particles, voxelSize);
        constexpr LeafKey kNoRun{INT32_MIN, INT32_MIN, INT32_MIN};
        std::array<std::pair<LeafKey, uint16_t>, 2> recent{{{kNoRun, 0}, {kNoRun, 0}}};
        uint16_t lastNumber = 0;
        const auto numberOf = [&](const LeafKey& run) {
            if (!(run == recent[0].first)) {
                if (run == recent[1].first) {
                    std::swap(recent[0], recent[1]);
                } else {
                    const RunNumber* sampled = numberOfRun.find(run);
                    recent[1] = recent[0];
                    recent[0] = {run, static_cast<uint16_t>((sampled ? sampled->piece : pieceOfRun(run)) + 1)};
                }
            }
            lastNumber = recent[0].second;
        };
        // A sphere that is not small makes its whole slab one piece. The particles that follow one another mostly have
        // one radius.
        double lastVoxels = NAN;
        bool lastSmall = true;
        const auto noteSize = [&](const Sphere& sphere) {
            if (!(sphere.radius == lastVoxels)) {
                lastVoxels = sphere.radius;
                lastSmall = isSmall(sphere.radius, plan);
            }
            if (lastSmall) return;
            std::atomic<bool>& large = holdsLarge_[(lastNumber - 1) / piecesOfSlab];
            if (!large.load(std::memory_order_relaxed)) large.store(true, std::memory_order_relaxed);
        };
        for (std::size_t block = first; block < end; ++block) {
            const std::size_t blockBegin = block * kBlock, blockEnd = std::min(all, blockBegin + kBlock);
            // The particles of a block often lie in one run whole, which the least and the most of their coordinates
            // tell without a division for each particle.
            const std::optional<LeafKey> run =
                blockEnd - blockBegin == kBlock ? runOfAll(particles, drawn, blockBegin, blockEnd) : std::nullopt;
            if (run) {
                numberOf(*run);
                noteSize(*drawn(static_cast<uint32_t>(blockBegin)));
                std::fill(numbers.get() + blockBegin, numbers.get() + blockEnd, lastNumber);
                counted[lastNumber] += kBlock;
                continue;
            }
            for (std::size_t i = blockBegin; i < blockEnd; ++i) {
                const std::optional<Sphere> sphere = drawn(static_cast<uint32_t>(i));
                if (!sphere) {
                    numbers[i] = 0;
                    continue;
                }
                numberOf(runOf(*sphere));
                noteSize(*sphere);
                numbers[i] = lastNumber;
                ++counted[lastNumber];
            }
        }
    });
    // Where each part's particles of each piece go: the parts take the particles in rising order, so that each piece's
    // lie in rising order too.
    startOfPiece_.resize(pieces + 1);
    std::size_t ordered = 0;
    for (std::size_t piece = 0; piece < pieces; ++piece) {
        startOfPiece_[piece] = ordered;
        for (std::vector<std::size_t>& counted : ofPart) ordered += std::exchange(counted[piece + 1], ordered);
    }
    startOfPiece_[pieces] = ordered;
    order_.reset(new uint32_t[ordered]);
    forEachItem(parts, [&](uint32_t part) {
        const auto [first, end] = shareOfRange(blocks, part, parts);
        std::vector<std::size_t>& next = ofPart[part];
        for (std::size_t i = first * kBlock, last = std::min(all, end * kBlock); i < last; ++i)
            if (numbers[i] != 0) order_[next[numbers[i]]++] = static_cast<uint32_t>(i);
    });
}

/// The share of the volume of each of `leaves` leaves that a sphere of `radius` voxels fills, taken evenly.
double volumeShare(double radius, int leaves)
{
    return 4 * std::numbers::pi / 3 * radius * radius * radius / (leaves * kLeafSide * kLeafSide * kLeafSide);
}

/// Where a sphere of radius `radius` meets one of radius `other` whose centre lies `apart` from its own, the cosine of
/// the angle from the line of their centres to the rim of the cap of its surface that the other holds: 1 where the
/// other holds none of its surface, -1 where it holds the whole. A sphere that lies within another is held whole where
/// it lies strictly within, or where `tieHeld` says that it is the one held of two that are alike.
double capCosine(double radius, double other, double apart, bool tieHeld)
{
    if (radius <= 0 || other <= 0 || apart >= radius + other) return 1;
    if (apart + radius < other || (tieHeld && apart + radius == other)) return -1;
    if (apart + other <= radius) return 1;
    return std::clamp((radius * radius + apart * apart - other * other) / (2 * radius * apart), -1.0, 1.0);
}

/// Whether two caps of a sphere's surface lie apart: whether the angle between the directions `towards` their centres,
/// `apart` long, is at least the sum of the caps' angles, whose cosines are `first` and `second`. The answer is that of
/// the directions made unit, the angles' cosines subtracted as `first * second - sqrt((1 - first^2)(1 - second^2))`;
/// it is first told from the directions as they are, which takes no division for each of their coordinates, and the
/// unit directions are made only where that lies within 1e-12 of the bound, far beyond what rounding moves either.
bool capsLieApart(const Vector3D (&towards)[2], const double (&apart)[2], double first, double second)
{
    constexpr double kMargin = 1e-12;
    // With d the cosine of the angle between the directions, the caps lie apart where sqrt(across) <= product - d:
    // nowhere that product - d lies below 0, and elsewhere where across <= (product - d)^2. A quotient that is not a
    // number fails every comparison, which leaves the answer to the unit directions.
    const double product = first * second, across = (1 - first * first) * (1 - second * second);
    const double gap = product - dot(towards[0], towards[1]) / (apart[0] * apart[1]);
    if (gap < -kMargin) return false;
    if (gap > kMargin) {
        const double beyond = across - gap * gap;
        if (beyond < -kMargin) return true;
        if (beyond > kMargin) return false;
    }
    Vector3D unit[2] = {towards[0], towards[1]};
    for (int n = 0; n < 2; ++n)
        if (apart[n] > 0) unit[n] /= apart[n];
    return dot(unit[0], unit[1]) <= product - std::sqrt(across);
}

/// The share of the surface of a sphere of radius `radius` that the spheres of the particles just before and just
/// after it in the list leave out of their insides: none, one or both may be drawn.
/// The surface of a union of spheres lies where each sphere's surface lies outside the others, so that what each keeps
/// beside its two neighbours bounds its share of the union's surface from above. Particles that follow one another in
/// a list often lie side by side, as along a line, a sheet or a lattice: a tube of 2 voxels a radius of particles 1
/// voxel apart keeps a quarter of its spheres' surface. Two caps that overlap are counted once, by the larger; two
/// spheres that are alike leave the surface to the first of them.
double uncoveredShare(double radius, const Beside& before, const Beside& after)
{
    double cosines[2] = {1, 1}, aparts[2] = {0, 0};
    Vector3D towards[2]{};
    for (int n = 0; n < 2; ++n) {
        const Beside& other = n == 0 ? before : after;
        if (!other.overlaps) continue;
        towards[n] = other.towards;
        aparts[n] = other.apart;
        cosines[n] = capCosine(radius, other.radius, aparts[n], n == 0);
    }
    const double first = cosines[0], second = cosines[1];
    if (first == 1 || second == 1) return (1 + std::min(first, second)) / 2;
    if (first + second >= 0 && capsLieApart(towards, aparts, first, second)) return (first + second) / 2;
    return (1 + std::min(first, second)) / 2;
}

/// Whether the spheres that hold voxels of a leaf fill less than its volume, overlaps counted as often as they lie:
/// they cannot fill the whole of it, so that the surface runs through it whatever lies about it.
bool sparse(const LeafUse& use)
{
    return use.covering < 1;
}

/// Whether small spheres that merge into one body fill the leaf, and no large sphere holds any of it.
bool filledByMergingSmallSpheres(const LeafUse& use)
{
    return use.merging && !use.large && !sparse(use);
}

/// The most of a leaf's volume that spheres counted with their whole surfaces fill.
constexpr float kMostCoveringOfLoneSpheres = 0.5F;

/// The triangles of a leaf that lies beside `besideEnclosed` leaves enclosed by the body about it, along its faces.
/// Spheres that merge into one smooth surface give it at most as many as a plane at a slant does, and so do those of a
/// thin layer or tube, whose spheres share their surfaces with the particles beside them in the list, and large
/// spheres, which spread their triangles over many leaves. Where small spheres that merge fill the leaf beside two or
/// more enclosed leaves, the body's surface only turns through it about the edges and corners away from those: each
/// more such side halves what it can give, as pools and blocks of such spheres show. Large spheres that lie loose leave
/// gaps between them there, through which their surfaces run as they do elsewhere. Small spheres too few to fill the
/// leaf that share no surface with their neighbours in the list may lie apart, each with a surface of its own, and give
/// it more: where they fill less than half of it, each keeps most of its surface and is counted whole, since the
/// union's surface lies within the spheres' own; where they fill more, each keeps the share that the others leave out,
/// e to the power of minus their volume over the leaf's. Holes strewn at random in a body leave such a foam however
/// much of the leaf they fill.
float trianglesOfLeaf(const LeafUse& use, bool strewn, int besideEnclosed)
{
    const float merged = std::min(use.triangles, kMostTrianglesOfALeaf);
    if (strewn) return std::max(merged, use.exposed * std::exp(-use.covering));
    if (filledByMergingSmallSpheres(use) && besideEnclosed >= 2)
        return std::min(merged, std::ldexp(kMostTrianglesOfALeaf, 1 - besideEnclosed));
    if (!sparse(use) || use.merging) return merged;
    return use.covering < kMostCoveringOfLoneSpheres ? use.triangles
                                                     : std::max(merged, use.triangles * std::exp(-use.covering));
}

/// Whether the lone points of a leaf tell all that its spheres hold: it holds no large sphere, and none that shares
/// surface with the particles beside it in the list.
bool heldByLoneSpheres(const LeafUse& use)
{
    return !use.merging && !use.large;
}

/// The triangles that the surface gives for each face between a point of a leaf that small spheres in no order hold and
/// a point beside it that they leave open, two voxels square. Where their volumes hold more than the leaf's, strewn at
/// random, such spheres leave a foam of gaps between them, which has more surface than such faces show: from 10 to 15
/// triangles for each at 2 and 3 voxels a radius, more where the spheres fill more of the leaf and its gaps grow fewer
/// and smaller. Where they hold less, and towards such a leaf or one that no sphere holds a voxel of, the faces show
/// the outer side of the spheres, as flat as a plane's, which gives 8 for each face along an axis and some 7.4 across
/// the diagonal.
constexpr float kTrianglesOfAGapFace = 15;
constexpr float kTrianglesOfAnOuterFace = 8;

/// The faces between held and open points of a leaf whose spheres are `heldByLoneSpheres`, as triangles: those within
/// it, and half of those towards each leaf beside it across its faces, by `beside` (-x, +x, -y, +y, -z, +z), whose
/// points face it. Those of a leaf that a body holds are taken to be held. The points of a leaf that no sphere holds a
/// voxel of are all open, and it gives no surface of its own: the faces towards it count whole.
float trianglesOfOpenFaces(const LeafUse& use, const std::array<const LeafUse*, 6>& beside)
{
    // The points on the lowest side of a leaf along x, y and z, and how far the highest side lies from them.
    constexpr std::array<uint64_t, 3> kLowSide{0x1111111111111111U, 0x000F000F000F000FU, 0xFFFFU};
    constexpr std::array<int, 3> kAcross{3, 12, 48};
    const uint64_t points = use.lonePoints;
    const float within = sparse(use) ? kTrianglesOfAnOuterFace : kTrianglesOfAGapFace;
    // Within the leaf, the points of each but the highest side beside those a step up.
    float triangles = within * static_cast<float>(std::popcount((points ^ points >> 1) & 0x7777777777777777U) +
                                                  std::popcount((points ^ points >> 4) & 0x0FFF0FFF0FFF0FFFU) +
                                                  std::popcount((points ^ points >> 16) & 0x0000FFFFFFFFFFFFU));
    for (int axis = 0; axis < 3; ++axis) {
        const uint64_t low = kLowSide[axis];
        for (int up = 0; up < 2; ++up) {
            const LeafUse* other = beside[2 * axis + up];
            const uint64_t own = (up != 0 ? points >> kAcross[axis] : points) & low;
            if (!other || !other->inner) {
                triangles += kTrianglesOfAnOuterFace * static_cast<float>(std::popcount(own));
                continue;
            }
            const uint64_t facing = heldByLoneSpheres(*other)
                                        ? (up != 0 ? other->lonePoints : other->lonePoints >> kAcross[axis]) & low
                                        : low;
            triangles += (sparse(*other) ? kTrianglesOfAnOuterFace : within) / 2 *
                         static_cast<float>(std::popcount(own ^ facing));
        }
    }
    return triangles;
}

/// The bits set in `bits`, summed by pairs, nibbles and bytes: the target that the core is built for has no
/// instruction that counts them.
int bitCount(uint32_t bits)
{
    bits -= bits >> 1 & 0x55555555U;
    bits = (bits & 0x33333333U) + (bits >> 2 & 0x33333333U);
    bits = (bits + (bits >> 4)) & 0x0F0F0F0FU;
    return static_cast<int>(bits * 0x01010101U >> 24);
}

/// What a sphere of a radius in voxels gives, kept while the particles that follow have the same radius.
struct SphereSize {
    double voxels = NAN;
    double radius = 0;  ///< of its surface
    double reach = 0;   ///< of its band
    double alone = 0;   ///< the triangles of its surface, standing alone
    bool small = false; ///< as `isSmall` tells

    /// For a small sphere whose surface runs through `leaves` leaves: the triangles of each, the share of each
    /// leaf's volume that it fills, and what it exposes of each.
    struct Share {
        float triangles, volume, exposed;
    };
    std::array<Share, 28> shares{};
    uint32_t sharesKnown = 0;

    const Share& shareOf(int leaves)
    {
        Share& share = shares[leaves];
        if ((sharesKnown >> leaves & 1) == 0) {
            sharesKnown |= 1U << leaves;
            share.triangles = static_cast<float>(alone / leaves);
            share.volume = static_cast<float>(volumeShare(radius, leaves));
            share.exposed = share.triangles * std::exp(share.volume);
        }
        return share;
    }
};

/// Two doubles, rounded each as a lone double would be, with the arithmetic operators and `a < b ? a : b` lane by lane.
using Pair = double __attribute__((vector_size(2 * sizeof(double))));

/// Bit n tells whether lane n lies below that of `limit`.
unsigned pairBelow(Pair a, Pair limit)
{
#ifdef __SSE2__
    return static_cast<unsigned>(_mm_movemask_pd(_mm_cmplt_pd(a, limit)));
#else
    return static_cast<unsigned>(a[0] < limit[0]) | static_cast<unsigned>(a[1] < limit[1]) << 1;
#endif
}

/// A corner of a leaf, by the axes along which it lies on the leaf's upper side (bit 0 for x, 1 for y, 2 for z), holds
/// 2^3 leaves: leaf n lies one step towards the corner from the leaf along the axes of the bits of n. For each corner,
/// where each of them lies among the 27 leaves about the leaf (x, y, z from -1 to 1, x fastest).
constexpr auto kCornerLeaves = [] {
    std::array<std::array<uint8_t, 8>, 8> leaves{};
    for (uint32_t corner = 0; corner < 8; ++corner)
        for (uint32_t n = 0; n < 8; ++n)
            for (uint32_t axis = 0, step = 1; axis < 3; ++axis, step *= 3)
                leaves[corner][n] += static_cast<uint8_t>(step * ((n >> axis & 1) == 0 ? 1 : (corner >> axis & 1) * 2));
    return leaves;
}();

/// For each corner, the bits of the 27 leaves about the leaf that a mask of the corner's leaves names.
constexpr auto kCornerBits = [] {
    std::array<std::array<uint32_t, 256>, 8> bits{};
    for (uint32_t corner = 0; corner < 8; ++corner)
        for (uint32_t mask = 0; mask < 256; ++mask)
            for (uint32_t n = 0; n < 8; ++n)
                if ((mask >> n & 1) != 0) bits[corner][mask] |= 1U << kCornerLeaves[corner][n];
    return bits;
}();

/// Along each axis, the leaves of a corner within reach, by whether the leaf level with the own leaf along that axis is
/// (bit 0) and whether the one a step towards the corner is (bit 1).
constexpr std::array<std::array<uint32_t, 4>, 3> kLeavesWithin{
    {{0, 0x55, 0xAA, 0xFF}, {0, 0x33, 0xCC, 0xFF}, {0, 0x0F, 0xF0, 0xFF}}};

/// What a small sphere makes of the leaves about its own: those that it reaches into, and those that it holds a voxel
/// of, as `Neighbourhood` numbers them.
struct SmallReach {
    LeafKey own;
    uint32_t touched = 0, inner = 0;
};

/// As the rasteriser fills them: the leaves about the centre's own that hold a voxel within `reach` voxels of `centre`,
/// and those that hold one within `radius`, for a reach below the side of a leaf. A leaf is weighed by its squared
/// gaps along x, y and z, summed in that order, where each of its gaps lies within reach.
SmallReach reachOfSmallSphere(const Vector3D& centre, double radius, double reach)
{
    SmallReach out{.own = {leafOf(centre.x), leafOf(centre.y), leafOf(centre.z)}};
    const std::array<double, 3> at{centre.x, centre.y, centre.z};
    const std::array<int32_t, 3> own{out.own.x, out.own.y, out.own.z};
    // Along each axis, the gaps from the centre to the leaves below and above its own, and how far its own leaf's
    // highest voxel lies above it. The centre lies at or above the lowest voxel of its leaf and below the lowest voxel
    // of the next, so that its gap to its own leaf is 0 but past the middle of that highest voxel.
    std::array<double, 3> below, above, belowHighest;
    for (int axis = 0; axis < 3; ++axis) {
        const double low = static_cast<double>(own[axis]) * kLeafSide, high = low + kLeafSide - 1;
        below[axis] = at[axis] - (low - 1);
        above[axis] = high + 1 - at[axis];
        belowHighest[axis] = high - at[axis];
    }
    const double reachSquared = reach * reach, radiusSquared = radius * radius;
    if (reach <= kLeafSide / 2.0 + 0.5) {
        // The gaps to the leaves below and above add up to 9 voxels, so that at most the nearer of them lies within
        // reach along each axis: the sphere meets only the corner of 2^3 leaves towards the nearer sides.
        std::array<Pair, 3> squared;
        uint32_t corner = 0, within = 0xFF;
        for (int axis = 0; axis < 3; ++axis) {
            // Lane 0 holds minus the gap to the own leaf, lane 1 the gap to the nearer side.
            const Pair first{belowHighest[axis], below[axis]}, second{0, above[axis]};
            const Pair least = first < second ? first : second;
            squared[axis] = least * least;
            corner |= static_cast<uint32_t>(above[axis] < below[axis]) << axis;
            const unsigned reached = pairBelow(Pair{-least[0], least[1]}, Pair{reach, reach});
            within &= kLeavesWithin[axis][reached];
        }
        const Pair level{squared[1][0], squared[1][0]}, beside{squared[1][1], squared[1][1]};
        const Pair acrossLevel = squared[0] + level, acrossBeside = squared[0] + beside;
        const Pair upLevel{squared[2][0], squared[2][0]}, upBeside{squared[2][1], squared[2][1]};
        const std::array<Pair, 4> near{acrossLevel + upLevel, acrossBeside + upLevel, acrossLevel + upBeside,
                                       acrossBeside + upBeside};
        uint32_t nearer = 0, nearest = 0;
        for (uint32_t n = 0; n < near.size(); ++n) {
            nearer |= pairBelow(near[n], Pair{reachSquared, reachSquared}) << 2 * n;
            nearest |= pairBelow(near[n], Pair{radiusSquared, radiusSquared}) << 2 * n;
        }
        out.touched = kCornerBits[corner][nearer & within];
        out.inner = kCornerBits[corner][nearest & within];
        return out;
    }
    // Infinity stands for a gap beyond reach: a sum with it lies beyond reach too.
    std::array<std::array<double, 3>, 3> squared;
    for (int axis = 0; axis < 3; ++axis) {
        const std::array<double, 3> gaps{below[axis], belowHighest[axis] < 0 ? -belowHighest[axis] : 0, above[axis]};
        for (uint32_t d = 0; d < 3; ++d) squared[axis][d] = gaps[d] < reach ? gaps[d] * gaps[d] : INFINITY;
    }
    for (uint32_t n = 0; n < 27; ++n) {
        const double near = squared[0][n % 3] + squared[1][n / 3 % 3] + squared[2][n / 9];
        out.touched |= static_cast<uint32_t>(near < reachSquared) << n;
        out.inner |= static_cast<uint32_t>(near < radiusSquared) << n;
    }
    return out;
}

/// A sphere that reaches no further than the leaves beside its own, and covers none of them whole, of whose surface
/// the share `uncovered` is its own: it is noted in its own leaf's neighbourhood, which costs one look-up of the table
/// where the spheres before it lie in the same leaf. Gives that leaf.
LeafKey addSmallSphere(const Vector3D& centre, SphereSize& size, float uncovered, KeyMap<Neighbourhood>& small,
                       KeyMap<Exposure>* exposures)
{
    const SmallReach reach = reachOfSmallSphere(centre, size.radius, size.reach);
    Neighbourhood& around = small.at(reach.own);
    around.touched |= reach.touched;
    around.inner |= reach.inner;
    if (reach.inner == 0) return reach.own;
    const SphereSize::Share& share = size.shareOf(bitCount(reach.inner));
    around.triangles.addTo(reach.inner, share.triangles * uncovered);
    around.covering.addTo(reach.inner, share.volume);
    if (uncovered < 1) around.merging |= reach.inner;
    if (exposures) exposures->at(reach.own).exposed.addTo(reach.inner, share.exposed * uncovered);
    return reach.own;
}

/// `LeafUse::lonePoints` of a leaf.
struct LonePoints {
    uint64_t points = 0;
};

/// Notes in `held`, by their leaves, the points two voxels apart that a small sphere holds: each voxel from the second
/// of a leaf on along each axis, at odd voxels, so that the points of a leaf lie at 1, 3, 5 and 7 voxels from its
/// lowest corner. Such a sphere's points span less than a leaf along each axis, and so lie in at most 2^3 leaves.
void addLonePoints(const Vector3D& centre, double radius, KeyMap<LonePoints>& held)
{
    const double radiusSquared = radius * radius;
    // The points within the radius along each axis: point j lies at voxel 2j + 1, in leaf j / 4 rounded down.
    const auto first = [&](double at) { return static_cast<int64_t>(std::ceil((at - radius - 1) / 2)); };
    const auto last = [&](double at) { return static_cast<int64_t>(std::floor((at + radius - 1) / 2)); };
    const auto leafAt = [](int64_t point) { return static_cast<int32_t>(point >> 2); };
    const int64_t firstX = first(centre.x), firstY = first(centre.y), firstZ = first(centre.z);
    const LeafKey low{leafAt(firstX), leafAt(firstY), leafAt(firstZ)};
    // By the leaves from `low` on, one step up along x (bit 0), y (bit 1) and z (bit 2).
    std::array<uint64_t, 8> points{};
    for (int64_t z = firstZ; z <= last(centre.z); ++z) {
        const double gapZ = static_cast<double>(2 * z + 1) - centre.z;
        const auto upZ = static_cast<uint32_t>(leafAt(z) - low.z) << 2;
        for (int64_t y = firstY; y <= last(centre.y); ++y) {
            const double gapY = static_cast<double>(2 * y + 1) - centre.y, acrossYZ = gapY * gapY + gapZ * gapZ;
            if (acrossYZ >= radiusSquared) continue;
            const uint32_t upYZ = upZ | static_cast<uint32_t>(leafAt(y) - low.y) << 1;
            const auto rowYZ = static_cast<uint32_t>((y & 3) << 2 | (z & 3) << 4);
            for (int64_t x = firstX; x <= last(centre.x); ++x) {
                const double gapX = static_cast<double>(2 * x + 1) - centre.x;
                if (gapX * gapX + acrossYZ >= radiusSquared) continue;
                points[upYZ | static_cast<uint32_t>(leafAt(x) - low.x)] |= uint64_t{1} << (rowYZ | (x & 3));
            }
        }
    }
    for (uint32_t up = 0; up < 8; ++up)
        if (points[up] != 0)
            held.at({low.x + static_cast<int32_t>(up & 1), low.y + static_cast<int32_t>(up >> 1 & 1),
                     low.z + static_cast<int32_t>(up >> 2)})
                .points |= points[up];
}

/// Places of one size of node, counted once each.
struct Seen {
    void add(const Seen&) {}
};

/// The internal nodes of a tree.
struct Nodes {
    KeyMap<Seen> lower; ///< of 16^3 leaves
    KeyMap<Seen> upper; ///< of 32^3 lower nodes
};

/// The leaves of a block of 4^3 that are inner, as `LeafUse::inner` says, a bit for each.
constexpr int kBlockLog2 = 2;
struct InnerLeaves {
    uint64_t leaves = 0;

    void add(const InnerLeaves& other) { leaves |= other.leaves; }

    static uint64_t bitOf(const LeafKey& leaf)
    {
        return uint64_t{1} << ((leaf.x & 3) | (leaf.y & 3) << 2 | (leaf.z & 3) << 4);
    }
};

/// Which leaves are inner up to two away from a middle leaf along each axis: a row of 5 bits along x for each of the
/// 5 by 5 places along y and z, the middle leaf's at bit 2 of row [2][2].
struct InnerAbout {
    std::array<std::array<uint32_t, 5>, 5> rows{}; ///< by z, then y

    /// From the 2^3 blocks of 4^3 leaves, from `low` on, that hold the leaves about `middle`.
    InnerAbout(const LeafKey& middle, const LeafKey& low, const std::array<uint64_t, 8>& blocks)
    {
        const int shift = (middle.x - 2) & 3;
        for (int z = 0; z < 5; ++z) {
            const int32_t atZ = middle.z + z - 2;
            const uint32_t cornerZ = static_cast<uint32_t>(atZ >> kBlockLog2 != low.z) << 2;
            for (int y = 0; y < 5; ++y) {
                const int32_t atY = middle.y + y - 2;
                const uint32_t corner = cornerZ | static_cast<uint32_t>(atY >> kBlockLog2 != low.y) << 1;
                const int offset = (atY & 3) << 2 | (atZ & 3) << 4;
                const auto lower = static_cast<uint32_t>(blocks[corner] >> offset & 0xF);
                const auto upper = static_cast<uint32_t>(blocks[corner | 1] >> offset & 0xF);
                rows[z][y] = (lower | upper << 4) >> shift & 0x1F;
            }
        }
    }

    /// Whether the leaves about the one at `dx`, `dy`, `dz` from the middle, up to one away, are all inner, and that
    /// one too where `itself`.
    bool enclosed(int dx, int dy, int dz, bool itself) const
    {
        for (int z = 1 + dz; z <= 3 + dz; ++z)
            for (int y = 1 + dy; y <= 3 + dy; ++y) {
                const uint32_t middle = z == 2 + dz && y == 2 + dy && !itself ? 1U << (2 + dx) : 0;
                if (((rows[z][y] | middle) >> (1 + dx) & 7) != 7) return false;
            }
        return true;
    }

    /// How many of the six leaves beside the middle one across its faces are inner and enclosed.
    int enclosedBeside() const
    {
        return enclosed(-1, 0, 0, true) + enclosed(1, 0, 0, true) + enclosed(0, -1, 0, true) + enclosed(0, 1, 0, true) +
               enclosed(0, 0, -1, true) + enclosed(0, 0, 1, true);
    }
};

/// The internal nodes of the leaves that a slab fills, noted leaf by leaf as they are filled.
struct SlabNodes : Nodes {
    /// Notes the nodes above `leaf`.
    void note(const LeafKey& leaf)
    {
        const LeafKey node = leaf.above(4);
        const std::size_t before = lower.size();
        lower.at(node);
        if (lower.size() > before) upper.at(node.above(5));
    }

    /// What a tree of `leaves` leaves and these nodes holds, in bytes.
    double bytesWith(std::size_t leaves) const
    {
        return static_cast<double>(leaves) * kPeakBytes.perLeaf +
               static_cast<double>(lower.size()) * kPeakBytes.perLowerNode +
               static_cast<double>(upper.size()) * kPeakBytes.perUpperNode;
    }
};

/// A slab's internal nodes, which the pieces of the slab note from threads of their own.
struct SharedNodes {
    std::mutex lock;
    SlabNodes nodes;

    /// Notes the nodes above `leaf`, and gives the bytes of those that the slab did not hold yet.
    double note(const LeafKey& leaf)
    {
        const std::lock_guard<std::mutex> held(lock);
        const std::size_t lower = nodes.lower.size(), upper = nodes.upper.size();
        nodes.note(leaf);
        return static_cast<double>(nodes.lower.size() - lower) * kPeakBytes.perLowerNode +
               static_cast<double>(nodes.upper.size() - upper) * kPeakBytes.perUpperNode;
    }
};

/// The pieces that each slab is counted in, where there are several slabs: enough for the threads that end their
/// pieces first to take on those of the others, few enough that the leaves that two pieces fill, along the sides of
/// their runs, stay few.
constexpr uint32_t kPiecesOfSlab = 4;

/// What a piece of a slab fills: the leaves of its spheres, where it is its slab whole those of its large spheres too.
struct Piece {
    LeafMap leaves;
    /// The leaves that its slab's tree holds for the piece's sake: those that lie in its own runs, which no other piece
    /// of the slab counts, or where it is its slab whole all its leaves. Where the count stopped, some of them are not
    /// in `leaves`: those of small spheres whose neighbourhoods were not filled yet.
    std::size_t held = 0;
    double said = 0; ///< of the bytes of `held` and of the nodes, to the count of all slabs
};

} // namespace

LeafCount countLeaves(const ParticleSpheres& particles, const LevelSetPlan& plan, double mostBytes, uint32_t threads)
{
    const double voxelSize = plan.voxelSize;
    // One slab for each thread of the rasteriser, which is counted in a few pieces where there are several.
    const auto slabs = static_cast<uint16_t>(std::clamp<uint32_t>(threads, 1, UINT16_MAX));
    const auto piecesOfSlab =
        static_cast<uint16_t>(slabs > 1 ? std::min<uint32_t>(kPiecesOfSlab, UINT16_MAX / slabs) : 1);
    const Slabs drawing(particles, plan, slabs, piecesOfSlab, threads);

    // Each slab fills its leaves, and hands each of them on to the share of the leaves that will count it.
    struct Handed {
        LeafKey key;
        LeafUse use;
    };
    // A share takes whole blocks of 4^3 leaves, so that whether a leaf is enclosed is asked of few blocks.
    const auto shareOfBlock = [&](const LeafKey& block) {
        return static_cast<uint32_t>((hashOf(block) >> 40) % slabs);
    };
    const auto shareOf = [&](const LeafKey& key) { return shareOfBlock(key.above(kBlockLog2)); };
    std::vector<std::vector<std::vector<Handed>>> handed(slabs, std::vector<std::vector<Handed>>(slabs));
    std::vector<std::vector<std::vector<LeafKey>>> handedNodes(slabs, std::vector<std::vector<LeafKey>>(slabs));
    struct Filled {
        double leaves = 0, lowerNodes = 0, upperNodes = 0;
    };
    std::vector<Filled> filled(slabs);
    // Each slab asks `passedMost` for every sphere, and adds to `filledSoFar` now and then: they lie apart, so that
    // the adding does not take from every slab the line of memory that holds the answer.
    alignas(64) std::atomic<bool> passedMost = false;
    // The bytes that the trees of all slabs hold so far, leaves and internal nodes, each slab's counted apart as the
    // rasteriser's threads fill them: never more than they will hold, so that a count that stopped is a lower bound.
    // On sparse spheres the internal nodes outweigh the leaves, so the count stops on both.
    alignas(64) std::atomic<int64_t> filledSoFar = 0;
    const auto fillMore = [&](double bytes) {
        if (static_cast<double>(filledSoFar += static_cast<int64_t>(bytes)) > mostBytes) passedMost = true;
    };
    // A slab adds what it fills in steps of this many bytes, those of 1024 leaves; each of its pieces in a share of it.
    constexpr double kFillStep = 1024 * kPeakBytes.perLeaf;

    // The pieces that are filled apart. A slab that holds spheres that are not small is filled whole: such a sphere
    // fills leaves far from its centre's run, which a piece could say as it fills them only where no other piece of
    // the slab fills them too, while the count is to stop at the sphere with which the trees pass the most.
    struct Task {
        uint16_t slab = 0;
        uint16_t first = 0, last = 0; ///< of its pieces
    };
    std::vector<Task> tasks;
    std::vector<uint32_t> firstTaskOf(slabs), tasksOf(slabs);
    for (uint16_t slab = 0; slab < slabs; ++slab) {
        const auto first = static_cast<uint16_t>(slab * piecesOfSlab);
        const bool whole = piecesOfSlab == 1 || drawing.holdsLarge(slab);
        firstTaskOf[slab] = static_cast<uint32_t>(tasks.size());
        tasksOf[slab] = whole ? 1 : piecesOfSlab;
        if (whole) {
            tasks.push_back({.slab = slab, .first = first, .last = static_cast<uint16_t>(first + piecesOfSlab - 1)});
            continue;
        }
        for (uint16_t piece = 0; piece < piecesOfSlab; ++piece)
            tasks.push_back({.slab = slab,
                             .first = static_cast<uint16_t>(first + piece),
                             .last = static_cast<uint16_t>(first + piece)});
    }
    std::vector<Piece> pieces(tasks.size());
    std::vector<SharedNodes> nodesOf(slabs);
    std::vector<std::atomic<uint32_t>> unfilled(slabs);
    for (uint16_t slab = 0; slab < slabs; ++slab) unfilled[slab] = tasksOf[slab];

    // Once its pieces are filled, a slab gathers their leaves in the order of the pieces, a leaf that several fill
    // once, hands them on and frees the rest.
    const auto finishSlab = [&](uint16_t slab) {
        const uint32_t first = firstTaskOf[slab], count = tasksOf[slab];
        // No piece notes the nodes any more.
        SlabNodes& nodes = nodesOf[slab].nodes;
        LeafMap leaves = std::move(pieces[first].leaves);
        std::size_t held = 0;
        double said = 0;
        for (uint32_t task = first; task < first + count; ++task) {
            if (task > first)
                pieces[task].leaves.forEach([&](const LeafKey& key, const LeafUse& use) { leaves.add(key, use); });
            held += pieces[task].held;
            said += pieces[task].said;
            pieces[task] = {};
        }
        // Once the count stopped, the pieces may hold more leaves than they filled; what they said lies within what
        // they hold.
        const std::size_t leavesHeld = std::max(leaves.size(), held);
        const double all = nodes.bytesWith(leavesHeld);
        if (all > said) fillMore(all - said);
        filled[slab] = {static_cast<double>(leavesHeld), static_cast<double>(nodes.lower.size()),
                        static_cast<double>(nodes.upper.size())};
        nodes.lower.forEach([&](const LeafKey& key, const Seen&) { handedNodes[slab][shareOf(key)].push_back(key); });
        leaves.forEach([&](const LeafKey& key, const LeafUse& use) {
            handed[slab][shareOf(key)].push_back({key, use});
        });
        nodes = {};
    };

    // Each piece fills the leaves of its spheres, where it is its slab whole those of its large spheres too; the last
    // of a slab's pieces to end finishes the slab.
    const auto fillPiece = [&](uint32_t task) {
        const Task& range = tasks[task];
        // The piece's maps, which note each look-up's place, lie on its thread's stack until it ends, away from the
        // lines of memory that the other pieces write to.
        LeafMap leaves;
        KeyMap<Neighbourhood> small;
        KeyMap<Exposure> exposures;
        KeyMap<LonePoints> lonePoints;
        SharedNodes& shared = nodesOf[range.slab];
        const bool whole = tasksOf[range.slab] == 1;
        // The lower nodes that the piece has noted, and the bytes of the nodes that it was the first of its slab to.
        KeyMap<Seen> noted;
        double nodeBytes = 0;
        const auto note = [&](const LeafKey& leaf) {
            const std::size_t before = noted.size();
            noted.at(leaf.above(4));
            if (noted.size() > before) nodeBytes += shared.note(leaf);
        };
        // What the piece has added to `filledSoFar`, brought up to the bytes of `held` leaves and of the nodes that it
        // noted first once those lie a step above.
        const double step = kFillStep / tasksOf[range.slab];
        double said = 0;
        const auto sayUpTo = [&](std::size_t held) {
            const double bytes = static_cast<double>(held) * kPeakBytes.perLeaf + nodeBytes;
            if (bytes < said + step) return;
            fillMore(bytes - said);
            said = bytes;
        };
        // The leaves that the piece's tree holds so far: those that the large spheres fill and the small spheres'
        // centres' leaves, a leaf that both fill counted once.
        std::size_t held = 0;
        std::vector<std::pair<LeafKey, LeafUse>> touched;
        ListNeighbours list(particles, voxelSize, plan.growth);
        SphereSize size;
        drawing.forEachParticle(range.first, range.last, [&](uint32_t i) {
            if (passedMost) return false;
            const Sphere& sphere = list.moveTo(i);
            if (!(sphere.radius == size.voxels)) {
                // The filters and the iso level move the surface by `growth`, and widen the band by as much as they
                // move it out.
                const double radius = std::max(0.0, sphere.radius + plan.growth);
                // Split into quads where it crosses the voxels' edges, a sphere alone gives 3 triangles for each
                // square voxel of its area, in the leaves that it runs through.
                size = {.voxels = sphere.radius,
                        .radius = radius,
                        .reach = sphere.radius + plan.widening + plan.halfWidth,
                        .alone = 12 * std::numbers::pi * radius * radius,
                        .small = isSmall(sphere.radius, plan)};
            }
            const double radius = size.radius, reach = size.reach, alone = size.alone;
            if (size.small) {
                // Only a small sphere's triangles are cut so. A large one spreads its own evenly over the many leaves
                // that it crosses, so that the caps that its neighbours hold, which lie in the leaves between them,
                // would be taken from the leaves where its surface runs as well.
                const auto uncovered = static_cast<float>(uncoveredShare(radius, list.before(), list.after()));
                const std::size_t before = small.size();
                const LeafKey own =
                    addSmallSphere(sphere.centre, size, uncovered, small, plan.strewn ? &exposures : nullptr);
                // The points that spheres in no order hold tell what of their leaves they leave open between them.
                if (uncovered == 1 && !plan.strewn) addLonePoints(sphere.centre, radius, lonePoints);
                // The leaf that holds the centre, which the sphere fills with the others about it.
                if (small.size() > before) {
                    held += leaves.find(own) == nullptr;
                    note(own);
                    sayUpTo(held);
                }
                return true;
            }
            touched.clear();
            double crossings = 0;
            int innerLeaves = 0;
            forEachLeafOfBall(sphere.centre, radius, reach, [&](const LeafKey& key, const LeafUse& use) {
                touched.emplace_back(key, use);
                crossings += use.inner && !use.covered;
                innerLeaves += use.inner;
                return static_cast<double>(touched.size()) * kPeakBytes.perLeaf <= mostBytes;
            });
            const auto share = static_cast<float>(crossings > 0 ? alone / crossings : 0);
            const auto volume = static_cast<float>(innerLeaves > 0 ? volumeShare(radius, innerLeaves) : 0);
            const float exposed = share * std::exp(volume);
            for (auto& [key, use] : touched) {
                if (use.inner && !use.covered) {
                    use.triangles = share;
                    use.exposed = exposed;
                }
                if (use.inner) {
                    use.covering = volume;
                    use.merging = true;
                    use.large = true;
                }
                const std::size_t before = leaves.size();
                leaves.add(key, use);
                if (leaves.size() > before) {
                    held += small.find(key) == nullptr;
                    note(key);
                }
            }
            sayUpTo(held);
            return true;
        });
        // The leaves about the small spheres, which were counted by their centres' leaves alone so far, some of which
        // the large spheres fill too. What the piece has said is held at what its tree holds so far, and only the
        // bytes beyond that are added: what the slabs count once stopped then lies within a step of what they said,
        // however far each had gone when the count passed the most. Of a slab of several pieces, each piece says the
        // leaves that lie in its own runs, which hold its centres' leaves, and the slab says the rest once it has
        // gathered them.
        const std::size_t centres = small.size();
        const double heldBytes = static_cast<double>(held) * kPeakBytes.perLeaf + nodeBytes;
        fillMore(heldBytes - said);
        said = heldBytes;
        std::size_t own = whole ? leaves.size() : 0;
        LeafBox box(small);
        small.forEach([&](const LeafKey& key, const Neighbourhood& around) {
            if (passedMost) return;
            const Exposure* exposure = plan.strewn ? exposures.find(key) : nullptr;
            for (uint32_t bits = around.touched; bits != 0; bits &= bits - 1) {
                const auto n = static_cast<uint32_t>(std::countr_zero(bits));
                const LeafKey leaf{key.x + static_cast<int32_t>(n % 3) - 1, key.y + static_cast<int32_t>(n / 3 % 3) - 1,
                                   key.z + static_cast<int32_t>(n / 9) - 1};
                const std::size_t before = leaves.size();
                leaves.use(box.indexIn(leaves, leaf))
                    .add({.triangles = around.triangles[n],
                          .exposed = exposure ? exposure->exposed[n] : 0,
                          .covering = around.covering[n],
                          .inner = (around.inner >> n & 1) != 0,
                          .merging = (around.merging >> n & 1) != 0});
                if (leaves.size() > before) {
                    note(leaf);
                    own += whole || drawing.pieceOf(leaf) == range.first;
                }
            }
            sayUpTo(std::max(own, centres));
        });
        // Each leaf that holds a point that a sphere holds holds a voxel of it, and is among the leaves by now unless
        // the count stopped.
        if (!passedMost)
            lonePoints.forEach([&](const LeafKey& key, const LonePoints& held) {
                if (leaves.find(key)) leaves.at(key).lonePoints |= held.points;
            });
        small = {};
        exposures = {};
        lonePoints = {};
        pieces[task] = {.leaves = std::move(leaves), .held = std::max(held, own), .said = said};
        if (--unfilled[range.slab] == 0) finishSlab(range.slab);
    };
    forEachItem(static_cast<uint32_t>(tasks.size()), fillPiece);

    LeafCount result{.passedMost = passedMost};
    for (const Filled& slab : filled) {
        result.filledLeaves += slab.leaves;
        result.filledLowerNodes += slab.lowerNodes;
        result.filledUpperNodes += slab.upperNodes;
    }
    // What the trees hold is then already more than the most: the rest of the count would only add to it.
    if (result.passedMost) return result;

    // Each share gathers its leaves and lower nodes from every slab, so that one that several slabs fill counts once.
    std::vector<LeafMap> shares(slabs);
    std::vector<double> lowerNodes(slabs);
    // And notes, for each of its blocks, the leaves that are inner.
    std::vector<KeyMap<InnerLeaves>> innerBlocks(slabs);
    forEachItem(slabs, [&](uint32_t share) {
        for (std::vector<std::vector<Handed>>& from : handed) {
            for (const Handed& leaf : from[share]) shares[share].add(leaf.key, leaf.use);
            std::vector<Handed>().swap(from[share]);
        }
        KeyMap<Seen> nodes;
        for (std::vector<std::vector<LeafKey>>& from : handedNodes) {
            for (const LeafKey& node : from[share]) nodes.at(node);
            std::vector<LeafKey>().swap(from[share]);
        }
        lowerNodes[share] = static_cast<double>(nodes.size());
        shares[share].forEach([&](const LeafKey& key, const LeafUse& use) {
            // Small spheres in no order enclose what lies beside them only where they leave no point open.
            if (use.inner && (!heldByLoneSpheres(use) || use.lonePoints == ~uint64_t{0}))
                innerBlocks[share].at(key.above(kBlockLog2)).leaves |= InnerLeaves::bitOf(key);
        });
    });

    // The blocks about a leaf that hold the leaves up to two away from it along each axis, those of the leaves two
    // below and two above it, which lie in neighbouring blocks.
    const auto innerAbout = [&](const LeafKey& key) {
        const LeafKey low = LeafKey{key.x - 2, key.y - 2, key.z - 2}.above(kBlockLog2);
        std::array<uint64_t, 8> blocks{};
        for (uint32_t corner = 0; corner < 8; ++corner) {
            const LeafKey block{low.x + static_cast<int32_t>(corner & 1), low.y + static_cast<int32_t>(corner >> 1 & 1),
                                low.z + static_cast<int32_t>(corner >> 2)};
            const InnerLeaves* found = innerBlocks[shareOfBlock(block)].find(block);
            blocks[corner] = found ? found->leaves : 0;
        }
        return InnerAbout(key, low, blocks);
    };
    std::vector<LeafCount> counts(slabs);
    forEachItem(slabs, [&](uint32_t share) {
        shares[share].forEach([&](const LeafKey& key, const LeafUse& use) {
            LeafCount& count = counts[share];
            ++count.leaves;
            // The surface of a merged body runs only where some leaf about is not inside it; that of strewn spheres,
            // and of spheres too few to fill their leaf, runs through their midst.
            if (use.covered || use.triangles <= 0) return;
            if (!plan.strewn && heldByLoneSpheres(use)) {
                // Small spheres in no order whose volumes hold the leaf's may still leave gaps between them, as a
                // foam, or none, as a body: the points that they leave open tell which, however their particles came.
                std::array<const LeafUse*, 6> beside{};
                bool besideFilled = false;
                for (int n = 0; n < 6; ++n) {
                    const int step = n % 2 == 0 ? -1 : 1;
                    const LeafKey other{key.x + (n / 2 == 0 ? step : 0), key.y + (n / 2 == 1 ? step : 0),
                                        key.z + (n / 2 == 2 ? step : 0)};
                    beside[n] = shares[shareOf(other)].find(other);
                    besideFilled |= beside[n] && heldByLoneSpheres(*beside[n]) && !sparse(*beside[n]);
                }
                if (!sparse(use)) {
                    const float faces = trianglesOfOpenFaces(use, beside);
                    if (faces <= 0) return;
                    ++count.surfaceLeaves;
                    count.triangles += std::min(use.triangles, faces);
                    return;
                }
                // Beside such spheres, those too few to fill the leaf lie along the rim of the foam or the body.
                if (besideFilled) {
                    ++count.surfaceLeaves;
                    count.triangles += std::min(trianglesOfLeaf(use, false, 0), trianglesOfOpenFaces(use, beside));
                    return;
                }
            }
            int besideEnclosed = 0;
            if (!plan.strewn && !sparse(use)) {
                const InnerAbout about = innerAbout(key);
                if (about.enclosed(0, 0, 0, false)) return;
                // Only what a leaf could give beyond half the most is cut by the leaves beside it.
                if (filledByMergingSmallSpheres(use) && use.triangles > kMostTrianglesOfALeaf / 2)
                    besideEnclosed = about.enclosedBeside();
            }
            ++count.surfaceLeaves;
            count.triangles += trianglesOfLeaf(use, plan.strewn, besideEnclosed);
        });
    });
    for (uint32_t slab = 0; slab < slabs; ++slab) {
        result.lowerNodes += lowerNodes[slab];
        result.leaves += counts[slab].leaves;
        result.surfaceLeaves += counts[slab].surfaceLeaves;
        result.triangles += counts[slab].triangles;
    }
    return result;
}

namespace {

/// The heaps of 64 MiB that the allocator's arenas other than the main one map at a time.
constexpr double kArenaHeap = 64 << 20;

/// The address space that work of `bytes` maps on threads that reserve `reserve`,
/// where `inArenas` of those bytes lie in the threads' arenas. What passes the share of the arenas' reserve that the
/// threads fill is mapped in whole heaps.
double addressSpaceOfBytes(double bytes, double inArenas, const ThreadReserve& reserve)
{
    const double mapped = addressSpaceOfWork(bytes, inArenas, reserve);
    const double within = bytes + reserve.stacks + reserve.arenas - mapped;
    // Less than a byte beyond is what rounding leaves of bytes that fit.
    const double beyond = std::clamp(inArenas, 0.0, bytes) - within;
    return beyond >= 1 ? mapped + std::ceil(beyond / kArenaHeap) * kArenaHeap - beyond : mapped;
}

} // namespace

double leastReserveOfWork(const ThreadReserve& reserve)
{
    // Bytes beyond any reserve, and small enough to keep the reserve's bytes in their sum.
    const double bytes = 1e15;
    return addressSpaceOfWork(bytes, bytes, reserve) - bytes;
}

LevelSetDemand levelSetDemand(const ParticleSpheres& particles, const ParticleSpheres& holes, const LevelSetPlan& plan,
                              const MemoryRoom& room, uint32_t threads)
{
    // The work maps no less than its bytes beside the least reserve of its threads, so a count beyond the room over it
    // is enough to refuse; the count itself takes up to some 600 bytes a leaf, under a third of what the leaf takes,
    // beside some MiB for the pieces that many threads count.
    const double mostBytes =
        std::min({room.resident, room.addressSpace - leastReserveOfWork(plan.threadReserve), 1e15});
    // Each thread of the work, and a few more, holds some 1.25 MiB of its own: the pages of its stack and of its arena
    // of the allocator that it touches. OpenVDB's threads, which count and then draw, stay while as many of the core's
    // mesh the surface.
    LevelSetDemand demand{.bytes = (2.0 * std::max(1U, threads) + 4) * kPeakBytes.perThread};
    // Of `demand.bytes`, what OpenVDB's meshing holds in the trees that mirror the level set's lower nodes.
    double inMirrors = 0;
    for (const ParticleSpheres* spheres : {&particles, &holes}) {
        if (spheres->positions.empty() || demand.beyond) continue;
        // What the holes carve out of the level set becomes its surface, wherever they lie within it.
        LevelSetPlan shape = plan;
        if (spheres == &holes) {
            shape.growth = 0;
            shape.strewn = true;
        }
        // What the threads hold and the particles' level set leave of the room, in which the holes are counted.
        const double left = mostBytes - demand.bytes;
        if (left <= 0) {
            demand.beyond = true;
            continue;
        }
        const LeafCount count = countLeaves(*spheres, shape, left, threads);
        const double inTrees = count.filledLeaves * kPeakBytes.perLeaf +
                               count.filledLowerNodes * kPeakBytes.perLowerNode +
                               count.filledUpperNodes * kPeakBytes.perUpperNode;
        const double mirrors = count.lowerNodes * kPeakBytes.perMeshedNode;
        demand.inTrees += inTrees;
        inMirrors += mirrors;
        demand.bytes += inTrees + mirrors + count.surfaceLeaves * kPeakBytes.perSurfaceLeaf +
                        count.triangles * kPeakBytes.perTriangle +
                        (plan.filtered ? count.leaves * kPeakBytes.perFilteredLeaf : 0);
        demand.beyond = count.passedMost;
    }
    // The rasteriser's threads fill their trees with small blocks in their own arenas, and so do the meshing's tasks
    // the trees that mirror the level set. Of the rest, the mesh is allocated on the caller's thread or in blocks
    // mapped apart: a tenth of it lies in the threads' arenas, as measured. A volume filter remakes the leaves and
    // their buffers in passes that grow the main heap by as much at 4 threads as at 15, so that where one runs, none
    // of the rest lies in the arenas.
    const double inThreads = demand.inTrees + inMirrors;
    const double inArenas = inThreads + (plan.filtered ? 0 : (demand.bytes - inThreads) / 10);
    demand.beyond |= mostBytes <= 0;
    // A count that stopped passed what the room leaves beside the threads' reserve: what it counted is what the level
    // set itself is known to map at least, which is what can be held against the room.
    demand.addressSpace =
        demand.beyond ? demand.bytes : addressSpaceOfBytes(demand.bytes, inArenas, plan.threadReserve);
    return demand;
}

} // namespace corvane
