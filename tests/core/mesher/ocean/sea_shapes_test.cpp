#include "core/mesher/ocean/wave_surface_extension.h"
#include "core/polygoniser/polygoniser.h"
#include "tests/support/log_recorder.h"
#include "tests/support/mesh_builders.h"

#include <gmock/gmock.h>

#include <functional>
#include <numbers>
#include <optional>
#include <random>
#include <set>

namespace corvane {
namespace {

using namespace support;
using namespace testing;

/// Particles 0.1 apart on a lattice, each moved by up to `jitter` spacings, where `inside` holds, scaled by `scale`.
std::vector<Vector3F> lattice(const Box3& region, const std::function<bool(const Vector3D&)>& inside, double jitter = 0,
                              double scale = 1)
{
    constexpr double kSpacing = 0.1;
    std::mt19937 random(7);
    std::uniform_real_distribution<double> offset(-jitter * kSpacing, jitter * kSpacing);
    std::vector<Vector3F> positions;
    for (double x = region.min.x; x <= region.max.x; x += kSpacing)
        for (double y = region.min.y; y <= region.max.y; y += kSpacing)
            for (double z = region.min.z; z <= region.max.z; z += kSpacing) {
                const Vector3D p{x, y, z};
                if (!inside(p)) continue;
                const Vector3D moved = jitter > 0 ? p + Vector3D{offset(random), offset(random), offset(random)} : p;
                positions.push_back((moved * scale).as<float>());
            }
    return positions;
}

/// Water from -0.3 to 0.3 over the given stretch of x and z, beyond the box of 0 to 3 where it runs past a side.
bool pool(const Vector3D& p, double lowX = -0.3, double highX = 3.3, double lowZ = -0.3, double highZ = 3.3)
{
    return p.x >= lowX && p.x <= highX && p.z >= lowZ && p.z <= highZ && p.y >= -0.3 && p.y <= 0.3;
}

const Box3 kRegion{{-0.4, -1, -0.4}, {3.4, 2, 3.4}};

/// A step 0.6 high across x whose face leans `degrees` from the horizontal, facing the lower water at -z.
std::vector<Vector3F> step(double degrees, double jitter, double scale = 1)
{
    const double run = 0.6 / std::tan(degrees * std::numbers::pi / 180);
    return lattice(
        kRegion,
        [run](const Vector3D& p) {
            const double top = 0.3 + 0.6 * std::clamp((p.z - 1.2) / std::max(run, 1e-9), 0.0, 1.0);
            return pool(p) || (p.x >= -0.3 && p.x <= 3.3 && p.z >= -0.3 && p.z <= 3.3 && p.y >= 0 && p.y <= top);
        },
        jitter, scale);
}

/// A crest along x whose lip reaches towards +z over open water, from `lowX` to beyond the +x side.
std::vector<Vector3F> lip(double lowX)
{
    return lattice(kRegion, [lowX](const Vector3D& p) {
        const bool along = p.x >= lowX && p.x <= 3.3;
        const bool crest = p.z >= 1.0 && p.z <= 1.4 && p.y <= 1.2;
        const bool overhang = p.z >= 1.0 && p.z <= 2.1 && p.y >= 0.9 && p.y <= 1.2;
        return pool(p) || (along && p.y >= 0 && (crest || overhang));
    });
}

/// A column of radius 0.25 up to 1.5 over the pool, centred at (`x`, 1.5).
std::vector<Vector3F> jet(double x)
{
    return lattice(kRegion, [x](const Vector3D& p) {
        return pool(p) || (std::hypot(p.x - x, p.z - 1.5) <= 0.25 && p.y >= 0 && p.y <= 1.5);
    });
}

/// A ring of water 0.2 thick of radius 0.5 round (1.5, 1.5), rising to 1.
std::vector<Vector3F> crown()
{
    return lattice(kRegion, [](const Vector3D& p) {
        const double r = std::hypot(p.x - 1.5, p.z - 1.5);
        return pool(p) || (r >= 0.4 && r <= 0.6 && p.y >= 0 && p.y <= 1);
    });
}

/// A pool 0.6 thick across x, through both x sides, turned about x so that its top leans `degrees`, facing up and -z.
std::vector<Vector3F> tiltedPool(double degrees)
{
    const double a = degrees * std::numbers::pi / 180;
    return lattice(kRegion, [a](const Vector3D& p) {
        const double across = p.y * std::cos(a) - (p.z - 1.5) * std::sin(a);
        const double along = p.y * std::sin(a) + (p.z - 1.5) * std::cos(a);
        return p.x >= -0.3 && p.x <= 3.3 && std::abs(across) <= 0.3 && std::abs(along) <= 2.5;
    });
}

struct SeaShape {
    std::string name;
    std::vector<Vector3F> particles;
    double floor = -1;
    double scale = 1;
    /// Reaches no side of the box less one polygon size: warned of, and the sea goes round it.
    bool inside = false;
    /// The sea level; the automatic one when none is given.
    std::optional<double> seaLevel{};
    /// How far the particles are moved in x and z against the box and the polygons' lattice, in the shape's units:
    /// some faults show only where the particles' rows fall between the lattice's planes.
    double offset = 0;
};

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

SeaFigures seaOf(const SeaShape& shape)
{
    const double s = shape.scale, ps = 0.05 * s;
    std::vector<Vector3F> particles(shape.particles);
    for (Vector3F& p : particles) p = (p.as<double>() + Vector3D{shape.offset, 0, shape.offset} * s).as<float>();
    const std::vector<float> radii(particles.size(), static_cast<float>(0.1 * s));
    const ParticleSurface surface =
        polygonizeParticles({particles, radii}, {}, {.polygonSize = ps, .kernelRadius = 0.35 * s, .threads = 2})
            .value();
    Mesh fluid;
    fluid.editPositions().assign(std::span<const Vector3D>(surface.positions));
    fluid.editNormals().assign(std::span<const Vector3F>(surface.normals));
    fluid.editTriangles().assign(std::span<const Tuple3U>(surface.triangles));

    LogRecorder log;
    MesherStages stages;
    stages.polygonSize_ = ps;
    stages.projectionBox_ = {Vector3D{0, shape.floor, 0} * s, Vector3D{3, 5, 3} * s};
    stages.openBoundaries_ = stages.seaExtension_ = true;
    stages.autoSeaLevel_ = !shape.seaLevel;
    stages.seaLevel_ = shape.seaLevel.value_or(0) * s;
    stages.uncoupled_ = stages.instance_ = true;
    stages.logCallback_ = LogRecorder::sink;
    MeshChannelSet set;
    set.mesh().copy(fluid, false);
    Mesh extension;
    extendWaveSurface(stages, set, extension);
    const Mesh& joined = set.mesh();

    SeaFigures f;
    f.warnings = log.at(LogLevel::Warning);
    f.edgesInThree = edgesInMoreThanTwoTriangles(joined);
    f.turned = turnedEdges(joined);
    f.crossing = crossingPairs(joined);
    const auto positions = joined.positions();
    const auto onPerimeter = [&](uint32_t v) {
        const Vector3D& p = positions[v];
        return std::min({std::abs(p.x), std::abs(p.x - 3 * s), std::abs(p.z), std::abs(p.z - 3 * s)}) < 1e-9 * s;
    };
    f.openOffPerimeter = std::ranges::count_if(
        openEdges(joined), [&](const auto& edge) { return !onPerimeter(edge.first) || !onPerimeter(edge.second); });

    // The apron: what the fluid's mesh has no triangle of. Over water where the fluid lies under it, or it in the
    // fluid, inside the inner box.
    const VerticalRays water(fluid, ps);
    std::set<Corners> ofFluid;
    for (const Tuple3U& t : fluid.triangles()) ofFluid.insert(cornersKey(fluid, t));
    for (const Tuple3U& t : joined.triangles()) {
        if (ofFluid.contains(cornersKey(joined, t))) continue;
        const Vector3D a = positions[t[0]], b = positions[t[1]], c = positions[t[2]];
        const Vector3D centroid = (a + b + c) * (1.0 / 3);
        if (std::min({centroid.x, centroid.z, 3 * s - centroid.x, 3 * s - centroid.z}) < 2 * ps) continue;
        const auto below = water.crossings(centroid.x, centroid.z);
        const auto under =
            std::ranges::find_if(below, [&](const auto& crossing) { return crossing.first < centroid.y; });
        if (water.inside(centroid) || (under != below.end() && under->second))
            f.apronOverWater += 0.5 * cross(b - a, c - a).length() / (s * s);
    }

    // The top seen from straight above, inside the inner box, less a polygon for the ragged cut.
    const VerticalRays seen(joined, ps);
    uint32_t tops = 0, kept = 0;
    for (double x = 2 * ps; x <= 3 * s - 2 * ps; x += ps / 2)
        for (double z = 2 * ps; z <= 3 * s - 2 * ps; z += ps / 2) {
            const auto top = water.top(x + 1e-7 * ps, z + 2e-7 * ps);
            if (!top || *top < (shape.floor * s + ps)) continue;
            ++tops;
            const auto now = seen.top(x + 1e-7 * ps, z + 2e-7 * ps);
            if (now && std::abs(*now - *top) <= ps / 2) ++kept;
        }
    f.topKept = tops == 0 ? 1 : double(kept) / tops;
    return f;
}

std::vector<SeaShape> shapes()
{
    std::vector<SeaShape> list;
    list.push_back({"calm pool through all four sides", lattice(kRegion, [](const Vector3D& p) { return pool(p); })});
    for (const int degrees : {65, 75, 88})
        list.push_back({"step face at " + std::to_string(degrees) + " degrees, jittered", step(degrees, 0.3)});
    list.push_back({"lip through both x sides", lip(-0.3)});
    list.push_back({"lip through +x alone", lip(1.0)});
    list.push_back({"jet in the middle", jet(1.5)});
    list.push_back({"jet 0.1 from the +x side", jet(2.9)});
    list.push_back({"crown in the middle", crown()});
    list.push_back({"dry island", lattice(kRegion, [](const Vector3D& p) {
                        return pool(p) && std::hypot(p.x - 1.5, p.z - 1.5) > 0.6;
                    })});
    list.push_back({"pool within the box on a floor inside it",
                    lattice(kRegion, [](const Vector3D& p) { return pool(p, 0.7, 2.3, 0.7, 2.3); }), -0.3, 1, true});
    list.push_back(
        {"pool through one side", lattice(kRegion, [](const Vector3D& p) { return pool(p, 0.7, 3.3, 0.7, 2.3); })});
    list.push_back({"droplets across a side and near the floor", lattice(kRegion, [](const Vector3D& p) {
                        const bool side = (p - Vector3D{2.95, 0.9, 1.5}).length() <= 0.11;
                        const bool floor = (p - Vector3D{1.5, -0.9, 1.5}).length() <= 0.11;
                        return pool(p) || side || floor;
                    })});
    list.push_back({"tank within the box, floor at its bottom",
                    lattice(kRegion, [](const Vector3D& p) { return pool(p, 0.3, 2.7, 0.3, 2.7); }), -0.35, 1, true});
    list.push_back({"two pools with a dry strip",
                    lattice(kRegion, [](const Vector3D& p) { return pool(p, -0.3, 1.2) || pool(p, 1.8, 3.3); })});
    // Its flat top is where the sea level is found; below it, the face leans back over dry ground to the floor.
    list.push_back({"pool tilted 70 degrees, sea level found", tiltedPool(70)});
    list.push_back({"pool tilted 70 degrees, sea at 0", tiltedPool(70), -1, 1, false, 0.0});
    list.push_back({"pool tilted 70 degrees, sea at 0.5", tiltedPool(70), -1, 1, false, 0.5});
    // Moved off the lattice, the rim turns round small triangles that face down under the back of the pool.
    list.push_back({"pool tilted 70 degrees, sea at 0.5, moved by 0.013", tiltedPool(70), -1, 1, false, 0.5, 0.013});
    for (const double scale : {0.001, 1000.0})
        list.push_back({"step face at " + std::to_string(scale) + " times the size", step(75, 0.3, scale), -1, scale});
    return list;
}

TEST(SeaShapes, SeaKeepsWhatACameraAboveSeesAndJoinsEveryPiece)
{
    for (const SeaShape& shape : shapes()) {
        const SeaFigures f = seaOf(shape);
        SCOPED_TRACE(shape.name + ": " + (std::ostringstream() << f).str());
        EXPECT_EQ(f.edgesInThree, 0);
        EXPECT_EQ(f.turned, 0);
        EXPECT_EQ(f.openOffPerimeter, 0);
        EXPECT_EQ(f.crossing, 0);
        EXPECT_LT(f.apronOverWater, 0.01);
        EXPECT_GE(f.topKept, 0.98);
        if (shape.inside)
            EXPECT_THAT(f.warnings, ElementsAre(HasSubstr("reaches no side of the projection box")));
        else
            EXPECT_THAT(f.warnings, IsEmpty());
    }
}

} // namespace
} // namespace corvane
