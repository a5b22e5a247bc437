#include "core/foundation/threads.h"
#include "core/mesher/ocean/extension_builder.h"
#include "core/mesher/ocean/extension_patch.h"
#include "core/mesher/ocean/parallel_marks.h"
#include "core/mesher/ocean/triangle_squares.h"
#include "core/meshmodel/algorithms/triangle_measures.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <limits>
#include <numeric>
#include <optional>
#include <span>
#include <vector>

namespace corvane {
namespace {

constexpr double kOpen = std::numeric_limits<double>::infinity();

/// Where a vertical line meets a surface.
struct Crossing {
    double y;
    bool facesUp; ///< the fluid lies below it
};

/// How far below the sea level, in columns, the sea floods a dry column: a wall that stands in the sea keeps the
/// rounding of the fluid's top edge over it, which is seen from above.
constexpr double kShoreDepth = 2;

/// How far over a triangle, in polygon sizes, another must lie to hide it from above: its neighbours on a ragged
/// surface lie within this.
constexpr double kSeenClearance = 0.01;

/// A triangle less steep than this, the sine of its slope from the vertical, shows from above; a wall that leans back
/// by less shows nothing, and stands in the sea that floods the dry ground in front of it.
constexpr double kSeenSlope = 0.1;

/// Within this many polygon sizes over the lowest rim at a wall's foot, the rounding there, anything that faces down
/// goes. The rounding rises about a particle's radius, two polygon sizes at the renders' sizes, and the smoothing
/// carries it up further, where the patch over a ragged rim would meet it.
constexpr double kFootBand = 3;

/// Which edges of a grid lie on the cut of the box.
struct CutEdges {
    bool lowX, highX, lowZ, highZ;
};

/// The air above and between the layers of a fluid surface, in vertical columns at the centres of a square grid over
/// x and z, and which of it a camera above the sea can reach. Air that lies under the fluid and wholly below the sea
/// level is shut in: below the sea there is water all the way down, so the only way into it would be through the
/// water. Air that is open to the sky, or that reaches up past the sea level, passes to its neighbours in the four
/// columns next to it where their air overlaps in height. Dry columns, with no fluid in them, that reach the edge of
/// the fluid through other dry columns open onto the sea outside the box, which floods them nearly up to its level; a
/// dry column walled in by the fluid, such as the hole of a dry island, stays dry, and the camera that comes down it
/// passes into the air beside it at any height. The sea that floods dry columns also fills the air under the fluid
/// beside them that reaches down to the cut and up past the sea level, as under a face that leans out over the sea,
/// and from there the air under the fluid next to it that reaches down to the cut, however low the fluid over it comes
/// down, as where that face comes down below the sea to its rim: what faces that air lies in the sea below the shore
/// level, as a wall on flooded ground does. Such air that no sea reaches and that lies wholly below the sea is shut
/// in.
class AirColumns {
public:
    /// The grid covers `area` in x and z; `cut` tells which of its edges lie on the cut. The surfaces are found over
    /// `threads` threads, with the same result on any number.
    AirColumns(const Mesh& mesh, const Box3& area, const CutEdges& cut, double cell, double seaLevel, uint32_t threads)
        : origin_(area.min), end_(area.max), cell_(cell), seaLevel_(seaLevel),
          shoreLevel_(seaLevel - kShoreDepth * cell), cut_(cut)
    {
        columnsX_ = static_cast<uint32_t>(std::ceil((area.max.x - area.min.x) / cell));
        columnsZ_ = static_cast<uint32_t>(std::ceil((area.max.z - area.min.z) / cell));
        columnsX_ = std::max(columnsX_, 1u);
        columnsZ_ = std::max(columnsZ_, 1u);
        collectAir(mesh, threads);
        fillMissedEdges();
        floodDryColumns();
        findRidges();
        floodUnderFluid();
        flood();
    }

    /// False where `p`, in front of a surface whose highest point is `roof`, lies in air that the camera cannot reach
    /// or under the sea; true in reachable air and in the fluid. Beside the grid lie dry columns open to the sea.
    /// Beyond the grid's edges on the cut, where the fluid went on, the air is that of the edge. What reads as fluid
    /// there is mostly air that the cut opened: the rim that the cut leaves is ragged, and the columns along it miss
    /// some of the surfaces over and under them. Beyond the cut, below the sea level, lies the sea outside the box, so
    /// such air is shut in unless it reaches up past the sea level, which the air in front of a surface that lies
    /// wholly below the sea need not.
    bool reachable(const Vector3D& p, double roof) const
    {
        const std::optional<uint32_t> column = columnAt(p);
        if (!column || flooded_[*column]) return !(p.y < shoreLevel_);
        for (uint32_t k = starts_[*column]; k < starts_[*column + 1]; ++k)
            if (air_[k].low <= p.y && p.y <= air_[k].high) return air_[k].reached;
        return !(roof < seaLevel_ && beyondCut(p));
    }

    /// Whether `p` lies in the sea that floods dry ground up to the shore level: over that ground, or below the shore
    /// level over the fluid of a ridge beside it, under the open sky, as over a ridge of a dry hole's wall that juts
    /// into a column of the hole: the sea passes over and under such a ridge as it fills the columns round it.
    bool floods(const Vector3D& p) const
    {
        const std::optional<uint32_t> column = columnAt(p);
        if (!column || flooded_[*column]) return true;
        const Air& open = air_[starts_[*column]];
        return ridge_[*column] && p.y < shoreLevel_ && open.high == kOpen && open.low <= p.y;
    }

    /// Whether `p` lies in air under the fluid that the sea fills up to its level from the dry ground beside it.
    bool underSea(const Vector3D& p) const
    {
        const std::optional<uint32_t> column = columnAt(p);
        return column && seaUnder_[*column] && p.y <= air_[starts_[*column + 1] - 1].high;
    }

    double shoreLevel() const { return shoreLevel_; }

private:
    struct Air {
        double low, high; ///< -infinity below the lowest surface, infinity above the highest
        uint32_t column;
        bool reached = false;
    };

    /// The part of `air` through which the camera may pass: all of it under the open sky, else what lies above the
    /// sea level.
    std::pair<double, double> passable(const Air& air) const
    {
        if (air.high == kOpen) return {air.low, kOpen};
        return {std::max(air.low, seaLevel_), air.high};
    }

    /// Whether `p` lies past an edge of the area that lies on the cut.
    bool beyondCut(const Vector3D& p) const
    {
        return (cut_.lowX && p.x < origin_.x) || (cut_.highX && p.x > end_.x) || (cut_.lowZ && p.z < origin_.z) ||
               (cut_.highZ && p.z > end_.z);
    }

    /// The column of `p`; none beside the grid, where dry columns open to the sea lie.
    std::optional<uint32_t> columnAt(const Vector3D& p) const
    {
        double i = std::floor((p.x - origin_.x) / cell_), j = std::floor((p.z - origin_.z) / cell_);
        if ((i < 0 && cut_.lowX) || (i >= columnsX_ && cut_.highX)) i = std::clamp(i, 0.0, columnsX_ - 1.0);
        if ((j < 0 && cut_.lowZ) || (j >= columnsZ_ && cut_.highZ)) j = std::clamp(j, 0.0, columnsZ_ - 1.0);
        if (!(i >= 0 && j >= 0 && i < columnsX_ && j < columnsZ_)) return std::nullopt;
        return static_cast<uint32_t>(j) * columnsX_ + static_cast<uint32_t>(i);
    }

    Vector2D centre(uint32_t i, uint32_t j) const
    {
        return {origin_.x + (i + 0.5) * cell_, origin_.z + (j + 0.5) * cell_};
    }

    /// Whether the column holds no fluid: air from the sky down.
    bool dry(uint32_t column) const
    {
        return starts_[column + 1] == starts_[column] + 1 && air_[starts_[column]].low == -kOpen &&
               air_[starts_[column]].high == kOpen;
    }

    /// Whether the column's lowest air lies under the fluid and reaches down to the cut.
    bool openBelowFluid(uint32_t column) const
    {
        const Air& lowest = air_[starts_[column + 1] - 1];
        return lowest.low == -kOpen && lowest.high != kOpen;
    }

    /// Whether the column's lowest air lies under the fluid, reaches down to the cut and up past the sea level.
    bool openBelowFluidPastSea(uint32_t column) const
    {
        return openBelowFluid(column) && air_[starts_[column + 1] - 1].high > seaLevel_;
    }

    void collectAir(const Mesh& mesh, uint32_t threads);
    void fillMissedEdges();
    void flood();
    void findRidges();
    void floodDryColumns();
    void floodUnderFluid();

    Vector3D origin_, end_; ///< the corners of the area that the grid covers, whose edges on the cut lie on it
    double cell_, seaLevel_;
    double shoreLevel_; ///< how high the sea floods a dry column
    CutEdges cut_;
    uint32_t columnsX_ = 1, columnsZ_ = 1;
    std::vector<Air> air_;
    std::vector<uint32_t> starts_; ///< the air of each column, from the top down
    std::vector<bool> flooded_;    ///< dry columns that the sea outside reaches
    std::vector<bool> ridge_;      ///< columns beside flooded ones whose fluid the sea passes under
    std::vector<bool> seaUnder_;   ///< columns whose lowest air, under the fluid, the sea fills from flooded ones
};

/// Where the vertical line through `p` (x and z) meets the triangle, when it does. A line through an edge meets both
/// triangles on it at the same height, which the reading of a column passes over.
std::optional<Crossing> verticalCrossing(const std::array<Vector3D, 3>& t, const Vector2D& p)
{
    const auto& [a, b, c] = t;
    const double det = (b.x - a.x) * (c.z - a.z) - (c.x - a.x) * (b.z - a.z);
    if (det == 0) return std::nullopt;
    const double w1 = ((p.x - a.x) * (c.z - a.z) - (c.x - a.x) * (p.y - a.z)) / det;
    const double w2 = ((b.x - a.x) * (p.y - a.z) - (p.x - a.x) * (b.z - a.z)) / det;
    const double w0 = 1 - w1 - w2;
    if (w0 < 0 || w1 < 0 || w2 < 0) return std::nullopt;
    // The normal's y is -det: a triangle that runs clockwise seen from above faces up.
    return Crossing{w0 * a.y + w1 * b.y + w2 * c.y, det < 0};
}

void AirColumns::collectAir(const Mesh& mesh, uint32_t threads)
{
    const auto positions = mesh.positions();
    const auto triangles = mesh.triangles();
    const uint32_t columns = columnsX_ * columnsZ_;
    const auto cellRange = [&](double low, double high, uint32_t count) {
        const double first = std::floor((low - 0.5 * cell_) / cell_), last = std::floor((high - 0.5 * cell_) / cell_);
        return std::pair{static_cast<int64_t>(std::clamp(first + 1, 0.0, double(count))),
                         static_cast<int64_t>(std::clamp(last, -1.0, double(count) - 1))};
    };
    // Where each triangle meets the columns whose centres its bounds in x and z hold, found over the threads for runs
    // of consecutive triangles and then gathered by column in the order of the triangles.
    const auto forEachColumn = [&](uint32_t t, auto&& visit) {
        const auto [p0, p1, p2] = cornersOf(triangles[t], positions);
        const auto [ilo, ihi] =
            cellRange(std::min({p0.x, p1.x, p2.x}) - origin_.x, std::max({p0.x, p1.x, p2.x}) - origin_.x, columnsX_);
        const auto [jlo, jhi] =
            cellRange(std::min({p0.z, p1.z, p2.z}) - origin_.z, std::max({p0.z, p1.z, p2.z}) - origin_.z, columnsZ_);
        for (int64_t j = jlo; j <= jhi; ++j)
            for (int64_t i = ilo; i <= ihi; ++i)
                visit(static_cast<uint32_t>(i), static_cast<uint32_t>(j), std::array{p0, p1, p2});
    };
    struct Met {
        Crossing crossing;
        uint32_t column;
    };
    const uint32_t count = static_cast<uint32_t>(triangles.size()), runs = std::max(threads, 1u);
    std::vector<std::vector<Met>> found(runs);
    runParallelJobs(runs, threads, [&](uint32_t run) {
        const uint32_t first = static_cast<uint32_t>(uint64_t{count} * run / runs);
        const uint32_t end = static_cast<uint32_t>(uint64_t{count} * (run + 1) / runs);
        for (uint32_t t = first; t < end; ++t)
            forEachColumn(t, [&](uint32_t i, uint32_t j, const std::array<Vector3D, 3>& corners) {
                if (const auto crossing = verticalCrossing(corners, centre(i, j)))
                    found[run].push_back({*crossing, j * columnsX_ + i});
            });
    });
    std::vector<uint32_t> counts(columns + 1, 0);
    for (const std::vector<Met>& run : found)
        for (const Met& m : run) ++counts[m.column + 1];
    for (uint32_t column = 0; column < columns; ++column) counts[column + 1] += counts[column];
    std::vector<Crossing> met(counts.back());
    std::vector<uint32_t> ends(counts.begin(), counts.end() - 1);
    for (const std::vector<Met>& run : found)
        for (const Met& m : run) met[ends[m.column]++] = m.crossing;
    found = {};

    starts_.assign(columns + 1, 0);
    air_.reserve(columns + columns / 4);
    for (uint32_t j = 0; j < columnsZ_; ++j)
        for (uint32_t i = 0; i < columnsX_; ++i) {
            const uint32_t column = j * columnsX_ + i;
            const std::span crossings(met.begin() + counts[column], met.begin() + ends[column]);
            std::ranges::sort(crossings, std::greater{}, &Crossing::y);
            // From the sky down: a surface that faces up has fluid under it, one that faces down air. Where the cut
            // took the surface between two of a kind, such as the top over a bottom at the edge of the cut, the
            // fluid lay between them.
            double high = kOpen;
            bool inAir = true;
            for (const Crossing& crossing : crossings) {
                if (inAir && crossing.facesUp) {
                    air_.push_back({crossing.y, high, column});
                    inAir = false;
                } else if (!crossing.facesUp) {
                    high = crossing.y;
                    inAir = true;
                }
            }
            if (inAir) air_.push_back({-kOpen, high, column});
            starts_[column + 1] = static_cast<uint32_t>(air_.size());
        }
}

void AirColumns::fillMissedEdges()
{
    // The rim that the cut leaves is ragged, up to a cell in from the cut, so a column along an edge of the grid on the
    // cut reads as dry where a notch of the rim passes its centre, though the fluid goes on through it to the cut, and
    // the sea would flood it and the face beside it. Such a column, dry between the fluid in the columns on either
    // side of it along the edge and inward of it, takes the air of the column inward of it. Where dry ground reaches
    // the cut, the columns along the edge beside the fluid are dry on one side at least. So, too, a column whose
    // fluid reaches down to the cut where that of the column inward of it has air under it down to the cut: a notch
    // of the rim in a face that leans out over the sea took the face's underside over its centre, and the face below
    // the notch, which faces that column, read as facing neither sea nor shut-in air, and stayed under the sea.
    const auto inward = [&](uint32_t i, uint32_t j, bool missedAll) -> std::optional<uint32_t> {
        const uint32_t column = j * columnsX_ + i;
        const bool acrossX = columnsX_ > 1, acrossZ = columnsZ_ > 1;
        // Along an edge in x the neighbours along it lie at j - 1 and j + 1; along one in z at i - 1 and i + 1.
        const bool betweenInZ = j > 0 && j + 1 < columnsZ_ && !dry(column - columnsX_) && !dry(column + columnsX_);
        const bool betweenInX = i > 0 && i + 1 < columnsX_ && !dry(column - 1) && !dry(column + 1);
        for (const auto& [onEdge, other] :
             {std::pair{cut_.lowX && acrossX && i == 0 && betweenInZ, column + 1},
              {cut_.highX && acrossX && i + 1 == columnsX_ && betweenInZ, column - 1},
              {cut_.lowZ && acrossZ && j == 0 && betweenInX, column + columnsX_},
              {cut_.highZ && acrossZ && j + 1 == columnsZ_ && betweenInX, column - columnsX_}})
            if (onEdge && (missedAll ? !dry(other) : openBelowFluid(other))) return other;
        return std::nullopt;
    };
    std::vector<std::optional<uint32_t>> from(columnsX_ * columnsZ_);
    bool any = false;
    for (uint32_t j = 0; j < columnsZ_; ++j)
        for (uint32_t i = 0; i < columnsX_; ++i) {
            const uint32_t column = j * columnsX_ + i;
            const bool missedAll = dry(column);
            if (!missedAll && openBelowFluid(column)) continue;
            from[column] = inward(i, j, missedAll);
            any = any || from[column];
        }
    if (!any) return;
    std::vector<Air> air;
    std::vector<uint32_t> starts(starts_.size(), 0);
    air.reserve(air_.size());
    for (uint32_t column = 0; column < from.size(); ++column) {
        const uint32_t source = from[column].value_or(column);
        for (uint32_t k = starts_[source]; k < starts_[source + 1]; ++k) {
            air.push_back(air_[k]);
            air.back().column = column;
        }
        starts[column + 1] = static_cast<uint32_t>(air.size());
    }
    air_ = std::move(air);
    starts_ = std::move(starts);
}

void AirColumns::flood()
{
    std::vector<uint32_t> pending;
    const auto reach = [&](uint32_t k) {
        if (air_[k].reached) return;
        air_[k].reached = true;
        pending.push_back(k);
    };
    for (uint32_t j = 0; j < columnsZ_; ++j)
        for (uint32_t i = 0; i < columnsX_; ++i) {
            const uint32_t column = j * columnsX_ + i;
            // Beyond the grid's edge lies the sea's open air, or columns without fluid.
            const bool edge = i == 0 || j == 0 || i + 1 == columnsX_ || j + 1 == columnsZ_;
            for (uint32_t k = starts_[column]; k < starts_[column + 1]; ++k) {
                const auto [low, high] = passable(air_[k]);
                if (air_[k].high == kOpen || (edge && low < high)) reach(k);
            }
        }
    while (!pending.empty()) {
        const uint32_t k = pending.back();
        pending.pop_back();
        const uint32_t column = air_[k].column;
        // The camera goes down the shaft of a dry hole to any depth, and from it into the air beside it at any
        // height: under a ridge of the hole's wall that bulges over it, say, whose columns cross the bulge. Rows of
        // particles leave such ridges on any wall.
        const bool shaft = !flooded_[column] && dry(column);
        const auto [low, high] = shaft ? std::pair{air_[k].low, air_[k].high} : passable(air_[k]);
        if (!(low < high)) continue;
        const uint32_t i = column % columnsX_, j = column / columnsX_;
        const auto visit = [&](uint32_t other) {
            for (uint32_t n = starts_[other]; n < starts_[other + 1]; ++n) {
                const auto [otherLow, otherHigh] = shaft ? std::pair{air_[n].low, air_[n].high} : passable(air_[n]);
                if (std::max(low, otherLow) < std::min(high, otherHigh)) reach(n);
            }
        };
        if (i > 0) visit(column - 1);
        if (i + 1 < columnsX_) visit(column + 1);
        if (j > 0) visit(column - columnsX_);
        if (j + 1 < columnsZ_) visit(column + columnsX_);
    }
}

void AirColumns::floodDryColumns()
{
    const uint32_t columns = columnsX_ * columnsZ_;
    flooded_.assign(columns, false);
    std::vector<uint32_t> pending;
    const auto flood = [&](uint32_t column) {
        if (flooded_[column] || !dry(column)) return;
        flooded_[column] = true;
        pending.push_back(column);
    };
    for (uint32_t i = 0; i < columnsX_; ++i) {
        flood(i);
        flood((columnsZ_ - 1) * columnsX_ + i);
    }
    for (uint32_t j = 0; j < columnsZ_; ++j) {
        flood(j * columnsX_);
        flood(j * columnsX_ + columnsX_ - 1);
    }
    while (!pending.empty()) {
        const uint32_t column = pending.back();
        pending.pop_back();
        const uint32_t i = column % columnsX_, j = column / columnsX_;
        if (i > 0) flood(column - 1);
        if (i + 1 < columnsX_) flood(column + 1);
        if (j > 0) flood(column - columnsX_);
        if (j + 1 < columnsZ_) flood(column + columnsX_);
    }
}

void AirColumns::findRidges()
{
    // A column next to flooded ground whose fluid has air under it down to the cut holds a ridge that the sea passes
    // under as well as over where each column next to it that holds fluid has such air under its fluid too: the fluid
    // juts out there from fluid with air under it, as a ridge of a dry hole's wall does from the wall of a pool over
    // the floor. Where a column next to it holds fluid down to the cut instead, the fluid is the bottom of a body that
    // goes on down through the cut, as where a face that leans back over flooded ground rounds under at its foot over
    // the floor's cut: the air under that rounding is a notch that the body closes, not sea, and the face over it is
    // judged by how it leans. Dry columns next to flooded ones are flooded, so the others beside a ridge hold fluid.
    ridge_.assign(columnsX_ * columnsZ_, false);
    for (uint32_t j = 0; j < columnsZ_; ++j)
        for (uint32_t i = 0; i < columnsX_; ++i) {
            const uint32_t column = j * columnsX_ + i;
            if (flooded_[column] || !openBelowFluid(column)) continue;
            bool besideFlooded = false, airUnderAll = true;
            const auto look = [&](uint32_t other) {
                if (flooded_[other])
                    besideFlooded = true;
                else
                    airUnderAll = airUnderAll && openBelowFluid(other);
            };
            if (i > 0) look(column - 1);
            if (i + 1 < columnsX_) look(column + 1);
            if (j > 0) look(column - columnsX_);
            if (j + 1 < columnsZ_) look(column + columnsX_);
            ridge_[column] = besideFlooded && airUnderAll;
        }
}

void AirColumns::floodUnderFluid()
{
    // Such air reaches down to the cut, so that of two columns side by side always meets, below the shore level where
    // the sea passes. The sea comes in beside flooded ground where that air reaches up past the sea level, and passes
    // on under the fluid into the next such air whatever its height: where the fluid comes down below the sea, the
    // air under it is still sea up to the fluid, and the face over it lies in the sea below the shore level as its
    // neighbours further out do. Judged as shut in instead, the triangles of that face in the columns nearest its rim
    // went whole down from a row over the shore level, by how high the face came over each column, and left the rim a
    // row higher there than beside them.
    const uint32_t columns = columnsX_ * columnsZ_;
    seaUnder_.assign(columns, false);
    std::vector<uint32_t> pending;
    const auto fillIf = [&](uint32_t column, bool open) {
        if (seaUnder_[column] || flooded_[column] || !open) return;
        seaUnder_[column] = true;
        pending.push_back(column);
    };
    const auto comeIn = [&](uint32_t column) { fillIf(column, openBelowFluidPastSea(column)); };
    const auto passOn = [&](uint32_t column) { fillIf(column, openBelowFluid(column)); };
    const auto neighbours = [&](uint32_t column, auto&& visit) {
        const uint32_t i = column % columnsX_, j = column / columnsX_;
        if (i > 0) visit(column - 1);
        if (i + 1 < columnsX_) visit(column + 1);
        if (j > 0) visit(column - columnsX_);
        if (j + 1 < columnsZ_) visit(column + columnsX_);
    };
    for (uint32_t column = 0; column < columns; ++column)
        if (flooded_[column]) neighbours(column, comeIn);
    while (!pending.empty()) {
        const uint32_t column = pending.back();
        pending.pop_back();
        neighbours(column, passOn);
    }
}

/// Whether some triangle of the mesh lies straight over a point of a triangle in `area`, looked up by squares of
/// `cell` in x and z. Only the triangles that reach over the area are looked up.
class Overhead {
public:
    Overhead(const Mesh& mesh, const Box3& area, double cell) : squares_(mesh.positions(), mesh.triangles(), area, cell)
    {}

    /// Whether a triangle other than `t` lies over `p`, by more than `clearance`.
    bool covered(uint32_t t, const Vector3D& p, double clearance) const
    {
        bool found = false;
        squares_.forEachAt(p, [&](uint32_t other) {
            if (found || other == t) return;
            const auto crossing =
                verticalCrossing(cornersOf(squares_.triangles()[other], squares_.positions()), {p.x, p.z});
            found = crossing && crossing->y > p.y + clearance;
        });
        return found;
    }

private:
    TriangleSquares squares_;
};

/// Gathers into `piece` the triangles joined to `start` through their edges for which `inPiece` holds, setting their
/// bits in `done`, and calls `beside(t, e)` for each edge e of a triangle t of the piece that leads out of it, whether
/// open or to another triangle.
template <class InPiece, class Beside>
void gatherPiece(std::span<const Tuple3<IndexFacedge>> links, uint32_t start, const InPiece& inPiece, BitSet& done,
                 std::vector<uint32_t>& piece, const Beside& beside)
{
    piece.assign(1, start);
    done.setBit(start);
    for (std::size_t next = 0; next < piece.size(); ++next) {
        const uint32_t t = piece[next];
        for (uint32_t e = 0; e < 3; ++e) {
            const IndexFacedge& link = links[t][e];
            if (link == IndexFacedge::none() || !inPiece(link.triangle())) {
                beside(t, e);
            } else if (!done.testBit(link.triangle())) {
                done.setBit(link.triangle());
                piece.push_back(link.triangle());
            }
        }
    }
}

/// The foot of a face that leans back over flooded ground, which stays, and the level along which it is cut off.
struct Foot {
    double level; ///< -infinity where the foot does not curl under
    std::vector<uint32_t> triangles;
};

/// Clears the bits of `hidden` of the pieces of its triangles that face flooded ground, `facesFlood`, that are the foot
/// of a face that leans back over that ground: pieces whose normals, summed by area over the piece but its curl
/// (below), face up more than `slope`, or that the rest of the surface, which stays, and the cut along the sides of
/// `inner`, within `reach` of them, close in, and that meet no triangle that stays and faces that ground, as the part
/// of a wall above the shore level does. Rows of particles leave such a face in steps, some of whose triangles stand
/// upright or face a little down: the piece, not each triangle, shows which way the face leans. The triangles of
/// `droplets` are left to themselves. Gives the pieces that stay, each with the level along which it is cut off where
/// it rounds under, over the floor's cut, towards its bottom, which the cut took: that curl faces down from the rim up,
/// within `band` of the lowest point of the piece, and the patch that rises outwards from the rim would pass through
/// it. Needs the mesh's face links.
std::vector<Foot> keepLeaningFeet(const Mesh& mesh, const BitSet& facesFlood, const BitSet& droplets, double slope,
                                  const Box3& inner, double reach, double band, BitSet& hidden)
{
    const auto positions = mesh.positions();
    const auto triangles = mesh.triangles();
    const auto links = mesh.faceEdges();
    const auto alongSide = [&](uint32_t v) {
        const Vector3D& p = positions[v];
        return std::min({p.x - inner.min.x, inner.max.x - p.x, p.z - inner.min.z, inner.max.z - p.z}) <= reach;
    };
    // An open edge of a piece that does not run along a side lies in the floor's cut.
    const auto onFloorCut = [&](uint32_t t, uint32_t e) {
        return links[t][e] == IndexFacedge::none() &&
               !(alongSide(triangles[t][e]) && alongSide(triangles[t][nextCorner(e)]));
    };
    const auto inPiece = [&](uint32_t t) { return hidden.testBit(t) && facesFlood.testBit(t) && !droplets.testBit(t); };
    const auto top = [&](uint32_t t) {
        const auto [p0, p1, p2] = cornersOf(triangles[t], positions);
        return std::max({p0.y, p1.y, p2.y});
    };
    const auto facesDown = [&](uint32_t t) {
        const auto [p0, p1, p2] = cornersOf(triangles[t], positions);
        return !(cross(p1 - p0, p2 - p0).y > 0);
    };
    std::vector<Foot> feet;
    BitSet done(mesh.numTriangles()), kept(mesh.numTriangles()), inCurl(mesh.numTriangles());
    std::vector<uint32_t> piece, curl;
    for (uint32_t start = 0; start < triangles.size(); ++start) {
        if (done.testBit(start) || !inPiece(start)) continue;
        Vector3D normal{};
        bool meetsWall = false, enclosed = true;
        gatherPiece(links, start, inPiece, done, piece, [&](uint32_t t, uint32_t e) {
            const IndexFacedge& link = links[t][e];
            if (link == IndexFacedge::none())
                enclosed = enclosed && !onFloorCut(t, e);
            else if (hidden.testBit(link.triangle()))
                enclosed = false;
            else if (facesFlood.testBit(link.triangle()))
                meetsWall = true;
        });
        for (const uint32_t t : piece) kept.setBit(t);
        double lowest = HUGE_VAL, level = -HUGE_VAL;
        for (const uint32_t t : piece)
            for (const uint32_t v : triangles[t]) lowest = std::min(lowest, positions[v].y);
        curl.clear();
        const auto addToCurl = [&](uint32_t t) {
            if (inCurl.testBit(t) || !facesDown(t) || !(top(t) <= lowest + band)) return;
            inCurl.setBit(t);
            curl.push_back(t);
        };
        for (const uint32_t t : piece)
            for (uint32_t e = 0; e < 3; ++e)
                if (onFloorCut(t, e)) addToCurl(t);
        for (std::size_t next = 0; next < curl.size(); ++next)
            for (const IndexFacedge& link : links[curl[next]])
                if (link != IndexFacedge::none() && kept.testBit(link.triangle())) addToCurl(link.triangle());
        // The curl goes with the cut along its level, and does not tell which way the face over it leans: how much of
        // it the floor's cut left depends on where the rows of particles fall against the floor.
        for (const uint32_t t : piece) {
            if (inCurl.testBit(t)) continue;
            const auto [p0, p1, p2] = cornersOf(triangles[t], positions);
            normal += cross(p1 - p0, p2 - p0);
        }
        if (meetsWall || !(enclosed || normal.y > slope * normal.length())) {
            for (const uint32_t t : piece) kept.clearBit(t);
            for (const uint32_t t : curl) inCurl.clearBit(t);
            continue;
        }
        for (const uint32_t t : piece) hidden.clearBit(t);
        for (const uint32_t t : curl) level = std::max(level, top(t));
        feet.push_back({level, piece});
    }
    return feet;
}

/// Cuts each foot that curls under off along its level, `onLevel` as for `sliceAtLevel`, marking in `marked` what lies
/// below it, and gives the levels. The triangles of a foot that `marked` already holds go as they are.
std::vector<double> cutFeet(Mesh& mesh, std::span<const Foot> feet, double onLevel, TriangleMask& marked)
{
    std::vector<double> levels;
    for (const Foot& foot : feet) {
        if (foot.level == -HUGE_VAL) continue;
        BitSet within(mesh.numTriangles());
        const auto positions = mesh.positions();
        const auto triangles = mesh.triangles();
        const auto below = [&](uint32_t v) { return positions[v].y < foot.level - onLevel; };
        for (const uint32_t t : foot.triangles) {
            if (marked.testBit(t)) continue;
            within.setBit(t);
            if (std::ranges::any_of(triangles[t], below)) marked.setBit(t);
        }
        sliceAtLevel(mesh, within, foot.level, onLevel, marked);
        levels.push_back(foot.level);
    }
    return levels;
}

/// Clears the marks of the triangles of `seen` that are joined by their edges to a triangle that stays, through others
/// of `seen`.
void keepSeenJoined(Mesh& mesh, std::span<const uint32_t> seen, TriangleMask& marked, uint32_t threads)
{
    if (mesh.faceEdges().size() != mesh.numTriangles()) mesh.buildFaceAdjacency(threads);
    const auto links = mesh.faceEdges();
    std::vector<uint32_t> pending;
    const auto staysBeside = [&](uint32_t t) {
        return std::ranges::any_of(links[t], [&](const IndexFacedge& link) {
            return link != IndexFacedge::none() && !marked.testBit(link.triangle());
        });
    };
    for (const uint32_t t : seen)
        if (staysBeside(t)) pending.push_back(t);
    BitSet candidate(mesh.numTriangles());
    for (const uint32_t t : seen) candidate.setBit(t);
    while (!pending.empty()) {
        const uint32_t t = pending.back();
        pending.pop_back();
        if (!marked.testBit(t)) continue;
        marked.clearBit(t);
        for (const IndexFacedge& link : links[t])
            if (link != IndexFacedge::none() && candidate.testBit(link.triangle()) && marked.testBit(link.triangle()))
                pending.push_back(link.triangle());
    }
}

/// Clears the marks of the pieces of marked triangles of `steep`, those that face up too steeply to show from above and
/// have nothing over them, that the triangles of `seen` that stay hold all round, but where the cut opened them: such a
/// piece is part of the face seen from above, as the foot of a face that leans back over flooded ground is, where it
/// rounds down onto the floor's cut. A piece that meets a triangle that stays unseen, such as a wall's part above the
/// shore level, or one that goes, such as the underside or a ridge that faces down, is no part of that face.
void keepHeldBySeen(Mesh& mesh, const BitSet& steep, std::span<const uint32_t> seen, TriangleMask& marked,
                    uint32_t threads)
{
    if (mesh.faceEdges().size() != mesh.numTriangles()) mesh.buildFaceAdjacency(threads);
    const auto links = mesh.faceEdges();
    BitSet seenKept(mesh.numTriangles()), done(mesh.numTriangles());
    for (const uint32_t t : seen)
        if (!marked.testBit(t)) seenKept.setBit(t);
    const auto inPiece = [&](uint32_t t) { return marked.testBit(t) && steep.testBit(t); };
    std::vector<uint32_t> piece;
    for (uint32_t start = 0; start < links.size(); ++start) {
        if (done.testBit(start) || !inPiece(start)) continue;
        bool held = true, bySeen = false;
        gatherPiece(links, start, inPiece, done, piece, [&](uint32_t t, uint32_t e) {
            const IndexFacedge& link = links[t][e];
            if (link == IndexFacedge::none()) return;
            if (seenKept.testBit(link.triangle()))
                bySeen = true;
            else
                held = false;
        });
        if (held && bySeen)
            for (const uint32_t t : piece) marked.clearBit(t);
    }
}

/// Clears the marks of the pieces of marked triangles that face no flooded ground, `facesFlood`, that the triangles
/// that stay close in all round. Air shut in under the fluid is reached from the cut, so what faces it meets the cut's
/// rim or other triangles that go: a piece closed in by what stays faces no such air. It is a misreading of a ragged
/// face that leans back by a few degrees from the vertical, where a column spans many rows of particles: the vertical
/// line at its centre passes under a ridge that faces a little down and meets the face again far below, which reads
/// as air under the fluid, and the point a column out from a triangle under that ridge lies in it.
void keepClosedIn(Mesh& mesh, const BitSet& facesFlood, TriangleMask& marked, uint32_t threads)
{
    if (mesh.faceEdges().size() != mesh.numTriangles()) mesh.buildFaceAdjacency(threads);
    const auto links = mesh.faceEdges();
    const auto inPiece = [&](uint32_t t) { return marked.testBit(t) && !facesFlood.testBit(t); };
    BitSet done(mesh.numTriangles());
    std::vector<uint32_t> piece;
    for (uint32_t start = 0; start < links.size(); ++start) {
        if (done.testBit(start) || !inPiece(start)) continue;
        bool closedIn = true;
        gatherPiece(links, start, inPiece, done, piece, [&](uint32_t t, uint32_t e) {
            const IndexFacedge& link = links[t][e];
            closedIn = closedIn && link != IndexFacedge::none() && !marked.testBit(link.triangle());
        });
        if (closedIn)
            for (const uint32_t t : piece) marked.clearBit(t);
    }
}

/// The bits of `bits` of the triangles that `removed` leaves, numbered as they are once the marked ones are gone.
BitSet survivors(const BitSet& bits, const TriangleMask& removed)
{
    BitSet kept;
    for (uint32_t t = 0; t < bits.size(); ++t)
        if (!removed.testBit(t)) kept.pushBack(bits.testBit(t));
    return kept;
}

/// How deep below the shore level, in columns, the rounding of a wall's top edge lies on the whole, where it faces up
/// over ground that the sea floods. The rounding takes about a particle's radius, two polygon sizes at the renders'
/// sizes, and rows of particles leave teeth of it a little deeper; a face that leans back over the ground lies deeper
/// on the whole.
constexpr double kRoundingDepth = 4;

/// Marks the pieces of the triangles that stay, joined by their edges, but `droplets`, that lie wholly below the sea
/// `level` and of which no triangle is seen from above, some triangle of the mesh lying over each by more than
/// `clearance`: no camera above the sea sees them. The reading of a ragged underside by columns lets a triangle of it
/// through here and there, which the marked ones and the cut close in: left standing alone in the sea, its rim would
/// be filled by the patch as that of a hole, turned over on it.
void dropCutLoose(Mesh& mesh, const BitSet& droplets, double level, double cell, double clearance, TriangleMask& marked,
                  uint32_t threads)
{
    if (mesh.faceEdges().size() != mesh.numTriangles()) mesh.buildFaceAdjacency(threads);
    const auto links = mesh.faceEdges();
    const auto positions = mesh.positions();
    const auto triangles = mesh.triangles();
    const auto inPiece = [&](uint32_t t) { return !marked.testBit(t); };
    const auto below = [&](uint32_t t) {
        return !droplets.testBit(t) &&
               std::ranges::all_of(triangles[t], [&](uint32_t v) { return positions[v].y < level; });
    };
    BitSet done(mesh.numTriangles());
    std::vector<uint32_t> piece;
    std::vector<std::vector<uint32_t>> loose;
    for (uint32_t start = 0; start < links.size(); ++start) {
        if (done.testBit(start) || !inPiece(start)) continue;
        gatherPiece(links, start, inPiece, done, piece, [](uint32_t, uint32_t) {});
        if (std::ranges::all_of(piece, below)) loose.push_back(piece);
    }
    if (loose.empty()) return;
    const auto centroid = [&](uint32_t t) {
        const auto [p0, p1, p2] = cornersOf(triangles[t], positions);
        return (p0 + p1 + p2) * (1.0 / 3);
    };
    Box3 centres{centroid(loose[0][0]), centroid(loose[0][0])};
    for (const std::vector<uint32_t>& each : loose)
        for (const uint32_t t : each) {
            centres.min = componentMin(centres.min, centroid(t));
            centres.max = componentMax(centres.max, centroid(t));
        }
    const Overhead overhead(mesh, centres, cell);
    for (const std::vector<uint32_t>& each : loose)
        if (std::ranges::all_of(each, [&](uint32_t t) { return overhead.covered(t, centroid(t), clearance); }))
            for (const uint32_t t : each) marked.setBit(t);
}

/// Marks the pieces of the triangles that stay, joined by their edges, that reach below the shore `level` by more than
/// `onLevel`, but `droplets` and the `feet` that stay, where such a piece lies within a wall that stands in the sea and
/// goes below that level: no edge of the piece is open, and its edges that lead to triangles of that wall, marked ones
/// of `facesFlood`, are longer all told than those that lead to triangles that stay. Gives the bits of the pieces,
/// which are cut off along the level as the wall round them is. Where the rows of particles leave a column's breadth
/// of such a wall leaning back by a few degrees, the point a column out from a triangle of it lies over the wall's own
/// foot, in the open air over that, not over the flooded ground beside it, and those triangles stayed: a tongue that
/// hung from the wall's rim into the sea, with the ridges below it that face up and that it held on to, and the patch
/// fanned down both its sides through the water. A face that leans back over flooded ground is held along its breadth
/// by what stays of it over the level, and meets the cut, and stays.
BitSet dropTonguesBelowLevel(Mesh& mesh, const BitSet& facesFlood, std::span<const Foot> feet, const BitSet& droplets,
                             double level, double onLevel, TriangleMask& marked, uint32_t threads)
{
    if (mesh.faceEdges().size() != mesh.numTriangles()) mesh.buildFaceAdjacency(threads);
    const auto links = mesh.faceEdges();
    const auto positions = mesh.positions();
    const auto triangles = mesh.triangles();
    BitSet inFoot(mesh.numTriangles());
    for (const Foot& foot : feet)
        for (const uint32_t t : foot.triangles) inFoot.setBit(t);
    // The pieces are gathered from the triangles that may lie in one, which are told apart over the threads first.
    BitSet mayBeInPiece(mesh.numTriangles());
    markWhere(mayBeInPiece, threads, [&](uint32_t t) {
        const auto [p0, p1, p2] = cornersOf(triangles[t], positions);
        return !marked.testBit(t) && !inFoot.testBit(t) && !droplets.testBit(t) &&
               std::min({p0.y, p1.y, p2.y}) < level - onLevel;
    });
    const auto inPiece = [&](uint32_t t) { return mayBeInPiece.testBit(t); };
    BitSet tongues(mesh.numTriangles()), done(mesh.numTriangles());
    std::vector<uint32_t> piece;
    mayBeInPiece.forEachSetBit([&](uint32_t start) {
        if (done.testBit(start)) return;
        bool open = false;
        double toWall = 0, toKept = 0;
        gatherPiece(links, start, inPiece, done, piece, [&](uint32_t t, uint32_t e) {
            const IndexFacedge& link = links[t][e];
            const double length = (positions[triangles[t][nextCorner(e)]] - positions[triangles[t][e]]).length();
            if (link == IndexFacedge::none())
                open = true;
            else if (!marked.testBit(link.triangle()))
                toKept += length;
            else if (facesFlood.testBit(link.triangle()))
                toWall += length;
        });
        if (open || !(toWall > toKept)) return;
        for (const uint32_t t : piece) {
            tongues.setBit(t);
            marked.setBit(t);
        }
    });
    return tongues;
}

/// Leaves out of `seen` the pieces of it that face flooded ground and lie, on the whole, less than `depth` below the
/// shore `level`: where a wall that stands in the sea rounds over into its top, the rounding faces up a little below
/// the shore level, more or less so from one particle to the next, and would leave the rim ragged. It goes with the
/// wall below the shore level. A face that leans back over that ground, as the front of a tilted body of water does,
/// stays.
void dropRoundedEdges(Mesh& mesh, const BitSet& facesFlood, double level, double depth, std::vector<uint32_t>& seen,
                      uint32_t threads)
{
    if (mesh.faceEdges().size() != mesh.numTriangles()) mesh.buildFaceAdjacency(threads);
    const auto links = mesh.faceEdges();
    const auto positions = mesh.positions();
    const auto triangles = mesh.triangles();
    BitSet isSeen(mesh.numTriangles()), done(mesh.numTriangles()), rounding(mesh.numTriangles());
    for (const uint32_t t : seen) isSeen.setBit(t);
    std::vector<uint32_t> piece, pending;
    for (const uint32_t start : seen) {
        if (done.testBit(start)) continue;
        piece.clear();
        pending.assign(1, start);
        done.setBit(start);
        bool flooded = true;
        double area = 0, below = 0; // the piece's area, and its area times its depth below the level
        while (!pending.empty()) {
            const uint32_t t = pending.back();
            pending.pop_back();
            piece.push_back(t);
            const auto [p0, p1, p2] = cornersOf(triangles[t], positions);
            const double a = cross(p1 - p0, p2 - p0).length();
            flooded = flooded && facesFlood.testBit(t);
            area += a;
            below += a * (level - (p0.y + p1.y + p2.y) / 3);
            for (const IndexFacedge& link : links[t])
                if (link != IndexFacedge::none() && isSeen.testBit(link.triangle()) && !done.testBit(link.triangle())) {
                    done.setBit(link.triangle());
                    pending.push_back(link.triangle());
                }
        }
        if (flooded && below < depth * area)
            for (const uint32_t t : piece) rounding.setBit(t);
    }
    std::erase_if(seen, [&](uint32_t t) { return rounding.testBit(t); });
}

/// Fills the notches that run up from `floor` into a wall that stands on it: stretches of a rim that leave the floor
/// and come back down to it, every vertex between above the floor, inside `area` seen from above and below `level`.
/// Such a rim is left where the underside took a ridge or a strip at the wall's foot, and both its sides are that
/// wall. The fill zips the two sides together from the floor up, the lower of the two next vertices first, so that
/// the wall stands whole on the floor again and its rim there lies in the floor, where the patch floors the hole. A
/// fill is kept only where each of its triangles faces the way the wall does across the rim edges that it takes, and
/// none is degenerate: a gap whose sides turn away from each other is no notch in one wall.
void fillNotchesFromFloor(Mesh& mesh, double floor, const Box3& area, double level, double polygonSize,
                          uint32_t threads)
{
    if (mesh.faceEdges().size() != mesh.numTriangles()) mesh.buildFaceAdjacency(threads);
    const auto positions = mesh.positions();
    const auto triangles = mesh.triangles();
    const auto links = mesh.faceEdges();
    // The open edges by the vertex they leave, in the way the fluid runs along its rim, with the triangle on them. A
    // vertex that more than one leaves, where the rim touches itself, ends no notch and lies in none.
    constexpr uint32_t kNone = UINT32_MAX, kMany = UINT32_MAX - 1;
    std::vector<uint32_t> next(positions.size(), kNone), across(positions.size(), kNone);
    for (uint32_t t = 0; t < triangles.size(); ++t)
        for (uint32_t e = 0; e < 3; ++e) {
            if (links[t][e] != IndexFacedge::none()) continue;
            const uint32_t v = triangles[t][e];
            next[v] = next[v] == kNone ? triangles[t][nextCorner(e)] : kMany;
            across[v] = t;
        }
    const auto onFloor = [&](uint32_t v) { return positions[v].y <= floor; };
    const auto within = [&](uint32_t v) {
        const Vector3D& p = positions[v];
        return p.y > floor && p.y < level && p.x > area.min.x && p.x < area.max.x && p.z > area.min.z &&
               p.z < area.max.z;
    };
    const auto normalOf = [&](const Tuple3U& t) {
        const auto [p0, p1, p2] = cornersOf(t, positions);
        return cross(p1 - p0, p2 - p0);
    };
    const double least = kPatchTolerance * polygonSize;
    std::vector<Tuple3U> fills;
    for (uint32_t start = 0; start < positions.size(); ++start) {
        if (!onFloor(start) || next[start] >= kMany || onFloor(next[start])) continue;
        // The rim from the floor up round the notch and back down: start, then the vertices above, then the end.
        std::vector<uint32_t> rim{start};
        bool closed = false;
        for (uint32_t v = next[start]; v < kMany && rim.size() <= positions.size(); v = next[v]) {
            rim.push_back(v);
            if (onFloor(v)) {
                closed = true;
                break;
            }
            if (!within(v)) break;
        }
        if (!closed || rim.back() == start) continue;
        // The fluid runs up the rim's first side and down its second; each side is zipped to the other from the
        // floor, the triangle on a side's edge taking it the other way round.
        std::vector<Tuple3U> fill;
        bool sound = true;
        // Each triangle with the starts of the rim edges it takes.
        const auto add = [&](const Tuple3U& t, std::initializer_list<uint32_t> edgesFrom) {
            const Vector3D n = normalOf(t);
            sound = sound && n.lengthSq() > least * least && std::ranges::all_of(edgesFrom, [&](uint32_t v) {
                        return dot(n, normalOf(triangles[across[v]])) > 0;
                    });
            fill.push_back(t);
        };
        for (std::size_t up = 0, down = rim.size() - 1; sound && down > up + 1;) {
            if (down == up + 2) {
                // One vertex left between the sides: the last triangle takes both edges to it.
                add({rim[up + 1], rim[up], rim[down]}, {rim[up], rim[up + 1]});
                break;
            }
            if (positions[rim[up + 1]].y <= positions[rim[down - 1]].y) {
                add({rim[up + 1], rim[up], rim[down]}, {rim[up]});
                ++up;
            } else {
                add({rim[down], rim[down - 1], rim[up]}, {rim[down - 1]});
                --down;
            }
        }
        if (sound) fills.insert(fills.end(), fill.begin(), fill.end());
    }
    if (fills.empty()) return;
    std::vector<Tuple3U> all(triangles.begin(), triangles.end());
    all.insert(all.end(), fills.begin(), fills.end());
    mesh.editTriangles().assign(std::span<const Tuple3U>(all));
    mesh.editNormalTriangles().assign(std::span<const Tuple3U>(all));
    mesh.releaseTopology();
    mesh.buildFaceAdjacency(threads);
}

} // namespace

void sliceAtLevel(Mesh& mesh, const BitSet& within, double level, double onLevel, TriangleMask& marked)
{
    const auto triangles = mesh.triangles();
    auto positions = mesh.positions();
    const auto below = [&](uint32_t v) { return positions[v].y < level - onLevel; };
    const auto above = [&](uint32_t v) { return positions[v].y > level + onLevel; };
    const auto crosses = [&](uint32_t a, uint32_t b) { return (below(a) && above(b)) || (above(a) && below(b)); };
    BitSet sliced(mesh.numTriangles());
    bool any = false;
    for (uint32_t t = 0; t < triangles.size(); ++t)
        if (marked.testBit(t) && within.testBit(t) && std::ranges::any_of(triangles[t], below) &&
            std::ranges::any_of(triangles[t], above)) {
            sliced.setBit(t);
            any = true;
        }
    if (!any) return;
    // The rim passes through the corners on the level: put on it, they leave no sliver between the rim and the sea.
    {
        auto edited = mesh.editPositions();
        for (uint32_t t = 0; t < triangles.size(); ++t)
            if (within.testBit(t))
                for (const uint32_t v : triangles[t])
                    if (!below(v) && !above(v)) edited[v].y = level;
    }
    positions = mesh.positions();

    // The point on each edge that a slice splits, worked out alike from both triangles on it.
    const auto key = [](uint32_t a, uint32_t b) { return uint64_t{std::min(a, b)} << 32 | std::max(a, b); };
    std::vector<std::pair<uint64_t, uint32_t>> splits; // (edge, new vertex)
    sliced.forEachSetBit([&](uint32_t t) {
        for (uint32_t k = 0; k < 3; ++k) {
            const uint32_t a = triangles[t][k], b = triangles[t][nextCorner(k)];
            if (crosses(a, b)) splits.emplace_back(key(a, b), 0);
        }
    });
    std::ranges::sort(splits);
    splits.erase(std::ranges::unique(splits, {}, &std::pair<uint64_t, uint32_t>::first).begin(), splits.end());
    const uint32_t vertices = mesh.numVertices();
    const auto oldNormals = mesh.normals();
    const bool withNormals = oldNormals.size() == vertices;
    std::vector<Vector3D> points;
    std::vector<Vector3F> normals;
    for (auto& [edge, vertex] : splits) {
        const uint32_t a = static_cast<uint32_t>(edge >> 32), b = static_cast<uint32_t>(edge);
        const double along = (level - positions[a].y) / (positions[b].y - positions[a].y);
        Vector3D p = positions[a] + (positions[b] - positions[a]) * along;
        p.y = level;
        vertex = vertices + static_cast<uint32_t>(points.size());
        points.push_back(p);
        if (!withNormals) continue;
        const Vector3F n = oldNormals[a] + (oldNormals[b] - oldNormals[a]) * static_cast<float>(along);
        const float length = n.length();
        normals.push_back(length > 0 ? n * (1 / length) : oldNormals[a]);
    }
    const auto splitOf = [&](uint32_t a, uint32_t b) -> std::optional<uint32_t> {
        const auto found = std::ranges::lower_bound(splits, std::pair{key(a, b), 0u});
        if (found == splits.end() || found->first != key(a, b)) return std::nullopt;
        return found->second;
    };

    // Each triangle that a split touches, as the loop of its corners and split points in its own order: a slice keeps
    // what lies above the level, a triangle that stays keeps all of it, in pieces that meet at the split points.
    std::vector<Tuple3U> pieces;
    const auto fan = [&](std::span<const uint32_t> loop) {
        for (std::size_t k = 1; k + 1 < loop.size(); ++k) pieces.push_back({loop[0], loop[k], loop[k + 1]});
    };
    for (uint32_t t = 0; t < triangles.size(); ++t) {
        const bool slice = sliced.testBit(t);
        if (!slice && marked.testBit(t)) continue;
        std::vector<uint32_t> loop;
        std::vector<std::size_t> at; // where the split points lie in the loop
        for (uint32_t k = 0; k < 3; ++k) {
            const uint32_t a = triangles[t][k], b = triangles[t][nextCorner(k)];
            loop.push_back(a);
            if (const auto split = splitOf(a, b)) {
                at.push_back(loop.size());
                loop.push_back(*split);
            }
        }
        if (at.empty()) continue;
        marked.setBit(t);
        const std::size_t n = loop.size();
        if (at.size() == 1) {
            // Split on one edge alone: two triangles from the split point, one on each side of the far corner.
            std::vector<uint32_t> turned;
            for (std::size_t k = 0; k < n; ++k) turned.push_back(loop[(at[0] + k) % n]);
            // A slice through a corner on the level keeps the side above it.
            if (!slice || above(turned[1])) pieces.push_back({turned[0], turned[1], turned[2]});
            if (!slice || above(turned[3])) pieces.push_back({turned[0], turned[2], turned[3]});
            continue;
        }
        // Split on two edges: the line between the split points parts what lies above the level from what lies below.
        std::vector<uint32_t> first, second;
        for (std::size_t k = at[0]; k != at[1]; k = (k + 1) % n) first.push_back(loop[k]);
        first.push_back(loop[at[1]]);
        for (std::size_t k = at[1]; k != at[0]; k = (k + 1) % n) second.push_back(loop[k]);
        second.push_back(loop[at[0]]);
        const bool firstAbove = above(first[1]);
        if (!slice || firstAbove) fan(first);
        if (!slice || !firstAbove) fan(second);
    }

    const uint32_t count = static_cast<uint32_t>(points.size()), before = mesh.numTriangles();
    {
        auto edited = mesh.editPositions();
        edited.resize(vertices + count);
        for (uint32_t k = 0; k < count; ++k) edited[vertices + k] = points[k];
    }
    if (withNormals) {
        auto edited = mesh.editNormals();
        edited.resize(vertices + count);
        for (uint32_t k = 0; k < count; ++k) edited[vertices + k] = normals[k];
    }
    {
        auto edited = mesh.editTriangles();
        edited.resize(before + static_cast<uint32_t>(pieces.size()));
        for (std::size_t k = 0; k < pieces.size(); ++k) edited[before + static_cast<uint32_t>(k)] = pieces[k];
    }
    mesh.editNormalTriangles().assign(mesh.triangles());
    mesh.releaseTopology();
    marked.resize(mesh.numTriangles());
}

void ExtensionBuilder::removeOpenUnderside(Mesh& mesh, const BitSet& droplets) const
{
    if (mesh.numTriangles() == 0) return;
    // The columns cover the fluid and two more on every side, within the cut.
    const double ps = stages_.polygonSize_;
    const Box3 inner{box().min + Vector3D::all(ps), box().max - Vector3D::all(ps)};
    mesh.invalidateBounds();
    const Box3 bounds = mesh.getBoundingBox();
    const double cell = columnSize(bounds, ps, mesh.numTriangles());
    const Box3 area{componentMax(bounds.min - Vector3D::all(2 * cell), inner.min),
                    componentMin(bounds.max + Vector3D::all(2 * cell), inner.max)};
    const CutEdges cut{area.min.x == inner.min.x, area.max.x == inner.max.x, area.min.z == inner.min.z,
                       area.max.z == inner.max.z};
    const AirColumns air(mesh, area, cut, cell, seaLevel_, stages_.threads_);

    // A triangle faces shut-in air when the point one column out along its normal lies in it. The step of a column
    // reaches past the ridges that rows of particles leave on a steep face, so that a ridge that faces a little
    // down is judged by the air in front of the face.
    // A triangle that faces ground that the sea floods lies under the sea where any of it lies below the shore level:
    // the part below goes, cut off along that level, so that the rim on such a wall lies in one plane. One that faces
    // the sea under the fluid, as a face that leans out over the sea does, goes so too, whole: the air one column out
    // would judge each of its ridges by how high the face reaches over that column, and leave a rim that steps from
    // one row of particles to the next, rising more than it runs, whose chords the patch would lay through the face
    // over it; by the shore level the rim stays within a row of triangles over that level. Cut along the level, the
    // rim of a face whose ridges lean out by a little more or less bends in and out seen from above, and the patch's
    // chords across its bends would pass into the water over them.
    const auto positions = mesh.positions();
    const auto triangles = mesh.triangles();
    const double shore = air.shoreLevel();
    BitSet hidden(mesh.numTriangles()), facesFlood(mesh.numTriangles()), facesSea(mesh.numTriangles());
    // Each job fills one word of each set, 32 triangles. A triangle that faces the sea under the fluid, not flooded
    // ground, lies on the fluid's underside, as the back of a face that leans out over the sea does.
    runParallelJobs(static_cast<uint32_t>(hidden.words().size()), stages_.threads_, [&](uint32_t word) {
        uint32_t hiddenBits = 0, floodBits = 0, seaBits = 0;
        const uint32_t first = word * 32, end = std::min<uint32_t>(first + 32, mesh.numTriangles());
        for (uint32_t t = first; t < end; ++t) {
            const auto [p0, p1, p2] = cornersOf(triangles[t], positions);
            const Vector3D normal = cross(p1 - p0, p2 - p0);
            const double length = normal.length();
            if (!(length > 0)) continue;
            const Vector3D out = (p0 + p1 + p2) * (1.0 / 3) + normal * (cell / length);
            const uint32_t bit = 1u << (t - first);
            const bool floods = air.floods(out);
            if (floods || air.underSea(out)) {
                if (floods)
                    floodBits |= bit;
                else
                    seaBits |= bit;
                if (std::min({p0.y, p1.y, p2.y}) < shore - kOnLevel * ps) hiddenBits |= bit;
            } else if (!air.reachable(out, std::max({p0.y, p1.y, p2.y}))) {
                hiddenBits |= bit;
            }
        }
        hidden.setWord(word, hiddenBits);
        facesFlood.setWord(word, floodBits);
        facesSea.setWord(word, seaBits);
    });

    // Near the foot of a face that leans back over flooded ground, within a column over the tangent of its lean, the
    // point a column out lies over the ground in front of the foot: the surface there, not each triangle, tells
    // whether it is a face that is seen from above.
    if (mesh.faceEdges().size() != mesh.numTriangles()) mesh.buildFaceAdjacency(stages_.threads_);
    const std::vector<Foot> feet =
        keepLeaningFeet(mesh, facesFlood, droplets, kSeenSlope, inner, kSideReach * ps, kFootBand * ps, hidden);

    // Taken away: what faces shut-in air, but droplets, which stay whole, and what is seen from above where it joins
    // the rest of the fluid that stays; a bit seen from above that nothing else that stays holds on to goes.
    TriangleMask underside(mesh.numTriangles());
    std::vector<uint32_t> facingUp, steepUp;
    Box3 centres{Vector3D::all(HUGE_VAL), Vector3D::all(-HUGE_VAL)};
    const auto centroid = [&](uint32_t t) {
        const auto [p0, p1, p2] = cornersOf(triangles[t], positions);
        return (p0 + p1 + p2) * (1.0 / 3);
    };
    hidden.forEachSetBit([&](uint32_t t) {
        if (droplets.testBit(t)) return;
        underside.setBit(t);
        const auto [p0, p1, p2] = cornersOf(triangles[t], positions);
        const Vector3D normal = cross(p1 - p0, p2 - p0);
        if (!(normal.y > 0)) return;
        if (normal.y > kSeenSlope * normal.length())
            facingUp.push_back(t);
        else if (facesFlood.testBit(t))
            steepUp.push_back(t);
        else
            return;
        centres.min = componentMin(centres.min, centroid(t));
        centres.max = componentMax(centres.max, centroid(t));
    });
    // A triangle that faces up with nothing over it is seen from above, also where the air in front of it is shut in
    // or flooded, as at the foot of a steep face that leans back over dry ground. One that faces flooded ground too
    // steeply to show is seen where it lies within such a face.
    std::vector<uint32_t> seen;
    BitSet steepSeen(mesh.numTriangles());
    if (!facingUp.empty()) {
        const Overhead overhead(mesh, centres, cell);
        for (const uint32_t t : facingUp)
            if (!overhead.covered(t, centroid(t), kSeenClearance * ps)) seen.push_back(t);
        for (const uint32_t t : steepUp)
            if (!overhead.covered(t, centroid(t), kSeenClearance * ps)) steepSeen.setBit(t);
    }
    if (!seen.empty()) {
        dropRoundedEdges(mesh, facesFlood, shore, kRoundingDepth * cell, seen, stages_.threads_);
        keepSeenJoined(mesh, seen, underside, stages_.threads_);
    }
    // The feet that stay are seen from above, and hold what lies within them as the rest of what is seen does.
    for (const Foot& foot : feet) seen.insert(seen.end(), foot.triangles.begin(), foot.triangles.end());
    if (!seen.empty()) keepHeldBySeen(mesh, steepSeen, seen, underside, stages_.threads_);
    keepClosedIn(mesh, facesFlood, underside, stages_.threads_);
    dropCutLoose(mesh, droplets, seaLevel_, cell, kSeenClearance * ps, underside, stages_.threads_);
    // What stays of the fluid and lies within such a wall goes with it, cut off along the same level.
    BitSet cutAtShore =
        dropTonguesBelowLevel(mesh, facesFlood, feet, droplets, shore, kOnLevel * ps, underside, stages_.threads_);
    facesFlood.forEachSetBit([&](uint32_t t) { cutAtShore.setBit(t); });
    sliceAtLevel(mesh, cutAtShore, shore, kOnLevel * ps, underside);
    const std::vector<double> footLevels = cutFeet(mesh, feet, kOnLevel * ps, underside);
    removeMarkedTriangles(mesh, underside, stages_.threads_);
    peelOverhangs(mesh, inner, footLevels, survivors(facesSea, underside));
}

void ExtensionBuilder::peelOverhangs(Mesh& mesh, const Box3& inner, std::span<const double> footLevels,
                                     BitSet facesSea) const
{
    // Where the underside went, the rim left inside the box lies under the foot of a wall that curls in. The patch
    // that joins that rim to the sea rises outwards from it and would pass through the curl, so the curl goes, down
    // to where the wall stands upright: the triangles on such a rim that face down, below the sea. A rim along the
    // sides of the box is joined across the gap to the perimeter and keeps its overhangs, but for a triangle that the
    // rim runs round on two of its sides. A rim that lies in the floor of `inner`, as the cut leaves the one round the
    // foot of a dry island's hole, is a cut of the box too, not a foot that the underside left: the wall over it
    // stays as it stands, whichever way its ridges face, also where a ridge or a strip at its foot went with the
    // underside and the rim runs up round the gap from the floor. So is a rim that lies in one of `footLevels`, where
    // the foot of a face that leans back over flooded ground was cut off over the floor's cut: the face over it stays.
    // The cut puts on its level the corners of the foot's own triangles that lie near it, but where the rim passes
    // from the foot onto the face beside it, whose triangles faced no flooded ground, it runs through that face's
    // corners, which lie as near to the level and stay where they are: the rim lies in the level to within the reach
    // that the cut puts on it.
    // The cut leaves the rim along a side up to a cell in from it, on the lattice's plane one polygon in or between,
    // and the smoothing moves it on by a little: a reach of one polygon would decide the rim on that plane by rounding.
    // A quarter polygon past that plane takes in both; the rims further in, such as that of a dry hole's wall near a
    // side, the peel still judges.
    const double reach = stages_.polygonSize_, sideReach = (1 + kOnLevel) * reach;
    const auto alongSide = [&](const Vector3D& p) {
        return std::min({p.x - inner.min.x, inner.max.x - p.x, p.z - inner.min.z, inner.max.z - p.z}) <= sideReach;
    };
    const auto onCut = [&](const Vector3D& p) {
        return alongSide(p) || p.y <= inner.min.y ||
               std::ranges::any_of(footLevels, [&](double level) { return std::abs(p.y - level) <= kOnLevel * reach; });
    };
    constexpr uint32_t kMostPasses = 16;
    // Steeper than this faces a wall's ridges, which the rim must not climb.
    constexpr double kOverhang = 0.5;
    double footLevel = HUGE_VAL;
    for (uint32_t pass = 0; pass < kMostPasses; ++pass) {
        if (mesh.faceEdges().size() != mesh.numTriangles()) mesh.buildFaceAdjacency(stages_.threads_);
        const auto positions = mesh.positions();
        const auto triangles = mesh.triangles();
        const auto links = mesh.faceEdges();
        // A gap whose rim reaches down into the floor's cut lies in a wall that stands on the floor: that rim is no
        // foot that the underside left, whatever it touches, and sets no band. The rims inside the box are told apart
        // by the vertices that their edges join.
        const auto innerRimEdge = [&](uint32_t t, uint32_t e) {
            return links[t][e] == IndexFacedge::none() &&
                   !(onCut(positions[triangles[t][e]]) && onCut(positions[triangles[t][(e + 1) % 3]]));
        };
        std::vector<uint32_t> loop(positions.size());
        std::iota(loop.begin(), loop.end(), 0u);
        const auto root = [&](uint32_t v) {
            while (loop[v] != v) v = loop[v] = loop[loop[v]];
            return v;
        };
        for (uint32_t t = 0; t < triangles.size(); ++t)
            for (uint32_t e = 0; e < 3; ++e)
                if (innerRimEdge(t, e)) loop[root(triangles[t][e])] = root(triangles[t][(e + 1) % 3]);
        std::vector<bool> standsOnFloor(positions.size());
        for (uint32_t v = 0; v < positions.size(); ++v)
            if (positions[v].y <= inner.min.y) standsOnFloor[root(v)] = true;
        const auto onInnerRim = [&](uint32_t t) {
            for (uint32_t e = 0; e < 3; ++e)
                if (innerRimEdge(t, e) && !standsOnFloor[root(triangles[t][e])]) return true;
            return false;
        };
        if (pass == 0) {
            for (uint32_t t = 0; t < triangles.size(); ++t)
                if (onInnerRim(t))
                    for (const uint32_t v : triangles[t]) footLevel = std::min(footLevel, positions[v].y);
            // Without such a rim there is no wall's foot, and no band over it.
            if (footLevel == HUGE_VAL) footLevel = -HUGE_VAL;
        }
        const auto normalOf = [&](uint32_t t) {
            const auto [p0, p1, p2] = cornersOf(triangles[t], positions);
            return cross(p1 - p0, p2 - p0);
        };
        // How far down a triangle on a rim inside the box and below the sea must face to go, minus infinity for one
        // that goes whichever way it faces; none elsewhere.
        const auto leastLean = [&](uint32_t t) -> std::optional<double> {
            const auto [p0, p1, p2] = cornersOf(triangles[t], positions);
            const double top = std::max({p0.y, p1.y, p2.y});
            // A triangle that the rim runs round on two of its sides lies, seen from above, on the patch's side of
            // the rim when it faces down at all: the patch would lay itself over it, at the rim's own heights, also
            // where a corner of it pokes up past the sea, as where the peel has climbed to the sea along a ragged
            // rim. That holds also where both sides lie along a side of the box, at the turn where the rim leaves it,
            // which the patch takes and no strip joins.
            // The rim that the underside leaves along a face that leans out over the sea, of `facesSea`, lies
            // below the sea, and the patch's chords across its bends lie at its heights, under the face: a triangle
            // of that face goes where it reaches down into the band over the lowest rim, not only where it lies
            // wholly within it, so that the rim does not stay ragged on rows that lean out by a little less than a
            // wall's ridges. A corner within the reach of the cut's level over the sea lies at it, as the cut puts
            // such corners on its level: a triangle whose top lies there lies below the sea.
            const auto openSides = std::ranges::count(links[t], IndexFacedge::none());
            const double reachesDown = openSides >= 2 ? std::min({p0.y, p1.y, p2.y}) : top - kOnLevel * reach;
            if (reachesDown >= seaLevel_ || (openSides < 2 && !onInnerRim(t))) return std::nullopt;
            // Every triangle of such a face below the sea faces the sea under the fluid, and none is seen from
            // above. Where the face stands near upright between the steps that the rows of particles leave on it,
            // its ridges face a little up and a little down by turns: judged by its own facing, the peel took those
            // that face down and left those that face up beside and under them, and the rim that it left folded back
            // on itself seen from above, where the patch turned over. In the band such a triangle goes as it faces.
            const bool underFluid = facesSea.testBit(t);
            const double reachesBand = underFluid ? std::min({p0.y, p1.y, p2.y}) : top;
            const bool inBand = reachesBand <= footLevel + kFootBand * reach;
            if (underFluid && inBand) return -HUGE_VAL;
            return inBand || openSides >= 2 ? 0 : kOverhang;
        };
        // Away from the band over the lowest rim and from the teeth, a wall's ridges face down by more or less from one
        // row of particles to the next, so that a face that leans out by about `kOverhang` has rows on either side of
        // it: judged triangle by triangle, the peel climbed such a face by a row here and two there, and the patch's
        // chords across the steps lay in the face. There a triangle goes only where the run of the rim that it lies
        // on, the triangles of it that face down and meet at their corners, leans out that far as a whole too.
        std::vector<uint32_t> run(positions.size());
        std::iota(run.begin(), run.end(), 0u);
        const auto runOf = [&](uint32_t v) {
            while (run[v] != v) v = run[v] = run[run[v]];
            return v;
        };
        // Not a number where the triangle stays whatever its lean.
        std::vector<double> least(triangles.size(), NAN);
        for (uint32_t t = 0; t < triangles.size(); ++t)
            if (const auto lean = leastLean(t); lean && (normalOf(t).y < 0 || *lean == -HUGE_VAL)) {
                least[t] = *lean;
                if (*lean > 0)
                    for (const uint32_t v : triangles[t]) run[runOf(v)] = runOf(triangles[t][0]);
            }
        std::vector<Vector3D> runLean(positions.size(), Vector3D{});
        for (uint32_t t = 0; t < triangles.size(); ++t)
            if (least[t] > 0) runLean[runOf(triangles[t][0])] += normalOf(t);
        TriangleMask overhang(mesh.numTriangles());
        bool any = false;
        for (uint32_t t = 0; t < triangles.size(); ++t) {
            if (std::isnan(least[t])) continue;
            const Vector3D normal = normalOf(t), leans = runLean[runOf(triangles[t][0])];
            if (!(normal.y < -least[t] * normal.length()) || (least[t] > 0 && !(leans.y < -least[t] * leans.length())))
                continue;
            overhang.setBit(t);
            any = true;
        }
        if (!any) break;
        facesSea = survivors(facesSea, overhang);
        removeMarkedTriangles(mesh, overhang, stages_.threads_);
    }
    // The gap that a ridge or a strip gone from a wall's foot leaves, where its rim runs up from the floor and back,
    // is filled, away from the sides, whose strips join what reaches them.
    const Box3 away{inner.min + Vector3D::all(reach), inner.max - Vector3D::all(reach)};
    fillNotchesFromFloor(mesh, inner.min.y, away, seaLevel_, reach, stages_.threads_);
}

} // namespace corvane
