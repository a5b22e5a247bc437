#include "core/foundation/threads.h"
#include "core/mesher/filters/mesh_components.h"
#include "core/mesher/ocean/extension_builder.h"
#include "core/mesher/ocean/extension_patch.h"
#include "core/mesher/ocean/parallel_marks.h"
#include "core/mesher/ocean/triangle_squares.h"
#include "core/meshmodel/algorithms/position_sort.h"
#include "core/meshmodel/algorithms/triangle_measures.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <iterator>
#include <limits>
#include <numeric>
#include <optional>
#include <ranges>
#include <vector>

namespace corvane {
namespace {

/// Points once around the box perimeter at `level`, from the minimum corner along x first: about one per `size`, and
/// each corner once.
void appendPerimeter(const Box3& box, double size, double level, std::vector<Vector3D>& points)
{
    const Vector3D& lo = box.min;
    const Vector3D& hi = box.max;
    const int32_t nx = cellCount(hi.x - lo.x, size), nz = cellCount(hi.z - lo.z, size);
    const double sx = (hi.x - lo.x) / nx, sz = (hi.z - lo.z) / nz;
    for (int32_t i = 0; i < nx; ++i) points.push_back({lo.x + i * sx, level, lo.z});
    points.push_back({hi.x, level, lo.z});
    for (int32_t j = 1; j < nz; ++j) points.push_back({hi.x, level, lo.z + j * sz});
    points.push_back({hi.x, level, hi.z});
    for (int32_t i = nx - 1; i >= 0; --i) points.push_back({lo.x + i * sx, level, hi.z});
    for (int32_t j = nz - 1; j >= 1; --j) points.push_back({lo.x, level, lo.z + j * sz});
}

/// Places along the box perimeter, as distances from its minimum corner in the direction in which the ring runs:
/// along z = min.z, then x = max.x, z = max.z and x = min.x.
class Perimeter {
public:
    /// A rim vertex lies along a side when it is within `reach` of that side's face moved in by `inset`.
    Perimeter(const Box3& box, double inset, double reach)
        : lo_(box.min), hi_(box.max), width_(box.max.x - box.min.x), depth_(box.max.z - box.min.z), inset_(inset),
          reach_(reach)
    {}

    double length() const { return 2 * (width_ + depth_); }

    /// How far `p` lies in from the nearest side's face moved in by the inset.
    double depth(const Vector3D& p) const { return std::ranges::min(distances(p)); }

    /// Where the side that `p` lies along meets the perimeter; nothing when it lies along none.
    std::optional<double> along(const Vector3D& p) const
    {
        const std::array<double, 4> distances = this->distances(p);
        const auto nearest = std::ranges::min_element(distances);
        if (!(*nearest <= reach_)) return std::nullopt;
        return at(static_cast<int>(nearest - distances.begin()), p);
    }

    /// Puts `p` on the faces moved in by the inset of the sides that it lies along: on two of them near a corner.
    void square(Vector3D& p) const
    {
        const std::array<double, 4> distances = this->distances(p);
        if (distances[0] <= reach_) p.z = lo_.z + inset_;
        if (distances[1] <= reach_) p.x = hi_.x - inset_;
        if (distances[2] <= reach_) p.z = hi_.z - inset_;
        if (distances[3] <= reach_) p.x = lo_.x + inset_;
    }

    /// The side that `p` lies along, when it lies along one alone: 0 to 3 in the order of the places, else -1.
    int soleSide(const Vector3D& p) const
    {
        const std::array<double, 4> distances = this->distances(p);
        int side = -1;
        for (int k = 0; k < 4; ++k)
            if (distances[k] <= reach_) side = side == -1 ? k : 4;
        return side == 4 ? -1 : side;
    }

    /// The outward direction of the side nearest to `p`.
    Vector3D outward(const Vector3D& p) const
    {
        const std::array<double, 4> distances = this->distances(p);
        switch (std::ranges::min_element(distances) - distances.begin()) {
        case 0: return {0, 0, -1};
        case 1: return {1, 0, 0};
        case 2: return {0, 0, 1};
        default: return {-1, 0, 0};
        }
    }

    /// The place of a point of the ring, which lies on the perimeter.
    double ringPlace(const Vector3D& p) const
    {
        if (p.z == lo_.z && p.x < hi_.x) return at(0, p);
        if (p.x == hi_.x && p.z < hi_.z) return at(1, p);
        if (p.z == hi_.z && p.x > lo_.x) return at(2, p);
        return at(3, p);
    }

    /// The shorter way from `from` to `to` round the perimeter, with its sign.
    double step(double from, double to) const
    {
        double d = std::fmod(to - from, length());
        if (d > length() / 2) d -= length();
        if (d <= -length() / 2) d += length();
        return d;
    }

private:
    /// How far `p` lies in from each side's face moved in by the inset, in the order of the places.
    std::array<double, 4> distances(const Vector3D& p) const
    {
        return {p.z - (lo_.z + inset_), (hi_.x - inset_) - p.x, (hi_.z - inset_) - p.z, p.x - (lo_.x + inset_)};
    }

    double at(int side, const Vector3D& p) const
    {
        // A box stored with its corners swapped has no extent to clamp to.
        const auto within = [](double value, double extent) { return std::min(std::max(value, 0.0), extent); };
        switch (side) {
        case 0: return within(p.x - lo_.x, width_);
        case 1: return width_ + within(p.z - lo_.z, depth_);
        case 2: return width_ + depth_ + within(hi_.x - p.x, width_);
        default: return 2 * width_ + depth_ + within(hi_.z - p.z, depth_);
        }
    }

    Vector3D lo_, hi_;
    double width_, depth_, inset_, reach_;
};

/// The closed chains of open edges of a mesh with its face adjacency, each in the direction in which its triangle
/// runs along it. Where a rim touches itself, the chain goes on along any edge not yet taken.
std::vector<std::vector<uint32_t>> directedRims(const Mesh& mesh)
{
    const auto triangles = mesh.triangles();
    const auto links = mesh.faceEdges();
    std::vector<std::pair<uint32_t, uint32_t>> open;
    for (uint32_t t = 0; t < triangles.size(); ++t)
        for (uint32_t e = 0; e < 3; ++e)
            if (links[t][e] == IndexFacedge::none()) open.emplace_back(triangles[t][e], triangles[t][(e + 1) % 3]);
    std::ranges::sort(open);
    std::vector<bool> taken(open.size());
    const auto untakenFrom = [&](uint32_t vertex) -> std::optional<uint32_t> {
        auto edge = std::ranges::lower_bound(open, std::pair{vertex, 0u});
        for (; edge != open.end() && edge->first == vertex; ++edge)
            if (!taken[edge - open.begin()]) return static_cast<uint32_t>(edge - open.begin());
        return std::nullopt;
    };
    std::vector<std::vector<uint32_t>> rims;
    for (uint32_t start = 0; start < open.size(); ++start) {
        if (taken[start]) continue;
        std::vector<uint32_t>& rim = rims.emplace_back();
        for (std::optional<uint32_t> edge = start; edge; edge = untakenFrom(open[*edge].second)) {
            taken[*edge] = true;
            rim.push_back(open[*edge].first);
            if (open[*edge].second == open[start].first) break;
        }
    }
    return rims;
}

/// A rim, turned to start where it leaves the sides when it does, with the places on the perimeter of the vertices
/// that a strip may join to it: those along a side, less those on the turns where the rim leaves one.
struct SideRuns {
    std::vector<uint32_t> rim;
    std::vector<std::optional<double>> along;
    bool allAlong; ///< No vertex of the rim lies off the sides; the rim is not turned.
};

/// `under` marks the vertices that lie along no side whatever their place, those of `rimsUnderOthers`; `behind` those
/// that end no run along a side, those of `rimsBehindFluid`.
SideRuns sideRuns(std::vector<uint32_t> rim, std::span<const Vector3D> positions, const BitSet& under,
                  const BitSet& behind, const Perimeter& perimeter, double polygonSize, double level);

/// The rim vertices of the stretches of rims along a side that lie wholly below the sea `level` and under another
/// rim, which runs along the same stretch of the side nearer to it and higher: the fluid between them rises from them
/// to the cut, as the wall between a dry island's hole and a side does over the rim at the foot of the hole's wall, or,
/// where the cut takes the wall's crest and the sea floods the hole, the rounding of the wall's top edge over the rim
/// that the sea leaves on it. A strip from such a stretch to the perimeter would pass through that fluid: the stretch
/// lies under the fluid, not on the cut, and the patch joins it.
BitSet rimsUnderOthers(const Mesh& mesh, const Perimeter& perimeter, double polygonSize, double level)
{
    struct Along {
        double place, depth, height;
        uint32_t rim, vertex;
    };
    const auto positions = mesh.positions();
    const std::vector<std::vector<uint32_t>> rims = directedRims(mesh);
    std::vector<Along> along;
    for (uint32_t r = 0; r < rims.size(); ++r)
        for (const uint32_t v : rims[r])
            if (const std::optional<double> place = perimeter.along(positions[v]))
                along.push_back({*place, perimeter.depth(positions[v]), positions[v].y, r, v});
    std::ranges::sort(along, {}, &Along::place);
    BitSet underOther(mesh.numVertices());
    const std::size_t n = along.size();
    for (std::size_t i = 0; i < n; ++i) {
        const Along& low = along[i];
        if (!(low.height < level)) continue;
        // Round the perimeter both ways from it, as far as a polygon size.
        for (const int way : {1, -1})
            for (std::size_t step = 1; step < n; ++step) {
                const Along& other = along[(i + n + way * static_cast<std::ptrdiff_t>(step)) % n];
                if (!(std::abs(perimeter.step(low.place, other.place)) <= polygonSize)) break;
                if (other.rim != low.rim && other.depth < low.depth && other.height > low.height)
                    underOther.setBit(low.vertex);
            }
    }
    BitSet under(mesh.numVertices());
    for (const std::vector<uint32_t>& rim : rims) {
        const auto isAlong = [&](uint32_t v) { return perimeter.along(positions[v]).has_value(); };
        const auto offSides = std::ranges::find_if_not(rim, isAlong);
        if (offSides == rim.end()) continue;
        // From where the rim leaves the sides, so that no stretch along them wraps round the end.
        const auto start = offSides - rim.begin();
        const std::size_t m = rim.size();
        for (std::size_t k = 0; k < m;) {
            if (!isAlong(rim[(start + k) % m])) {
                ++k;
                continue;
            }
            std::size_t last = k;
            while (last + 1 < m && isAlong(rim[(start + last + 1) % m])) ++last;
            bool wholly = true;
            for (std::size_t j = k; j <= last; ++j) wholly = wholly && underOther.testBit(rim[(start + j) % m]);
            if (wholly)
                for (std::size_t j = k; j <= last; ++j) under.setBit(rim[(start + j) % m]);
            k = last + 1;
        }
    }
    return under;
}

/// The rim vertices along a side that share a triangle with a vertex on no rim nearer to the sides: the fluid goes on
/// past them towards the side, as where a rim that leaves a side below the sea turns in past the foot of a face. At the
/// end of a run along a side such a vertex, squared onto the side, would pass that fluid and turn the triangles between
/// over, and a strip from it would pass through them: the patch takes it.
BitSet rimsBehindFluid(const Mesh& mesh, const Perimeter& perimeter)
{
    BitSet behind(mesh.numVertices());
    const auto positions = mesh.positions();
    BitSet onRim(mesh.numVertices());
    for (const std::vector<uint32_t>& rim : directedRims(mesh))
        for (const uint32_t v : rim) onRim.setBit(v);
    for (const Tuple3U& t : mesh.triangles())
        for (const uint32_t v : t) {
            if (!onRim.testBit(v) || !perimeter.along(positions[v])) continue;
            const double depth = perimeter.depth(positions[v]);
            for (const uint32_t u : t)
                if (!onRim.testBit(u) && perimeter.depth(positions[u]) < depth) behind.setBit(v);
        }
    return behind;
}

/// Whether the segment from `a` to `b` passes through the inside of the triangle, clear of its edges and of the
/// segment's ends: a segment from a corner of the triangle, or one that only touches it, does not.
bool passesThrough(const Vector3D& a, const Vector3D& b, const std::array<Vector3D, 3>& t)
{
    constexpr double kClear = 1e-9; // of the barycentric coordinates and of the segment's parameter
    const Vector3D normal = cross(t[1] - t[0], t[2] - t[0]);
    const double squared = normal.lengthSq();
    const double da = dot(a - t[0], normal), db = dot(b - t[0], normal);
    if (!(squared > 0) || !((da > 0 && db < 0) || (da < 0 && db > 0))) return false;
    const double along = da / (da - db);
    if (!(along > kClear && along < 1 - kClear)) return false;
    const Vector3D at = a + (b - a) * along;
    for (uint32_t k = 0; k < 3; ++k)
        if (!(dot(cross(t[nextCorner(k)] - t[k], at - t[k]), normal) > kClear * squared)) return false;
    return true;
}

/// Counts the triangles of the fluid that a triangle of the sea passes through, or that pass through it: each that
/// shares no corner with it as `kApart`, and each that shares one, which only folds against it there, as 1. The
/// corners of the sea's triangles are among `seaPoints`, and two triangles cross only where their bounds meet, so the
/// fluid's triangles wholly above or below those points, or more than a polygon size beside them in x or z, are
/// never looked up.
class FluidCrossings {
public:
    /// The triangles near the sea's points are found over `threads` threads.
    FluidCrossings(std::span<const Vector3D> positions, std::span<const Tuple3U> triangles,
                   std::span<const Vector3D> seaPoints, double polygonSize, uint32_t threads)
        : FluidCrossings(positions, triangles, boundsOf(seaPoints), polygonSize, threads)
    {}

    uint32_t operator()(const std::array<Vector3D, 3>& sea) const
    {
        const auto [lowX, highX] = std::minmax({sea[0].x, sea[1].x, sea[2].x});
        const auto [lowY, highY] = std::minmax({sea[0].y, sea[1].y, sea[2].y});
        const auto [lowZ, highZ] = std::minmax({sea[0].z, sea[1].z, sea[2].z});
        met_.clear();
        squares_.forEachNear(lowX, highX, lowZ, highZ, [&](uint32_t t) {
            const auto [p0, p1, p2] = cornersOf(squares_.triangles()[t], squares_.positions());
            if (std::max({p0.y, p1.y, p2.y}) >= lowY && std::min({p0.y, p1.y, p2.y}) <= highY) met_.push_back(t);
        });
        std::ranges::sort(met_);
        met_.erase(std::ranges::unique(met_).begin(), met_.end());
        uint32_t count = 0;
        for (const uint32_t t : met_) {
            const std::array<Vector3D, 3> fluid = cornersOf(squares_.triangles()[t], squares_.positions());
            bool crosses = false;
            for (uint32_t k = 0; k < 3; ++k)
                crosses = crosses || passesThrough(sea[k], sea[nextCorner(k)], fluid) ||
                          passesThrough(fluid[k], fluid[nextCorner(k)], sea);
            if (!crosses) continue;
            const bool sharesCorner =
                std::ranges::any_of(fluid, [&](const Vector3D& p) { return std::ranges::count(sea, p) != 0; });
            count += sharesCorner ? 1 : kApart;
        }
        return count;
    }

    /// More than the triangles around a corner of the fluid, so that one crossing apart outweighs all that fold.
    static constexpr uint32_t kApart = 64;

private:
    FluidCrossings(std::span<const Vector3D> positions, std::span<const Tuple3U> triangles, const Box3& sea,
                   double polygonSize, uint32_t threads)
        : near_(nearSea(positions, triangles, sea, polygonSize, threads)),
          squares_(positions, near_, sea.widened(polygonSize),
                   columnSize(sea.widened(polygonSize), polygonSize, static_cast<uint32_t>(triangles.size())))
    {}

    static Box3 boundsOf(std::span<const Vector3D> positions)
    {
        Box3 bounds{Vector3D::all(HUGE_VAL), Vector3D::all(-HUGE_VAL)};
        for (const Vector3D& p : positions) {
            bounds.min = componentMin(bounds.min, p);
            bounds.max = componentMax(bounds.max, p);
        }
        return bounds;
    }

    /// The triangles whose bounds meet the bounds `sea` of the sea's points in y, and come within `margin` of them in
    /// x and z.
    static std::vector<Tuple3U> nearSea(std::span<const Vector3D> positions, std::span<const Tuple3U> triangles,
                                        const Box3& sea, double margin, uint32_t threads)
    {
        BitSet meets(static_cast<uint32_t>(triangles.size()));
        markWhere(meets, threads, [&](uint32_t t) {
            const auto [p0, p1, p2] = cornersOf(triangles[t], positions);
            return std::max({p0.y, p1.y, p2.y}) >= sea.min.y && std::min({p0.y, p1.y, p2.y}) <= sea.max.y &&
                   std::max({p0.x, p1.x, p2.x}) >= sea.min.x - margin &&
                   std::min({p0.x, p1.x, p2.x}) <= sea.max.x + margin &&
                   std::max({p0.z, p1.z, p2.z}) >= sea.min.z - margin &&
                   std::min({p0.z, p1.z, p2.z}) <= sea.max.z + margin;
        });
        std::vector<Tuple3U> near;
        meets.forEachSetBit([&](uint32_t t) { near.push_back(triangles[t]); });
        return near;
    }

    std::vector<Tuple3U> near_; ///< the fluid's triangles that the sea's may meet
    TriangleSquares squares_;
    mutable std::vector<uint32_t> met_;
};

/// Appends the triangles between the points `r` of a rim along which the fluid runs forwards and the points `p` that
/// run alongside it, each at its distance `rimAt` or `besideAt` along the way, from the first of both to the last of
/// both. The fluid runs along the rim from r[i] to r[i + 1], so the strip runs the other way.
void stripBetween(std::span<const uint32_t> r, std::span<const double> rimAt, std::span<const uint32_t> p,
                  std::span<const double> besideAt, std::vector<Tuple3U>& triangles)
{
    // Step along whichever of the rim and the points beside it comes next, the rim where it turns back.
    const std::size_t m = r.size() - 1, k = p.size() - 1;
    for (std::size_t i = 0, j = 0; i < m || j < k;) {
        if (j == k || (i < m && rimAt[i + 1] <= besideAt[j + 1])) {
            triangles.push_back({r[i + 1], r[i], p[j]});
            ++i;
        } else {
            triangles.push_back({r[i], p[j], p[j + 1]});
            ++j;
        }
    }
}

/// Joins the cut fluid to the ring at sea level. Where a rim runs along the sides of the box, a strip joins it to the
/// ring points along the same stretch of the perimeter: each triangle of it spans the gap between the rim and the
/// perimeter, so that the strip follows a rim that climbs a steep face, a jet or a lip as readily as a flat one.
/// What the strips leave, between the rest of the rims and the rest of the ring, is a flat patch.
class Apron {
public:
    /// `under` marks the rim vertices that lie along no side, `behind` those that end no run along one.
    Apron(const Mesh& mesh, const BitSet& under, const BitSet& behind, const Box3& box, double polygonSize,
          double level)
        : positions_(mesh.positions()), triangles_(mesh.triangles()), under_(under), behind_(behind),
          perimeter_(box, polygonSize, kSideReach * polygonSize), polygonSize_(polygonSize), level_(level)
    {
        appendPerimeter(box, polygonSize, level, ring_);
        ringTaken_.assign(ring_.size(), false);
        for (const Vector3D& p : ring_) ringPlaces_.push_back(perimeter_.ringPlace(p));
        for (const std::vector<uint32_t>& rim : directedRims(mesh)) join(rim);
    }

    /// Whether a strip joined some rim to the ring.
    bool reachedSides() const { return reachedSides_; }
    /// The fluid's triangles that lie flat in a cut that a cap closes, over the cap, facing the other way: they go.
    std::span<const uint32_t> flatInCaps() const { return flatInCaps_; }

    /// The strips, and the patch over what they leave, facing up. What the patch crosses is looked up over `threads`
    /// threads.
    Mesh build(uint32_t threads) const;

private:
    void join(std::vector<uint32_t> rim);
    /// Where the run of `rim` from `first` to `last` along a side starts and ends its strip: at the lowest of the
    /// vertices that lie with each end on one vertical line, as a rim squared onto a side may step down such a line
    /// by a hair next to where it leaves the side. The patch meets the strip at its ends; from a higher vertex on the
    /// line it would lie over the strip's first triangles, which rise from the lower one beneath it, and pass through
    /// them. The vertices between an end and the run's own end go to the patch's loop, which joins the lowest of those
    /// on one line and fans the rest.
    std::pair<uint32_t, uint32_t> lowestEnds(std::span<const uint32_t> rim, uint32_t first, uint32_t last) const;
    /// Closes by a flat cap in the planes of the sides the cross-section that a side, or two at a corner, cut through
    /// the fluid: a rim that lies along them all round, without going round the box, and bounds what the cut opened.
    /// False for any other rim, and for one that touches or crosses itself in those planes.
    bool capOnSide(std::span<const uint32_t> rim, std::span<const double> places);
    /// The fluid's triangle with the three corners in this turn, if any.
    std::optional<uint32_t> fluidTriangle(uint32_t a, uint32_t b, uint32_t c);
    /// Closes the loop of the patch that starts at `from` in the loop points, joining its upright runs by fans.
    void closeLoop(uint32_t from);
    /// A strip all round the box; false when another rim took some of the ring.
    bool joinAround(const std::vector<uint32_t>& rim, const std::vector<double>& places, double winding);
    /// Joins a second rim that runs round the box the other way to the one that took the ring, and gives the ring
    /// back; false when the first did not take it so.
    bool wallAround(const std::vector<uint32_t>& rim, const std::vector<double>& places, double winding);
    /// Takes the ring points strictly between `from` and `from + d * span` along the perimeter, in that order, with
    /// their distances from `from`; none when any of them is taken already.
    std::vector<std::pair<uint32_t, double>> ringBetween(double from, double d, double span);
    void strip(std::span<const uint32_t> rim, std::span<const double> rimAt,
               std::span<const std::pair<uint32_t, double>> ringAt);
    /// Triangles between a rim along which the fluid runs forwards and points that run alongside it, each at its
    /// distance along the perimeter; both end where they start when they go round the box.
    void strip(std::span<const Vector3D> rim, std::span<const double> rimAt, std::span<const Vector3D> beside,
               std::span<const double> besideAt);
    uint32_t addPoint(const Vector3D& p)
    {
        stripPoints_.push_back(p);
        return static_cast<uint32_t>(stripPoints_.size() - 1);
    }

    std::span<const Vector3D> positions_;
    std::span<const Tuple3U> triangles_;
    const BitSet& under_;
    const BitSet& behind_;
    Perimeter perimeter_;
    double polygonSize_;
    double level_;
    std::vector<Vector3D> ring_;
    std::vector<double> ringPlaces_;
    std::vector<bool> ringTaken_;
    bool reachedSides_ = false;
    /// A rim that runs once round the box leaves the inside of the ring to the fluid.
    bool ringInside_ = true;
    /// The rim that took the whole ring, closed, with its distances round the box from where it starts, that place
    /// and the way it runs, and the triangles of its strip.
    struct Around {
        std::vector<Vector3D> rim;
        std::vector<double> at;
        double from, d;
        std::size_t firstTriangle, endTriangle;
        bool walled = false;
    };
    std::optional<Around> around_;
    std::vector<Vector3D> stripPoints_;
    std::vector<Tuple3U> stripTriangles_;
    std::vector<uint32_t> flatInCaps_;
    /// The fluid's triangles as their corners in ascending order and their index, sorted once a cap needs them.
    std::vector<std::array<uint32_t, 4>> byCorners_;
    /// The rims that the patch goes round, as they are left after the strips, one after the other.
    std::vector<Vector3D> loopPoints_;
    std::vector<uint32_t> loopEnds_;
};

SideRuns sideRuns(std::vector<uint32_t> rim, std::span<const Vector3D> positions, const BitSet& under,
                  const BitSet& behind, const Perimeter& perimeter, double polygonSize, double level)
{
    const uint32_t n = static_cast<uint32_t>(rim.size());
    std::vector<std::optional<double>> along(n);
    for (uint32_t i = 0; i < n; ++i)
        if (!under.testBit(rim[i])) along[i] = perimeter.along(positions[rim[i]]);
    const auto offSides = std::ranges::find_if(along, [](const std::optional<double>& place) { return !place; });
    if (offSides == along.end()) return {std::move(rim), std::move(along), true};
    // Start where the rim leaves the sides, so that no run along them wraps round the end.
    const auto shift = offSides - along.begin();
    std::ranges::rotate(rim, rim.begin() + shift);
    std::ranges::rotate(along, along.begin() + shift);
    // Where a rim leaves a side it turns in over a stretch of up to a polygon size; a strip to a vertex on that turn
    // would run under the fluid that overhangs it there, so the patch takes the turn. Below the sea what lies over a
    // turn is an underside that the rim climbs, which folds over the rim seen from above, so that no patch passes
    // under it; the strip takes that turn, squared onto the cut, where it passes outside the fluid. At any height an
    // end with fluid `behind` it, nearer to the sides, lies on the turn all the same, and the patch takes it.
    const auto leaving = [&](uint32_t k, uint32_t towards) {
        if (behind.testBit(rim[k])) return true;
        const double in = perimeter.depth(positions[rim[k]]);
        return positions[rim[k]].y >= level && in > 0.5 * polygonSize && in > perimeter.depth(positions[rim[towards]]);
    };
    for (uint32_t i = 0; i < n;) {
        if (!along[i]) {
            ++i;
            continue;
        }
        uint32_t first = i, last = i;
        while (last + 1 < n && along[last + 1]) ++last;
        i = last + 1;
        while (first < last && leaving(first, first + 1)) along[first++].reset();
        while (last > first && leaving(last, last - 1)) along[last--].reset();
    }
    return {std::move(rim), std::move(along), false};
}

void Apron::join(std::vector<uint32_t> whole)
{
    auto [rim, along, allAlong] =
        sideRuns(std::move(whole), positions_, under_, behind_, perimeter_, polygonSize_, level_);
    const uint32_t n = static_cast<uint32_t>(rim.size());
    const uint32_t from = static_cast<uint32_t>(loopPoints_.size());
    if (allAlong) {
        std::vector<double> places(n);
        places[0] = *along[0];
        for (uint32_t i = 1; i < n; ++i) places[i] = places[i - 1] + perimeter_.step(*along[i - 1], *along[i]);
        const double winding = places[n - 1] + perimeter_.step(*along[n - 1], *along[0]) - places[0];
        if (std::abs(winding) > perimeter_.length() / 2 && joinAround(rim, places, winding)) return;
        if (std::abs(winding) <= perimeter_.length() / 2 && capOnSide(rim, places)) return;
        // A rim that closes along the sides without going round the box, or one round it inside another: the patch
        // goes round it.
        for (const uint32_t v : rim) loopPoints_.push_back(positions_[v]);
        closeLoop(from);
        return;
    }
    for (uint32_t i = 0; i < n;) {
        uint32_t last = i;
        while (last + 1 < n && along[i] && along[last + 1]) ++last;
        const auto [first, end] = lowestEnds(rim, i, last);
        for (uint32_t k = i; k < first; ++k) loopPoints_.push_back(positions_[rim[k]]);
        if (end > first) {
            std::vector<double> places{*along[first]};
            for (uint32_t k = first + 1; k <= end; ++k)
                places.push_back(places.back() + perimeter_.step(*along[k - 1], *along[k]));
            const double span = places.back() - places.front();
            const double d = span < 0 ? -1 : 1;
            const auto between = std::abs(span) < perimeter_.length() ? ringBetween(places.front(), d, std::abs(span))
                                                                      : std::vector<std::pair<uint32_t, double>>{};
            if (!between.empty()) {
                std::vector<double> rimAt;
                for (const double place : places) rimAt.push_back(d * (place - places.front()));
                strip(std::span(rim).subspan(first, end - first + 1), rimAt, between);
                loopPoints_.push_back(positions_[rim[first]]);
                for (const auto& [point, distance] : between) loopPoints_.push_back(ring_[point]);
                loopPoints_.push_back(positions_[rim[end]]);
                for (uint32_t k = end + 1; k <= last; ++k) loopPoints_.push_back(positions_[rim[k]]);
                i = last + 1;
                continue;
            }
        }
        for (uint32_t k = first; k <= last; ++k) loopPoints_.push_back(positions_[rim[k]]);
        i = last + 1;
    }
    closeLoop(from);
}

/// Triangles of a simple polygon given by its corners in order, as triples of corner indices that turn the way the
/// polygon does, cut off one corner at a time where the triangle there holds no other corner, not even on its edges.
/// Corners in line with their neighbours are cut off only once these change. Empty for a polygon without area, and for
/// one that touches or crosses itself where no such corner is left.
std::vector<Tuple3U> clipCorners(std::span<const Vector2D> corners)
{
    const uint32_t n = static_cast<uint32_t>(corners.size());
    if (n < 3) return {};
    const auto turn = [&](uint32_t a, uint32_t b, uint32_t c) {
        const Vector2D u = corners[b] - corners[a], v = corners[c] - corners[a];
        return u.x * v.y - u.y * v.x;
    };
    double area = 0;
    for (uint32_t i = 1; i + 1 < n; ++i) area += turn(0, i, i + 1);
    if (!(area != 0)) return {};
    const double way = area > 0 ? 1 : -1;
    std::vector<uint32_t> previous(n), next(n);
    for (uint32_t i = 0; i < n; ++i) {
        previous[i] = (i + n - 1) % n;
        next[i] = (i + 1) % n;
    }
    const auto cuttable = [&](uint32_t v) {
        const uint32_t a = previous[v], c = next[v];
        if (!(way * turn(a, v, c) > 0)) return false;
        for (uint32_t w = next[c]; w != a; w = next[w])
            if (way * turn(a, v, w) >= 0 && way * turn(v, c, w) >= 0 && way * turn(c, a, w) >= 0) return false;
        return true;
    };
    std::vector<bool> ear(n);
    for (uint32_t i = 0; i < n; ++i) ear[i] = cuttable(i);
    std::vector<Tuple3U> triangles;
    uint32_t left = n, v = 0, seen = 0;
    bool refreshed = false;
    while (left > 3) {
        if (ear[v]) {
            const uint32_t a = previous[v], c = next[v];
            triangles.push_back({a, v, c});
            next[a] = c;
            previous[c] = a;
            --left;
            ear[a] = cuttable(a);
            ear[c] = cuttable(c);
            v = c;
            seen = 0;
            refreshed = false;
            continue;
        }
        v = next[v];
        if (++seen < left) continue;
        // Cutting a corner off may free another that it lay in; a whole round without one asks each corner again.
        if (refreshed) return {};
        for (uint32_t w = next[v]; w != v; w = next[w]) ear[w] = cuttable(w);
        ear[v] = cuttable(v);
        refreshed = true;
        seen = 0;
    }
    if (!(way * turn(previous[v], v, next[v]) > 0)) return {};
    triangles.push_back({previous[v], v, next[v]});
    return triangles;
}

/// How much more, as a share of its area, the triangles of a cut's cap may cover than the loop that bounds them: more
/// than rounding can add, less than any triangle that overlaps another.
constexpr double kCapOverlap = 1e-9;

bool Apron::capOnSide(std::span<const uint32_t> rim, std::span<const double> places)
{
    const uint32_t n = static_cast<uint32_t>(rim.size());
    if (n < 3) return false;
    // Seen from above such a rim is a line, which the patch cannot go round: one along a side, or along two that meet
    // at a corner, which the cut takes.
    int first = -1, second = -1;
    for (const uint32_t v : rim) {
        const int side = perimeter_.soleSide(positions_[v]);
        if (side == -1 || side == first || side == second) continue;
        if (first == -1)
            first = side;
        else if (second == -1 && (side - first + 4) % 4 != 2)
            second = side;
        else
            return false;
    }
    if (first == -1) return false;
    // Unfolded round the corner: the place along the perimeter and the height. Seen from inside the box the places run
    // from left to right, and a rim round what the fluid fills in a cut, along which the fluid's triangles run, turns
    // anticlockwise in them; the cap, which runs the other way round it, then faces out. A rim that turns clockwise
    // bounds a hole in a cut, which is no cut face of its own.
    std::vector<Vector2D> flat;
    for (uint32_t i = 0; i < n; ++i) flat.push_back({places[i], positions_[rim[i]].y});
    const auto turn = [&](uint32_t a, uint32_t b, uint32_t c) {
        const Vector2D p = flat[b] - flat[a], q = flat[c] - flat[a];
        return p.x * q.y - p.y * q.x;
    };
    double rimTurn = 0;
    for (uint32_t i = 1; i + 1 < n; ++i) rimTurn += turn(0, i, i + 1);
    if (!(rimTurn > 0)) return false;
    // Where the rim runs along two edges of one triangle of the fluid that turns as the rim does, squaring laid that
    // triangle flat in the cut, facing into the box over what the cap would cover: the triangle goes, and the rim runs
    // along its third edge instead.
    std::vector<uint32_t> loop(n); // places in the rim
    std::iota(loop.begin(), loop.end(), 0u);
    std::vector<uint32_t> flatHere;
    for (bool found = true; found && loop.size() > 3;) {
        found = false;
        for (std::size_t i = 0; i < loop.size() && loop.size() > 3; ++i) {
            const uint32_t a = loop[(i + loop.size() - 1) % loop.size()], v = loop[i], c = loop[(i + 1) % loop.size()];
            if (!(turn(a, v, c) > 0)) continue;
            const std::optional<uint32_t> t = fluidTriangle(rim[a], rim[v], rim[c]);
            if (!t) continue;
            flatHere.push_back(*t);
            loop.erase(loop.begin() + static_cast<std::ptrdiff_t>(i));
            found = true;
        }
    }
    std::vector<Vector2D> corners;
    for (const uint32_t k : loop) corners.push_back(flat[k]);
    const std::vector<Tuple3U> triangles = clipCorners(corners);
    if (triangles.empty()) return false;
    const auto twiceArea = [&](const Tuple3U& t) {
        const Vector2D u = corners[t[1]] - corners[t[0]], v = corners[t[2]] - corners[t[0]];
        return u.x * v.y - u.y * v.x;
    };
    double loopArea = 0, filled = 0;
    for (uint32_t i = 1; i + 1 < corners.size(); ++i) loopArea += twiceArea({0, i, i + 1});
    for (const Tuple3U& t : triangles) filled += std::abs(twiceArea(t));
    if (!(std::abs(filled - std::abs(loopArea)) <= kCapOverlap * std::abs(loopArea))) return false;
    std::vector<uint32_t> points;
    for (const uint32_t k : loop) points.push_back(addPoint(positions_[rim[k]]));
    for (const Tuple3U& t : triangles) stripTriangles_.push_back({points[t[2]], points[t[1]], points[t[0]]});
    flatInCaps_.insert(flatInCaps_.end(), flatHere.begin(), flatHere.end());
    reachedSides_ = true;
    return true;
}

std::optional<uint32_t> Apron::fluidTriangle(uint32_t a, uint32_t b, uint32_t c)
{
    const auto key = [](const Tuple3U& t, uint32_t index) {
        std::array<uint32_t, 4> k{t[0], t[1], t[2], index};
        std::sort(k.begin(), k.begin() + 3);
        return k;
    };
    if (byCorners_.empty()) {
        for (uint32_t t = 0; t < triangles_.size(); ++t) byCorners_.push_back(key(triangles_[t], t));
        std::ranges::sort(byCorners_);
    }
    const std::array<uint32_t, 4> wanted = key({a, b, c}, 0);
    for (auto found = std::ranges::lower_bound(byCorners_, wanted);
         found != byCorners_.end() && std::equal(wanted.begin(), wanted.begin() + 3, found->begin()); ++found) {
        const Tuple3U& t = triangles_[(*found)[3]];
        for (uint32_t k = 0; k < 3; ++k)
            if (t[k] == a && t[(k + 1) % 3] == b && t[(k + 2) % 3] == c) return (*found)[3];
    }
    return std::nullopt;
}

std::pair<uint32_t, uint32_t> Apron::lowestEnds(std::span<const uint32_t> rim, uint32_t first, uint32_t last) const
{
    const auto sameLine = [&](uint32_t a, uint32_t b) {
        const Vector3D &p = positions_[rim[a]], &q = positions_[rim[b]];
        return p.x == q.x && p.z == q.z;
    };
    const auto lower = [&](uint32_t a, uint32_t b) { return positions_[rim[a]].y < positions_[rim[b]].y; };
    uint32_t start = first, end = last;
    for (uint32_t k = first + 1; k <= last && sameLine(first, k); ++k)
        if (lower(k, start)) start = k;
    for (uint32_t k = last; k-- > start && sameLine(last, k);)
        if (lower(k, end)) end = k;
    return {start, std::max(start, end)};
}

void Apron::closeLoop(uint32_t from)
{
    // Where the rim runs up or down one vertical line, as where it is squared onto a corner of the inner box, its
    // vertices there are one point seen from above, and the patch, which is triangulated so, cannot join them one by
    // one. It joins the lowest of them, at one end of the run: the fluid that the rim bounds there rises from the rim,
    // and a patch from a higher vertex would pass through what rises below it. A fan joins the rest of the run to the
    // rim vertex beyond its other end, in the upright plane through the line and that vertex: the run rises or falls
    // all the way, so the fan tiles the triangle of that vertex and the ends of the run without folding. Where a point
    // of the ring lies beyond that end, the ends change places; where one lies beyond both, the run stays as it is.
    const std::vector<Vector3D> loop(loopPoints_.begin() + from, loopPoints_.end());
    const std::size_t n = loop.size();
    const auto at = [&](std::size_t k) -> const Vector3D& { return loop[k % n]; };
    const auto sameLine = [&](std::size_t a, std::size_t b) { return at(a).x == at(b).x && at(a).z == at(b).z; };
    // The points of the ring in a loop lie on the perimeter, outside the inner box.
    const auto onRing = [&](std::size_t k) { return perimeter_.depth(at(k)) < 0; };
    // From a point that starts a run, so that no run wraps round the end of the loop.
    std::size_t start = 0;
    while (start < n && sameLine(start + n - 1, start)) ++start;
    if (start < n) {
        loopPoints_.resize(from);
        for (std::size_t k = 0; k < n;) {
            std::size_t last = k;
            while (last + 1 < n && sameLine(start + last, start + last + 1)) ++last;
            const std::size_t before = start + k + n - 1, after = start + last + 1;
            bool keepLast = at(start + last).y < at(start + k).y;
            if (onRing(keepLast ? before : after)) keepLast = !keepLast;
            if (last == k || onRing(keepLast ? before : after)) {
                for (std::size_t j = k; j <= last; ++j) loopPoints_.push_back(at(start + j));
            } else {
                loopPoints_.push_back(at(start + (keepLast ? last : k)));
                const uint32_t beside = addPoint(at(keepLast ? before : after));
                uint32_t behind = addPoint(at(start + k));
                for (std::size_t j = k + 1; j <= last; ++j) {
                    const uint32_t ahead = addPoint(at(start + j));
                    stripTriangles_.push_back({ahead, behind, beside});
                    behind = ahead;
                }
            }
            k = last + 1;
        }
    }
    loopEnds_.push_back(static_cast<uint32_t>(loopPoints_.size()));
}

std::vector<std::pair<uint32_t, double>> Apron::ringBetween(double from, double d, double span)
{
    std::vector<std::pair<uint32_t, double>> between;
    for (uint32_t j = 0; j < ring_.size(); ++j) {
        double r = std::fmod(d * (ringPlaces_[j] - from), perimeter_.length());
        if (r < 0) r += perimeter_.length();
        if (!(r > 0 && r < span)) continue;
        if (ringTaken_[j]) return {};
        between.emplace_back(j, r);
    }
    std::ranges::sort(between, {}, &std::pair<uint32_t, double>::second);
    for (const auto& [j, r] : between) ringTaken_[j] = true;
    return between;
}

bool Apron::joinAround(const std::vector<uint32_t>& rim, const std::vector<double>& places, double winding)
{
    const double d = winding < 0 ? -1 : 1;
    if (around_) return wallAround(rim, places, winding);
    if (std::ranges::any_of(ringTaken_, std::identity{}) || ring_.empty()) return false;
    std::vector<std::pair<uint32_t, double>> around;
    for (uint32_t j = 0; j < ring_.size(); ++j) {
        double r = std::fmod(d * (ringPlaces_[j] - places[0]), perimeter_.length());
        if (r < 0) r += perimeter_.length();
        around.emplace_back(j, r);
    }
    std::ranges::sort(around, {}, &std::pair<uint32_t, double>::second);
    around.emplace_back(around.front().first, around.front().second + perimeter_.length());
    ringTaken_.assign(ring_.size(), true);

    std::vector<uint32_t> closed(rim);
    closed.push_back(rim.front());
    std::vector<double> rimAt;
    for (const double place : places) rimAt.push_back(d * (place - places[0]));
    rimAt.push_back(std::abs(winding));
    const std::size_t first = stripTriangles_.size();
    strip(closed, rimAt, around);
    std::vector<Vector3D> points;
    for (const uint32_t v : closed) points.push_back(positions_[v]);
    around_ = Around{std::move(points), std::move(rimAt), places[0], d, first, stripTriangles_.size()};
    ringInside_ = !ringInside_;
    return true;
}

bool Apron::wallAround(const std::vector<uint32_t>& rim, const std::vector<double>& places, double winding)
{
    // The top and the bottom of a body that the box cuts on every side, wholly over the sea: no side of it lies under
    // the sea, so nothing joins it across to the sea, which goes on under it. The cut between its rims is closed.
    Around& first = *around_;
    if (first.walled || (winding < 0 ? -1 : 1) == first.d) return false;
    const double length = perimeter_.length();
    // This rim runs the other way: taken backwards it runs alongside the first, from the vertex nearest its start.
    const uint32_t n = static_cast<uint32_t>(rim.size());
    const auto distance = [&](double place) {
        double r = std::fmod(first.d * (place - first.from), length);
        return r < 0 ? r + length : r;
    };
    uint32_t start = 0;
    for (uint32_t k = 1; k < n; ++k)
        if (distance(places[k]) < distance(places[start])) start = k;
    std::vector<Vector3D> beside;
    std::vector<double> besideAt;
    for (uint32_t step = 0; step <= n; ++step) {
        const uint32_t k = (start + n - step % n) % n, previous = (k + 1) % n;
        beside.push_back(positions_[rim[k]]);
        besideAt.push_back(step == 0 ? distance(places[k])
                                     : besideAt.back() + first.d * perimeter_.step(places[previous], places[k]));
    }
    stripTriangles_.erase(stripTriangles_.begin() + static_cast<std::ptrdiff_t>(first.firstTriangle),
                          stripTriangles_.begin() + static_cast<std::ptrdiff_t>(first.endTriangle));
    ringTaken_.assign(ring_.size(), false);
    ringInside_ = !ringInside_;
    strip(first.rim, first.at, beside, besideAt);
    first.walled = true;
    return true;
}

void Apron::strip(std::span<const uint32_t> rim, std::span<const double> rimAt,
                  std::span<const std::pair<uint32_t, double>> ringAt)
{
    std::vector<Vector3D> points, beside;
    std::vector<double> besideAt;
    for (const uint32_t v : rim) points.push_back(positions_[v]);
    for (const auto& [point, distance] : ringAt) {
        beside.push_back(ring_[point]);
        besideAt.push_back(distance);
    }
    strip(points, rimAt, beside, besideAt);
}

void Apron::strip(std::span<const Vector3D> rim, std::span<const double> rimAt, std::span<const Vector3D> beside,
                  std::span<const double> besideAt)
{
    reachedSides_ = true;
    std::vector<uint32_t> r, p;
    for (const Vector3D& point : rim) r.push_back(addPoint(point));
    for (const Vector3D& point : beside) p.push_back(addPoint(point));
    stripBetween(r, rimAt, p, besideAt, stripTriangles_);
}

/// Removes the pieces with a rim that lie all within `reach` of the sides, such as a few triangles of a bottom that
/// the cut left there: squared onto the sides they would lie in them, and no strip can join them. Closed pieces, the
/// droplets, stay. Each piece is walked from its rim only until it reaches inwards, which a piece that spans the box
/// does within a row or two.
void dropPiecesAlongSides(Mesh& mesh, const Perimeter& perimeter, double reach, uint32_t threads)
{
    const auto triangles = mesh.triangles();
    const auto links = mesh.faceEdges();
    const auto positions = mesh.positions();
    enum : uint8_t { kUnseen, kQueued, kInward, kAlong };
    std::vector<uint8_t> state(triangles.size(), kUnseen);
    const auto reachesInwards = [&](uint32_t t) {
        return std::ranges::any_of(triangles[t], [&](uint32_t v) { return perimeter.depth(positions[v]) > reach; });
    };
    TriangleMask alongSides(mesh.numTriangles());
    bool any = false;
    std::vector<uint32_t> walked, pending;
    for (uint32_t start = 0; start < triangles.size(); ++start) {
        if (state[start] != kUnseen || std::ranges::count(links[start], IndexFacedge::none()) == 0) continue;
        walked.clear();
        pending.assign(1, start);
        state[start] = kQueued;
        bool inward = false;
        while (!pending.empty() && !inward) {
            const uint32_t t = pending.back();
            pending.pop_back();
            walked.push_back(t);
            inward = reachesInwards(t);
            for (const IndexFacedge& link : links[t]) {
                if (link == IndexFacedge::none()) continue;
                // A neighbour that an earlier walk reached lies in a piece already told.
                if (state[link.triangle()] == kInward) inward = true;
                if (state[link.triangle()] != kUnseen) continue;
                state[link.triangle()] = kQueued;
                pending.push_back(link.triangle());
            }
        }
        // What the walk left queued lies in the same piece.
        for (const auto* list : {&walked, &pending})
            for (const uint32_t t : *list) state[t] = inward ? kInward : kAlong;
        if (inward) continue;
        for (const uint32_t t : walked) alongSides.setBit(t);
        any = true;
    }
    // The removal builds the face adjacency anew; the vertices that no triangle uses any more stay until the apron's
    // weld.
    if (any) alongSides.removeFromMesh(mesh, threads);
}

/// Whether the triangle's shortest edge or half its least altitude is below `size`.
bool degenerate(const std::array<Vector3D, 3>& corners, double size)
{
    const auto& [p0, p1, p2] = corners;
    const auto [shortest, longest] = std::minmax({(p1 - p0).lengthSq(), (p2 - p1).lengthSq(), (p0 - p2).lengthSq()});
    return size * size > shortest || size * size > cross(p1 - p0, p2 - p0).lengthSq() / 4 / longest;
}

/// How far back, in polygon sizes, a rim that runs along a side may step and be put forward again at any height.
constexpr double kFoldPolygons = 0.25;

/// Where a rim along a side steps back by a little, as a ragged cut's rim does, and then on, squared it would fold
/// over itself in the face at nearly one height, and the strip over the fold would cross itself. Gives such vertices
/// the place along the side that the rim had reached, as (whether the place is an x, the place): those that step
/// back by under `kFoldPolygons`, and those that step back by under a polygon and rise or fall by less than they step
/// back, as where a rim climbs a nearly upright face. A rim that turns back further, under a lip, keeps its turn.
/// A vertex in reach of a second side whose neighbours along the rim lie along the first alone, as one of a ragged
/// row that runs about the reach from that second side, lies along the first: the rim only touches the second's reach
/// there, and squared onto the corner the vertex would take the rim out to the corner and back. It keeps its place
/// along the first side, or the place the rim had reached.
void unfold(std::span<const uint32_t> rim, std::span<const std::optional<double>> along,
            std::span<const Vector3D> positions, const Perimeter& perimeter, double polygonSize,
            std::vector<std::pair<uint32_t, std::pair<bool, double>>>& unfolded)
{
    const double fold = kFoldPolygons * polygonSize;
    const uint32_t n = static_cast<uint32_t>(rim.size());
    const auto sole = [&](uint32_t k) { return along[k] ? perimeter.soleSide(positions[rim[k]]) : -1; };
    // Only touches a second side's reach: along two sides, between neighbours along the same one alone.
    const auto touches = [&](uint32_t k) {
        return along[k] && sole(k) == -1 && k > 0 && k + 1 < n && sole(k - 1) != -1 && sole(k - 1) == sole(k + 1);
    };
    const auto sideOf = [&](uint32_t k) { return touches(k) ? sole(k - 1) : sole(k); };
    for (uint32_t first = 0; first < n;) {
        const int side = sideOf(first);
        uint32_t last = first;
        while (side != -1 && last + 1 < n && sideOf(last + 1) == side) ++last;
        if (last > first) {
            const bool inX = side == 0 || side == 2;
            const auto coordinate = [&](uint32_t k) { return inX ? positions[rim[k]].x : positions[rim[k]].z; };
            // A vertex along two sides next to the run, at the corner where the rim turns onto the next side, tells
            // which way the run goes: a rim that steps back just before that corner or just after it folds there as
            // it would anywhere along the side.
            const auto atCorner = [&](uint32_t k) { return along[k] && sideOf(k) == -1; };
            const uint32_t from = first > 0 && atCorner(first - 1) ? first - 1 : first;
            const uint32_t to = last + 1 < n && atCorner(last + 1) ? last + 1 : last;
            const double d = coordinate(to) >= coordinate(from) ? 1 : -1;
            double reached = coordinate(from), reachedHeight = positions[rim[from]].y;
            for (uint32_t k = from + 1; k <= last; ++k) {
                const double c = coordinate(k), back = d * (reached - c);
                if (back <= 0) {
                    reached = c;
                    reachedHeight = positions[rim[k]].y;
                    if (touches(k)) unfolded.push_back({rim[k], {inX, c}});
                } else if (back < fold || (back < polygonSize && std::abs(positions[rim[k]].y - reachedHeight) < back))
                    unfolded.push_back({rim[k], {inX, reached}});
                else if (touches(k))
                    unfolded.push_back({rim[k], {inX, c}});
            }
        }
        first = last + 1;
    }
}

/// Where a run along the sides ends below the sea `level` at a vertex where the rim leaves them, the rim may come down
/// to it from over the sea a little further along the side, as where a face that leans out over the sea meets a side
/// beside the level rim that the sea leaves along the face's foot. The strip fans that descent to the last ring point
/// before the end, while the patch joins the end to the ring points after it, so the fan's triangles to the vertices
/// below the sea, which lie ahead of the end, would cover the patch's side of the corner at the patch's own height.
/// Those vertices take the end's place along the side, with those among them that step back from it by less than a
/// fold, provided the descent from over the sea starts less than a polygon ahead: what the strip fans to them then
/// stands upright over the edge that it shares with the patch, and only its triangles over the sea, which pass over the
/// patch, reach past the end. Where the rim comes to the end below the sea from behind it instead, from over the sea or
/// from further back than a fold, as where a face that leans back from the sea comes down to a side, or a wall's foot
/// meets one, and its rim wavers there, the vertices that it leaves ahead of the end, and those between them and the
/// end, take the end's place: then nothing of the strip reaches past the end. The same holds where a run starts.
void unfoldEnds(std::span<const uint32_t> rim, std::span<const std::optional<double>> along,
                std::span<const Vector3D> positions, const Perimeter& perimeter, double polygonSize, double level,
                std::vector<std::pair<uint32_t, std::pair<bool, double>>>& unfolded)
{
    const uint32_t n = static_cast<uint32_t>(rim.size());
    const double fold = kFoldPolygons * polygonSize;
    const auto pullBack = [&](uint32_t end, uint32_t stop, int step, double d) {
        const Vector3D& e = positions[rim[end]];
        const int side = perimeter.soleSide(e);
        if (side == -1 || !(e.y < level)) return;
        const bool inX = side == 0 || side == 2;
        std::vector<uint32_t> tail;
        // The vertices of the tail up to the furthest from the end that lies ahead of it.
        std::size_t toAhead = 0;
        for (uint32_t k = end; k != stop;) {
            k = static_cast<uint32_t>(static_cast<int64_t>(k) + step);
            const Vector3D& p = positions[rim[k]];
            const double ahead = d * perimeter.step(*along[end], *along[k]);
            if (perimeter.soleSide(p) != side || !(ahead < polygonSize)) return;
            if (!(ahead > -fold)) {
                for (std::size_t j = 0; j < toAhead; ++j) unfolded.push_back({tail[j], {inX, inX ? e.x : e.z}});
                return;
            }
            if (!(p.y < level)) {
                const std::size_t count = ahead > 0 ? tail.size() : toAhead;
                for (std::size_t j = 0; j < count; ++j) unfolded.push_back({tail[j], {inX, inX ? e.x : e.z}});
                return;
            }
            tail.push_back(rim[k]);
            if (ahead > 0) toAhead = tail.size();
        }
    };
    for (uint32_t i = 0; i < n;) {
        if (!along[i]) {
            ++i;
            continue;
        }
        const uint32_t first = i;
        uint32_t last = i;
        while (last + 1 < n && along[last + 1]) ++last;
        i = last + 1;
        if (last == first) continue;
        double span = 0;
        for (uint32_t k = first + 1; k <= last; ++k) span += perimeter.step(*along[k - 1], *along[k]);
        const double d = span < 0 ? -1 : 1;
        pullBack(last, first, -1, d);
        pullBack(first, last, 1, -d);
    }
}

/// Where a rim runs along one vertical line, as it does where it turns round a corner of the inner box with more than
/// one vertex squared onto the corner, its edges there lie on that line. Should it rise and then fall along the line,
/// or fall and then rise, those edges lie over each other, and the triangles that they bound fold flat over each other
/// with opposite windings. Such a run along a line is made to rise or fall all the way from its first vertex to its
/// last: a vertex that steps back takes the height that the run had reached, and becomes one with the vertex there.
void unfoldUpright(std::span<const uint32_t> rim, std::span<Vector3D> positions)
{
    const std::size_t n = rim.size();
    const auto sameLine = [&](std::size_t a, std::size_t b) {
        const Vector3D &p = positions[rim[a % n]], &q = positions[rim[b % n]];
        return p.x == q.x && p.z == q.z;
    };
    // From a vertex that starts a run, so that no run wraps round the end of the rim.
    std::size_t start = 0;
    while (start < n && sameLine(start + n - 1, start)) ++start;
    if (start == n) return;
    for (std::size_t k = 0; k < n;) {
        std::size_t last = k;
        while (last + 1 < n && sameLine(start + last, start + last + 1)) ++last;
        if (last >= k + 2) {
            const double first = positions[rim[(start + k) % n]].y, end = positions[rim[(start + last) % n]].y;
            const double d = end >= first ? 1 : -1;
            double reached = first;
            for (std::size_t j = k + 1; j < last; ++j) {
                double& y = positions[rim[(start + j) % n]].y;
                if (d * (y - reached) >= 0)
                    reached = y;
                else
                    y = reached;
            }
            // The last vertex goes on from the height that the run had reached, or meets it there.
            double& y = positions[rim[(start + last) % n]].y;
            if (d * (y - reached) < 0) y = reached;
        }
        k = last + 1;
    }
}

/// Where a rim vertex squared onto a side has passed a vertex of the fluid beside it that lay nearer to the side, as
/// where a ragged cut leaves the rim a little further in than the surface next to it, the triangles between are
/// turned over and pass through their neighbours. Those vertices go onto the side with it, pass by pass as far as the
/// turning goes: the surface there lies in the cut, as the rim does. `unsquared` holds the positions before the
/// squaring of the vertices `squared`.
void carryPassedVertices(Mesh& mesh, std::span<const Vector3D> unsquared, std::span<const uint32_t> squared,
                         const Perimeter& perimeter)
{
    BitSet moved(mesh.numVertices());
    for (const uint32_t v : squared) moved.setBit(v);
    const auto triangles = mesh.triangles();
    constexpr uint32_t kMostPasses = 8;
    for (uint32_t pass = 0; pass < kMostPasses; ++pass) {
        std::vector<uint32_t> passed;
        const auto positions = mesh.positions();
        for (const Tuple3U& t : triangles) {
            if (std::ranges::none_of(t, [&](uint32_t v) { return moved.testBit(v); })) continue;
            const auto [a, b, c] = cornersOf(t, unsquared);
            const auto [p, q, r] = cornersOf(t, positions);
            if (!(dot(cross(b - a, c - a), cross(q - p, r - p)) < 0)) continue;
            double deepest = -HUGE_VAL;
            for (const uint32_t v : t)
                if (moved.testBit(v)) deepest = std::max(deepest, perimeter.depth(unsquared[v]));
            for (const uint32_t v : t)
                if (!moved.testBit(v) && perimeter.along(positions[v]) && perimeter.depth(positions[v]) < deepest)
                    passed.push_back(v);
        }
        if (passed.empty()) break;
        auto edited = mesh.editPositions();
        for (const uint32_t v : passed)
            if (!moved.testBit(v)) {
                perimeter.square(edited[v]);
                moved.setBit(v);
            }
    }
}

/// How far apart in height, in polygon sizes, two rim vertices squared onto one vertical line may lie and become one.
constexpr double kCornerPolygons = 1e-3;

/// How near in polygon sizes two neighbours along a rim, squared onto a side, may come and become one.
constexpr double kNeighbourPolygons = 0.1;

/// Squared onto a side, a rim vertex may land a hair from the vertex next to it along the rim, as where a rim that runs
/// along a face's foot into a side meets the vertex that the face has on the cut: what the strip or the patch joins to
/// the one then passes through the face's triangles at the other. Of two neighbours along one of `rims`, both of
/// `squared` (sorted), that lie within a tenth of a polygon on one side, away from the corners, where the squaring
/// joins the vertices of a turning rim by its own rule, the one that the squaring moved further from its place in
/// `unsquared` is put on the other, so that the two become one with the other vertices that meet. So it is where they
/// share no neighbour but the third corner of the triangle along their edge, so that no edge comes to lie in more than
/// two triangles; neither of a pair, nor a vertex next to either, takes part in another.
void meetCloseNeighbours(Mesh& mesh, std::span<const std::vector<uint32_t>> rims, std::span<const uint32_t> squared,
                         std::span<const Vector3D> unsquared, const Perimeter& perimeter, double polygonSize)
{
    const auto positions = mesh.positions();
    const double near = kNeighbourPolygons * polygonSize;
    const auto isSquared = [&](uint32_t v) { return std::ranges::binary_search(squared, v); };
    std::vector<std::pair<uint32_t, uint32_t>> pairs; // (the vertex that moves, the one whose place it takes)
    for (const std::vector<uint32_t>& rim : rims)
        for (std::size_t k = 0; k < rim.size() && rim.size() > 3; ++k) {
            const uint32_t a = rim[k], b = rim[(k + 1) % rim.size()];
            if (!isSquared(a) || !isSquared(b) || !((positions[a] - positions[b]).length() <= near)) continue;
            const int side = perimeter.soleSide(positions[a]);
            if (side == -1 || perimeter.soleSide(positions[b]) != side) continue;
            if ((positions[a] - unsquared[a]).length() >= (positions[b] - unsquared[b]).length())
                pairs.emplace_back(a, b);
            else
                pairs.emplace_back(b, a);
        }
    if (pairs.empty()) return;
    std::vector<uint32_t> ends;
    for (const auto& [a, b] : pairs) ends.insert(ends.end(), {a, b});
    std::ranges::sort(ends);
    ends.erase(std::ranges::unique(ends).begin(), ends.end());
    std::vector<std::vector<uint32_t>> neighbours(ends.size());
    const auto endOf = [&](uint32_t v) -> std::vector<uint32_t>* {
        const auto found = std::ranges::lower_bound(ends, v);
        return found != ends.end() && *found == v ? &neighbours[found - ends.begin()] : nullptr;
    };
    for (const Tuple3U& t : mesh.triangles())
        for (uint32_t e = 0; e < 3; ++e)
            if (std::vector<uint32_t>* around = endOf(t[e]))
                around->insert(around->end(), {t[(e + 1) % 3], t[(e + 2) % 3]});
    for (std::vector<uint32_t>& around : neighbours) {
        std::ranges::sort(around);
        around.erase(std::ranges::unique(around).begin(), around.end());
    }
    BitSet taken(mesh.numVertices());
    auto edited = mesh.editPositions();
    for (const auto& [a, b] : pairs) {
        if (taken.testBit(a) || taken.testBit(b)) continue;
        const std::vector<uint32_t>&aroundA = *endOf(a), &aroundB = *endOf(b);
        std::vector<uint32_t> shared;
        std::ranges::set_intersection(aroundA, aroundB, std::back_inserter(shared));
        if (shared.size() > 1) continue;
        edited[a] = edited[b];
        for (const uint32_t v : aroundA) taken.setBit(v);
        for (const uint32_t v : aroundB) taken.setBit(v);
    }
}

/// Puts the rim vertices that strips may join on the faces of the inner box. Where two of them then meet they become
/// one, and the triangles that this leaves without area go. The turns where a rim leaves a side below the sea `level`
/// are squared with the runs. The faces' links are found again over `threads` threads.
void squareRims(Mesh& mesh, const BitSet& under, const BitSet& behind, const Perimeter& perimeter, double polygonSize,
                double level, uint32_t threads)
{
    std::vector<uint32_t> squared;
    std::vector<std::pair<uint32_t, std::pair<bool, double>>> unfolded;
    std::vector<std::vector<uint32_t>> rims;
    for (std::vector<uint32_t>& whole : directedRims(mesh)) {
        const auto [rim, along, allAlong] =
            sideRuns(std::move(whole), mesh.positions(), under, behind, perimeter, polygonSize, level);
        for (uint32_t k = 0; k < rim.size(); ++k) {
            const bool inRun = allAlong || (k > 0 && along[k - 1]) || (k + 1 < rim.size() && along[k + 1]);
            if (along[k] && inRun) squared.push_back(rim[k]);
        }
        unfold(rim, along, mesh.positions(), perimeter, polygonSize, unfolded);
        if (!allAlong) unfoldEnds(rim, along, mesh.positions(), perimeter, polygonSize, level, unfolded);
        rims.push_back(rim);
    }
    for (const auto& [v, along] : unfolded) squared.push_back(v);
    std::ranges::sort(squared);
    squared.erase(std::ranges::unique(squared).begin(), squared.end());
    const std::vector<Vector3D> unsquared(mesh.positions().begin(), mesh.positions().end());
    {
        auto positions = mesh.editPositions();
        for (const uint32_t v : squared) perimeter.square(positions[v]);
        for (const auto& [v, along] : unfolded) (along.first ? positions[v].x : positions[v].z) = along.second;
        for (const std::vector<uint32_t>& rim : rims) unfoldUpright(rim, positions);
    }
    carryPassedVertices(mesh, unsquared, squared, perimeter);
    meetCloseNeighbours(mesh, rims, squared, unsquared, perimeter, polygonSize);
    // Squared onto a corner, the vertices of a rim that turns there may come to lie one over another, a far smaller
    // step apart than any polygon: they become one, so that no sliver of them pokes through what joins the corner.
    // Two vertices of a rim that runs level along a flat face into a side come to lie so on one point of the side,
    // where rounding, which follows the size, may leave them a hair apart. Those within a thousandth of a polygon of
    // the first of a run in the order of x, z and height become that first one; a vertex that sorts between two such,
    // further from the first, starts a run of its own.
    const auto positions = mesh.positions();
    const auto byLine = [&](uint32_t a, uint32_t b) {
        return std::tie(positions[a].x, positions[a].z, positions[a].y, a) <
               std::tie(positions[b].x, positions[b].z, positions[b].y, b);
    };
    std::vector<uint32_t> byPlace = squared;
    std::ranges::sort(byPlace, byLine);
    const double apart = kCornerPolygons * polygonSize;
    std::vector<std::pair<uint32_t, uint32_t>> merged; // (vertex, the one it becomes)
    for (uint32_t k = 1, first = 0; k < byPlace.size(); ++k) {
        const Vector3D &p = positions[byPlace[k]], &q = positions[byPlace[first]];
        if (std::abs(p.x - q.x) <= apart && std::abs(p.z - q.z) <= apart && std::abs(p.y - q.y) <= apart)
            merged.emplace_back(byPlace[k], byPlace[first]);
        else
            first = k;
    }
    if (!merged.empty()) {
        std::ranges::sort(merged);
        auto triangles = mesh.editTriangles();
        runParallelJobs(triangles.size(), threads, [&](uint32_t t) {
            for (uint32_t& corner : triangles[t]) {
                const auto found = std::ranges::lower_bound(merged, std::pair{corner, 0u});
                if (found != merged.end() && found->first == corner) corner = found->second;
            }
        });
        mesh.editNormalTriangles().assign(mesh.triangles());
    }
    BitSet moved(mesh.numVertices());
    for (const uint32_t v : squared) moved.setBit(v);
    const auto triangles = mesh.triangles();
    TriangleMask flat(mesh.numTriangles());
    bool any = false;
    for (uint32_t t = 0; t < triangles.size(); ++t)
        if (std::ranges::any_of(triangles[t], [&](uint32_t v) { return moved.testBit(v); }) &&
            degenerate(cornersOf(triangles[t], positions), kPatchTolerance * polygonSize)) {
            flat.setBit(t);
            any = true;
        }
    mesh.invalidateBounds();
    if (any)
        flat.removeFromMesh(mesh, threads);
    else if (!merged.empty())
        mesh.buildFaceAdjacency(threads);
}

/// A stretch of a rim along the sides of the box at or above the sea, with the places of its vertices along the
/// perimeter, taken on from the first without wrapping round.
struct HighRun {
    /// What the rim does along the sides: leaves them somewhere, lies along them all round without going round the
    /// box, or goes round it.
    enum class Rim { Leaves, Closes, Around };
    uint32_t rim;
    std::vector<uint32_t> vertices;
    std::vector<double> places;
    Rim kind = Rim::Leaves;
};

/// The stretches of the rims along the sides at or above the sea `level`, but of the rims that lie along the sides all
/// round wholly over the sea, whose cuts the apron closes itself.
std::vector<HighRun> highRuns(const Mesh& mesh, const BitSet& under, const BitSet& behind, const Perimeter& perimeter,
                              double polygonSize, double level)
{
    const auto positions = mesh.positions();
    std::vector<HighRun> runs;
    const std::vector<std::vector<uint32_t>> rims = directedRims(mesh);
    for (uint32_t r = 0; r < rims.size(); ++r) {
        auto [rim, along, allAlong] = sideRuns(rims[r], positions, under, behind, perimeter, polygonSize, level);
        const auto high = [&](uint32_t k) { return along[k] && positions[rim[k]].y >= level; };
        HighRun::Rim kind = HighRun::Rim::Leaves;
        if (allAlong) {
            // A rim that lies along the sides all round and dips below the sea has stretches over it like any other:
            // where the sides cut a sheet that rises from the water, one rim may run over the sheet's near face and the
            // water at its foot, and the rim of its far face round the box. Started below the sea, no stretch wraps
            // round the rim's end.
            double winding = 0;
            for (uint32_t k = 0; k < rim.size(); ++k)
                winding += perimeter.step(*along[k], *along[(k + 1) % rim.size()]);
            uint32_t low = 0;
            while (low < rim.size() && high(low)) ++low;
            if (low == rim.size()) continue;
            kind = std::abs(winding) > perimeter.length() / 2 ? HighRun::Rim::Around : HighRun::Rim::Closes;
            std::ranges::rotate(rim, rim.begin() + low);
            std::ranges::rotate(along, along.begin() + low);
        }
        for (uint32_t i = 0; i < rim.size();) {
            if (!high(i)) {
                ++i;
                continue;
            }
            HighRun run{r, {rim[i]}, {*along[i]}, kind};
            for (++i; i < rim.size() && high(i); ++i) {
                run.vertices.push_back(rim[i]);
                run.places.push_back(run.places.back() + perimeter.step(*along[i - 1], *along[i]));
            }
            if (std::abs(run.places.back() - run.places.front()) >= polygonSize) runs.push_back(std::move(run));
        }
    }
    return runs;
}

/// Where the top and the underside of the fluid both leave the box through the same stretch of its sides above the
/// sea, as a slab that rises through a side does, what lies between their rims there is the fluid's own cut face: a
/// band closes it, in the plane of the cut onto which the rims are squared, and joins the two rims into one, which the
/// apron then joins to the sea where it runs at or below it. Two rims that leave air between them, one over the
/// other, are not joined. Gives whether a band closed some cut.
bool closeCutsAboveSea(Mesh& mesh, const BitSet& under, const BitSet& behind, const Perimeter& perimeter,
                       double polygonSize, double level, uint32_t threads)
{
    const std::vector<HighRun> runs = highRuns(mesh, under, behind, perimeter, polygonSize, level);
    const auto positions = mesh.positions();
    const double tolerance = kWeldPolygons * polygonSize;
    std::vector<Tuple3U> bands;
    std::vector<bool> used(runs.size());
    for (uint32_t a = 0; a < runs.size(); ++a)
        for (uint32_t b = a + 1; b < runs.size() && !used[a]; ++b) {
            const HighRun &top = runs[a], &under = runs[b];
            const double d = top.places.back() > top.places.front() ? 1 : -1;
            if (used[b] || top.rim == under.rim || (under.places.back() > under.places.front() ? 1 : -1) == d) continue;
            // The apron joins rims that go round the box to each other; such a rim is joined here only to one that
            // closes along the sides without going round.
            using enum HighRun::Rim;
            if ((top.kind == Around || under.kind == Around) && top.kind != Closes && under.kind != Closes) continue;
            // Both as distances along the way the first runs, the second moved round the perimeter to lie nearest.
            std::vector<double> u, w;
            for (const double place : top.places) u.push_back(d * place);
            for (const double place : under.places) w.push_back(d * place);
            const double shift =
                perimeter.length() * std::round((u.front() + u.back() - w.front() - w.back()) / 2 / perimeter.length());
            for (double& place : w) place += shift;
            const double lo = std::max(std::ranges::min(u), std::ranges::min(w));
            const double hi = std::min(std::ranges::max(u), std::ranges::max(w));
            if (!(hi - lo >= polygonSize)) continue;
            const auto within = [&](double place) { return place >= lo - tolerance && place <= hi + tolerance; };
            const auto first = std::ranges::find_if(u, within) - u.begin();
            const auto last = u.rend() - std::ranges::find_if(u | std::views::reverse, within) - 1;
            const auto from = std::ranges::find_if(w, within) - w.begin();
            const auto to = w.rend() - std::ranges::find_if(w | std::views::reverse, within) - 1;
            if (!(last > first && to > from)) continue;
            std::vector<uint32_t> r(top.vertices.begin() + first, top.vertices.begin() + last + 1), p;
            std::vector<double> rimAt, besideAt;
            for (auto k = first; k <= last; ++k) rimAt.push_back(u[k] - lo);
            for (auto k = to; k >= from; --k) {
                p.push_back(under.vertices[k]);
                besideAt.push_back(w[k] - lo);
            }
            std::vector<Tuple3U> band;
            stripBetween(r, rimAt, p, besideAt, band);
            // Over fluid that lies between the rims the band faces out of the box.
            double outwards = 0;
            for (const Tuple3U& t : band) {
                const auto [p0, p1, p2] = cornersOf(t, positions);
                outwards += dot(cross(p1 - p0, p2 - p0), perimeter.outward((p0 + p1 + p2) * (1.0 / 3)));
            }
            if (!(outwards > 0)) continue;
            bands.insert(bands.end(), band.begin(), band.end());
            used[a] = used[b] = true;
        }
    if (bands.empty()) return false;
    {
        auto triangles = mesh.editTriangles();
        const uint32_t before = triangles.size();
        triangles.resize(before + static_cast<uint32_t>(bands.size()));
        for (std::size_t k = 0; k < bands.size(); ++k) triangles[before + static_cast<uint32_t>(k)] = bands[k];
    }
    mesh.editNormalTriangles().assign(mesh.triangles());
    mesh.releaseTopology();
    mesh.buildFaceAdjacency(threads);
    return true;
}

/// A mesh of the points and triangles, with normals that face up.
Mesh flatMesh(std::span<const Vector3D> points, std::span<const Tuple3U> triangles)
{
    Mesh mesh;
    mesh.editPositions().assign(points);
    mesh.editNormals().resize(static_cast<uint32_t>(points.size()), Vector3F{0, 1, 0});
    mesh.editTriangles().assign(triangles);
    mesh.editNormalTriangles().assign(triangles);
    return mesh;
}

Mesh Apron::build(uint32_t threads) const
{
    Mesh apron = flatMesh(stripPoints_, stripTriangles_);
    if (loopEnds_.empty() && !ringInside_) return apron;

    std::vector<Vector3D> points = loopPoints_;
    if (ringInside_)
        for (uint32_t j = 0; j < ring_.size(); ++j)
            if (!ringTaken_[j]) points.push_back(ring_[j]);
    std::vector<LoopPolygon> loops;
    for (uint32_t l = 0; l < loopEnds_.size(); ++l) {
        const uint32_t from = l == 0 ? 0 : loopEnds_[l - 1];
        loops.emplace_back(std::span<const Vector3D>(points).subspan(from, loopEnds_[l] - from));
    }
    // Inside the ring, the patch fills what lies inside none of the rims, or inside two, as the floor of a dry
    // island's hole inside the fluid.
    const auto dropped = [&](const Vector3D& centroid) {
        bool inside = ringInside_;
        for (const LoopPolygon& loop : loops) inside ^= loop.contains(centroid);
        return !inside;
    };
    // The rims are edges of the patch, so that no triangle of it reaches over a ragged rim into the fluid.
    std::vector<std::pair<uint32_t, uint32_t>> rimEdges;
    for (uint32_t l = 0; l < loopEnds_.size(); ++l) {
        const uint32_t from = l == 0 ? 0 : loopEnds_[l - 1];
        for (uint32_t i = from; i < loopEnds_[l]; ++i) rimEdges.emplace_back(i, i + 1 < loopEnds_[l] ? i + 1 : from);
    }
    // Where the fluid overhangs its rim, as an underside that the rim climbs does, a triangle of the patch between two
    // rim points at different heights can pass through it: another diagonal is taken there.
    Mesh patch;
    if (triangles_.empty()) {
        ExtensionPatch(points, polygonSize_).build(dropped, rimEdges, patch);
    } else {
        const FluidCrossings crossings(positions_, triangles_, points, polygonSize_, threads);
        ExtensionPatch(points, polygonSize_).build(dropped, rimEdges, patch, std::cref(crossings));
    }
    patch.cullFaces(kPatchTolerance * polygonSize_);
    apron.append(patch);
    return apron;
}

/// Where a triangle of the fluid at a rim faces down, as one of a ragged rim at the sea level may, the rim folds back
/// over it seen from above, and the patch, which fills what lies outside the rim seen so, fills the fold with a copy of
/// it that faces up. The two lie on each other with opposite windings, and the edge that they share with the fluid's
/// next triangle lies in three triangles or more. Both go: the patch then meets the fluid along that edge, as it would
/// had the fluid's rim run there, and what goes of the fluid faced away from the sky. The triangles from `firstAdded`
/// on are the apron's, welded to the fluid's.
void dropFoldedCopies(Mesh& mesh, uint32_t firstAdded, uint32_t threads)
{
    const auto triangles = mesh.triangles();
    const auto corners = [](const Tuple3U& t) {
        std::array<uint32_t, 3> sorted{t[0], t[1], t[2]};
        std::ranges::sort(sorted);
        return sorted;
    };
    std::vector<std::pair<std::array<uint32_t, 3>, uint32_t>> added;
    for (uint32_t t = firstAdded; t < triangles.size(); ++t) added.emplace_back(corners(triangles[t]), t);
    std::ranges::sort(added);
    const auto reversed = [](const Tuple3U& a, const Tuple3U& b) {
        for (uint32_t k = 0; k < 3; ++k)
            if (a[k] == b[0] && a[(k + 2) % 3] == b[1] && a[(k + 1) % 3] == b[2]) return true;
        return false;
    };
    // A copy's corners are all the apron's, which few of the fluid's triangles have: those are told apart over the
    // threads first.
    BitSet ofApron(mesh.numVertices()), mayBeCopied(firstAdded);
    for (uint32_t t = firstAdded; t < triangles.size(); ++t)
        for (const uint32_t v : triangles[t]) ofApron.setBit(v);
    markWhere(mayBeCopied, threads, [&](uint32_t t) {
        return ofApron.testBit(triangles[t][0]) && ofApron.testBit(triangles[t][1]) && ofApron.testBit(triangles[t][2]);
    });
    TriangleMask copies(mesh.numTriangles());
    bool any = false;
    mayBeCopied.forEachSetBit([&](uint32_t t) {
        const std::array<uint32_t, 3> key = corners(triangles[t]);
        for (auto found = std::ranges::lower_bound(added, std::pair{key, 0u});
             found != added.end() && found->first == key; ++found)
            if (!copies.testBit(found->second) && reversed(triangles[t], triangles[found->second])) {
                copies.setBit(t);
                copies.setBit(found->second);
                any = true;
                break;
            }
    });
    if (any) removeMarkedTriangles(mesh, copies, threads);
}

} // namespace

int32_t cellCount(double extent, double size)
{
    const double count = std::floor(extent / size);
    if (!(size > 0 && count >= 1)) return 0;
    return count < std::numeric_limits<int32_t>::max() ? static_cast<int32_t>(count)
                                                       : std::numeric_limits<int32_t>::max();
}

Droplets dropletsInBox(const Mesh& mesh, const Box3& inner, double size, double level)
{
    const MeshComponents pieces(mesh);
    std::vector<Box3> bounds(pieces.count(), Box3{Vector3D::all(HUGE_VAL), Vector3D::all(-HUGE_VAL)});
    std::vector<bool> inBox(pieces.count());
    const auto positions = mesh.positions();
    for (uint32_t v = 0; v < positions.size(); ++v) {
        const uint32_t piece = pieces.label[v];
        if (piece >= pieces.count()) continue;
        bounds[piece].min = componentMin(bounds[piece].min, positions[v]);
        bounds[piece].max = componentMax(bounds[piece].max, positions[v]);
        if (inner.contains(positions[v])) inBox[piece] = true;
    }
    Droplets droplets{BitSet(mesh.numVertices()), BitSet(mesh.numVertices())};
    for (uint32_t v = 0; v < positions.size(); ++v) {
        const uint32_t piece = pieces.label[v];
        if (piece >= pieces.count() || !inBox[piece]) continue;
        const Box3& b = bounds[piece];
        const Vector3D extent = b.max - b.min;
        if (!(extent.x < size && extent.y < size && extent.z < size)) continue;
        const bool pastSide =
            b.min.x < inner.min.x || b.max.x > inner.max.x || b.min.z < inner.min.z || b.max.z > inner.max.z;
        (pastSide && b.min.y < level ? droplets.intoSea : droplets.whole).setBit(v);
    }
    return droplets;
}

namespace {

/// The triangles, but those of the droplets in `whole` and `intoSea`, that reach across the floor of `inner` in bands
/// that reach no side of it, the triangles of a band meeting each other at their corners: the floor cuts such a band
/// along a rim that closes off the sides, as round the foot of a dry island's hole.
BitSet closedFloorBands(const Mesh& mesh, const Box3& inner, const BitSet& whole, const BitSet& intoSea,
                        uint32_t threads)
{
    const auto triangles = mesh.triangles();
    const auto positions = mesh.positions();
    const double floor = inner.min.y;
    std::vector<uint32_t> band, parent;
    std::vector<uint32_t> at(mesh.numVertices(), UINT32_MAX); // a band triangle at each corner, as placed in `band`
    const auto root = [&](uint32_t k) {
        while (parent[k] != k) k = parent[k] = parent[parent[k]];
        return k;
    };
    BitSet acrossFloor(mesh.numTriangles());
    markWhere(acrossFloor, threads, [&](uint32_t t) {
        const auto& c = triangles[t];
        if (whole.testBit(c[0]) || intoSea.testBit(c[0])) return false;
        const auto [low, high] = std::minmax({positions[c[0]].y, positions[c[1]].y, positions[c[2]].y});
        return low < floor && high >= floor;
    });
    acrossFloor.forEachSetBit([&](uint32_t t) {
        const auto& c = triangles[t];
        const uint32_t k = static_cast<uint32_t>(band.size());
        band.push_back(t);
        parent.push_back(k);
        for (const uint32_t v : c)
            if (at[v] == UINT32_MAX)
                at[v] = k;
            else
                parent[root(at[v])] = root(k);
    });
    std::vector<bool> reachesSide(band.size());
    for (uint32_t k = 0; k < band.size(); ++k)
        for (const uint32_t v : triangles[band[k]]) {
            const Vector3D& p = positions[v];
            if (!(p.x >= inner.min.x && p.x <= inner.max.x && p.z >= inner.min.z && p.z <= inner.max.z))
                reachesSide[root(k)] = true;
        }
    BitSet closed(mesh.numTriangles());
    for (uint32_t k = 0; k < band.size(); ++k)
        if (!reachesSide[root(k)]) closed.setBit(band[k]);
    return closed;
}

/// Cuts the triangles of the bands that `closedFloorBands` gives off along the floor of `inner`: the rim that the
/// floor cuts round the foot of a dry island's hole then lies in its plane, as the cut of a side of the box lies in
/// the side's, and the patch that floors the hole there lies flat. Where a band reaches a side, the floor's rim joins
/// the rims along the sides, and the cut takes its triangles whole, but for those whose corners below the floor lie in
/// it, within `kOnLevel` polygons, which are put on it, as are their corners that lie that near over it. The parts
/// above the floor are added to the mesh; gives the triangles that they replace, and those that reach below the floor,
/// which go.
TriangleMask cutAlongFloor(Mesh& mesh, const Box3& inner, const BitSet& whole, const BitSet& intoSea,
                           double polygonSize, uint32_t threads)
{
    const BitSet closed = closedFloorBands(mesh, inner, whole, intoSea, threads);
    const auto triangles = mesh.triangles();
    const auto positions = mesh.positions();
    const uint32_t count = static_cast<uint32_t>(triangles.size());
    TriangleMask going(count);
    markWhere(going, threads, [&](uint32_t t) {
        return !whole.testBit(triangles[t][0]) &&
               std::ranges::any_of(triangles[t], [&](uint32_t v) { return positions[v].y < inner.min.y; });
    });
    const double onLevel = kOnLevel * polygonSize;
    sliceAtLevel(mesh, closed, inner.min.y, onLevel, going);
    // A row of the fluid's vertices that runs along the floor, as where a lattice plane of the polygons meets it, lies
    // a hair above or below it by turns after the smoothing. Taken whole with every triangle on a vertex a hair below,
    // the row left the rim along the floor stepping up by a row of triangles and back, and the patch's chords across
    // the steps lay in the face over them; put on the floor, the row stays with the triangles over it. The corners a
    // hair above go on it too, as a slice puts them: left over it between corners put on it, each was a notch in the
    // rim, and a notch that bulges out over the sea, zipped shut from the floor, leant out over the patch below it.
    {
        const auto unsliced = mesh.triangles();
        auto edited = mesh.editPositions();
        for (uint32_t t = 0; t < count; ++t)
            if (!closed.testBit(t) && going.testBit(t))
                for (const uint32_t v : unsliced[t])
                    if (std::abs(edited[v].y - inner.min.y) <= onLevel) edited[v].y = inner.min.y;
    }
    // A triangle whose corners below the floor lay so near it that they were put on it stays whole: it no longer
    // reaches below, and no slice splits its edges. The slices add triangles after the others.
    const auto sliced = mesh.triangles();
    const auto moved = mesh.positions();
    for (uint32_t t = 0; t < count; ++t)
        if (!whole.testBit(sliced[t][0]) &&
            std::ranges::none_of(sliced[t], [&](uint32_t v) { return moved[v].y < inner.min.y; }))
            going.clearBit(t);
    return going;
}

} // namespace

BitSet ExtensionBuilder::cutOutsideInnerBox(Mesh& mesh) const
{
    const double ps = stages_.polygonSize_;
    const Box3 inner{box().min + Vector3D::all(ps), box().max - Vector3D::all(ps)};
    const auto [whole, intoSea] = dropletsInBox(mesh, inner, kDropletPolygons * ps, seaLevel_);
    TriangleMask outside = cutAlongFloor(mesh, inner, whole, intoSea, ps, stages_.threads_);
    const auto positions = mesh.positions();
    const auto triangles = mesh.triangles();
    markWhere(outside, stages_.threads_, [&](uint32_t t) {
        return intoSea.testBit(triangles[t][0]) ||
               (!whole.testBit(triangles[t][0]) &&
                !std::ranges::all_of(triangles[t], [&](uint32_t v) { return inner.contains(positions[v]); }));
    });
    const uint32_t kept = mesh.numTriangles() - outside.count();
    // The cut keeps the order of the triangles that stay.
    BitSet droplets(kept);
    for (uint32_t t = 0, after = 0; t < triangles.size(); ++t) {
        if (outside.testBit(t)) continue;
        if (whole.testBit(triangles[t][0])) droplets.setBit(after);
        ++after;
    }
    removeMarkedTriangles(mesh, outside, stages_.threads_);
    return droplets;
}

void ExtensionBuilder::buildApron(Mesh& mesh) const
{
    if (mesh.faceEdges().size() != mesh.numTriangles()) mesh.buildFaceAdjacency(stages_.threads_);
    const double ps = stages_.polygonSize_;
    const Perimeter perimeter(box(), ps, kSideReach * ps);
    dropPiecesAlongSides(mesh, perimeter, kSideReach * ps, stages_.threads_);
    // The cut leaves the rim ragged, up to a cell inside the inner box. Squared onto the faces of that box, the rim
    // along each side lies in one plane, and the strips, which lie between that plane and the perimeter, pass outside
    // the fluid, also where a lip overhangs the cut further out than its top. Only the runs that strips may join are
    // squared: the turns where a rim leaves a side go round the patch.
    // The rim vertices under others keep their indices through the squaring and the closing of cuts, which only drop
    // and add triangles.
    const BitSet under = rimsUnderOthers(mesh, perimeter, ps, seaLevel_);
    const BitSet behind = rimsBehindFluid(mesh, perimeter);
    squareRims(mesh, under, behind, perimeter, ps, seaLevel_, stages_.threads_);
    const bool closed = closeCutsAboveSea(mesh, under, behind, perimeter, ps, seaLevel_, stages_.threads_);
    const Apron apron(mesh, under, behind, box(), ps, seaLevel_);
    // Without a positive polygon size there is no gap for a strip to span.
    if (mesh.numTriangles() != 0 && stages_.polygonSize_ > 0 && !apron.reachedSides() && !closed)
        logMessage(stages_.logCallback_, LogLevel::Warning,
                   "The fluid reaches no side of the projection box, less one polygon size: the sea goes round it");
    // The apron's points on the rim are copies of the rim's, and no other point of the mesh need join another.
    Mesh joined = apron.build(stages_.threads_);
    if (!apron.flatInCaps().empty()) {
        TriangleMask flat(mesh.numTriangles());
        for (const uint32_t t : apron.flatInCaps()) flat.setBit(t);
        flat.removeFromMesh(mesh, stages_.threads_);
    }
    const uint32_t fluidTriangles = mesh.numTriangles();
    mesh.append(joined);
    weldPatch(mesh, 0, stages_.threads_);
    dropFoldedCopies(mesh, fluidTriangles, stages_.threads_);
}
void weldPatch(Mesh& mesh, double tolerance, uint32_t threads)
{
    mesh.editNormalTriangles().assign(mesh.triangles());
    if (mesh.numVertices() != 0) {
        const PositionGroups groups = groupPositions(mesh.positions(), tolerance > 0 ? tolerance : 0, threads);
        if (mesh.normals().size() == mesh.numVertices())
            mesh.editNormals().assign(std::span<const Vector3F>(groups.gather(mesh.normals())));
        mesh.editPositions().assign(std::span<const Vector3D>(groups.gather(mesh.positions())));
        const auto renumber = [&](SharedArray<Tuple3U> triangles) {
            runParallelJobs(triangles.size(), threads, [&](uint32_t t) {
                for (uint32_t& corner : triangles[t]) corner = groups.groupOf[corner];
            });
        };
        renumber(mesh.editTriangles());
        renumber(mesh.editNormalTriangles());
        mesh.releaseTopology();
    }
    mesh.removeUnusedNormals();
    mesh.removeUnusedVertices();
}

} // namespace corvane
