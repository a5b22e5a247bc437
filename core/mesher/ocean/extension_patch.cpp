#include "core/mesher/ocean/extension_patch.h"

#include "core/foundation/random.h"

#include <algorithm>
#include <deque>
#include <limits>
#include <map>
#include <numeric>
#include <optional>
#include <ranges>

namespace corvane {
namespace {

constexpr double kJitter = 1e-4; ///< In polygon sizes.
constexpr uint32_t kJitterSeed = 1234;
constexpr int32_t kNone = -1;

double largestMagnitude(std::initializer_list<double> values)
{
    double largest = 0;
    for (const double value : values) largest = std::max(largest, std::abs(value));
    return largest;
}

// Each tolerance below bounds a quantity by the same power of length as that quantity: a cross or dot product of two
// vectors by the product of their largest components, squared lengths, and the sum of the circumcircle test by the
// product of both. So points scaled by any factor are triangulated alike.

/// 1 when `q` lies right of the line from `a` to `b`, -1 when left, 0 when on it within the tolerance.
int lineSide(const Vector2D& q, const Vector2D& a, const Vector2D& b)
{
    const Vector2D d = b - a, r = q - a;
    const double t = r.x * d.y - r.y * d.x;
    const double tolerance = kPatchTolerance * largestMagnitude({d.x, d.y}) * largestMagnitude({r.x, r.y});
    return t > tolerance ? 1 : t < -tolerance ? -1 : 0;
}

/// For the anticlockwise quadrilateral p0 p1 p2 p3: 1 when the diagonal p0-p2 leaves no point inside a circumcircle,
/// -1 when p1-p3 does, 0 when the four lie on one circle.
int circumcircleTest(const Vector2D& p0, const Vector2D& p1, const Vector2D& p2, const Vector2D& p3)
{
    const Vector2D a = p1 - p0, b = p3 - p0, c = p1 - p2, d = p3 - p2;
    const double ca = a.x * b.x + a.y * b.y, cb = c.x * d.x + c.y * d.y;
    const double lengthA = largestMagnitude({a.x, a.y, b.x, b.y}), lengthB = largestMagnitude({c.x, c.y, d.x, d.y});
    const double tolA = kPatchTolerance * lengthA * lengthA, tolB = kPatchTolerance * lengthB * lengthB;
    if (ca > tolA && cb > tolB) return -1;
    if (ca < -tolA && cb < -tolB) return 1;
    const double s = (a.x * b.y - b.x * a.y) * cb + (d.x * c.y - c.x * d.y) * ca;
    const double tolerance = tolA * lengthB * lengthB;
    return s > tolerance ? -1 : s < -tolerance ? 1 : 0;
}

/// Whether `a` and `b` lie apart in x or in y by more than the tolerance of their coordinates, or of `extent`, the
/// size of the point set, where the coordinates are smaller.
bool distinct(const Vector2D& a, const Vector2D& b, double extent)
{
    const auto apart = [extent](double u, double v) {
        return std::abs(u - v) > kPatchTolerance * (std::max(std::abs(u), std::abs(v)) + extent);
    };
    return apart(a.x, b.x) || apart(a.y, b.y);
}

/// The triangulation of points in lexicographic order. The hull is a ring of points that runs anticlockwise; each of
/// its edges starts at a point and borders one triangle.
class Sweep {
public:
    explicit Sweep(std::span<const Vector2D> points)
        : points_(points), next_(points.size()), previous_(points.size()), hullTriangle_(points.size())
    {}

    PatchError run();

    std::vector<Tuple3U> triangles() const
    {
        std::vector<Tuple3U> result;
        result.reserve(triangles_.size());
        for (const Triangle& t : triangles_) result.push_back({t.v[0], t.v[1], t.v[2]});
        return result;
    }

private:
    /// Corners anticlockwise; `n[k]` lies across the edge from corner k to the next corner.
    struct Triangle {
        std::array<uint32_t, 3> v;
        std::array<int32_t, 3> n;
    };

    void startFan(uint32_t apex);
    bool insert(uint32_t point, uint32_t last);
    bool sees(uint32_t point, uint32_t edge) const
    {
        return lineSide(points_[point], points_[edge], points_[next_[edge]]) == 1;
    }
    std::optional<uint32_t> visibleEdge(uint32_t point, uint32_t last) const;
    void swapDiagonals(uint32_t point);

    uint32_t edgeIndex(const Triangle& t, uint32_t from) const { return t.v[0] == from ? 0 : t.v[1] == from ? 1 : 2; }
    void relink(int32_t triangle, int32_t from, int32_t to)
    {
        if (triangle == kNone) return;
        for (int32_t& n : triangles_[triangle].n)
            if (n == from) n = to;
    }
    int32_t add(Triangle t)
    {
        triangles_.push_back(t);
        return static_cast<int32_t>(triangles_.size() - 1);
    }

    std::span<const Vector2D> points_;
    std::vector<Triangle> triangles_;
    std::vector<uint32_t> next_, previous_;
    std::vector<int32_t> hullTriangle_;
    std::vector<int32_t> stack_;
};

PatchError Sweep::run()
{
    const uint32_t n = static_cast<uint32_t>(points_.size());
    double extent = 0;
    if (n > 0) {
        const auto [low, high] = std::ranges::minmax(points_ | std::views::transform(&Vector2D::y));
        extent = std::max(points_.back().x - points_.front().x, high - low);
    }
    for (uint32_t i = 1; i < n; ++i)
        if (!distinct(points_[i - 1], points_[i], extent)) return PatchError::CoincidentPoints;
    if (n < 3) return PatchError::TooFewPoints;
    uint32_t apex = 2;
    while (apex < n && lineSide(points_[apex], points_[0], points_[1]) == 0) ++apex;
    if (apex == n) return PatchError::TooFewPoints;

    startFan(apex);
    // A point that lies on the hull within the tolerance sees no edge of it and stays out; the next point looks for
    // its edges from the last point that went in.
    uint32_t last = apex;
    for (uint32_t point = apex + 1; point < n; ++point)
        if (insert(point, last)) last = point;
    return PatchError::None;
}

/// Joins the collinear points before `apex` to it.
void Sweep::startFan(uint32_t apex)
{
    const bool left = lineSide(points_[apex], points_[0], points_[1]) < 0;
    const auto link = [&](uint32_t from, uint32_t to, int32_t triangle) {
        next_[from] = to;
        previous_[to] = from;
        hullTriangle_[from] = triangle;
    };
    const int32_t last = static_cast<int32_t>(apex) - 2;
    for (int32_t i = 0; i <= last; ++i) {
        const uint32_t a = i, b = i + 1;
        const int32_t before = i > 0 ? i - 1 : kNone, after = i < last ? i + 1 : kNone;
        if (left) {
            add({{a, b, apex}, {kNone, after, before}});
            link(a, b, i);
        } else {
            add({{b, a, apex}, {kNone, before, after}});
            link(b, a, i);
        }
    }
    if (left) {
        link(apex - 1, apex, last);
        link(apex, 0, 0);
    } else {
        link(0, apex, 0);
        link(apex, apex - 1, last);
    }
}

/// The hull edge that `point` sees next to the point inserted before it, else any that it sees.
std::optional<uint32_t> Sweep::visibleEdge(uint32_t point, uint32_t last) const
{
    if (sees(point, last)) return last;
    if (sees(point, previous_[last])) return previous_[last];
    uint32_t edge = next_[last];
    for (; edge != last; edge = next_[edge])
        if (sees(point, edge)) return edge;
    return std::nullopt;
}

/// Adds `point` beyond the hull that `last`, the point added before it, lies on. False when it sees no hull edge.
bool Sweep::insert(uint32_t point, uint32_t last)
{
    const std::optional<uint32_t> seen = visibleEdge(point, last);
    if (!seen) return false;
    uint32_t first = *seen;
    for (uint32_t steps = 0; sees(point, previous_[first]) && steps < points_.size(); ++steps) first = previous_[first];

    // One triangle (b, a, point) on every hull edge a-b that the point sees, each joined to the one before it.
    int32_t before = kNone;
    uint32_t edge = first;
    do {
        const uint32_t a = edge, b = next_[edge];
        const int32_t outer = hullTriangle_[a];
        const int32_t t = add({{b, a, point}, {outer, before, kNone}});
        triangles_[outer].n[edgeIndex(triangles_[outer], a)] = t;
        if (before != kNone)
            triangles_[before].n[2] = t;
        else
            hullTriangle_[a] = t;
        stack_.push_back(t);
        before = t;
        edge = b;
    } while (edge != first && sees(point, edge));

    next_[first] = point;
    previous_[point] = first;
    next_[point] = edge;
    previous_[edge] = point;
    hullTriangle_[point] = before;
    swapDiagonals(point);
    return true;
}

/// Swaps the edges opposite `point` of the triangles on the stack until each passes the circumcircle test.
void Sweep::swapDiagonals(uint32_t point)
{
    while (!stack_.empty()) {
        const int32_t t = stack_.back();
        stack_.pop_back();
        const uint32_t k = edgeIndex(triangles_[t], point);
        const uint32_t x = triangles_[t].v[(k + 1) % 3], y = triangles_[t].v[(k + 2) % 3];
        const int32_t u = triangles_[t].n[(k + 1) % 3];
        if (u == kNone) continue;
        const uint32_t e = edgeIndex(triangles_[u], y);
        const uint32_t w = triangles_[u].v[(e + 2) % 3];
        if (circumcircleTest(points_[point], points_[x], points_[w], points_[y]) != 1) continue;

        const int32_t a = triangles_[t].n[k], b = triangles_[u].n[(e + 1) % 3];
        const int32_t c = triangles_[u].n[(e + 2) % 3], d = triangles_[t].n[(k + 2) % 3];
        triangles_[t] = {{point, x, w}, {a, b, u}};
        triangles_[u] = {{point, w, y}, {t, c, d}};
        relink(b, u, t);
        relink(d, t, u);
        if (b == kNone) hullTriangle_[x] = t;
        if (c == kNone) hullTriangle_[w] = u;
        if (d == kNone) hullTriangle_[y] = u;
        stack_.push_back(t);
        stack_.push_back(u);
    }
}

/// Twice the signed area of the triangle a b c: positive when it runs anticlockwise.
double orientation(const Vector2D& a, const Vector2D& b, const Vector2D& c)
{
    return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
}

/// Whether the segments a-b and c-d cross at a point inside both.
bool segmentsCross(const Vector2D& a, const Vector2D& b, const Vector2D& c, const Vector2D& d)
{
    const double abc = orientation(a, b, c), abd = orientation(a, b, d);
    const double cda = orientation(c, d, a), cdb = orientation(c, d, b);
    return ((abc > 0 && abd < 0) || (abc < 0 && abd > 0)) && ((cda > 0 && cdb < 0) || (cda < 0 && cdb > 0));
}

using EdgeKey = uint64_t;

EdgeKey edgeKey(uint32_t a, uint32_t b)
{
    return uint64_t{std::min(a, b)} << 32 | std::max(a, b);
}

/// The triangles on each edge of a triangulation, kept up to date by `link` as its triangles change.
struct EdgeTriangles {
    explicit EdgeTriangles(const std::vector<Tuple3U>& triangles) : triangles(triangles)
    {
        for (uint32_t t = 0; t < triangles.size(); ++t) link(t, true);
    }

    /// Adds triangle `t` to its edges, or takes it off them.
    void link(uint32_t t, bool add)
    {
        for (uint32_t k = 0; k < 3; ++k) {
            auto& on = sides[edgeKey(triangles[t][k], triangles[t][(k + 1) % 3])];
            if (add)
                on.push_back(t);
            else
                std::erase(on, t);
        }
    }

    const std::vector<Tuple3U>& triangles;
    std::map<EdgeKey, std::vector<uint32_t>> sides;
};

/// Makes every edge of `required` an edge of the anticlockwise triangles by swapping the diagonals of the convex
/// quadrilaterals that it crosses. An edge that crosses another of them, or a point, stays as it can; the swaps are
/// bounded.
void recoverEdges(std::span<const Vector2D> points, std::vector<Tuple3U>& triangles,
                  std::span<const std::pair<uint32_t, uint32_t>> required)
{
    EdgeTriangles edges(triangles);
    auto& sides = edges.sides;
    const auto link = [&](uint32_t t, bool add) { edges.link(t, add); };
    const auto apexOf = [&](uint32_t t, uint32_t u, uint32_t v) {
        for (const uint32_t corner : triangles[t])
            if (corner != u && corner != v) return corner;
        return u;
    };
    for (const auto& [a, b] : required) {
        if (a == b || a >= points.size() || b >= points.size()) continue;
        const auto present = sides.find(edgeKey(a, b));
        if (present != sides.end() && !present->second.empty()) continue;
        std::deque<std::pair<uint32_t, uint32_t>> crossing;
        for (const auto& [key, on] : sides) {
            const uint32_t u = static_cast<uint32_t>(key >> 32), v = static_cast<uint32_t>(key);
            if (!on.empty() && u != a && u != b && v != a && v != b &&
                segmentsCross(points[a], points[b], points[u], points[v]))
                crossing.emplace_back(u, v);
        }
        for (std::size_t budget = 16 * crossing.size() + 64; !crossing.empty() && budget > 0; --budget) {
            const auto [u, v] = crossing.front();
            crossing.pop_front();
            const auto on = sides.find(edgeKey(u, v));
            if (on == sides.end() || on->second.size() != 2) continue;
            const uint32_t t1 = on->second[0], t2 = on->second[1];
            const uint32_t p = apexOf(t1, u, v), q = apexOf(t2, u, v);
            if (!segmentsCross(points[u], points[v], points[p], points[q])) {
                crossing.emplace_back(u, v);
                continue;
            }
            link(t1, false);
            link(t2, false);
            const bool pLeft = orientation(points[u], points[v], points[p]) > 0;
            const uint32_t left = pLeft ? p : q, right = pLeft ? q : p;
            triangles[t1] = {right, v, left};
            triangles[t2] = {left, u, right};
            link(t1, true);
            link(t2, true);
            if (p != a && p != b && q != a && q != b && segmentsCross(points[a], points[b], points[p], points[q]))
                crossing.emplace_back(p, q);
        }
    }
}

/// Re-triangulates the kept triangles around those that `crossings` counts crossings for, where another triangulation
/// of the same polygon crosses less: the polygon of a crossing triangle and the kept triangles up to two edges away
/// from it that are none of `required`, or of those one edge away where the larger is no simple polygon. Of the
/// triangulations of that polygon the one that crosses least is taken, and of those the one whose triangles are most
/// compact. Each change lowers the count of all kept triangles, so the changes end; they are bounded all the same.
class CrossingRepair {
public:
    CrossingRepair(std::span<const Vector2D> plane, std::span<const Vector3D> points, std::vector<Tuple3U>& triangles,
                   std::span<const std::pair<uint32_t, uint32_t>> required,
                   const std::function<bool(const Vector3D&)>& dropped,
                   const std::function<uint32_t(const std::array<Vector3D, 3>&)>& crossings)
        : plane_(plane), points_(points), triangles_(triangles), dropped_(dropped), crossings_(crossings)
    {
        for (const auto& [a, b] : required) fixed_.push_back(edgeKey(a, b));
        std::ranges::sort(fixed_);
    }

    void run()
    {
        counts_.assign(triangles_.size(), 0);
        kept_.assign(triangles_.size(), false);
        std::vector<uint32_t> pending;
        for (uint32_t t = 0; t < triangles_.size(); ++t) {
            // A triangle that only the jitter gives an area, between points along one side of the box, is none seen
            // from above and passes through nothing. Taken into a cavity, it would shut in the point between the
            // others, and the cavity's outline would be no simple polygon.
            kept_[t] = kept(triangles_[t]) && !flat(triangles_[t]);
            if (kept_[t]) counts_[t] = count(triangles_[t]);
            if (counts_[t] != 0) pending.push_back(t);
        }
        if (pending.empty()) return;
        edges_.emplace(triangles_);
        for (std::size_t budget = 4 * pending.size() + 16; !pending.empty() && budget > 0; --budget) {
            const uint32_t t = pending.back();
            pending.pop_back();
            if (counts_[t] == 0) continue;
            for (const uint32_t reach : {2u, 1u}) {
                const std::vector<uint32_t> cavity = around(t, reach);
                if (!retriangulate(cavity)) continue;
                for (const uint32_t changed : cavity)
                    if (counts_[changed] != 0) pending.push_back(changed);
                break;
            }
        }
    }

private:
    static constexpr std::size_t kMostCavityTriangles = 12;

    std::array<Vector3D, 3> cornersAt(const Tuple3U& t) const { return {points_[t[0]], points_[t[1]], points_[t[2]]}; }
    bool kept(const Tuple3U& t) const
    {
        const auto [p0, p1, p2] = cornersAt(t);
        return !dropped_((p0 + p1 + p2) * (1.0 / 3));
    }
    uint32_t count(const Tuple3U& t) const { return crossings_(cornersAt(t)); }
    /// Whether the corners, as they are without the jitter, lie on one line seen from above.
    bool flat(const Tuple3U& t) const
    {
        const auto [p0, p1, p2] = cornersAt(t);
        return (p1.x - p0.x) * (p2.z - p0.z) - (p1.z - p0.z) * (p2.x - p0.x) == 0;
    }

    void link(uint32_t t, bool add) { edges_->link(t, add); }

    /// `t` and the kept triangles up to `reach` edges from it across edges that are not required.
    std::vector<uint32_t> around(uint32_t t, uint32_t reach) const
    {
        std::vector<uint32_t> cavity{t};
        for (std::size_t from = 0, ring = 0; ring < reach; ++ring) {
            const std::size_t to = cavity.size();
            for (; from < to; ++from)
                for (uint32_t k = 0; k < 3; ++k) {
                    const Tuple3U& corners = triangles_[cavity[from]];
                    const EdgeKey edge = edgeKey(corners[k], corners[(k + 1) % 3]);
                    if (std::ranges::binary_search(fixed_, edge)) continue;
                    for (const uint32_t other : edges_->sides.at(edge))
                        if (kept_[other] && std::ranges::count(cavity, other) == 0 &&
                            cavity.size() < kMostCavityTriangles)
                            cavity.push_back(other);
                }
        }
        return cavity;
    }

    /// The boundary of the triangles, anticlockwise, when they make a simple polygon with every corner on it.
    std::optional<std::vector<uint32_t>> outline(std::span<const uint32_t> cavity) const
    {
        std::vector<std::pair<uint32_t, uint32_t>> edges;
        for (const uint32_t t : cavity)
            for (uint32_t k = 0; k < 3; ++k) edges.emplace_back(triangles_[t][k], triangles_[t][(k + 1) % 3]);
        std::vector<std::pair<uint32_t, uint32_t>> boundary;
        for (const auto& [a, b] : edges)
            if (std::ranges::count(edges, std::pair{b, a}) == 0) boundary.emplace_back(a, b);
        std::ranges::sort(boundary);
        std::vector<uint32_t> loop;
        for (uint32_t v = boundary.empty() ? 0 : boundary.front().first; loop.size() <= boundary.size();) {
            const auto next = std::ranges::lower_bound(boundary, std::pair{v, 0u});
            if (next == boundary.end() || next->first != v || (next + 1 != boundary.end() && (next + 1)->first == v))
                return std::nullopt;
            loop.push_back(v);
            v = next->second;
            if (v == loop.front()) break;
        }
        if (loop.size() != boundary.size() || loop.size() != cavity.size() + 2) return std::nullopt;
        return loop;
    }

    /// Whether the diagonal from `a` to `b` of the polygon `loop` lies inside it and joins no two points that an edge
    /// outside the cavity joins already.
    bool diagonal(std::span<const uint32_t> loop, std::span<const uint32_t> cavity, uint32_t a, uint32_t b) const
    {
        if (const auto on = edges_->sides.find(edgeKey(a, b)); on != edges_->sides.end())
            for (const uint32_t t : on->second)
                if (std::ranges::count(cavity, t) == 0) return false;
        for (std::size_t k = 0; k < loop.size(); ++k) {
            const uint32_t u = loop[k], v = loop[(k + 1) % loop.size()];
            if (u != a && u != b && v != a && v != b && segmentsCross(plane_[a], plane_[b], plane_[u], plane_[v]))
                return false;
        }
        const Vector2D middle = (plane_[a] + plane_[b]) * 0.5;
        bool inside = false;
        for (std::size_t k = 0; k < loop.size(); ++k) {
            const Vector2D& p = plane_[loop[k]];
            const Vector2D& q = plane_[loop[(k + 1) % loop.size()]];
            if ((p.y > middle.y) != (q.y > middle.y) && middle.x < p.x + (middle.y - p.y) / (q.y - p.y) * (q.x - p.x))
                inside = !inside;
        }
        return inside;
    }

    /// Replaces the triangles of the cavity by those of the triangulation of its outline that crosses least, when that
    /// crosses less than they do.
    bool retriangulate(std::span<const uint32_t> cavity)
    {
        const std::optional<std::vector<uint32_t>> found = outline(cavity);
        if (!found) return false;
        const std::vector<uint32_t>& loop = *found;
        const std::size_t n = loop.size();
        uint32_t now = 0;
        for (const uint32_t t : cavity) now += counts_[t];

        // cost[i][j]: the least crossings, then the least sum of squared perimeter over area, of the polygon from
        // loop[i] to loop[j]; choice[i][j] the corner of its triangle on the edge (i, j).
        using Cost = std::pair<uint32_t, double>;
        constexpr Cost kNone{std::numeric_limits<uint32_t>::max(), 0};
        std::vector<Cost> cost(n * n, kNone);
        std::vector<uint32_t> choice(n * n, 0);
        std::vector<int8_t> valid(n * n, -1);
        const auto isDiagonal = [&](std::size_t i, std::size_t j) {
            if (j == i + 1 || (i == 0 && j == n - 1)) return true;
            int8_t& known = valid[i * n + j];
            if (known < 0) known = diagonal(loop, cavity, loop[i], loop[j]) ? 1 : 0;
            return known == 1;
        };
        for (std::size_t i = 0; i + 1 < n; ++i) cost[i * n + i + 1] = {0, 0};
        for (std::size_t span = 2; span < n; ++span)
            for (std::size_t i = 0; i + span < n; ++i) {
                const std::size_t j = i + span;
                if (!isDiagonal(i, j)) continue;
                for (std::size_t k = i + 1; k < j; ++k) {
                    const Cost& left = cost[i * n + k];
                    const Cost& right = cost[k * n + j];
                    if (left == kNone || right == kNone) continue;
                    const Tuple3U t{loop[i], loop[k], loop[j]};
                    const double area = orientation(plane_[t[0]], plane_[t[1]], plane_[t[2]]);
                    if (!(area > 0)) continue;
                    const auto side = [&](uint32_t a, uint32_t b) {
                        return std::hypot(plane_[b].x - plane_[a].x, plane_[b].y - plane_[a].y);
                    };
                    const double perimeter = side(t[0], t[1]) + side(t[1], t[2]) + side(t[2], t[0]);
                    const Cost total{left.first + right.first + count(t),
                                     left.second + right.second + perimeter * perimeter / area};
                    if (total < cost[i * n + j]) {
                        cost[i * n + j] = total;
                        choice[i * n + j] = static_cast<uint32_t>(k);
                    }
                }
            }
        if (!(cost[n - 1] < Cost{now, 0})) return false;

        std::vector<Tuple3U> made;
        std::vector<std::pair<std::size_t, std::size_t>> spans{{0, n - 1}};
        while (!spans.empty()) {
            const auto [i, j] = spans.back();
            spans.pop_back();
            if (j - i < 2) continue;
            const std::size_t k = choice[i * n + j];
            made.push_back({loop[i], loop[k], loop[j]});
            spans.emplace_back(i, k);
            spans.emplace_back(k, j);
        }
        if (!std::ranges::all_of(made, [&](const Tuple3U& t) { return kept(t); })) return false;
        for (std::size_t m = 0; m < cavity.size(); ++m) {
            const uint32_t t = cavity[m];
            link(t, false);
            triangles_[t] = made[m];
            counts_[t] = count(made[m]);
            link(t, true);
        }
        return true;
    }

    std::span<const Vector2D> plane_;
    std::span<const Vector3D> points_;
    std::vector<Tuple3U>& triangles_;
    const std::function<bool(const Vector3D&)>& dropped_;
    const std::function<uint32_t(const std::array<Vector3D, 3>&)>& crossings_;
    std::vector<EdgeKey> fixed_;
    std::optional<EdgeTriangles> edges_; ///< made once some triangle crosses
    std::vector<uint32_t> counts_;
    std::vector<bool> kept_;
};

/// Whether `dropped` drops each of the triangles, which run anticlockwise in `plane`, the points as triangulated. A
/// triangle that runs the other way in `points`, where they lie without the jitter, is a sliver between points all
/// but on one line, and its centroid may lie across that line from where it was triangulated: beyond a rim that runs
/// along two of its edges, over the triangles on their other sides. Such a sliver goes or stays with a neighbour that
/// runs the right way. The `required` edges are those of the loops, across each of which the centroids' rule changes
/// its answer, so across one of them the sliver does the opposite of its neighbour, and across any other the same.
std::vector<bool> droppedTriangles(std::span<const Vector2D> plane, std::span<const Vector3D> points,
                                   const std::vector<Tuple3U>& triangles,
                                   std::span<const std::pair<uint32_t, uint32_t>> required,
                                   const std::function<bool(const Vector3D&)>& dropped)
{
    const auto turned = [&](const Tuple3U& t) {
        const auto seen = [&](uint32_t v) { return Vector2D{points[v].x, points[v].z}; };
        return orientation(seen(t[0]), seen(t[1]), seen(t[2])) * orientation(plane[t[0]], plane[t[1]], plane[t[2]]) < 0;
    };
    std::vector<bool> going(triangles.size()), unsure(triangles.size());
    bool anyUnsure = false;
    for (uint32_t t = 0; t < triangles.size(); ++t) {
        const Tuple3U& c = triangles[t];
        going[t] = dropped((points[c[0]] + points[c[1]] + points[c[2]]) * (1.0 / 3));
        unsure[t] = turned(c);
        anyUnsure = anyUnsure || unsure[t];
    }
    if (!anyUnsure) return going;

    std::vector<EdgeKey> fixed;
    for (const auto& [a, b] : required) fixed.push_back(edgeKey(a, b));
    std::ranges::sort(fixed);
    const EdgeTriangles edges(triangles);
    // First a neighbour across an edge of no loop, across which the rule cannot change, then one across a loop's edge.
    const auto withNeighbour = [&](uint32_t t) -> std::optional<bool> {
        for (const bool onLoop : {false, true})
            for (uint32_t k = 0; k < 3; ++k) {
                const EdgeKey edge = edgeKey(triangles[t][k], triangles[t][(k + 1) % 3]);
                if (std::ranges::binary_search(fixed, edge) != onLoop) continue;
                for (const uint32_t u : edges.sides.at(edge))
                    if (u != t && !unsure[u]) return going[u] != onLoop;
            }
        return std::nullopt;
    };
    for (uint32_t t = 0; t < triangles.size(); ++t)
        if (unsure[t]) going[t] = withNeighbour(t).value_or(going[t]);
    return going;
}

} // namespace

PatchError triangulatePoints(std::span<const Vector2D> points, std::vector<Tuple3U>& triangles)
{
    triangles.clear();
    std::vector<uint32_t> order(points.size());
    std::iota(order.begin(), order.end(), 0u);
    std::ranges::sort(order, [&](uint32_t a, uint32_t b) {
        return std::tie(points[a].x, points[a].y, a) < std::tie(points[b].x, points[b].y, b);
    });
    std::vector<Vector2D> sorted(points.size());
    for (uint32_t i = 0; i < order.size(); ++i) sorted[i] = points[order[i]];

    Sweep sweep(sorted);
    const PatchError error = sweep.run();
    if (error != PatchError::None) return error;
    triangles = sweep.triangles();
    for (Tuple3U& t : triangles)
        for (uint32_t& corner : t) corner = order[corner];
    return error;
}

LoopPolygon::LoopPolygon(std::span<const Vector3D> corners) : corners_(corners)
{
    if (corners.empty()) return;
    const auto [low, high] = std::ranges::minmax(corners | std::views::transform(&Vector3D::z));
    lowZ_ = low;
    highZ_ = high;
    const uint32_t rows = static_cast<uint32_t>(corners.size());
    if (high > low) rowHeight_ = (high - low) / rows;

    std::vector<std::pair<uint32_t, uint32_t>> entries; // (row, edge)
    for (uint32_t i = 0; i < corners.size(); ++i) {
        const uint32_t j = i == 0 ? rows - 1 : i - 1;
        const auto [from, to] = std::minmax(corners[i].z, corners[j].z);
        for (uint32_t row = rowOf(from); row <= rowOf(to); ++row) entries.emplace_back(row, i);
    }
    std::ranges::sort(entries);
    rowStarts_.assign(rows + 1, 0);
    for (const auto& entry : entries) ++rowStarts_[entry.first + 1];
    std::partial_sum(rowStarts_.begin(), rowStarts_.end(), rowStarts_.begin());
    for (const auto& entry : entries) rowEdges_.push_back(entry.second);
}

uint32_t LoopPolygon::rowOf(double z) const
{
    const double row = std::floor((z - lowZ_) / rowHeight_);
    const double last = static_cast<double>(corners_.size() - 1);
    return static_cast<uint32_t>(std::clamp(row, 0.0, last));
}

bool LoopPolygon::contains(const Vector3D& p) const
{
    if (corners_.empty() || !(p.z > lowZ_ && p.z <= highZ_)) return false;
    const uint32_t row = rowOf(p.z);
    bool inside = false;
    for (uint32_t k = rowStarts_[row]; k < rowStarts_[row + 1]; ++k) {
        const uint32_t i = rowEdges_[k];
        const uint32_t j = i == 0 ? static_cast<uint32_t>(corners_.size() - 1) : i - 1;
        const Vector3D& a = corners_[i];
        const Vector3D& b = corners_[j];
        const bool spans = (a.z < p.z && b.z >= p.z) || (b.z < p.z && a.z >= p.z);
        if (spans && (a.x <= p.x || b.x <= p.x) && a.x + (p.z - a.z) / (b.z - a.z) * (b.x - a.x) < p.x)
            inside = !inside;
    }
    return inside;
}

std::vector<Vector2D> ExtensionPatch::jitterPoints() const
{
    SharedRandom random = sharedRandom();
    random.seed(kJitterSeed);
    const double scale = polygonSize_ * kJitter;
    const auto offset = [&] { return (random.next() / 16383.5 - 1) * scale; };
    std::vector<Vector2D> jittered;
    jittered.reserve(points_.size());
    for (const Vector3D& p : points_) {
        const double dx = offset();
        jittered.push_back({p.x + dx, p.z + offset()});
    }
    return jittered;
}

PatchError ExtensionPatch::build(uint32_t loopCount, Mesh& out) const
{
    const LoopPolygon loop(points_.first(std::min<std::size_t>(loopCount, points_.size())));
    return build([&](const Vector3D& centroid) { return loop.contains(centroid); }, {}, out);
}

PatchError ExtensionPatch::build(const std::function<bool(const Vector3D&)>& dropped,
                                 std::span<const std::pair<uint32_t, uint32_t>> edges, Mesh& out,
                                 const std::function<uint32_t(const std::array<Vector3D, 3>&)>& crossings) const
{
    std::vector<Tuple3U> triangles;
    const std::vector<Vector2D> jittered = jitterPoints();
    const PatchError error = triangulatePoints(jittered, triangles);
    if (!edges.empty()) recoverEdges(jittered, triangles, edges);
    if (crossings) CrossingRepair(jittered, points_, triangles, edges, dropped, crossings).run();

    out.editPositions().assign(points_);
    SharedArray<Vector3F> normals = out.editNormals();
    normals.resize(static_cast<uint32_t>(points_.size()), Vector3F{0, 1, 0});
    SharedArray<Tuple3U> kept = out.editTriangles();
    const std::vector<bool> going = droppedTriangles(jittered, points_, triangles, edges, dropped);
    for (uint32_t i = 0; i < triangles.size(); ++i) {
        if (going[i]) continue;
        const Tuple3U& t = triangles[i];
        const Vector3D& p0 = points_[t[0]];
        const Vector3D& p1 = points_[t[1]];
        const Vector3D& p2 = points_[t[2]];
        const bool down = (p0.z - p1.z) * (p2.x - p1.x) - (p0.x - p1.x) * (p2.z - p1.z) < 0;
        kept.pushBack(down ? t : Tuple3U{t[1], t[0], t[2]});
    }
    out.editNormalTriangles().assign(std::span<const Tuple3U>(kept));
    return error;
}

} // namespace corvane
