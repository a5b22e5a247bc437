#include "core/mesher/ocean/wave_surface_extension.h"

#include "core/foundation/text/numbers.h"
#include "core/mesher/filters/mesh_components.h"
#include "core/mesher/ocean/extension_builder.h"

namespace corvane {
namespace {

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
    builder.cutOutsideInnerBox(mesh);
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
