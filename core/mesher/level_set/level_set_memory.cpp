#include "core/mesher/level_set/level_set_memory.h"

#include "core/fields/vdb/particle_list.h"
#include "core/foundation/tavo_common.h"
#include "core/foundation/threads.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <numbers>
#include <numeric>
#include <optional>
#include <vector>

namespace corvane {
namespace {

/// The bytes that the level set takes at its peak: for each leaf that a thread of the rasteriser fills, for each leaf
/// that the surface crosses, which OpenVDB meshes with buffers of its own, and for each triangle of the surface, with
/// its points, as OpenVDB, the mesh and the collapse of its coincident vertices hold them. Measured on caches of
/// several shapes: the table is in docs/mesher_procedural.md.
struct PeakBytes {
    double perLeaf, perSurfaceLeaf, perTriangle;
};
constexpr PeakBytes kPeakBytes{.perLeaf = 2700, .perSurfaceLeaf = 3000, .perTriangle = 95};

/// The side of OpenVDB's leaf nodes, in voxels, and the most triangles that the surface gives a leaf that it crosses,
/// as a plane at a slant does.
constexpr int kLeafSide = 8;
constexpr float kMostTrianglesOfALeaf = 210;

struct LeafKey {
    int32_t x, y, z;

    bool operator==(const LeafKey&) const = default;
};

uint64_t hashOf(const LeafKey& key)
{
    const uint64_t mixed = static_cast<uint64_t>(static_cast<uint32_t>(key.x)) * 0x9E3779B97F4A7C15ULL ^
                           static_cast<uint64_t>(static_cast<uint32_t>(key.y)) * 0xC2B2AE3D27D4EB4FULL ^
                           static_cast<uint64_t>(static_cast<uint32_t>(key.z)) * 0x165667B19E3779F9ULL;
    return mixed ^ mixed >> 29;
}

/// What the spheres that touch a leaf make of it.
struct LeafUse {
    float triangles = 0;  ///< that the spheres running through it would give it if each stood alone
    bool inner = false;   ///< some sphere holds a voxel of it
    bool covered = false; ///< some sphere holds the whole of it, so that no surface runs through it

    void add(const LeafUse& other)
    {
        triangles += other.triangles;
        inner |= other.inner;
        covered |= other.covered;
    }
};

/// Leaves, or other places named by three numbers, with what is known of them, in a hash table that grows by
/// doubling. `Use::add` gathers what is known.
template <class Use>
class KeyMap {
public:
    void add(const LeafKey& key, const Use& use) { at(key).add(use); }

    /// What is known of the place, made anew where nothing is.
    Use& at(const LeafKey& key)
    {
        // The particles that follow one another mostly lie in one place.
        if (last_ < slots_.size() && slots_[last_].key == key) return slots_[last_].use;
        if (2 * (size_ + 1) > slots_.size()) grow();
        Slot& slot = slotOf(key);
        if (!slot.used) {
            slot = {key, {}, true};
            ++size_;
        }
        last_ = static_cast<std::size_t>(&slot - slots_.data());
        return slot.use;
    }

    /// What is known of the place, or null where nothing is.
    const Use* find(const LeafKey& key) const
    {
        if (slots_.empty()) return nullptr;
        const Slot& slot = slotOf(key);
        return slot.used ? &slot.use : nullptr;
    }

    std::size_t size() const { return size_; }

    template <class Visit>
    void forEach(Visit&& visit) const
    {
        for (const Slot& slot : slots_)
            if (slot.used) visit(slot.key, slot.use);
    }

private:
    struct Slot {
        LeafKey key;
        Use use;
        bool used;
    };

    Slot& slotOf(const LeafKey& key) { return const_cast<Slot&>(std::as_const(*this).slotOf(key)); }

    const Slot& slotOf(const LeafKey& key) const
    {
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t at = hashOf(key) & mask;; at = (at + 1) & mask)
            if (!slots_[at].used || slots_[at].key == key) return slots_[at];
    }

    void grow()
    {
        std::vector<Slot> old(std::max<std::size_t>(1024, 2 * slots_.size()));
        old.swap(slots_);
        size_ = 0;
        last_ = SIZE_MAX;
        for (const Slot& slot : old)
            if (slot.used) add(slot.key, slot.use);
    }

    std::vector<Slot> slots_;
    std::size_t size_ = 0;
    std::size_t last_ = SIZE_MAX;
};

using LeafMap = KeyMap<LeafUse>;

/// What the small spheres about the particles in one leaf make of that leaf and of the 26 about it, by their offsets
/// (x, y, z from -1 to 1, x fastest).
struct Neighbourhood {
    std::array<float, 27> triangles{};
    uint32_t touched = 0;
    uint32_t inner = 0;

    void add(const Neighbourhood& other)
    {
        for (std::size_t n = 0; n < triangles.size(); ++n) triangles[n] += other.triangles[n];
        touched |= other.touched;
        inner |= other.inner;
    }
};

/// The leaf that holds the voxel at index `voxel`.
int32_t leafOf(double voxel)
{
    return static_cast<int32_t>(std::floor(std::floor(voxel) / kLeafSide));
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

/// The particle's sphere, if the rasteriser draws it.
std::optional<Sphere> drawnSphere(const ParticleSpheres& particles, uint32_t i, double voxelSize)
{
    const Vector3F& position = particles.positions[i];
    const float radius = particles.radii[i];
    const double voxels = radius / voxelSize;
    if (!(voxels >= kSmallestVoxelRadius && voxels <= kLargestVoxelRadius) ||
        !VdbParticleList::withinReach(position, radius, voxelSize))
        return std::nullopt;
    return Sphere{position.as<double>() / voxelSize, voxels};
}

constexpr uint16_t kNotDrawn = UINT16_MAX;

/// The rasteriser takes its particles in runs of the leaves that hold them: by bins of 32^3 leaves in order of x, y
/// and z, and within a bin along x first. A place of that order: the bin, and the column of leaves across x in it.
LeafKey runOf(const Sphere& sphere)
{
    const LeafKey leaf{leafOf(sphere.centre.x), leafOf(sphere.centre.y), leafOf(sphere.centre.z)};
    return {leaf.x >> 5, leaf.y >> 5, (leaf.z >> 5) * 32 + (leaf.x & 31)};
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

/// The slab of each particle: runs of like numbers of particles in the rasteriser's order stand for the shares of its
/// threads. Each thread fills a tree of its own, the inside of the spheres included, and the trees are joined as the
/// threads end.
std::vector<uint16_t> slabsOf(const ParticleSpheres& particles, double voxelSize, uint16_t slabs, uint32_t threads)
{
    const auto count = static_cast<uint32_t>(particles.positions.size());
    std::vector<uint16_t> slab(count, kNotDrawn);
    std::vector<KeyMap<Run>> found(std::max(1U, threads));
    runParallelRanges(count, threads, [&](uint32_t first, uint32_t end, uint32_t worker) {
        for (uint32_t i = first; i < end; ++i)
            if (const std::optional<Sphere> sphere = drawnSphere(particles, i, voxelSize)) {
                found[worker].add(runOf(*sphere), {.particles = 1});
                slab[i] = 0;
            }
    });
    std::vector<std::pair<LeafKey, Run>> runs;
    for (const KeyMap<Run>& worker : found)
        worker.forEach([&](const LeafKey& key, const Run& run) { runs.emplace_back(key, run); });
    found.clear();
    std::ranges::sort(runs, [](const auto& a, const auto& b) {
        return std::tie(a.first.x, a.first.y, a.first.z) < std::tie(b.first.x, b.first.y, b.first.z);
    });

    double all = 0;
    for (const auto& [key, run] : runs) all += run.particles;
    KeyMap<Run> slabOfRun;
    double before = 0;
    for (std::size_t r = 0; r < runs.size(); ++r) {
        const LeafKey& key = runs[r].first;
        const uint16_t inSlab = static_cast<uint16_t>(std::min<double>(slabs - 1, std::floor(before / all * slabs)));
        before += runs[r].second.particles;
        // Runs of one place meet again where the workers have each found some of its particles.
        if (r > 0 && runs[r - 1].first == key) continue;
        slabOfRun.add(key, {.slab = inSlab});
    }
    runParallelRanges(count, threads, [&](uint32_t first, uint32_t end, uint32_t) {
        for (uint32_t i = first; i < end; ++i)
            if (slab[i] != kNotDrawn) slab[i] = slabOfRun.find(runOf(*drawnSphere(particles, i, voxelSize)))->slab;
    });
    return slab;
}

/// A sphere that reaches no further than the leaves beside its own, and covers none of them whole: it is noted in its
/// own leaf's neighbourhood, which costs one look-up of the table where the spheres before it lie in the same leaf.
void addSmallSphere(const Sphere& sphere, double reach, double alone, KeyMap<Neighbourhood>& small)
{
    const LeafKey own{leafOf(sphere.centre.x), leafOf(sphere.centre.y), leafOf(sphere.centre.z)};
    // Along each axis, the leaves from own - 1 to own + 1 that the sphere's reach meets, with the squared gap to each.
    struct Side {
        int count = 0;
        std::array<uint32_t, 3> offset;
        std::array<double, 3> gap;
    };
    std::array<Side, 3> sides;
    for (int axis = 0; axis < 3; ++axis) {
        const int32_t leaf = axis == 0 ? own.x : axis == 1 ? own.y : own.z;
        for (int d = -1; d <= 1; ++d) {
            const double gap = gapsToLeaf(sphere.centre[axis], leaf + d).first;
            Side& side = sides[axis];
            if (gap < reach) {
                side.offset[side.count] = static_cast<uint32_t>(d + 1);
                side.gap[side.count++] = gap * gap;
            }
        }
    }
    uint32_t touched = 0, inner = 0;
    for (int i = 0; i < sides[0].count; ++i)
        for (int j = 0; j < sides[1].count; ++j)
            for (int k = 0; k < sides[2].count; ++k) {
                const double near = sides[0].gap[i] + sides[1].gap[j] + sides[2].gap[k];
                const uint32_t n = sides[0].offset[i] + 3 * sides[1].offset[j] + 9 * sides[2].offset[k];
                touched |= static_cast<uint32_t>(near < reach * reach) << n;
                inner |= static_cast<uint32_t>(near < sphere.radius * sphere.radius) << n;
            }
    Neighbourhood& around = small.at(own);
    around.touched |= touched;
    around.inner |= inner;
    const auto share = static_cast<float>(alone / std::popcount(inner));
    for (uint32_t bits = inner; bits != 0; bits &= bits - 1) around.triangles[std::countr_zero(bits)] += share;
}

} // namespace

LeafCount countLeaves(const ParticleSpheres& particles, double voxelSize, double halfWidth, double mostLeaves,
                      uint32_t threads)
{
    const auto slabs =
        static_cast<uint16_t>(std::clamp(TAVO::v5_0::tavo_common::getNumberOfProcs(), 1U, kNotDrawn - 1U));
    const std::vector<uint16_t> slabOf = slabsOf(particles, voxelSize, slabs, threads);
    // The particles of each slab, listed by each worker for its own range.
    const auto workers = std::max(1U, threads);
    std::vector<std::vector<std::vector<uint32_t>>> members(workers, std::vector<std::vector<uint32_t>>(slabs));
    runParallelRanges(static_cast<uint32_t>(slabOf.size()), threads,
                      [&](uint32_t first, uint32_t end, uint32_t worker) {
                          for (uint32_t i = first; i < end; ++i)
                              if (slabOf[i] != kNotDrawn) members[worker][slabOf[i]].push_back(i);
                      });

    // Each slab fills its leaves, and hands each of them on to the share of the leaves that will count it.
    struct Handed {
        LeafKey key;
        LeafUse use;
    };
    const auto shareOf = [&](const LeafKey& key) { return static_cast<uint32_t>((hashOf(key) >> 40) % slabs); };
    std::vector<std::vector<std::vector<Handed>>> handed(slabs, std::vector<std::vector<Handed>>(slabs));
    std::vector<double> filled(slabs);
    std::atomic<bool> passedMost = false;
    // The leaves that all slabs have filled so far, each slab's counted apart as the rasteriser's threads fill them.
    std::atomic<std::size_t> filledSoFar = 0;
    runParallelJobs(slabs, threads, [&](uint32_t slab) {
        LeafMap leaves;
        KeyMap<Neighbourhood> small;
        std::vector<std::pair<LeafKey, LeafUse>> touched;
        const auto fill = [&] {
            for (const std::vector<std::vector<uint32_t>>& listed : members)
                for (const uint32_t i : listed[slab]) {
                    if (passedMost) return;
                    const Sphere sphere = *drawnSphere(particles, i, voxelSize);
                    const double reach = sphere.radius + halfWidth;
                    // Split into quads where it crosses the voxels' edges, a sphere alone gives 3 triangles for each
                    // square voxel of its area, in the leaves that it runs through.
                    const double alone = 12 * std::numbers::pi * sphere.radius * sphere.radius;
                    if (reach < kLeafSide && sphere.radius < kLeafSide / 2.0) {
                        addSmallSphere(sphere, reach, alone, small);
                        continue;
                    }
                    touched.clear();
                    double crossings = 0;
                    forEachLeafOfBall(sphere.centre, sphere.radius, reach, [&](const LeafKey& key, const LeafUse& use) {
                        touched.emplace_back(key, use);
                        crossings += use.inner && !use.covered;
                        return touched.size() <= mostLeaves;
                    });
                    const auto share = static_cast<float>(crossings > 0 ? alone / crossings : 0);
                    const std::size_t before = leaves.size();
                    for (auto& [key, use] : touched) {
                        if (use.inner && !use.covered) use.triangles = share;
                        leaves.add(key, use);
                    }
                    if (static_cast<double>(filledSoFar += leaves.size() - before) > mostLeaves) passedMost = true;
                }
        };
        // A slab that stops keeps what it filled by then, so that a count that stopped is a lower bound.
        fill();
        small.forEach([&](const LeafKey& key, const Neighbourhood& around) {
            for (uint32_t n = 0; n < 27; ++n)
                if (around.touched >> n & 1)
                    leaves.add({key.x + static_cast<int32_t>(n % 3) - 1, key.y + static_cast<int32_t>(n / 3 % 3) - 1,
                                key.z + static_cast<int32_t>(n / 9) - 1},
                               {.triangles = around.triangles[n], .inner = (around.inner >> n & 1) != 0});
        });
        filled[slab] = static_cast<double>(leaves.size());
        leaves.forEach([&](const LeafKey& key, const LeafUse& use) {
            handed[slab][shareOf(key)].push_back({key, use});
        });
    });
    members.clear();

    // Each share gathers its leaves from every slab, so that a leaf that several slabs fill counts once.
    std::vector<LeafMap> shares(slabs);
    runParallelJobs(slabs, threads, [&](uint32_t share) {
        for (std::vector<std::vector<Handed>>& from : handed) {
            for (const Handed& leaf : from[share]) shares[share].add(leaf.key, leaf.use);
            std::vector<Handed>().swap(from[share]);
        }
    });

    const auto inner = [&](const LeafKey& key) {
        const LeafUse* use = shares[shareOf(key)].find(key);
        return use && use->inner;
    };
    const auto enclosed = [&](const LeafKey& key) {
        for (int32_t n = 0; n < 27; ++n)
            if (n != 13 && !inner({key.x + n % 3 - 1, key.y + n / 3 % 3 - 1, key.z + n / 9 - 1})) return false;
        return true;
    };
    std::vector<LeafCount> counts(slabs);
    runParallelJobs(slabs, threads, [&](uint32_t share) {
        shares[share].forEach([&](const LeafKey& key, const LeafUse& use) {
            LeafCount& count = counts[share];
            ++count.leaves;
            // The surface of the union runs only where some leaf about is not inside it.
            if (use.covered || use.triangles <= 0 || enclosed(key)) return;
            ++count.surfaceLeaves;
            count.triangles += std::min(use.triangles, kMostTrianglesOfALeaf);
        });
    });
    LeafCount result{.passedMost = passedMost};
    for (uint32_t slab = 0; slab < slabs; ++slab) {
        result.filledLeaves += filled[slab];
        result.leaves += counts[slab].leaves;
        result.surfaceLeaves += counts[slab].surfaceLeaves;
        result.triangles += counts[slab].triangles;
    }
    return result;
}

LevelSetDemand levelSetDemand(const ParticleSpheres& particles, const ParticleSpheres& holes, const LevelSetPlan& plan,
                              double available, uint32_t threads)
{
    // No leaf takes less than this, so a count beyond `available` over it is enough to refuse. The count goes on to
    // four times that, so that most refusals say what the level set would need, for the count's own memory of some
    // 100 bytes a leaf.
    const double mostLeaves = std::min(4 * available / kPeakBytes.perLeaf, 1e12);
    LevelSetDemand demand;
    for (const ParticleSpheres* spheres : {&particles, &holes}) {
        if (spheres->positions.empty() || demand.beyond) continue;
        const LeafCount count = countLeaves(*spheres, plan.voxelSize, plan.halfWidth, mostLeaves, threads);
        // The holes are carved out of the level set: what they give is no surface of its own.
        demand.bytes += count.filledLeaves * kPeakBytes.perLeaf;
        if (spheres == &particles)
            demand.bytes += count.surfaceLeaves * kPeakBytes.perSurfaceLeaf + count.triangles * kPeakBytes.perTriangle;
        demand.beyond = count.passedMost;
    }
    return demand;
}

} // namespace corvane
