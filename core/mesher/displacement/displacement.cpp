/*
 * Moves the vertices of a surface mesh, and of a sea mesh kept apart from it, along the vectors of
 * a texture, and works out for each vertex how much of that movement to hold back. `displaceMesh`
 * drives the rest: it resolves the switches once, stores the attenuation as a vertex channel,
 * refines the mesh, and only then moves the vertices and drops the channel. The attenuation has to
 * come before the refinement, which interpolates it for the new vertices, and before the movement,
 * as it depends on undisplaced heights. Both meshes share one sampler and one target edge length.
 */
#include "core/mesher/displacement/displacement.h"

#include "core/images/texture_sampler.h"
#include "core/mesher/channels/uv_mapping.h"
#include "core/mesher/displacement/refinement.h"

#include <cmath>
#include <optional>

namespace corvane {

using TAVO::v5_0::TAVO_MesherDisplacement;

namespace {

constexpr float kSmallestRange = 1e-14F;

/// 0 up to `low`, 1 from `high` on, linear between; 0 throughout for a range too small to divide by. The first test
/// wins when `low` exceeds `high`.
float ramp(float x, float low, float high)
{
    // With bounds 2 and 6, an `x` of 3 gives (3 - 2) / (6 - 2) = 0.25. With `low` 5 above `high` 3
    // the ramp becomes a step at 5: 4 gives 0 here and 6 gives 1 on the next line. A NaN passes
    // both tests and comes out as NaN, which `clampUnit` later turns into 0.
    if (low >= x) return 0;
    if (x >= high) return 1;
    return std::abs(static_cast<float>(double{high} - double{low})) > kSmallestRange ? (x - low) / (high - low) : 0;
}

/// Clamps to [0, 1], NaN to 0.
float clampUnit(float x)
{
    // A NaN fails the comparison and so takes the 0 branch; `std::min` alone would not ensure
    // that.
    return x > 0 ? std::min(x, 1.0F) : 0;
}

/// Without a normalisation any vorticity above 0 counts in full.
float normalisedVorticity(float vorticity, float normalization)
{
    if (normalization == 0) return vorticity > 0 ? 1.0F : 0.0F;
    return clampUnit(vorticity / normalization);
}

// Unless all three settings hold, `displaceMesh` leaves its `extension` argument untouched.
bool seaIsSeparate(const MesherStages& stages)
{
    return stages.openBoundaries_ && stages.seaExtension_ && stages.uncoupled_;
}

template <class Compute>
void fillAttenuation(Mesh& mesh, Compute&& compute)
{
    // The channel is added before the array binds to it, so `compute` sizes and fills the mesh's
    // own storage. The view ends with this function, before anything refines the mesh or removes
    // the channel.
    SharedHandle channel;
    mesh.addChannelFloat(channel, {MCF_VERTEX, kDisplacementAttenuationChannel});
    SharedArray<float> values(channel);
    compute(values);
}

/// The squared edge length of the refinement, which may come out not positive or not finite.
double edgeLengthSq(const MesherStages& stages, const Mesh& mesh, const TextureSampler& sampler)
{
    const TAVO_MesherDisplacement& settings = stages.displacement_.settings_;
    if (!settings.autoEdgeLength_) return double{settings.edgeLength_ * settings.edgeLength_};
    // One texel per edge over the rectangle that the texture covers, as the UV mapping chose it.
    const Vector3D extent = textureRectangle(stages, mesh).extent();
    // Only x and z count, as the texture is projected from above. The absolute values allow for a
    // box whose corners are given in reverse order.
    return sampler.sampleStep(std::abs(extent.x), std::abs(extent.z));
}

/// The triangles that the refinement of `mesh` leaves whole, or nothing when the mesh is not to be refined.
std::optional<BitSet> refinementPlan(const MesherStages& stages, const Mesh& mesh, double maxEdgeSq, const char* which)
{
    // Written as a negation so that NaN is refused along with zero and negative values.
    if (!(maxEdgeSq > 0) || !std::isfinite(maxEdgeSq)) return std::nullopt;
    const uint64_t estimate = estimateRefinedTriangles(mesh, maxEdgeSq);
    // An empty set is not the same as no result: it keeps no triangle whole, so the entire mesh is
    // refined.
    if (estimate <= kMaxRefinedTriangles) return BitSet();

    const auto count = [](uint64_t n) { return static_cast<unsigned long long>(n); };
    const bool hasFarTiles = stages.openBoundaries_ && stages.seaExtension_ && !stages.instance_;
    if (hasFarTiles) {
        BitSet farTiles = farTileTriangles(stages.projectionBox_, mesh);
        // Each far tile now counts as one triangle. If the full estimate is 50 million and this
        // one 12 million, the far tiles are returned and the rest is refined; at 25 million
        // nothing is refined.
        const uint64_t nearEstimate = estimateRefinedTriangles(mesh, maxEdgeSq, farTiles);
        logMessage(stages.logCallback_, LogLevel::Warning,
                   "Refining the %s mesh for displacement would make up to %llu triangles, more than %llu: its far "
                   "sea tiles stay unrefined",
                   which, count(estimate), count(kMaxRefinedTriangles));
        if (nearEstimate <= kMaxRefinedTriangles) return farTiles;
        logMessage(stages.logCallback_, LogLevel::Warning,
                   "Refining the %s mesh without its far sea tiles would still make up to %llu triangles: it is "
                   "displaced unrefined",
                   which, count(nearEstimate));
    } else {
        logMessage(stages.logCallback_, LogLevel::Warning,
                   "Refining the %s mesh for displacement would make up to %llu triangles, more than %llu: it is "
                   "displaced unrefined",
                   which, count(estimate), count(kMaxRefinedTriangles));
    }
    return std::nullopt;
}

bool hasTextureCoordinates(const Mesh& mesh, uint32_t coordinates)
{
    // The first test matters for an empty mesh, where 0 coordinates would match 0 vertices.
    return mesh.numTriangles() != 0 && coordinates == mesh.numVertices();
}

/// Moves the vertices of `mesh`, takes its attenuation channel away, and recomputes its normals.
void displaceVertices(const MesherStages& stages, TextureSampler& sampler, Mesh& mesh, bool attenuated)
{
    const SharedHandle coordinates = mesh.acquireChannel({MCF_VERTEX, "UV_MAP_0"});
    const SharedHandle& positions = mesh.channel(Mesh::Slot::Pos);
    const SharedHandle& normals = mesh.channel(Mesh::Slot::Nor);
    const Vector3F scales = Vector3F::all(stages.displacement_.settings_.verticalScale_);
    if (attenuated) {
        SharedHandle attenuation = mesh.acquireChannel({MCF_VERTEX, kDisplacementAttenuationChannel});
        sampler.displaceVerticesAttenuated(positions, normals, coordinates, attenuation, scales);
        mesh.channels().remove(attenuation);
    } else {
        sampler.displaceVertices(positions, normals, coordinates, scales);
    }
    // The cached bounds still describe the old positions. The normals come last because the
    // sampler needs the old ones as the frames of its vectors.
    mesh.invalidateBounds();
    mesh.computeVertexNormals(stages.threads_);
}

} // namespace

float AttenuationSwitches::weight() const
{
    // Three active switches give 1/3 each, so with factors up to 1 and inputs in [0, 1] the sum
    // stays within 1. The case below two also avoids dividing by zero.
    const int count = int{splash} + int{vorticity} + int{height} + int{speed};
    return count >= 2 ? 1.0F / static_cast<float>(count) : 1.0F;
}

AttenuationSwitches attenuationSwitches(const TAVO_MesherDisplacement& settings, const MeshChannelSet& set)
{
    // With displacement off no switch is set, so no attenuation channel is made either.
    if (!settings.displacement_) return {};
    return {.splash = settings.splashAttenuation_ && settings.splashAttenuationFactor_ > 0 &&
                      !set.read(MeshChannel::Splashity).empty(),
            .vorticity = settings.vorticityAttenuation_ && settings.vorticityAttenuationFactor_ > 0 &&
                         !set.read(MeshChannel::Vorticity).empty(),
            .height = settings.heightAttenuation_ && settings.heightAttenuationFactor_ > 0,
            .speed = settings.speedAttenuation_ && settings.speedAttenuationFactor_ > 0};
}

void computeAttenuation(const TAVO_MesherDisplacement& settings, const MeshChannelSet& set,
                        const AttenuationSwitches& switches, Array<float>& attenuation)
{
    if (!switches.any()) return;
    const Mesh& mesh = set.mesh();
    attenuation.clear();
    // The zeros let each later term add to the sum, and stand for vertices beyond the end of a
    // channel shorter than the mesh.
    attenuation.resize(mesh.numVertices(), 0);
    const float w = switches.weight();
    const auto upTo = [&](std::size_t size) { return std::min<std::size_t>(size, attenuation.size()); };

    // This term assigns where the others add, so it has to stay first.
    if (switches.splash) {
        const auto splashity = set.read(MeshChannel::Splashity);
        for (std::size_t i = 0; i < upTo(splashity.size()); ++i)
            attenuation[i] = settings.splashAttenuationFactor_ * splashity[i] * w;
    }
    if (switches.vorticity) {
        const auto vorticity = set.read(MeshChannel::Vorticity);
        for (std::size_t i = 0; i < upTo(vorticity.size()); ++i)
            attenuation[i] += normalisedVorticity(vorticity[i], settings.vorticityNormalizationFactor_) *
                              settings.vorticityAttenuationFactor_ * w;
    }
    if (switches.height) {
        const auto positions = mesh.positions();
        for (std::size_t i = 0; i < upTo(positions.size()); ++i)
            attenuation[i] += ramp(static_cast<float>(positions[i].y), settings.heightAttenuationMin_,
                                   settings.heightAttenuationMax_) *
                              settings.heightAttenuationFactor_ * w;
    }
    if (switches.speed) {
        const auto velocity = set.read(MeshChannel::Velocity);
        for (std::size_t i = 0; i < upTo(velocity.size()); ++i) {
            const float speed = static_cast<float>(std::sqrt(double{velocity[i].lengthSq()}));
            attenuation[i] += settings.speedAttenuationFactor_ *
                              ramp(speed, settings.speedAttenuationMin_, settings.speedAttenuationMax_) * w;
        }
    }
    // Clamped once, after all terms. Splashity 0.8 with factor 1 and a height ramp of 0.25 with
    // factor 2, at weight 0.5, give 0.4 + 0.25 = 0.65. A NaN in any one term makes the whole sum
    // NaN, hence 0: that vertex moves in full.
    for (float& value : attenuation) value = clampUnit(value);
}

void computeExtensionAttenuation(const TAVO_MesherDisplacement& settings, const Mesh& mesh,
                                 const AttenuationSwitches& switches, Array<float>& attenuation)
{
    if (!switches.any()) return;
    attenuation.clear();
    attenuation.resize(mesh.numVertices(), 0);
    // The array already has its full length of zeros here, which the attenuated displacement needs
    // even when only the other switches are on.
    if (!switches.height) return;
    // Sharing the main mesh's weight makes both meshes agree at equal height: with splash and
    // height on, a full ramp with factor 1 gives 0.5 here, as on a main vertex without splash.
    const float w = switches.weight();
    const auto positions = mesh.positions();
    for (std::size_t i = 0; i < attenuation.size(); ++i)
        attenuation[i] = clampUnit(
            ramp(static_cast<float>(positions[i].y), settings.heightAttenuationMin_, settings.heightAttenuationMax_) *
            settings.heightAttenuationFactor_ * w);
}

BitSet farTileTriangles(const Box3& projectionBox, const Mesh& mesh)
{
    // Sorted per axis, since a reversed box would give negative sizes and turn the ring inside
    // out.
    const Vector3D low = componentMin(projectionBox.min, projectionBox.max);
    const Vector3D high = componentMax(projectionBox.min, projectionBox.max);
    const Vector3D size = high - low;
    const auto positions = mesh.positions();
    const auto triangles = mesh.triangles();
    BitSet far(triangles.size());
    for (uint32_t triangle = 0; triangle < triangles.size(); ++triangle) {
        const Tuple3U& t = triangles[triangle];
        const Vector3D centre = (positions[t[0]] + positions[t[1]] + positions[t[2]]) / 3.0;
        // For a box from 0 to 10 in x, centres below -10 or above 20 are far; one exactly on the
        // limit is still near. Height plays no part.
        if (centre.x < low.x - size.x || centre.x > high.x + size.x || centre.z < low.z - size.z ||
            centre.z > high.z + size.z)
            far.setBit(triangle);
    }
    return far;
}

void displaceMesh(const MesherStages& stages, MeshChannelSet& set, Mesh& extension)
{
    const TAVO_MesherDisplacement& settings = stages.displacement_.settings_;
    // Taken once and used to the end, because it also tells `displaceVertices` whether the
    // attenuation channel exists.
    const AttenuationSwitches switches = attenuationSwitches(settings, set);
    const bool separateSea = seaIsSeparate(stages);
    // Done ahead of the texture check, so that the attenuation is available even when nothing is
    // displaced.
    if (switches.any()) {
        fillAttenuation(set.mesh(), [&](Array<float>& values) { computeAttenuation(settings, set, switches, values); });
        if (separateSea)
            fillAttenuation(extension, [&](Array<float>& values) {
                computeExtensionAttenuation(settings, extension, switches, values);
            });
    }

    const Image* texture = stages.displacement_.texture_.get();
    if (!settings.displacement_ || !texture || texture->width_ <= 0 || texture->height_ <= 0) return;
    if (!std::isfinite(settings.verticalScale_)) {
        logMessage(stages.logCallback_, LogLevel::Warning,
                   "The displacement's vertical scale is not a finite number: the mesh is not displaced");
        return;
    }
    // Bilinear samples, mapped from [0, 1] to [-1, 1].
    constexpr int32_t kBilinear = 1, kSigned = 1;
    TextureSampler sampler(*texture, settings.repeatU_, settings.repeatV_, kBilinear, kSigned);
    sampler.setProjectionMode(TextureSampler::kAxisFrame);
    // Measured before any vertex moves, as the texture rectangle may be the box of the main mesh,
    // and reused for the extension so that both are refined to the same length.
    const double maxEdgeSq = edgeLengthSq(stages, set.mesh(), sampler);

    if (hasTextureCoordinates(set.mesh(), set.read(MeshChannel::UVMap0).size())) {
        // Refined or not, the mesh then has the normals of its own triangles, whatever the stages before left.
        if (const auto whole = refinementPlan(stages, set.mesh(), maxEdgeSq, "main"))
            tessellateForDisplacement(set, maxEdgeSq, *whole, stages.threads_);
        else
            set.mesh().buildNormals(kNoCreases, stages.threads_);
        // The views are bound again on either path, as `tessellateForDisplacement` rebinds them
        // when it ends. They are released here because the displacement works on the channels
        // directly and removes one.
        set.releaseChannels();
        displaceVertices(stages, sampler, set.mesh(), switches.any());
        set.updateChannelPresence();
    }
    if (separateSea && hasTextureCoordinates(extension, extension.acquireChannel({MCF_VERTEX, "UV_MAP_0"}).size())) {
        if (const auto whole = refinementPlan(stages, extension, maxEdgeSq, "extension"))
            tessellateExtensionForDisplacement(maxEdgeSq, extension, *whole, stages.threads_);
        else
            extension.buildNormals(kNoCreases, stages.threads_);
        displaceVertices(stages, sampler, extension, switches.any());
    }
}

} // namespace corvane
