#include "core/fields/distance/triangle_distance.h"
#include "core/mesher/mesher_core.h"
#include "core/mesher/ocean/extension_builder.h"
#include "core/mesher/ocean/wave_surface_extension.h"
#include "tests/support/log_recorder.h"
#include "tests/support/mesh_builders.h"

#include <gmock/gmock.h>

#include <cstring>
#include <functional>
#include <map>
#include <numbers>
#include <optional>
#include <random>
#include <set>
#include <tuple>

namespace corvane {
namespace {

using namespace support;
using namespace testing;

/// The particles' spacing, which is also their radius and twice the polygon size, and the side of the box in x and z,
/// which runs from 0, with how far each particle is moved at random, in spacings, and the seed of those moves. The
/// kernel blends the spheres by half, as the Stravo procedural does.
struct Layout {
    double spacing;
    double side;
    double jitter = 0;
    unsigned seed = 7;

    double polygonSize() const { return spacing / 2; }
    double kernelRadius() const { return 3.5 * spacing; }
};

/// The shapes that the sea was first tried on.
constexpr Layout kCoarse{0.1, 3};
/// The sizes of the renders in which the faults showed: finer particles in a larger box.
constexpr Layout kFine{0.05, 4};

/// Particles `spacing` apart on a lattice, each moved by up to `jitter` spacings, or the layout's, where `inside`
/// holds.
std::vector<Vector3F> lattice(const Layout& layout, const std::function<bool(const Vector3D&)>& inside,
                              std::optional<double> jitter = {})
{
    const double s = layout.spacing, w = layout.side, moveBy = jitter.value_or(layout.jitter);
    std::mt19937 random(layout.seed);
    std::uniform_real_distribution<double> offset(-moveBy * s, moveBy * s);
    std::vector<Vector3F> positions;
    const auto steps = [s](double from, double to) { return static_cast<int>(std::floor((to - from) / s + 1e-9)); };
    for (int i = 0; i <= steps(-0.4, w + 0.4); ++i)
        for (int j = 0; j <= steps(-1, 2); ++j)
            for (int k = 0; k <= steps(-0.4, w + 0.4); ++k) {
                const Vector3D p{-0.4 + i * s, -1 + j * s, -0.4 + k * s};
                if (!inside(p)) continue;
                const Vector3D moved = moveBy > 0 ? p + Vector3D{offset(random), offset(random), offset(random)} : p;
                positions.push_back(moved.as<float>());
            }
    return positions;
}

/// Water from -0.3 to 0.3 over the given stretch of x and z.
bool within(const Vector3D& p, double lowX, double highX, double lowZ, double highZ)
{
    return p.x >= lowX && p.x <= highX && p.z >= lowZ && p.z <= highZ && p.y >= -0.3 && p.y <= 0.3;
}

/// Water from -0.3 to 0.3 that runs 0.3 past every side of the box.
std::function<bool(const Vector3D&)> wholePool(const Layout& layout)
{
    const double w = layout.side;
    return [w](const Vector3D& p) { return within(p, -0.3, w + 0.3, -0.3, w + 0.3); };
}

/// A step 0.6 high across x whose face leans `degrees` from the horizontal, facing the lower water at -z.
std::vector<Vector3F> step(const Layout& layout, double degrees, double jitter)
{
    const double run = 0.6 / std::tan(degrees * std::numbers::pi / 180), foot = 0.4 * layout.side;
    const auto pool = wholePool(layout);
    const double w = layout.side;
    return lattice(
        layout,
        [=](const Vector3D& p) {
            const double top = 0.3 + 0.6 * std::clamp((p.z - foot) / std::max(run, 1e-9), 0.0, 1.0);
            return pool(p) ||
                   (p.x >= -0.3 && p.x <= w + 0.3 && p.z >= -0.3 && p.z <= w + 0.3 && p.y >= 0 && p.y <= top);
        },
        jitter);
}

/// A crest along x whose lip reaches 0.7 towards +z over open water, from `lowX` to beyond the +x side.
std::vector<Vector3F> lip(const Layout& layout, double lowX)
{
    const auto pool = wholePool(layout);
    const double w = layout.side, front = layout.side / 3;
    return lattice(layout, [=](const Vector3D& p) {
        const bool along = p.x >= lowX && p.x <= w + 0.3;
        const bool crest = p.z >= front && p.z <= front + 0.4 && p.y <= 1.2;
        const bool overhang = p.z >= front && p.z <= front + 1.1 && p.y >= 0.9 && p.y <= 1.2;
        return pool(p) || (along && p.y >= 0 && (crest || overhang));
    });
}

/// A column of radius 0.25 up to 1.5 over the pool, centred at `x` and halfway across z.
std::vector<Vector3F> jet(const Layout& layout, double x)
{
    const auto pool = wholePool(layout);
    const double z = layout.side / 2;
    return lattice(layout, [=](const Vector3D& p) {
        return pool(p) || (std::hypot(p.x - x, p.z - z) <= 0.25 && p.y >= 0 && p.y <= 1.5);
    });
}

/// A ring of water 0.2 thick of radius 0.5 over the pool, rising to 1, centred at `x` and `z`, its radius growing by
/// `lean` for each unit up.
std::vector<Vector3F> crown(const Layout& layout, double x, double z, double lean)
{
    const auto pool = wholePool(layout);
    return lattice(layout, [=](const Vector3D& p) {
        const double r = std::hypot(p.x - x, p.z - z) - lean * std::max(p.y, 0.0);
        return pool(p) || (r >= 0.4 && r <= 0.6 && p.y >= 0 && p.y <= 1);
    });
}

/// A pool 0.6 thick across x, through both x sides, turned about x so that its top leans `degrees`, facing up and -z.
std::vector<Vector3F> tiltedPool(const Layout& layout, double degrees)
{
    const double a = degrees * std::numbers::pi / 180, w = layout.side, reach = 5 * w / 6;
    return lattice(layout, [=](const Vector3D& p) {
        const double across = p.y * std::cos(a) - (p.z - w / 2) * std::sin(a);
        const double along = p.y * std::sin(a) + (p.z - w / 2) * std::cos(a);
        return p.x >= -0.3 && p.x <= w + 0.3 && std::abs(across) <= 0.3 && std::abs(along) <= reach;
    });
}

/// The seeding of a Mersenne twister from one integer key that the scripting language most users write their tools in
/// uses: an initial state from 19650218, mixed with the key. It makes that language's jitter, which is not the
/// standard library's, reproducible here.
class ScriptSeed {
public:
    using result_type = uint32_t;
    explicit ScriptSeed(uint32_t key) : key_(key) {}

    template <class It>
    void generate(It begin, It end) const
    {
        constexpr uint32_t n = 624;
        std::array<uint32_t, n> mt;
        mt[0] = 19650218u;
        for (uint32_t i = 1; i < n; ++i) mt[i] = 1812433253u * (mt[i - 1] ^ (mt[i - 1] >> 30)) + i;
        uint32_t i = 1;
        const auto next = [&] {
            if (++i >= n) {
                mt[0] = mt[n - 1];
                i = 1;
            }
        };
        for (uint32_t k = n; k > 0; --k) {
            mt[i] = (mt[i] ^ ((mt[i - 1] ^ (mt[i - 1] >> 30)) * 1664525u)) + key_;
            next();
        }
        for (uint32_t k = n - 1; k > 0; --k) {
            mt[i] = (mt[i] ^ ((mt[i - 1] ^ (mt[i - 1] >> 30)) * 1566083941u)) - i;
            next();
        }
        mt[0] = 0x80000000u;
        std::copy(mt.begin(), mt.begin() + std::min<std::ptrdiff_t>(end - begin, n), begin);
    }

private:
    uint32_t key_;
};

/// The tilted pool as a user's script makes it: the same lattice and bounds, each particle moved by up to 0.3 spacings
/// from `seed` by that language's uniform numbers, 53 bits from two draws, and written with x and z swapped, as the
/// cache files store them.
std::vector<Vector3F> scriptedTiltedPool(const Layout& layout, double degrees, uint32_t seed)
{
    const double s = layout.spacing, w = layout.side, a = degrees * std::numbers::pi / 180, reach = 5 * w / 6;
    const ScriptSeed seeds(seed);
    std::mt19937 random(seeds);
    const auto uniform = [&](double bound) {
        const double high = random() >> 5, low = random() >> 6;
        return -bound + 2 * bound * ((high * 67108864.0 + low) / 9007199254740992.0);
    };
    std::vector<Vector3F> positions;
    const auto steps = [s](double from, double to) { return static_cast<int>(std::floor((to - from) / s + 1e-9)); };
    for (int i = 0; i <= steps(-0.4, w + 0.4); ++i)
        for (int j = 0; j <= steps(-1, 2); ++j)
            for (int k = 0; k <= steps(-0.4, w + 0.4); ++k) {
                double x = -0.4 + i * s, y = -1 + j * s, z = -0.4 + k * s;
                const double across = y * std::cos(a) - (z - w / 2) * std::sin(a);
                const double along = y * std::sin(a) + (z - w / 2) * std::cos(a);
                if (!(x >= -0.3 && x <= w + 0.3 && std::abs(across) <= 0.3 && std::abs(along) <= reach)) continue;
                x += uniform(0.3 * s);
                y += uniform(0.3 * s);
                z += uniform(0.3 * s);
                positions.push_back(Vector3D{z, y, x}.as<float>());
            }
    return positions;
}

struct SeaShape {
    std::string name;
    std::function<std::vector<Vector3F>(const Layout&)> particles;
    double floor = -1;
    /// Reaches no side of the box less one polygon size: warned of, and the sea goes round it.
    bool inside = false;
    /// The sea level; the automatic one when none is given.
    std::optional<double> seaLevel{};
    /// The sea outside the box goes into the fluid's mesh.
    bool coupled = false;
};

/// One run: a shape scaled by `scale` and moved by `offset` in x and z, in the shape's units, against the box and the
/// polygons' lattice, for some faults show only where the particles' rows fall between the lattice's planes. The box
/// runs over `depth` of the layout's side in z.
struct SeaCase {
    Layout layout;
    SeaShape shape;
    double scale = 1;
    double offset = 0;
    double depth = 1;
};

void PrintTo(const SeaCase& run, std::ostream* out)
{
    *out << run.shape.name << " at spacing " << run.layout.spacing << ", jittered by " << run.layout.jitter
         << " from seed " << run.layout.seed << ", moved by " << run.offset << ", at " << run.scale
         << " times, in a box " << run.depth << " as deep as wide";
}

/// What a camera above the sea sees of a joined mesh, against the fluid meshed without the sea.
struct SeaFigures {
    std::size_t edgesInThree = 0, turned = 0, openOffPerimeter = 0, crossing = 0;
    double apronOverWater = 0; ///< in the shape's square units, at any scale
    double topKept = 0;        ///< the share of the fluid's top seen from straight above that is still there
    std::vector<std::string> warnings;
};

std::ostream& operator<<(std::ostream& out, const SeaFigures& f)
{
    return out << "edges in three " << f.edgesInThree << ", turned " << f.turned << ", open off the perimeter "
               << f.openOffPerimeter << ", crossing pairs " << f.crossing << ", apron over water " << f.apronOverWater
               << ", top kept " << f.topKept;
}

using Corners = std::array<std::array<double, 3>, 3>;

Corners cornersKey(MeshView mesh, const Tuple3U& t)
{
    Corners key;
    for (int k = 0; k < 3; ++k) key[k] = {mesh.positions[t[k]].x, mesh.positions[t[k]].y, mesh.positions[t[k]].z};
    std::ranges::sort(key);
    return key;
}

/// The triangles of the fluid by their corners, to tell the pieces of them that the joined mesh holds from the sea's
/// own: where a wall stands in the sea, the sea cuts its triangles off along a level below the sea, and puts the
/// corners near that level on it, moving them straight up or down by less than half a polygon. The cut along the
/// `floor` of the box less a polygon puts the corners within a quarter polygon of it on it, and a cut along a level
/// over it, as along the foot of a face that leans back, then splits the edges from those corners where they run once
/// moved: the pieces over that level lie in the fluid's triangle as the floor's cut leaves it, though the corners
/// below the level are gone.
class FluidPieces {
public:
    FluidPieces(const Mesh& fluid, double polygonSize, double floor)
        : fluid_(fluid), polygonSize_(polygonSize), floor_(floor)
    {
        const auto triangles = fluid.triangles();
        for (uint32_t t = 0; t < triangles.size(); ++t)
            for (const uint32_t v : triangles[t]) {
                const Vector3D& p = fluid.positions()[v];
                byCorner_[{p.x, p.y, p.z}].push_back(t);
                byColumn_[{p.x, p.z}].push_back(p.y);
            }
    }

    /// Whether the triangle lies within a triangle of the fluid with which it shares a corner.
    bool contains(std::array<Vector3D, 3> piece) const
    {
        for (Vector3D& corner : piece) corner = unmoved(corner);
        for (const Vector3D& corner : piece) {
            const auto found = byCorner_.find({corner.x, corner.y, corner.z});
            if (found == byCorner_.end()) continue;
            for (const uint32_t t : found->second)
                if (std::ranges::all_of(piece, [&](const Vector3D& p) { return within(t, p); })) return true;
        }
        return false;
    }

private:
    /// The corner of the fluid that `p` was moved from, or `p`.
    Vector3D unmoved(const Vector3D& p) const
    {
        if (byCorner_.contains({p.x, p.y, p.z})) return p;
        const auto column = byColumn_.find({p.x, p.z});
        if (column == byColumn_.end()) return p;
        for (const double y : column->second)
            if (std::abs(y - p.y) <= polygonSize_ / 2 * (1 + 1e-9)) return {p.x, y, p.z};
        return p;
    }

    /// The fluid's corner `p` where the floor's cut puts it.
    Vector3D onFloor(const Vector3D& p) const
    {
        return std::abs(p.y - floor_) <= kOnLevel * polygonSize_ * (1 + 1e-9) ? Vector3D{p.x, floor_, p.z} : p;
    }

    /// Whether `p` lies in the fluid's triangle `t`, as the fluid has it or as the floor's cut leaves it.
    bool within(uint32_t t, const Vector3D& p) const
    {
        const auto positions = fluid_.positions();
        const Tuple3U& corners = fluid_.triangles()[t];
        const Vector3D a = positions[corners[0]], b = positions[corners[1]], c = positions[corners[2]];
        return withinTriangle(a, b, c, p) || withinTriangle(onFloor(a), onFloor(b), onFloor(c), p);
    }

    bool withinTriangle(const Vector3D& a, const Vector3D& b, const Vector3D& c, const Vector3D& p) const
    {
        const double tolerance = 1e-6 * polygonSize_;
        const Vector3D normal = cross(b - a, c - a);
        const double length = normal.length();
        if (!(length > 0) || std::abs(dot(p - a, normal)) > tolerance * length) return false;
        // Each edge leaves the point on the inner side, within the tolerance.
        for (const auto& [from, to] : {std::pair{a, b}, {b, c}, {c, a}})
            if (dot(cross(to - from, p - from), normal) < -tolerance * length * (to - from).length()) return false;
        return true;
    }

    const Mesh& fluid_;
    double polygonSize_, floor_;
    std::map<std::array<double, 3>, std::vector<uint32_t>> byCorner_;
    std::map<std::array<double, 2>, std::vector<double>> byColumn_;
};

/// The corners of some triangles, looked up by squares of `reach` in x and z, to tell whether a point lies within that
/// reach of one seen from above.
class CornersNear {
public:
    explicit CornersNear(double reach) : reach_(reach) {}

    void add(const Vector3D& p) { squares_[square(p.x, p.z)].push_back({p.x, p.z}); }

    bool near(double x, double z) const
    {
        const auto [i, k] = square(x, z);
        for (int64_t di = -1; di <= 1; ++di)
            for (int64_t dk = -1; dk <= 1; ++dk) {
                const auto found = squares_.find({i + di, k + dk});
                if (found == squares_.end()) continue;
                for (const auto& [px, pz] : found->second)
                    if (std::hypot(px - x, pz - z) <= reach_) return true;
            }
        return false;
    }

private:
    std::pair<int64_t, int64_t> square(double x, double z) const
    {
        return {static_cast<int64_t>(std::floor(x / reach_)), static_cast<int64_t>(std::floor(z / reach_))};
    }

    double reach_;
    std::map<std::pair<int64_t, int64_t>, std::vector<std::array<double, 2>>> squares_;
};

/// The triangles of a mesh, looked up by squares of `cell` in x and z, to tell whether a point lies within a distance
/// of less than a cell of the surface.
class SurfaceNear {
public:
    SurfaceNear(const Mesh& mesh, double cell) : cell_(cell)
    {
        const auto positions = mesh.positions();
        for (const Tuple3U& t : mesh.triangles()) {
            const Vector3D a = positions[t[0]], b = positions[t[1]], c = positions[t[2]];
            const uint32_t index = static_cast<uint32_t>(triangles_.size());
            triangles_.emplace_back(a, b, c);
            const auto [i0, k0] = square(std::min({a.x, b.x, c.x}), std::min({a.z, b.z, c.z}));
            const auto [i1, k1] = square(std::max({a.x, b.x, c.x}), std::max({a.z, b.z, c.z}));
            for (int64_t i = i0; i <= i1; ++i)
                for (int64_t k = k0; k <= k1; ++k) squares_[{i, k}].push_back(index);
        }
    }

    /// Whether `p` lies within `reach`, less than a cell, of a triangle.
    bool near(const Vector3D& p, double reach) const
    {
        const auto [i, k] = square(p.x, p.z);
        for (int64_t di = -1; di <= 1; ++di)
            for (int64_t dk = -1; dk <= 1; ++dk) {
                const auto found = squares_.find({i + di, k + dk});
                if (found == squares_.end()) continue;
                for (const uint32_t t : found->second)
                    if (triangleDistanceSquared(triangles_[t], p) <= reach * reach) return true;
            }
        return false;
    }

private:
    std::pair<int64_t, int64_t> square(double x, double z) const
    {
        return {static_cast<int64_t>(std::floor(x / cell_)), static_cast<int64_t>(std::floor(z / cell_))};
    }

    double cell_;
    std::vector<Triangle3> triangles_;
    std::map<std::pair<int64_t, int64_t>, std::vector<uint32_t>> squares_;
};

/// One frame of the shape's particles, all of one radius.
class ShapeFrame : public ParticlesData {
public:
    ShapeFrame(std::span<const Vector3F> positions, float radius) : positions_(positions), particleRadius_(radius) {}

    void load() override
    {
        for (const Vector3F& p : positions_) {
            position_.pushBack(p);
            velocity_.pushBack({});
            fieldWeight_.pushBack(1);
            fluidIndex_.pushBack(0);
            radius_.pushBack(particleRadius_);
        }
    }

private:
    std::span<const Vector3F> positions_;
    float particleRadius_;
};

/// The particles meshed as a render meshes them, with the sea when `stages` asks for it, and the sea level in use.
Mesh meshOf(std::span<const Vector3F> particles, float radius, MesherStages stages, double* seaLevel = nullptr)
{
    ShapeFrame frame(particles, radius);
    MesherCore core(stages, frame, nullptr);
    core.loadParticles(Mesh());
    MeshChannelSet set;
    Mesh extension;
    core.run(set, extension);
    if (seaLevel) *seaLevel = core.seaOutcome().seaLevel;
    Mesh mesh;
    mesh.copy(set.mesh(), false);
    return mesh;
}

SeaFigures seaOf(const SeaCase& run)
{
    const SeaShape& shape = run.shape;
    const double s = run.scale, ps = run.layout.polygonSize() * s, w = run.layout.side * s, d = w * run.depth;
    std::vector<Vector3F> particles = shape.particles(run.layout);
    for (Vector3F& p : particles) p = ((p.as<double>() + Vector3D{run.offset, 0, run.offset}) * s).as<float>();
    const float radius = static_cast<float>(run.layout.spacing * s);

    // The Stravo procedural's meshing: spheres blended by half.
    LogRecorder log;
    MesherStages stages;
    stages.polygonSize_ = ps;
    stages.threads_ = 4;
    stages.logCallback_ = LogRecorder::sink;
    const Mesh fluid = meshOf(particles, radius, stages);
    stages.projectionBox_ = {Vector3D{0, shape.floor * s, 0}, Vector3D{w, 5 * s, d}};
    stages.openBoundaries_ = stages.seaExtension_ = true;
    stages.autoSeaLevel_ = !shape.seaLevel;
    stages.seaLevel_ = shape.seaLevel.value_or(0) * s;
    stages.uncoupled_ = !shape.coupled;
    stages.instance_ = false;
    double seaLevel = 0;
    const Mesh joined = meshOf(particles, radius, stages, &seaLevel);

    SeaFigures f;
    f.warnings = log.at(LogLevel::Warning);
    f.edgesInThree = edgesInMoreThanTwoTriangles(joined);
    f.turned = turnedEdges(joined);
    f.crossing = crossingPairs(joined);
    const auto positions = joined.positions();
    // Outside the box lies the sea coupled to the fluid's mesh, whose outer edge is open.
    const auto onPerimeter = [&](uint32_t v) {
        const Vector3D& p = positions[v];
        const double tolerance = 1e-9 * s;
        if (p.x < -tolerance || p.z < -tolerance || p.x > w + tolerance || p.z > d + tolerance) return true;
        return std::min({std::abs(p.x), std::abs(p.x - w), std::abs(p.z), std::abs(p.z - d)}) < tolerance;
    };
    f.openOffPerimeter = std::ranges::count_if(
        openEdges(joined), [&](const auto& edge) { return !onPerimeter(edge.first) || !onPerimeter(edge.second); });

    // The apron: what the fluid's mesh has no triangle of. Over water where the fluid lies under it, or it in the
    // fluid, away from the strips along the sides and the fluid's rim that the sea squares onto the inner box. Where
    // it lies on the fluid's surface, within the quarter polygon by which the sea's cuts put corners on a level, it
    // hides of the water only what a camera above sees of it: as where the sea takes away the foot of a face that
    // stands nearly upright, and the patch's chords between the points of the rim that it leaves run down the face
    // that it took, a hair inside it or outside by the rounding, standing upright.
    const VerticalRays water(fluid, ps), seen(joined, ps);
    const SurfaceNear surface(fluid, ps);
    std::set<Corners> ofFluid;
    for (const Tuple3U& t : fluid.triangles()) ofFluid.insert(cornersKey(fluid, t));
    const FluidPieces pieces(fluid, ps, shape.floor * s + ps);
    const auto isFluid = [&](const Tuple3U& t) {
        return ofFluid.contains(cornersKey(joined, t)) ||
               pieces.contains({positions[t[0]], positions[t[1]], positions[t[2]]});
    };
    CornersNear keptFluid(ps);
    for (const Tuple3U& t : joined.triangles())
        if (isFluid(t))
            for (const uint32_t v : t) keptFluid.add(positions[v]);
    for (const Tuple3U& t : joined.triangles()) {
        if (isFluid(t)) continue;
        const Vector3D a = positions[t[0]], b = positions[t[1]], c = positions[t[2]];
        // A little off the centroid, as for the top below: a patch between the ring and the rim has its centroid on
        // the polygons' lattice, where the line runs along an edge of the fluid's flat faces and meets both triangles.
        const Vector3D centroid = (a + b + c) * (1.0 / 3) + Vector3D{1e-7 * ps, 0, 2e-7 * ps};
        // The fluid meshed without the sea runs on through the sides, so the strips between the cut and the perimeter
        // and the patch at the turns where a rim leaves a side lie over that fluid by their making: they are left out
        // within three polygon sizes of the sides, which no shorter reach leaves clear of them.
        if (std::min({centroid.x, centroid.z, w - centroid.x, d - centroid.z}) < 3 * ps) continue;
        const auto below = water.crossings(centroid.x, centroid.z);
        const auto under =
            std::ranges::find_if(below, [&](const auto& crossing) { return crossing.first < centroid.y; });
        // Below its level the sea takes away the walls that stand in the dry ground it floods, below the level where
        // it meets them, and the fluid under the box's floor less a polygon. The feet of those walls, which the fluid
        // meshed without the sea still has, lie under the sea's own surface there, within a polygon size of the rim
        // that it leaves on them, as the rounding of a dry island's hole under its edge does: that water lies in the
        // sea, and the sea over it is none laid over water. Further from what the sea keeps of the fluid, or over
        // water that the joined mesh still has, it hides that water.
        const auto overWhatItTook = [&] {
            if (!(centroid.y < seaLevel - ps / 2) || !keptFluid.near(centroid.x, centroid.z)) return false;
            const double tolerance = 1e-6 * ps;
            return std::ranges::none_of(seen.crossings(centroid.x, centroid.z), [&](const auto& crossing) {
                return crossing.first < centroid.y - tolerance && crossing.first >= under->first - tolerance;
            });
        };
        if (water.inside(centroid) || (under != below.end() && under->second && !overWhatItTook())) {
            const Vector3D normal = cross(b - a, c - a);
            const bool onSurface = surface.near(centroid, kOnLevel * ps);
            f.apronOverWater += 0.5 * (onSurface ? std::abs(normal.y) : normal.length()) / (s * s);
        }
    }

    // The top seen from straight above, inside the inner box, less a polygon for the ragged cut. Where the fluid's top
    // lies under the sea, as a wall's foot does where the sea floods the ground round it, the sea that meets it is
    // what is seen.
    uint32_t tops = 0, kept = 0;
    for (double x = 2 * ps; x <= w - 2 * ps; x += ps / 2)
        for (double z = 2 * ps; z <= d - 2 * ps; z += ps / 2) {
            const auto top = water.top(x + 1e-7 * ps, z + 2e-7 * ps);
            if (!top || *top < (shape.floor * s + ps)) continue;
            ++tops;
            const auto now = seen.top(x + 1e-7 * ps, z + 2e-7 * ps);
            const bool underSea = *top < seaLevel - ps / 2 && now && *now > *top && *now <= seaLevel + ps / 2;
            if (now && (std::abs(*now - *top) <= ps / 2 || underSea)) ++kept;
        }
    f.topKept = tops == 0 ? 1 : double(kept) / tops;
    return f;
}

/// The shapes, each made for the layout it is run in.
std::vector<SeaShape> shapes()
{
    const auto calm = [](const Layout& l) { return lattice(l, wholePool(l)); };
    std::vector<SeaShape> list;
    list.push_back({"calm pool through all four sides", calm});
    for (const int degrees : {65, 75, 88})
        list.push_back({"step face at " + std::to_string(degrees) + " degrees, jittered",
                        [degrees](const Layout& l) { return step(l, degrees, 0.3); }});
    list.push_back({"lip through both x sides", [](const Layout& l) { return lip(l, -0.3); }});
    list.push_back({"lip through +x alone", [](const Layout& l) { return lip(l, l.side / 3); }});
    list.push_back({"jet in the middle", [](const Layout& l) { return jet(l, l.side / 2); }});
    list.push_back({"jet 0.1 from the +x side", [](const Layout& l) { return jet(l, l.side - 0.1); }});
    list.push_back({"crown in the middle", [](const Layout& l) { return crown(l, l.side / 2, l.side / 2, 0); }});
    // Leaning out as it rises, the crown's wall crosses the +x side above the sea alone: the side cuts it along a rim
    // that lies in the side all round, and crosses its top.
    list.push_back({"crown leaning out through the +x side over the sea",
                    [](const Layout& l) { return crown(l, l.side - 1, l.side / 2, 0.6); }});
    // Nearer to a corner, the crown's wall leans out over it: both sides there cut the wall's outer face and the water
    // round its foot along one rim, which rises from the water to where the face crosses the corner.
    list.push_back(
        {"crown leaning out over a corner", [](const Layout& l) { return crown(l, l.side - 0.8, l.side - 0.8, 0.6); }});
    list.push_back({"dry island", [](const Layout& l) {
                        const double c = l.side / 2;
                        return lattice(l, [pool = wholePool(l), c](const Vector3D& p) {
                            return pool(p) && std::hypot(p.x - c, p.z - c) > 0.6;
                        });
                    }});
    list.push_back({"dry island 0.7 from the +x side", [](const Layout& l) {
                        const double w = l.side, c = w / 2;
                        return lattice(l, [pool = wholePool(l), w, c](const Vector3D& p) {
                            return pool(p) && std::hypot(p.x - (w - 0.7), p.z - c) > 0.6;
                        });
                    }});
    list.push_back({"step face at 65 degrees, jittered, mirrored in x", [](const Layout& l) {
                        std::vector<Vector3F> particles = step(l, 65, 0.3);
                        for (Vector3F& p : particles) p.x = static_cast<float>(l.side) - p.x;
                        return particles;
                    }});
    list.push_back({"pool within the box on a floor inside it",
                    [](const Layout& l) {
                        const double w = l.side;
                        return lattice(
                            l, [w](const Vector3D& p) { return within(p, w / 4, 3 * w / 4, w / 4, 3 * w / 4); });
                    },
                    -0.3, true});
    list.push_back({"pool through one side", [](const Layout& l) {
                        const double w = l.side;
                        return lattice(l,
                                       [w](const Vector3D& p) { return within(p, w / 4, w + 0.3, w / 4, 3 * w / 4); });
                    }});
    list.push_back({"droplets across a side and near the floor", [](const Layout& l) {
                        const double w = l.side, c = w / 2;
                        return lattice(l, [pool = wholePool(l), w, c](const Vector3D& p) {
                            const bool side = (p - Vector3D{w - 0.05, 0.9, c}).length() <= 0.11;
                            const bool floor = (p - Vector3D{c, -0.9, c}).length() <= 0.11;
                            return pool(p) || side || floor;
                        });
                    }});
    list.push_back({"tank within the box, floor at its bottom",
                    [](const Layout& l) {
                        const double w = l.side;
                        return lattice(l, [w](const Vector3D& p) { return within(p, 0.3, w - 0.3, 0.3, w - 0.3); });
                    },
                    -0.35, true});
    list.push_back({"two pools with a dry strip", [](const Layout& l) {
                        const double w = l.side;
                        return lattice(l, [w](const Vector3D& p) {
                            return within(p, -0.3, 0.4 * w, -0.3, w + 0.3) ||
                                   within(p, 0.6 * w, w + 0.3, -0.3, w + 0.3);
                        });
                    }});
    // Its top rises gently towards the corners, so that the rim turns round each corner of the box less a polygon at
    // a slant, and the vertices that the sea squares onto a corner lie at a few heights there.
    list.push_back({"pool rising towards the corners", [](const Layout& l) {
                        const double w = l.side, c = w / 2;
                        return lattice(l, [w, c](const Vector3D& p) {
                            const Vector3D below{p.x, std::min(p.y, 0.0), p.z};
                            return within(below, -0.3, w + 0.3, -0.3, w + 0.3) &&
                                   p.y <= 0.3 + 0.05 * std::hypot(p.x - c, p.z - c);
                        });
                    }});
    // Its flat top is where the sea level is found; below it, the face leans back over dry ground to the floor.
    const auto tilted = [](const Layout& l) { return tiltedPool(l, 70); };
    list.push_back({"pool tilted 70 degrees, sea level found", tilted});
    list.push_back({"pool tilted 70 degrees, sea at 0", tilted, -1, false, 0.0});
    list.push_back({"pool tilted 70 degrees, sea at 0.5", tilted, -1, false, 0.5});
    // The pool over the floor, the sea set below its bottom: the box cuts it on every side, but none of it lies under
    // the sea, so nothing joins it across to the sea, which goes on under it.
    const auto pool = [](const Layout& l) { return lattice(l, wholePool(l)); };
    for (const double level : {-0.35, -0.5})
        list.push_back(
            {(std::ostringstream() << "pool over the floor, sea at " << level).str(), pool, -1, false, level});
    // A droplet that the sea beyond the fluid's cut would pass through.
    list.push_back({"droplet at the sea level across a side, the sea coupled",
                    [](const Layout& l) {
                        const double w = l.side, c = w / 2;
                        return lattice(l, [pool = wholePool(l), w, c](const Vector3D& p) {
                            return pool(p) || (p - Vector3D{w - 0.05, 0.5, c}).length() <= 0.11;
                        });
                    },
                    -1, false, 0.5, true});
    return list;
}

std::vector<SeaCase> cases()
{
    std::vector<SeaCase> list;
    for (const Layout& layout : {kCoarse, kFine})
        for (const SeaShape& shape : shapes()) {
            for (const double offset : {0.0, 0.013, 0.031}) list.push_back({layout, shape, 1, offset});
        }
    // The coarse island whose hole comes within a particle of the +x side: at these offsets the cut takes the crest of
    // the wall between the hole and the side, and the sea floods the hole over what it leaves of that wall.
    const std::vector<SeaShape> all = shapes();
    const auto nearSide =
        std::ranges::find_if(all, [](const SeaShape& shape) { return shape.name.starts_with("dry island 0.7"); });
    Layout coarseJittered = kCoarse;
    coarseJittered.jitter = 0.3;
    for (const double offset : {0.025, 0.04}) list.push_back({kCoarse, *nearSide, 1, offset});
    for (const double scale : {0.001, 1000.0}) list.push_back({kCoarse, *nearSide, scale, 0.031});
    list.push_back({coarseJittered, *nearSide, 1, 0.031});
    // Every shape at a thousandth and a thousand times the size, for every tolerance follows the polygon size.
    for (const SeaShape& shape : shapes())
        for (const double scale : {0.001, 1000.0}) list.push_back({kFine, shape, scale, 0.013});
    // Every particle jittered, where the table's shapes jitter only the steps, and a box shorter in z than in x, which
    // cuts the shapes off the middle.
    Layout jittered = kFine;
    jittered.jitter = 0.3;
    for (const SeaShape& shape : shapes()) {
        list.push_back({jittered, shape, 1, 0.013});
        // The shorter box cuts the bodies that lie within the square one, and the tilted pool's top and underside
        // alike where it rises through the far side above the sea.
        SeaShape cut = shape;
        cut.inside = false;
        list.push_back({kFine, cut, 1, 0.013, 0.75});
        // The jittered tilted pool in boxes that cut it nearer to and further from the middle, where the patch from
        // the foot of its face lies over what the cut took of it at the floor.
        if (shape.name.starts_with("pool tilted"))
            for (const double depth : {0.6, 0.85}) list.push_back({jittered, shape, 1, 0.013, depth});
    }
    // The dry island in a pool that reaches below the box's floor: the floor less a polygon cuts the wall of its hole
    // round its foot, where the sea floors the hole, flat.
    SeaShape throughFloor =
        *std::ranges::find_if(all, [](const SeaShape& shape) { return shape.name == "dry island"; });
    throughFloor.name += " in a pool through the floor";
    throughFloor.floor = -0.2;
    for (const Layout& layout : {kCoarse, kFine})
        for (const double offset : {0.0, 0.013, 0.031}) list.push_back({layout, throughFloor, 1, offset});
    for (const double scale : {0.001, 1000.0}) list.push_back({kFine, throughFloor, scale, 0.013});
    list.push_back({kFine, throughFloor, 1, 0.013, 0.75});
    // The coarse tilted pool in boxes that cut the rim left on its underside near the far corners, where the sea
    // squares that rim onto the corners' vertical edges at several heights, one over another seen from above, and the
    // patch joins it there. At a thousandth and a thousand times the size the rim also steps back along a side by a
    // hair just before it reaches a corner.
    for (const SeaShape& shape : shapes())
        if (shape.name.starts_with("pool tilted")) {
            list.push_back({kCoarse, shape, 1, 0.013, 0.6});
            if (shape.name.ends_with("sea level found"))
                for (const double scale : {1.0, 0.001, 1000.0}) list.push_back({kCoarse, shape, scale, 0.013, 0.8});
        }
    // The coarse tilted pool in boxes whose far side cuts its underside a little below where the underside would meet
    // it, all of it under the sea: the columns along the cut miss the underside there, and what the cut leaves of it
    // along that side facing the sea beyond the cut must go with the rest, not stay behind under a patch that crosses
    // it.
    for (const SeaShape& shape : shapes()) {
        if (!shape.name.starts_with("pool tilted")) continue;
        list.push_back({kCoarse, shape, 1, 0.025, 0.62});
        if (shape.name.ends_with("sea at 0")) continue;
        list.push_back({kCoarse, shape, 1, 0.013, 0.7});
        if (!shape.name.ends_with("sea level found")) continue;
        for (const double scale : {0.001, 1000.0}) list.push_back({kCoarse, shape, scale, 0.025, 0.62});
        list.push_back({kCoarse, shape, 1000, 0.013, 0.7});
    }
    // The dry island through the floor with every particle jittered: ridges, or a strip, at the foot of its hole's
    // wall face shut-in air and go with the underside, so the rim of the gap they leave reaches down into the floor's
    // cut, and the wall round it must keep its ridges that face down.
    for (const double offset : {0.013, 0.031}) list.push_back({jittered, throughFloor, 1, offset});
    for (const double scale : {0.001, 1000.0}) list.push_back({jittered, throughFloor, scale, 0.013});
    // The same island unmoved, also in the shorter box, and moved by 0.04: the underside takes a ridge at the foot of
    // the hole's wall and leaves a notch less than a polygon wide that runs up the wall from the floor, its two sides
    // all but upright over each other, which no patch laid flat can join. The notch is filled, and the patch floors the
    // hole along the floor.
    for (const double scale : {1.0, 0.001, 1000.0}) list.push_back({jittered, throughFloor, scale, 0.0});
    list.push_back({jittered, throughFloor, 1, 0.04});
    list.push_back({jittered, throughFloor, 1, 0.0, 0.75});
    // The coarse tilted pool in a box whose far side runs about a reach of a side from the bottom row of the rim that
    // the cut leaves on its underside, below the sea: the row is ragged by far less than a polygon, and its vertex at
    // each end, where the rim turns up the x side, lies within reach of the far side while the rest do not. That vertex
    // stays on the x side, not squared out to the corner, where the rim would step out and back.
    for (const SeaShape& shape : all)
        if (shape.name == "pool tilted 70 degrees, sea level found")
            for (const double scale : {1.0, 0.001, 1000.0}) list.push_back({kCoarse, shape, scale, 0.04, 0.9});
    // The jittered island through the floor moved by 0.02: a ridge of the hole's wall bulges a little over the hole,
    // and the air under it, which the hole opens to the sky, must not read as shut in. Taken away, its triangles would
    // leave a rim inside the box from which the rest of the wall would be peeled down to the floor.
    for (const double scale : {1.0, 0.001, 1000.0}) list.push_back({jittered, throughFloor, scale, 0.02});
    // Other jitters of the same particles leave such ridges elsewhere on the wall, the first of them also on the wall
    // of the hole through the pool that lies over the floor.
    const auto jitteredFrom = [&](unsigned seed) {
        Layout layout = jittered;
        layout.seed = seed;
        return layout;
    };
    for (const auto& [seed, offset] : {std::pair{1u, 0.0}, {1u, 0.013}, {1u, 0.04}, {2u, 0.031}, {6u, 0.0}, {6u, 0.04}})
        list.push_back({jitteredFrom(seed), throughFloor, 1, offset});
    for (const double scale : {0.001, 1000.0}) list.push_back({jitteredFrom(1), throughFloor, scale, 0.013});
    SeaShape island = throughFloor;
    island.name = "dry island";
    island.floor = SeaShape{}.floor;
    list.push_back({jitteredFrom(1), island, 1, 0.013});
    // The jittered pool with a dry island of radius 0.6 whose hole runs out through the +x side, so that the sea floods
    // the hole. A ridge of the hole's wall that juts into a column of the hole low down leaves fluid in that column,
    // which then read as no flooded ground: the wall's triangles that faced its air stayed below the shore level, a
    // tongue one column wide hanging from the wall's rim with the patch fanned down both its sides, and the ridges
    // under it that face a little up stayed with it.
    const SeaShape openIsland{"dry island cut open by the +x side", [](const Layout& l) {
                                  const double w = l.side;
                                  return lattice(l, [pool = wholePool(l), w](const Vector3D& p) {
                                      return pool(p) && std::hypot(p.x - (w - 0.3), p.z - w / 2) > 0.6;
                                  });
                              }};
    for (const unsigned seed : {5u, 8u}) list.push_back({jitteredFrom(seed), openIsland, 1, 0.0});
    list.push_back({coarseJittered, openIsland, 1, 0.0});
    // The same island with the floor through the pool: where the rows of particles leave a column's breadth of the
    // hole's wall leaning back by a few degrees, the point a column out from it lies over the wall's foot, whose fluid
    // reaches a little way up that column, not over the flooded hole. That stretch stayed below the shore level, a
    // tongue hanging from the wall's rim with the ridges below it that face up, and the patch fanned down both its
    // sides through the water of the hole, or met the wall beside it at one corner.
    SeaShape openThroughFloor = openIsland;
    openThroughFloor.name += " in a pool through the floor";
    openThroughFloor.floor = -0.2;
    for (const double scale : {1.0, 0.001, 1000.0}) list.push_back({jitteredFrom(5), openThroughFloor, scale, 0.0});
    for (const auto& [seed, offset] : {std::pair{4u, 0.0}, {5u, 0.013}, {5u, 0.031}, {8u, 0.0}})
        list.push_back({jitteredFrom(seed), openThroughFloor, 1, offset});
    list.push_back({coarseJittered, openThroughFloor, 1, 0.013});
    // The jittered tilted pool in boxes that cut its face's foot on the inner floor: the foot leans back over ground
    // that the sea floods, too steeply to show from above, yet it is part of the face that is seen, and the patch must
    // not refill it along a chord through the face's bulges.
    for (const SeaShape& shape : all) {
        if (!shape.name.starts_with("pool tilted")) continue;
        const bool seaAtZero = shape.name.ends_with("sea at 0"), seaHigh = shape.name.ends_with("sea at 0.5");
        for (const double offset : {0.02, 0.031})
            for (const double depth : {0.6, 0.7, 0.75, 0.85})
                if (depth == 0.6 ? !seaAtZero : !seaHigh) list.push_back({jittered, shape, 1, offset, depth});
    }
    // Further jitters of the island through the floor leave three points of the floor's cut round the hole's foot
    // within a hair of one line, the middle one a little outside the line through the others, into the fluid. The
    // patch's jitter moves it to the floor's side, so the patch lays a sliver across them, and without the jitter that
    // sliver is turned over and lies over the floor beside the rim.
    for (const auto& [seed, offset] : {std::pair{3u, 0.013}, {6u, 0.02}})
        list.push_back({jitteredFrom(seed), throughFloor, 1, offset});
    // The jittered tilted pool with the sea at 0 from further seeds and offsets: the face that leans out over the sea
    // on its far side is ridged by the rows of particles, and the air one column out from each ridge reaches past
    // the sea level or not by how high the face rises over that column. The rim under the sea that this left stepped
    // up from one row to the next, the patch's chord from a step's low end to its high end passed through the face
    // over the step, and the sea was laid in the water behind it. Taken away below a level under the sea, as a wall
    // on flooded ground is, the face leaves a rim within a row of triangles over that level.
    for (const SeaShape& shape : all) {
        if (shape.name != "pool tilted 70 degrees, sea at 0") continue;
        const std::vector<std::pair<unsigned, double>> runs{{2, 0.02}, {3, 0.04}, {4, 0.02}, {8, 0.0}, {8, 0.04}};
        for (const auto& [seed, offset] : runs)
            for (const double scale : {1.0, 0.001, 1000.0})
                if (!(scale == 0.001 && (seed == 2 || seed == 4)))
                    list.push_back({jitteredFrom(seed), shape, scale, offset});
    }
    // The jittered tilted pool with the sea at 0 where the rim along a side comes down from over the sea to the corner
    // where it meets the level rim along the foot of the face that leans out over the sea, its last vertices below the
    // sea a little further along the side than the corner. The strip fanned them to the ring point before the corner
    // while the patch joined the corner to the ring points after it, and both covered the thin band between.
    for (const SeaShape& shape : all) {
        if (shape.name != "pool tilted 70 degrees, sea at 0") continue;
        for (const double offset : {0.025, 0.043})
            for (const double depth : {1.0, 0.85, 0.9})
                for (const double scale : {1.0, 0.001, 1000.0}) list.push_back({jittered, shape, scale, offset, depth});
        list.push_back({jitteredFrom(1), shape, 1, 0.04});
        list.push_back({jitteredFrom(5), shape, 1, 0.02});
    }
    // The jittered tilted pool with the sea at 0 where a row of the fluid's vertices runs along the floor of the box
    // less a polygon, at the foot of the face that leans back, each a hair above or below it by the smoothing. The cut
    // took every triangle on a vertex a hair below whole, the rim along the floor stepped up by a row and back, and the
    // patch's chords across the steps lay in the face over them. Kept, the row's triangles still leave the curl under
    // the face's foot more or less whole, which must not sway how the face is judged to lean.
    for (const SeaShape& shape : all)
        if (shape.name == "pool tilted 70 degrees, sea at 0")
            for (const auto& [seed, offset] : {std::pair{4u, 0.031}, {5u, 0.013}, {6u, 0.031}})
                list.push_back({jitteredFrom(seed), shape, 1, offset});
    // The jittered tilted pool with the sea at 0.5, which meets the face that leans out over the sea on its far side:
    // the rim along the +x side comes down that face to the sea and, where it leaves the side, steps down a vertical
    // line by a hair from the run's end. The patch met the end, and the strip's fan came up from the lower vertex
    // beneath the patch's corner there, so the two crossed, whatever the box's depth.
    for (const SeaShape& shape : all)
        if (shape.name == "pool tilted 70 degrees, sea at 0.5")
            for (const double depth : {1.0, 0.75}) list.push_back({jittered, shape, 1, 0.02, depth});
    // The same moved by 0.005: that face comes down below the sea to its rim, and over the columns nearest the rim it
    // comes lower than the sea level, so the air under it there, which the sea fills from the columns further out,
    // must be judged as sea, not as shut in. Judged shut in, the face's triangles over those columns went whole down
    // from a row over the shore level, the rim stepped up by that row, and the patch's chord across the step met a
    // triangle of the face that leans out past it.
    for (const SeaShape& shape : all)
        if (shape.name == "pool tilted 70 degrees, sea at 0.5")
            for (const double depth : {1.0, 0.85, 0.7}) list.push_back({jittered, shape, 1, 0.005, depth});
    // The jittered tilted pool from seed 3 with the sea at 0, moved by 0.02: where the rim leaves the +x side below the
    // sea, at the foot of the face, its last vertex in reach of the side lies further in than a vertex of the face
    // beside it. Squared onto the side it passed that vertex and turned the triangles between over, and the patch
    // from it crossed them.
    for (const SeaShape& shape : all)
        if (shape.name == "pool tilted 70 degrees, sea at 0") list.push_back({jitteredFrom(3), shape, 1, 0.02});
    // The jittered pool tilted further, its face leaning back by 12 and by 6 degrees from the vertical over the ground
    // that the sea floods, down to the floor. Near the foot the point a column out along a triangle's normal lies in
    // front of the face, over that ground, and the rows of particles leave the face in steps, some of whose triangles
    // stand upright or face a little down. The face is judged as a whole, so those stay with it, down to the rounding
    // at its foot, and the patch has no holes in it to fill in slivers.
    const auto tiltedAtZero = [](int degrees) {
        return SeaShape{"pool tilted " + std::to_string(degrees) + " degrees, sea at 0",
                        [degrees](const Layout& l) { return tiltedPool(l, degrees); }, -1, false, 0.0};
    };
    for (const auto& [degrees, seed] : {std::pair{78, 7u}, {84, 6u}})
        for (const double scale : {1.0, 0.001, 1000.0})
            list.push_back({jitteredFrom(seed), tiltedAtZero(degrees), scale, 0.0});
    // Other jitters of the pool tilted 80 and 84 degrees leave the rim along the +x side, on the face below the sea,
    // on the lattice's plane one polygon in from the inner box, or a little further in where the smoothing moves it.
    // Judged to lie off the side by a hair, a polygon in by rounding or a little more by the smoothing, that rim read
    // as one that the underside left, and a row of the face's ridges that face a little down was peeled from it
    // inwards, leaving a slot that the patch was laid across. The rounding and the smoothing fall so at this size.
    for (const auto& [degrees, seed] : {std::pair{80, 2u}, {84, 1u}})
        list.push_back({jitteredFrom(seed), tiltedAtZero(degrees), 1, 0.0});
    // The jittered pool tilted 55 degrees, whose underside faces down steeply enough over the sea under it that the
    // peel climbs it to the sea. The ragged rim that it leaves there has teeth, triangles that it runs round on two
    // sides, with a corner a hair over the sea: the patch, which takes the rim's own heights, laid a copy of each
    // turned over on it.
    for (const auto& [level, name] : {std::pair{0.0, "0"}, {0.5, "0.5"}})
        list.push_back({jitteredFrom(1),
                        SeaShape{std::string("pool tilted 55 degrees, sea at ") + name,
                                 [](const Layout& l) { return tiltedPool(l, 55); }, -1, false, level},
                        1, 0.0});
    // The pool tilted 84 degrees as a user's script jitters it, from seed 3, at both sea levels: its underside, which
    // stands nearly upright, is cut by the -z side in a ragged rim, one vertex of which lies a little further in than
    // two of the fluid beside it. Squared onto the side alone, it passed them, and the triangles between turned over
    // and passed through their neighbours.
    for (const auto& [level, name] : {std::pair{0.0, "0"}, {0.5, "0.5"}})
        list.push_back({kFine,
                        SeaShape{std::string("pool tilted 84 degrees as a script jitters it, sea at ") + name,
                                 [](const Layout& l) { return scriptedTiltedPool(l, 84, 3); }, -1, false, level},
                        1, 0.0});
    // The pool tilted 62 degrees as a user's script jitters it, from seed 2, at both sea levels: along the floor of the
    // box less a polygon, at the foot of the face that leans back, corners a hair under the floor, put on it, lay
    // beside corners a hair over it. The rim rose to each of those and back, and the fill that zipped such a notch
    // shut from the floor leant out over the patch, which passed through the face over it.
    const auto scripted62 = [](uint32_t seed, double level, const std::string& name) {
        return SeaShape{"pool tilted 62 degrees as a script jitters it from seed " + std::to_string(seed) +
                            ", sea at " + name,
                        [seed](const Layout& l) { return scriptedTiltedPool(l, 62, seed); }, -1, false, level};
    };
    for (const auto& [level, name] : {std::pair{0.0, "0"}, {0.5, "0.5"}})
        list.push_back({kFine, scripted62(2, level, name), 1, 0.0});
    // The same from seed 3 with the sea at 0: the face that leans out over the sea, kept down to the shore level,
    // faces down by about as much as the peel allows, by a little more in some rows of particles than in others. The
    // peel climbed it by one row here and two there, and the patch's chords across the steps lay in the face.
    list.push_back({kFine, scripted62(3, 0.0, "0"), 1, 0.0});
    // The jittered pool tilted 84 degrees from seed 4 with the sea at 0: the foot of its face is cut off along a level
    // a hair over the floor's cut, which had put the corners below that level on the floor. What the level leaves of
    // the triangles from those corners is the fluid's own, not sea in the water.
    for (const double scale : {1.0, 0.001, 1000.0}) list.push_back({jitteredFrom(4), tiltedAtZero(84), scale, 0.0});
    // The jittered pool tilted 82 and 86 degrees with the sea at 0: the rows of particles leave its face in steps a
    // particle's spacing deep, of which only the lowest faces the ground that the sea floods, and goes. The patch's
    // chords between the points of the rim that it leaves run down the step that it took, on its surface to within a
    // tenth of a polygon, and stand nearly upright: a camera above sees about a tenth of their area.
    for (const auto& [degrees, seed, offset] : {std::tuple{82, 5u, 0.013}, {86, 3u, 0.02}})
        for (const double scale : {1.0, 0.001, 1000.0})
            list.push_back({jitteredFrom(seed), tiltedAtZero(degrees), scale, offset});
    // The jittered pool tilted 86 degrees, moved by 0.02: the foot of its face is cut off along one level over the
    // floor's cut, and where the rim there passes from the foot onto the face beside it, it runs through corners of
    // that face a hair under the level. Read as a rim that the underside left, it was peeled up the face, whose lowest
    // rows of ridges face a little down, and the patch over the steps it left turned over against the face.
    list.push_back({jitteredFrom(2), tiltedAtZero(86), 1, 0.02});
    // The same tilted 84 degrees from seed 6: on its face, which leans back by 6 degrees, a column spans many rows of
    // particles, and the vertical line at the centre of one passes under a ridge that faces a little down and meets the
    // face again far below it. Read as air shut in under the fluid, it took three triangles out of the middle of the
    // face below the sea, the peel widened the hole into a slot, and the patch that filled it turned over there.
    list.push_back({jitteredFrom(6), tiltedAtZero(84), 1, 0.02});
    // Tilted 80 degrees from seed 4, moved by 0.031: a notch of the rim along the +x side passes the centre of the
    // column of the grid along that side, which read as dry ground that the sea floods. The face beside it, below the
    // sea, was taken for a wall that stands in the sea and cut off below the shore level, and the peel climbed into the
    // face from that gap, where the patch turned over against it.
    list.push_back({jitteredFrom(4), tiltedAtZero(80), 1, 0.031});
    // Tilted 82 degrees from seeds 4 and 8, moved by 0.031: the columns in front of the face's foot hold its rounding
    // over the floor's cut, with air under it down to the cut and open sky over it, as a ridge of a dry hole's wall
    // has. Read as a ridge that the sea passes under, the face's triangles over it faced flooded ground, the foot was
    // kept as a face that leans back and cut off along a level over its rounding, and a triangle of the rounding a hair
    // over that level crossed the patch.
    for (const unsigned seed : {4u, 8u}) list.push_back({jitteredFrom(seed), tiltedAtZero(82), 1, 0.031});
    // Other jitters and offsets of the pool tilted 72 to 84 degrees. The reading of the underside by columns let a
    // triangle of the back face through, under the sea and closed in by what went and by the cut, which the patch
    // filled round as a hole, turned over on it; and where the back face below the sea leans out by a little less
    // than a wall's steep ridges, or a corner of it pokes a hair over the sea, the rim stayed ragged on it and the
    // patch's chords across its bends passed through the face over them.
    for (const auto& [degrees, seed, offset] :
         {std::tuple{84, 5u, 0.02}, {80, 8u, 0.013}, {72, 6u, 0.02}, {75, 2u, 0.013}})
        list.push_back({jitteredFrom(seed), tiltedAtZero(degrees), 1, offset});
    // The jittered pool tilted 84 and 86 degrees with the sea part way up the face that leans out over it, where that
    // face stands near upright between two of the steps that the rows of particles leave on it, its ridges facing a
    // little up and a little down by turns. The peel took those of them that face down from the cut at the shore
    // level up to the sea and left those that face up beside and under them, and the patch turned over on the rim,
    // which folded back on itself seen from above. And where the cut of a side left a notch in that face, the column
    // along the side read the face's underside as missing, and the face below the notch stayed under the sea down
    // the side, where the sea's triangles crossed it.
    const auto tiltedAt = [](int degrees, double sea) {
        return SeaShape{"pool tilted " + std::to_string(degrees) + " degrees, sea at " +
                            std::to_string(sea).substr(0, 4),
                        [degrees](const Layout& l) { return tiltedPool(l, degrees); }, -1, false, sea};
    };
    for (const double scale : {1.0, 0.001, 1000.0}) list.push_back({jitteredFrom(1), tiltedAt(84, 0.3), scale, 0.0});
    for (const auto& [degrees, sea, seed, offset] :
         {std::tuple{84, 0.25, 4u, 0.0}, {86, 0.25, 8u, 0.0}, {86, 0.3, 4u, 0.0}, {86, 0.25, 7u, 0.013}})
        list.push_back({jitteredFrom(seed), tiltedAt(degrees, sea), 1, offset});
    // Where the rim at the shore level runs along the foot of that face into a side, its last vertex before the side,
    // put on the cut, lands a hair from the vertex that the face has there, and the patch from the one passed through
    // the face's lowest triangle, or the strip's, at the other.
    for (const auto& [degrees, sea, seed, offset] :
         {std::tuple{86, 0.3, 5u, 0.0}, {86, 0.3, 7u, 0.0}, {84, 0.3, 3u, 0.013}})
        list.push_back({jitteredFrom(seed), tiltedAt(degrees, sea), 1, offset});
    // The jittered pool tilted 74 degrees with the sea at 0.25. From seed 5, the rim that comes down the face to the -x
    // side wavers there below the sea, a hair past the end of its run along the side and back, before it leaves the
    // side along the cut at the shore level: the patch that leaves the end passed through the strip's triangles to the
    // vertices past it. From seed 8, a triangle at the rim at the sea level faces down, the rim folds back over it
    // seen from above, and the patch laid a copy of it turned over on it.
    for (const unsigned seed : {5u, 8u}) list.push_back({jitteredFrom(seed), tiltedAt(74, 0.25), 1, 0.0});
    // The coarse jittered island cut open by the +x side through the floor, from seed 3: where the rim along the
    // hole's wall at the shore level meets the side, it steps on past the end of its run along the side, below the
    // sea, before it comes back and runs along the side: the patch that leaves the end passed through the strip's
    // triangle to the vertex past it and through the wall's triangle in the cut beside it.
    Layout coarseFrom3 = coarseJittered;
    coarseFrom3.seed = 3;
    list.push_back({coarseFrom3, openThroughFloor, 1, 0.013});
    return list;
}

std::string caseName(const TestParamInfo<SeaCase>& info)
{
    const SeaCase& run = info.param;
    std::string name = (run.layout.spacing == kCoarse.spacing ? "coarse " : "fine ") + run.shape.name;
    name += (std::ostringstream() << " moved by " << run.offset << " at " << run.scale << " times").str();
    if (run.layout.jitter > 0) name += " jittered";
    if (run.layout.seed != Layout{}.seed) name += " from seed " + std::to_string(run.layout.seed);
    if (run.depth != 1) name += (std::ostringstream() << " in a box " << run.depth << " deep").str();
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return std::to_string(info.index) + "_" + name;
}

class SeaShapes : public TestWithParam<SeaCase> {};

TEST_P(SeaShapes, SeaKeepsWhatACameraAboveSeesAndJoinsEveryPiece)
{
    const SeaCase& run = GetParam();
    const SeaFigures f = seaOf(run);
    SCOPED_TRACE((std::ostringstream() << f).str());
    EXPECT_EQ(f.edgesInThree, 0);
    EXPECT_EQ(f.turned, 0);
    EXPECT_EQ(f.openOffPerimeter, 0);
    EXPECT_EQ(f.crossing, 0);
    // The fluid meshed without the sea is not the joined one where the sea squares the rim, up to a polygon size
    // away, nor below the level along which the sea cuts a wall that stands in it. There the patch's chords between
    // the points of a rim that the sea cut pass into what it took of the wall in slivers: at most about 0.0008 square
    // units with the particles on a lattice, along the hole of the coarse island that the sea floods, and about 0.001
    // where they are jittered, along the walls and the foot of the face of the tilted pool. So a jittered shape may
    // show up to two thousandths, and one on a lattice up to one. A sheet laid over the water covers a tenth of a
    // square unit and more.
    EXPECT_LT(f.apronOverWater, run.layout.jitter > 0 ? 0.002 : 0.001);
    EXPECT_GE(f.topKept, 0.98);
    if (run.shape.inside)
        EXPECT_THAT(f.warnings, ElementsAre(HasSubstr("reaches no side of the projection box")));
    else
        EXPECT_THAT(f.warnings, IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(Table, SeaShapes, ValuesIn(cases()), caseName);

/// The mesh that the sea joins to `fluid`, with the shore's fall-off, built over `threads` threads.
std::pair<Mesh, Mesh> seaOnThreads(const Mesh& fluid, MesherStages stages, uint32_t threads)
{
    stages.threads_ = threads;
    MeshChannelSet set;
    set.mesh().copy(fluid, false);
    Mesh extension;
    extendWaveSurface(stages, set, extension);
    Mesh joined;
    joined.copy(set.mesh(), false);
    return {std::move(joined), std::move(extension)};
}

/// How many items differ, bit for bit, between two runs of a channel; the larger size where the sizes differ.
template <class T>
std::size_t differing(std::span<const T> a, std::span<const T> b)
{
    if (a.size() != b.size()) return std::max(a.size(), b.size());
    std::size_t count = 0;
    for (std::size_t i = 0; i < a.size(); ++i) count += std::memcmp(&a[i], &b[i], sizeof(T)) != 0;
    return count;
}

/// The sea splits its work over the threads by the items alone, so every position, normal and triangle comes out the
/// same on any number of them; a split that left the order of the work to the threads would tell them apart.
TEST(SeaOnThreads, SameSeaOnAnyNumberOfThreads)
{
    const std::vector<SeaShape> all = shapes();
    Layout jittered = kFine;
    jittered.jitter = 0.3;
    for (const std::string_view name : {"dry island", "pool tilted 70 degrees, sea level found"}) {
        SCOPED_TRACE(name);
        SeaShape shape = *std::ranges::find_if(all, [&](const SeaShape& each) { return each.name == name; });
        shape.floor = -0.2;
        const std::vector<Vector3F> particles = shape.particles(jittered);
        const float radius = static_cast<float>(jittered.spacing);
        MesherStages stages;
        stages.polygonSize_ = jittered.polygonSize();
        stages.threads_ = 4;
        const Mesh fluid = meshOf(particles, radius, stages);
        stages.projectionBox_ = {Vector3D{0, shape.floor, 0}, Vector3D{jittered.side, 5, jittered.side}};
        stages.openBoundaries_ = stages.seaExtension_ = stages.falloff_ = true;
        stages.falloffOffset_ = 0.2;
        stages.falloffBandwidth_ = 0.6;
        stages.autoSeaLevel_ = !shape.seaLevel;
        stages.seaLevel_ = shape.seaLevel.value_or(0);
        const auto [joined, extension] = seaOnThreads(fluid, stages, 1);
        ASSERT_GT(joined.numTriangles(), fluid.numTriangles() / 4);
        for (const uint32_t threads : {3u, 8u}) {
            SCOPED_TRACE(threads);
            const auto [other, otherExtension] = seaOnThreads(fluid, stages, threads);
            EXPECT_EQ(differing(other.positions(), joined.positions()), 0);
            EXPECT_EQ(differing(other.normals(), joined.normals()), 0);
            EXPECT_EQ(differing(other.triangles(), joined.triangles()), 0);
            EXPECT_EQ(differing(otherExtension.positions(), extension.positions()), 0);
            EXPECT_EQ(differing(otherExtension.triangles(), extension.triangles()), 0);
        }
    }
}

} // namespace
} // namespace corvane
