#include "core/foundation/random.h"
#include "core/mesher/ocean/boundary_loops.h"
#include "core/mesher/ocean/extension_builder.h"
#include "core/mesher/ocean/extension_patch.h"
#include "core/mesher/ocean/sea_tiles.h"

#include <cmath>

namespace corvane {
namespace {

constexpr int32_t kNearRing = 1; ///< The box and its eight neighbours hold the fluid, the apron and the skirt.

/// The number of halvings after which a skirt line along a side of `extent` has intervals of about two polygons.
int32_t sideLevels(double extent, double polygonSize)
{
    const int32_t halfCells = cellCount(extent, 2 * polygonSize);
    if (halfCells <= 1) return 0;
    int32_t k = 1;
    while (std::pow(2.0F, static_cast<float>(k)) < static_cast<float>(halfCells)) ++k;
    return k;
}

/// One side of the box beyond which the skirt runs.
struct SkirtSide {
    int32_t MesherStages::*repeat;
    uint32_t seed; ///< The shared generator starts over before the side's lines.
    bool alongU;   ///< The side lies across U, at the minimum or maximum x.
    bool positive;
};

constexpr SkirtSide kSkirtSides[] = {
    {&MesherStages::repeatUpos_, 1234, true, true},
    {&MesherStages::repeatUneg_, 12, true, false},
    {&MesherStages::repeatVpos_, 123, false, true},
    {&MesherStages::repeatVneg_, 1234, false, false},
};

/// Lines parallel to each side that the repeat counts enable, twice as far out and with half as many points each time,
/// out to one box size; then the outer corners between two enabled sides.
void appendSkirtPoints(const MesherStages& stages, double level, std::vector<Vector3D>& points)
{
    const Box3& box = stages.projectionBox_;
    const double width = box.max.x - box.min.x, depth = box.max.z - box.min.z;
    for (const SkirtSide& side : kSkirtSides) {
        if (stages.*side.repeat <= 0) continue;
        sharedRandom().seed(side.seed);
        const int32_t levels = sideLevels(side.alongU ? width : depth, stages.polygonSize_);
        for (int32_t k = levels + 1; k >= 0; --k) {
            const float u = std::pow(2.0F, static_cast<float>(k));
            const int32_t c = static_cast<int32_t>(u);
            for (int32_t i = 0; i <= c; ++i) {
                if (side.alongU) {
                    const double x = side.positive ? box.max.x + width / u : box.min.x - width / u;
                    points.push_back({x, level, box.min.z + i * depth / c});
                } else {
                    const double z = side.positive ? box.max.z + depth / u : box.min.z - depth / u;
                    points.push_back({box.min.x + i * width / c, level, z});
                }
            }
        }
    }
    const bool uPos = stages.repeatUpos_ > 0, uNeg = stages.repeatUneg_ > 0;
    const bool vPos = stages.repeatVpos_ > 0, vNeg = stages.repeatVneg_ > 0;
    if (uPos && vPos) points.push_back({box.max.x + width, level, box.max.z + depth});
    if (uPos && vNeg) points.push_back({box.max.x + width, level, box.min.z - depth});
    if (uNeg && vPos) points.push_back({box.min.x - width, level, box.max.z + depth});
    if (uNeg && vNeg) points.push_back({box.min.x - width, level, box.min.z - depth});
}

} // namespace

void ExtensionBuilder::buildSkirt(const BitSet& component)
{
    // The fall-off moves the vertices alone, so the rim's vertices are the same for it and for the loops.
    BitSet boundary;
    mesh_.findBoundaryVertices(boundary, stages_.threads_);
    if (stages_.falloff_) applyFalloff(component, boundary);

    BoundaryLoops loops(mesh_);
    loops.compute(boundary);
    Array<uint32_t> rim;
    loops.chainLoop(0, rim);
    std::vector<Vector3D> points;
    {
        auto positions = mesh_.editPositions();
        for (const uint32_t v : rim) {
            positions[v].y = seaLevel_;
            points.push_back(positions[v]);
        }
    }
    appendSkirtPoints(stages_, seaLevel_, points);

    Mesh& target = stages_.uncoupled_ ? extensionMesh_ : mesh_;
    if (!stages_.instance_) {
        Mesh skirt;
        ExtensionPatch(points, stages_.polygonSize_).build(rim.size(), skirt);
        skirt.cullFaces(kPatchTolerance * stages_.polygonSize_);
        target.append(skirt);
    }
    Mesh tiles;
    if (stages_.instance_)
        buildInstanceTile(tiles, box());
    else
        buildFarTiles(tiles, stages_, stages_.cameraClip_, box(), seaLevel_, stages_.repeatUneg_, stages_.repeatUpos_,
                      stages_.repeatVneg_, stages_.repeatVpos_, kNearRing);
    target.append(tiles);

    // The skirt's lines and the tiles meet at points that each works out by itself.
    const double tolerance = kWeldPolygons * stages_.polygonSize_;
    weldPatch(mesh_, tolerance, stages_.threads_);
    if (stages_.uncoupled_ && !stages_.instance_) weldPatch(extensionMesh_, tolerance, stages_.threads_);
}

} // namespace corvane
