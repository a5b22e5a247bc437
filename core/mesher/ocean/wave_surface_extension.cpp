#include "core/mesher/ocean/wave_surface_extension.h"

#include "core/foundation/text/numbers.h"
#include "core/mesher/filters/mesh_components.h"
#include "core/mesher/ocean/extension_builder.h"
#include "core/mesher/ocean/sea_tiles.h"

#include <cfloat>
#include <cmath>

namespace corvane {
namespace {

/// The most points that the sea may add around the fluid, and the most copies of its tile, the same on every machine.
constexpr double kMostSeaPoints = 1 << 25;
/// The most triangles that the copies of the tile may hand the renderer together, each copy being geometry of its
/// own: some ten gigabytes of it.
constexpr double kMostTileTriangles = 1 << 28;

/// The triangles of the instance tile: two for each cell of the polygon size over the box.
double tileTrianglesOf(const MesherStages& stages)
{
    const Box3& box = stages.projectionBox_;
    const double ps = stages.polygonSize_;
    return 2.0 * cellCount(box.max.x - box.min.x, ps) * cellCount(box.max.z - box.min.z, ps);
}

/// An upper bound of the points that the sea adds: the apron's ring, then the instance tile, or the skirt's lines,
/// whose points halve from about two per polygon along each enabled side, and four for each far tile.
double seaPoints(const MesherStages& stages)
{
    const Box3& box = stages.projectionBox_;
    const double ps = stages.polygonSize_;
    const double nx = cellCount(box.max.x - box.min.x, ps), nz = cellCount(box.max.z - box.min.z, ps);
    const double ring = 2 * nx + 2 * nz + 2;
    if (stages.instance_) return ring + (nx + 1) * (nz + 1);
    double skirt = 4;
    for (const auto& [repeat, cells] : {std::pair{stages.repeatUpos_, nx},
                                        {stages.repeatUneg_, nx},
                                        {stages.repeatVpos_, nz},
                                        {stages.repeatVneg_, nz}})
        if (repeat > 0) skirt += 4 * cells + 40;
    return ring + skirt + 4 * tileOffsets(stages);
}

bool withinFloats(double value)
{
    return std::abs(value) <= FLT_MAX;
}

/// Whether the sea fits in a mesh, with every coordinate in the range of the normals and texture coordinates, which
/// are floats. Logs why not.
bool seaFits(const MesherStages& stages, double level)
{
    const Box3& box = stages.projectionBox_;
    const bool finite = withinFloats(box.min.x) && withinFloats(box.min.y) && withinFloats(box.min.z) &&
                        withinFloats(box.max.x) && withinFloats(box.max.y) && withinFloats(box.max.z) &&
                        withinFloats(stages.polygonSize_) && withinFloats(level);
    if (!finite) {
        logMessage(stages.logCallback_, LogLevel::Warning,
                   "The sea needs a projection box, a polygon size and a sea level within %g: it is left out", FLT_MAX);
        return false;
    }
    const double points = seaPoints(stages);
    const double copies = stages.instance_ ? tileOffsets(stages) : 0;
    if (points > kMostSeaPoints || copies > kMostSeaPoints) {
        logMessage(stages.logCallback_, LogLevel::Warning,
                   "The sea would add up to %.0f points and %.0f copies of its tile, more than %.0f: it is left out",
                   points, copies, kMostSeaPoints);
        return false;
    }
    const double tileTriangles = copies * tileTrianglesOf(stages);
    if (tileTriangles > kMostTileTriangles) {
        logMessage(stages.logCallback_, LogLevel::Warning,
                   "The sea's %.0f copies of its tile of %.0f triangles would make %.0f triangles, more than %.0f: it "
                   "is left out",
                   copies, tileTrianglesOf(stages), tileTriangles, kMostTileTriangles);
        return false;
    }
    return true;
}

/// The vertices of the triangles whose first vertex lies in the piece with the most vertices.
BitSet largestComponent(const Mesh& mesh)
{
    const MeshComponents components(mesh);
    BitSet mask(mesh.numVertices());
    for (const Tuple3U& t : mesh.triangles())
        if (components.label[t[0]] == 0)
            for (const uint32_t v : t) mask.setBit(v);
    return mask;
}

void reportSeaLevel(const MesherStages& stages, const ExtensionBuilder& builder)
{
    if (!stages.messageSink_) return;
    constexpr int32_t kValue = 100;
    stages.messageSink_(0,
                        builder.seaLevelFound_
                            ? formatText("Sea Level found at %f. It would be convinient to set this parameter to a "
                                         "constant value for the whole simulation ",
                                         builder.seaLevel_)
                            : std::string("Sea Level not found. Please, adjust it manually"),
                        kValue);
}

void cutAtBox(ExtensionBuilder& builder, Mesh& mesh)
{
    builder.cutOutsideBox(mesh);
    builder.clampToBox(mesh);
    builder.snapLoopCorners(mesh);
}

void buildSea(const MesherStages& stages, ExtensionBuilder& builder, Mesh& mesh)
{
    // The droplets are the pieces of the fluid as it was: the bits of larger pieces that the cut leaves are not.
    builder.removeOpenUnderside(mesh, builder.cutOutsideInnerBox(mesh));
    builder.buildApron(mesh);
    builder.buildSkirt(largestComponent(mesh));
    if (stages.autoSeaLevel_) reportSeaLevel(stages, builder);
}

} // namespace

SeaOutcome extendWaveSurface(const MesherStages& stages, MeshChannelSet& set, Mesh& extension)
{
    if (!stages.openBoundaries_ && !stages.seaExtension_) return {};
    ExtensionBuilder builder(stages, set.mesh(), extension);
    if (stages.autoSeaLevel_) builder.seaLevelFound_ = ExtensionBuilder::findSeaLevel(set.mesh(), builder.seaLevel_);
    if (!stages.openBoundaries_) return {};
    if (stages.seaExtension_ && !seaFits(stages, builder.seaLevel_)) return {};

    // The cuts renumber the vertices, and every per-vertex channel with them.
    set.releaseChannels();
    if (stages.seaExtension_)
        buildSea(stages, builder, set.mesh());
    else
        cutAtBox(builder, set.mesh());
    set.updateChannelPresence();
    return {builder.seaLevel_, stages.seaExtension_ && stages.instance_};
}

} // namespace corvane
