/*
 * Translates a mesh node of the scene document, with the emitters, domains, cameras and clip
 * objects it names, into the mesher's parameter groups, one fill method to a group. Stravo meshes
 * draw on the domain named by their first source, so they need at least one; other meshes draw on
 * emitters. Sources and clip files that cannot be used are noted in member lists while filling
 * goes on. `noteUndrawnSources` reads the polygon size and the sequences, so it has to run after
 * `fillGlobals` and `fillSequences`.
 */
#include "core/scenexml/mesher_filler.h"

#include "core/foundation/text/numbers.h"
#include "core/mesher/level_set/level_set_memory.h"
#include "core/polygoniser/polygoniser.h"
#include "core/scenexml/parameters.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace TAVO::v5_0 {
namespace {

using corvane::FieldType;

/// Reaches above any splash.
constexpr double kOpenTop = 1e12;

/// A count of the document; a negative one counts as 0, as in the option string, and never wraps to four billion.
std::uint32_t countOf(int number)
{
    return static_cast<std::uint32_t>(std::max(number, 0));
}

VectorZQ widened(const corvane::Vector3F& v)
{
    return {v.x, v.y, v.z};
}

std::uint32_t stravoFieldType(const VQ_MeshXML& mesh)
{
    if (mesh.fieldType_ == "Metaballs") return static_cast<std::uint32_t>(FieldType::Metaballs);
    // The mesh's own `smooth_` only chooses the field here; `fillGlobals` gives every Stravo mesh
    // a fixed smoothing. A text that matches none of the names falls through to `AveragePosition`.
    if (mesh.fieldType_ == "Weighted isotropic")
        return static_cast<std::uint32_t>(mesh.smooth_ > 0 ? FieldType::AveragePosition : FieldType::Spheres);
    if (mesh.fieldType_ == "Weighted anisotropic") return static_cast<std::uint32_t>(FieldType::Anisotropic);
    return static_cast<std::uint32_t>(FieldType::AveragePosition);
}

/// The texts between each `open` and the next `close` after it, in order; none when there is no `open`, or an `open`
/// without a `close` after it. Brackets do not nest, and text outside them is passed over.
std::optional<std::vector<std::string_view>> splitBracketed(std::string_view text, char open, char close)
{
    std::vector<std::string_view> groups;
    std::size_t at = text.find(open);
    if (at == std::string_view::npos) return std::nullopt;
    for (; at != std::string_view::npos; at = text.find(open, at)) {
        const std::size_t end = text.find(close, at + 1);
        // One unclosed bracket discards the groups already found too: "[1][2" gives no list at
        // all, not a list of one.
        if (end == std::string_view::npos) return std::nullopt;
        groups.push_back(text.substr(at + 1, end - at - 1));
        // Continues behind the closing bracket. At the end of the text `find` returns `npos`,
        // which ends the loop.
        at = end + 1;
    }
    return groups;
}

/// A filter written as six bracketed tokens: two unused, the type, the iterations, the offset and the switch. Types
/// other than 0 and 1 are taken as 5, as in the option string.
TAVO_VolumeFilter volumeFilterOf(std::string_view group)
{
    using Type = TAVO_VolumeFilter::Type;
    TAVO_VolumeFilter filter;
    const auto tokens = splitBracketed(group, '[', ']');
    // A group with another number of tokens still gives a filter, the default one, so the filters
    // after it keep their places in the list.
    if (!tokens || tokens->size() != 6) return filter;
    // Counted from 0, token 1 is the type, 3 the iterations, 4 the offset and 5 the switch; tokens
    // 0 and 2 are not read. So "[a][1][b][3][0.5][1]" is an enabled `Erode` with 3 iterations and
    // an offset of 0.5.
    const std::int32_t type = corvane::parseInt((*tokens)[1]);
    filter.type_ = type == 0 ? Type::Dilate : type == 1 ? Type::Erode : Type::Laplacian;
    filter.iterations_ = countOf(corvane::parseInt((*tokens)[3]));
    filter.offset_ = corvane::heldToFloat(corvane::parseDouble((*tokens)[4]));
    filter.enabled_ = corvane::parseInt((*tokens)[5]) != 0;
    return filter;
}

} // namespace

void MesherFillerXML::fillGlobals(const VQ_MeshXML& mesh, TAVO_MesherGlobals& globals)
{
    if (mesh.isStravoMesh()) {
        // Half the domain's cell size, so cells of 0.5 give polygons of 0.25. When the domain is
        // unknown or its cell size is not positive, the mesh's own polygon size is used.
        const auto cellSize = mesh.autoPolygonSize_ ? getWQDomainCellSize(mesh.emitters_[0].emitterName) : std::nullopt;
        globals.polygonSize_ = cellSize ? *cellSize * 0.5F : mesh.polygonSize_;
        globals.smooth_ = 50;
        globals.isoLevel_ = 0;
        globals.fieldType_ = stravoFieldType(mesh);
    } else if (mesh.className_ == VQ_MeshXML::kParticleMesh) {
        // The finest emitter decides: a resolution of 0.3 gives 0.3 / 1.732 * 2, about 0.346. The
        // factor has to stay the double 2.0, because a float product could become infinite before
        // `heldToFloat` sees it.
        const auto resolution = mesh.autoPolygonSize_ ? getEmitterResolution(mesh.emitters_) : std::nullopt;
        // 2 / sqrt(3) times the largest float is more than a float holds.
        globals.polygonSize_ =
            resolution ? corvane::heldToFloat(*resolution / std::sqrt(3.0F) * 2.0) : mesh.polygonSize_;
        globals.smooth_ = mesh.smooth_;
        globals.isoLevel_ = mesh.surfaceProximity_;
        globals.fieldType_ = static_cast<std::uint32_t>(FieldType::AveragePosition);
    }
    globals.axis_ = scene_->axis();
    globals.fixBoundingBox_ = true;
    globals.precise_ = mesh.wNormalization_;
}

void MesherFillerXML::fillFilters(const VQ_MeshXML& mesh, TAVO_MesherFilters& filters)
{
    filters.filterMesh_ = mesh.globalFilter_;
    filters.relax_ = mesh.relaxation_;
    filters.tension_ = mesh.tension_;
    filters.steps_ = countOf(mesh.steps_);
    // The names cross over here: `thinningSize` takes the mesh's `thinning_`, while the mesh's
    // `thinningSize_` belongs to the splash thinning below.
    filters.thinningSize = mesh.thinning_;
    filters.splashThinning_ = mesh.splashThinningFilter_;
    filters.splashThinningThreshold_ = mesh.splashThreshold_;
    filters.splashThinningSize_ = mesh.thinningSize_;
    filters.coreSmoothing_ = mesh.coreSmoothingFilter_;
    filters.coreSmoothingThreshold_ = mesh.coreThreshold_;
    filters.coreSmoothingSteps_ = countOf(mesh.smoothingSteps_);
}

void MesherFillerXML::fillVolumeFilters(const VQ_MeshXML& mesh, TAVO_MesherVolumeFilters& volumeFilters)
{
    // An empty text leaves the list as it came, whereas a text without complete groups empties it.
    if (mesh.volumeFilter_.empty()) return;
    const auto groups = splitBracketed(mesh.volumeFilter_, '{', '}');
    volumeFilters.resize(groups ? static_cast<std::uint32_t>(groups->size()) : 0);
    if (!groups) return;
    // The groups are views into `mesh.volumeFilter_`, which has to stay unchanged until the last
    // one is parsed.
    for (std::uint32_t i = 0; i < volumeFilters.size(); ++i) volumeFilters[i] = volumeFilterOf((*groups)[i]);
}

void MesherFillerXML::fillOptimize(const VQ_MeshXML& mesh, TAVO_MesherCamera& camera, TAVO_MesherOptimize& optimize)
{
    // Any text other than the two below leaves this at 0. The camera is filled in only for
    // "camera".
    optimize.optimize_ = 0;
    if (mesh.optimize_ == "curvature") optimize.optimize_ = 1;
    if (mesh.optimize_ == "camera") {
        optimize.optimize_ = 2;
        getCameraParams(mesh.optimizeCamera_, camera);
    }
    optimize.cameraDistance_ = mesh.distance_;
}

void MesherFillerXML::fillClipping(const VQ_MeshXML& mesh, TAVO_MesherCamera& camera, TAVO_MesherClipping& clipping)
{
    clipping.objectClip_ = false;
    // Drops the files of an earlier fill, so that the list reflects this mesh alone.
    clipping.filesClip_.release();
    if (!mesh.clippingObjects_.empty())
        for (const ClipLookup& clip : lookUpClipFiles(mesh.clippingObjects_)) {
            // The lookup also returns an object whose numbered file was not found, with its plain
            // path, so `objectClip_` turns true for that as well. A file noted as skipped is still
            // handed to `clipping`.
            clipping.setFile(clip.path.c_str());
            clipping.objectClip_ = true;
            if (!clip.skipped.empty()) skippedClipFiles_.push_back({0, clip.skipped});
        }
    clipping.cameraClip_ = mesh.cameraClipping_;
    // If the caller passes the same camera to `fillOptimize`, the later of the two calls decides
    // what it holds.
    if (mesh.cameraClipping_) getCameraParams(mesh.clippingCamera_, camera);
    clipping.outInside_ = mesh.inOutClipping_ == "inside";
    clipping.isBounded_ = mesh.bounded_;
    // The bounds are rewritten only for a bounded mesh; otherwise `isBounded_` is false and
    // `bounds_` keeps its former value.
    if (mesh.bounded_)
        clipping.bounds_.reset(widened(mesh.position_), widened(mesh.rotation_), widened(mesh.scale_),
                               widened(mesh.shear_), VectorZQ{}, scene_->axis());
}

void MesherFillerXML::fillBoundaries(const VQ_MeshXML& mesh, TAVO_MesherBoundaries& boundaries)
{
    // Both features depend on a domain. For other meshes the two switches go off, and the
    // remaining fields stay as they came.
    if (!mesh.isStravoMesh()) {
        boundaries.openBoundaries_ = false;
        boundaries.seaExtension_ = false;
        return;
    }
    boundaries.openBoundaries_ = mesh.openBoundaries_;
    // Without a domain of that name the projection box keeps the value it came with, though the
    // boundaries still count as open.
    if (mesh.openBoundaries_)
        if (const auto box = getWQDomainProjectionBox(mesh.emitters_[0].emitterName)) boundaries.projectionBox_ = *box;
    boundaries.seaExtension_ = mesh.extension_;
    boundaries.autoSeaLevel_ = mesh.seaLevelAuto_;
    boundaries.falloff_ = mesh.fallOff_;
    boundaries.uncoupled_ = mesh.uncoupled_;
    boundaries.seaLevel_ = mesh.seaLevel_;
    boundaries.falloffBandwidth_ = mesh.fallOffBandwidth_;
    boundaries.falloffOffset_ = mesh.fallOffOffset_;
    boundaries.repeatUpos_ = countOf(mesh.repeatPosU_);
    boundaries.repeatUneg_ = countOf(mesh.repeatNegU_);
    boundaries.repeatVpos_ = countOf(mesh.repeatPosV_);
    boundaries.repeatVneg_ = countOf(mesh.repeatNegV_);
}

void MesherFillerXML::fillChannels(const VQ_MeshXML& mesh, TAVO_MesherMagnitudes& magnitudes)
{
    // A Stravo mesh always carries what its wave surface gives, and nothing else.
    const bool stravo = mesh.isStravoMesh();
    // Velocity is on for both kinds of mesh. Below, `!stravo &&` forces a channel off for Stravo
    // meshes and `stravo ||` forces it on; for other meshes the document's switch decides in both
    // forms.
    magnitudes.velocity_ = true;
    magnitudes.force_ = !stravo && mesh.magForce_;
    magnitudes.neighbors_ = !stravo && mesh.magNeighbors_;
    magnitudes.texture_ = stravo || mesh.magTexture_;
    magnitudes.age_ = !stravo && mesh.magAge_;
    magnitudes.isolation_ = !stravo && mesh.magIsolation_;
    magnitudes.viscosity_ = !stravo && mesh.magViscosity_;
    magnitudes.density_ = !stravo && mesh.magDensity_;
    magnitudes.pressure_ = !stravo && mesh.magPressure_;
    magnitudes.mass_ = !stravo && mesh.magMass_;
    magnitudes.temperature_ = !stravo && mesh.magTemperature_;
    magnitudes.vorticity_ = stravo || mesh.magVorticity_;
    magnitudes.identity_ = !stravo && mesh.magIdentity_;
    magnitudes.splashity_ = stravo || mesh.magSplashity_;
    magnitudes.curvature_ = stravo || mesh.magCurvature_;
    magnitudes.getCode();
}

void MesherFillerXML::fillSequences(const VQ_MeshXML& mesh, corvane::Array<TAVO_MesherSequence>& sequences)
{
    // One sequence for each source, in the same order. `noteUndrawnSources` pairs
    // `mesherSequence_[i]` with `emitters_[i]`, so a source whose cache is missing keeps its entry
    // instead of being dropped.
    sequences = corvane::Array<TAVO_MesherSequence>(mesh.emitters_.size());
    for (std::uint32_t i = 0; i < sequences.size(); ++i) {
        const VQ_EmitterSequenceXML& source = mesh.emitters_[i];
        TAVO_MesherSequence& sequence = sequences[i];
        const CacheLookup cache =
            mesh.isStravoMesh() ? lookUpStravoCache(source.emitterName) : lookUpEmitterCache(source.emitterName);
        // Held as the lookup gives it, which names the file on disk: the folder's references are expanded already,
        // and a "$" that is left belongs to a name, which a second expansion would take for a reference.
        sequence.fileSeq_ = corvane::OwnedText(cache.path.c_str());
        if (!cache.missing.empty()) missingCaches_.push_back({0, cache.missing});
        // A source lands in at most one of the two lists: `unnamable` is set only for a file that
        // was found, and `missing` only when none was.
        if (!cache.unnamable.empty()) unnamableCaches_.push_back({0, cache.unnamable});
        sequence.radius_ = source.radius_;
        sequence.subtractive_ = source.subtractive_;
        sequence.core_ = source.core_;
        sequence.splash_ = source.splash_;
        sequence.velocity_ = source.velocity_;
        sequence.weight_ = 1;
        sequence.wait_ = false;
    }
}

void MesherFillerXML::noteUndrawnSources(const VQ_MeshXML& mesh, const TAVO_MesherParams& params)
{
    const float polygonSize = params.mesherGlobals_.polygonSize_;
    // A polygon size that is not positive meshes nothing, and the mesher says so itself.
    if (!mesh.isOpenVDBMesh() || !(polygonSize > 0)) return;
    for (std::uint32_t i = 0; i < params.mesherSequence_.size(); ++i) {
        const float radius = params.mesherSequence_[i].radius_;
        // Divided as doubles, since a large radius over a tiny polygon size can exceed a float. A
        // radius of 0.5 with polygons of 0.25 gives 2 voxels.
        const double voxels = radius / double{polygonSize};
        // Both limits are themselves accepted. A radius of NaN fails both comparisons, so it is
        // noted, and the text below calls it "over".
        if (voxels >= corvane::kSmallestVoxelRadius && voxels <= corvane::kLargestVoxelRadius) continue;
        const std::string& name = mesh.emitters_[i].emitterName;
        const std::string source = name.empty() ? "a source that names no emitter" : "emitter " + name;
        undrawnSources_.push_back(
            {0, corvane::formatText("%s: its radius %g is %s %g times the polygon size %g", source.c_str(),
                                    double{radius}, voxels < corvane::kSmallestVoxelRadius ? "under" : "over",
                                    voxels < corvane::kSmallestVoxelRadius ? corvane::kSmallestVoxelRadius
                                                                           : corvane::kLargestVoxelRadius,
                                    double{polygonSize})});
    }
}

void MesherFillerXML::fillDisplacement(const VQ_MeshXML& mesh, TAVO_MesherDisplacement& displacement)
{
    // Starts from defaults so that nothing of an earlier fill survives except the offset, which is
    // carried over because no field of the mesh sets it. A mesh without a matching domain ends
    // with these values.
    TAVO_MesherDisplacement fresh;
    fresh.autoEdgeLength_ = true;
    fresh.offset_ = displacement.offset_;
    displacement = fresh;
    // When several domains share the name, the last one sets the values. The file is the
    // exception: a domain without a displacement texture leaves the file of the one before it in
    // place.
    for (const VQ_WQDomainXML* domain : domainsOf(mesh)) {
        // Held as it is named, as the sequences' paths are.
        if (const auto file = getStravoDisplacementFilename(*domain))
            displacement.file_ = corvane::OwnedText(file->c_str());
        displacement.verticalScale_ = domain->verticalScale_;
        displacement.choppiness_ = domain->choppiness_;
        displacement.repeatU_ = static_cast<float>(domain->repeatU_);
        displacement.repeatV_ = static_cast<float>(domain->repeatV_);
        displacement.displacement_ = mesh.useDisplacement_;
        displacement.splashAttenuation_ = mesh.splashAttenuation_;
        displacement.splashAttenuationFactor_ = mesh.splashAttenuationFactor_;
        displacement.vorticityAttenuation_ = mesh.vorticityAttenuation_;
        displacement.vorticityNormalizationFactor_ = mesh.vorticityNormalizationFactor_;
        displacement.vorticityAttenuationFactor_ = mesh.vorticityAttenuationFactor_;
        displacement.heightAttenuation_ = mesh.heightAttenuation_;
        displacement.heightAttenuationMin_ = mesh.heightMin_;
        displacement.heightAttenuationMax_ = mesh.heightMax_;
        displacement.heightAttenuationFactor_ = mesh.heightAttenuationFactor_;
        displacement.speedAttenuation_ = mesh.speedAttenuation_;
        displacement.speedAttenuationMin_ = mesh.speedMin_;
        displacement.speedAttenuationMax_ = mesh.speedMax_;
        displacement.speedAttenuationFactor_ = mesh.speedAttenuationFactor_;
        // Replaces the true set on `fresh`, which therefore lasts only when there is no domain.
        displacement.autoEdgeLength_ = mesh.autoEdgeLength_;
        displacement.edgeLength_ = mesh.edgeLength_;
    }
}

void MesherFillerXML::fillUVWMapping(const VQ_MeshXML& mesh, TAVO_MesherUVWMapping& mapping)
{
    if (!mesh.isStravoMesh()) {
        mapping.mappingType_ = 1;
        return;
    }
    // The last domain with one of these texts decides. Any other text changes nothing, so the type
    // that `mapping` came with remains.
    for (const VQ_WQDomainXML* domain : domainsOf(mesh)) {
        if (domain->uvwMapping_ == "UV particle") mapping.mappingType_ = 0;
        if (domain->uvwMapping_ == "Top projection") mapping.mappingType_ = 1;
        if (domain->uvwMapping_ == "Top projection (Average velocity)") mapping.mappingType_ = 2;
    }
}

void MesherFillerXML::fillSystem(const VQ_MeshXML&, TAVO_MesherSystem& system)
{
    system.threads_ = countOf(scene_->threads_);
}

void MesherFillerXML::getCameraParams(const std::string& name, TAVO_MesherCamera& camera)
{
    const auto found = std::ranges::find(cameras_, name, [](const auto& reader) { return reader->name_; });
    // An unknown name leaves the camera as it came, without a note to the caller.
    if (found == cameras_.end()) return;
    const VQ_CameraXML& node = **found;
    camera.frame_ = scene_->currentFrame_;
    camera.fps_ = static_cast<float>(scene_->fps_);
    camera.position_ = widened(node.position_);
    camera.target_ = widened(node.lookAt_);
    camera.nearPlane_ = node.nearClipPlane_;
    camera.farPlane_ = node.farClipPlane_;
    camera.fov_ = node.fov_;
    // Both sides are converted before the division: 1920 by 1080 gives about 1.78, where a
    // division of whole numbers would give 1.
    camera.fovRatio_ = static_cast<float>(node.width_) / static_cast<float>(node.height_);
}

std::optional<float> MesherFillerXML::getEmitterResolution(const corvane::Array<VQ_EmitterSequenceXML>& sources)
{
    // Stays empty until an emitter matches by name with a positive resolution, and then keeps the
    // smallest: 0.5, 0.25 and 0 give 0.25. An empty result makes `fillGlobals` use the mesh's own
    // polygon size.
    std::optional<float> finest;
    for (const VQ_EmitterSequenceXML& source : sources)
        for (const auto& emitter : emitters_)
            if (emitter->name_ == source.emitterName && emitter->resolution_ > 0)
                finest = std::min(finest.value_or(emitter->resolution_), emitter->resolution_);
    return finest;
}

std::optional<float> MesherFillerXML::getWQDomainCellSize(const std::string& name)
{
    const auto found = std::ranges::find(wqDomains_, name, [](const auto& reader) { return reader->name_; });
    // Only the first domain of the name is considered, even if a later one has a usable size. The
    // negated comparison turns away NaN along with 0 and negative sizes.
    if (found == wqDomains_.end() || !((*found)->cellSize_ > 0)) return std::nullopt;
    return (*found)->cellSize_;
}

std::optional<BoxZQ> MesherFillerXML::getWQDomainProjectionBox(const std::string& name)
{
    const auto found = std::ranges::find(wqDomains_, name, [](const auto& reader) { return reader->name_; });
    if (found == wqDomains_.end()) return std::nullopt;
    const VQ_WQDomainXML& domain = **found;
    const ObbZQ placed(widened(domain.position_), widened(domain.rotation_), widened(domain.scale_),
                       widened(domain.shear_), VectorZQ{}, scene_->axis());
    const corvane::ObbD& obb = placed.record();
    BoxZQ box;
    // Starting at the centre adds nothing to the result, because the eight corners joined below
    // lie symmetrically around it.
    box.reset(obb.center);
    // Each axis holds its direction in `xyz` and its half extent in `w`, and the signs pick the
    // corner. A square of half extent 1 turned by 45 degrees thus reaches about 1.41 along the
    // world axes, so the upright box encloses the whole placed domain.
    for (const double a : {-1.0, 1.0})
        for (const double b : {-1.0, 1.0})
            for (const double c : {-1.0, 1.0})
                box.join(obb.center + obb.axes[0].xyz() * (a * obb.axes[0].w) +
                         obb.axes[1].xyz() * (b * obb.axes[1].w) + obb.axes[2].xyz() * (c * obb.axes[2].w));
    // Set after the corners are joined, and only for the upper y bound; the lower one stays at the
    // lowest corner.
    box.max.y = kOpenTop;
    return box;
}

std::vector<const VQ_WQDomainXML*> MesherFillerXML::domainsOf(const VQ_MeshXML& mesh) const
{
    // The pointers are borrowed from `wqDomains_` and hold only while its domains live. They keep
    // the order of that list, which is what lets the last domain decide in the methods that loop
    // over them.
    std::vector<const VQ_WQDomainXML*> domains;
    if (!mesh.isStravoMesh()) return domains;
    for (const auto& domain : wqDomains_)
        if (domain->name_ == mesh.emitters_[0].emitterName) domains.push_back(domain.get());
    return domains;
}

} // namespace TAVO::v5_0
