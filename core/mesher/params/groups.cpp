/*
 * Fills, edits and resolves the value groups that carry a mesher's settings. The full constructors
 * copy their arguments into public members, and those that take a path hand it to setFile, so that
 * construction and later edits treat it alike. resolvePadding, called once the path is set, turns
 * it into the name for one frame; in the mesh import this also applies the offset and looks on
 * disk for the file. The channel flags differ from the rest in that a code is derived from them,
 * which getCode has to renew after a change.
 */
#include "core/mesher/params/groups.h"

#include "core/foundation/paths.h"
#include "core/foundation/saturate.h"
#include "core/foundation/tavo_common.h"
#include "core/particles/channel.h"

#include <bit>

namespace TAVO::v5_0 {

using corvane::Channel;
using corvane::channelCode;

namespace {

// Both getCode and getNumber work from this table, so a new flag has no effect on either until it
// has a row here. `normal_` has none because getCode adds the normal whatever the flag says.
constexpr std::pair<bool TAVO_MesherMagnitudes::*, Channel> kChannelFlags[] = {
    {&TAVO_MesherMagnitudes::velocity_, Channel::Velocity},
    {&TAVO_MesherMagnitudes::force_, Channel::Force},
    {&TAVO_MesherMagnitudes::neighbors_, Channel::Neighbors},
    {&TAVO_MesherMagnitudes::texture_, Channel::Texture},
    {&TAVO_MesherMagnitudes::age_, Channel::Age},
    {&TAVO_MesherMagnitudes::isolation_, Channel::Isolation},
    {&TAVO_MesherMagnitudes::viscosity_, Channel::Viscosity},
    {&TAVO_MesherMagnitudes::density_, Channel::Density},
    {&TAVO_MesherMagnitudes::pressure_, Channel::Pressure},
    {&TAVO_MesherMagnitudes::mass_, Channel::Mass},
    {&TAVO_MesherMagnitudes::temperature_, Channel::Temperature},
    {&TAVO_MesherMagnitudes::vorticity_, Channel::Vorticity},
    {&TAVO_MesherMagnitudes::identity_, Channel::Identity},
    {&TAVO_MesherMagnitudes::weight_, Channel::Weight},
    {&TAVO_MesherMagnitudes::splashity_, Channel::Splashity},
    {&TAVO_MesherMagnitudes::curvature_, Channel::Curvature},
};

std::uint32_t codeOfFlags(const TAVO_MesherMagnitudes& magnitudes)
{
    std::uint32_t code = 0;
    for (const auto& [flag, channel] : kChannelFlags)
        if (magnitudes.*flag) code |= channelCode(channel);
    return code;
}

} // namespace

TAVO_MesherGlobals::TAVO_MesherGlobals() = default;

// The parameters do not follow the order of the members: `openVDBMeshing` comes first here and
// last in the class. The initialisers keep to the declaration order, in which C++ runs them.
TAVO_MesherGlobals::TAVO_MesherGlobals(bool openVDBMeshing, double polygonSize, double smooth, double isoLevel,
                                       std::uint32_t fieldType, std::uint32_t axis, bool precise, bool fixBoundingBox)
    : polygonSize_(polygonSize), smooth_(smooth), isoLevel_(isoLevel), fieldType_(fieldType), axis_(axis),
      fixBoundingBox_(fixBoundingBox), precise_(precise), openVDBMeshing_(openVDBMeshing)
{}

TAVO_MesherCamera::TAVO_MesherCamera() = default;

// The base is filled by position, so the list must keep the order in which CameraSettings takes
// its values. Several neighbours share a type, and swapping two of those would still compile.
TAVO_MesherCamera::TAVO_MesherCamera(double frame, const VectorZQ& position, const VectorZQ& target, const VectorZQ& up,
                                     float shutterOpen, float shutterClose, bool motionBlur,
                                     std::uint32_t motionBlurType, float fps, float nearPlane, float farPlane,
                                     float fov, float fovRatio)
    : CameraSettings{frame,          position, target,    up,       shutterOpen, shutterClose, motionBlur,
                     motionBlurType, fps,      nearPlane, farPlane, fov,         fovRatio}
{}

TAVO_MesherFilters::TAVO_MesherFilters() = default;

TAVO_MesherFilters::TAVO_MesherFilters(bool filterMesh, float relax, float tension, std::uint32_t steps, float thinning,
                                       bool splashThinning, float splashThinningThreshold, float splashThinningSize,
                                       bool coreSmoothing, float coreSmoothingThreshold,
                                       std::uint32_t coreSmoothingSteps)
    : filterMesh_(filterMesh), relax_(relax), tension_(tension), steps_(steps), thinningSize(thinning),
      splashThinning_(splashThinning), splashThinningThreshold_(splashThinningThreshold),
      splashThinningSize_(splashThinningSize), coreSmoothing_(coreSmoothing),
      coreSmoothingThreshold_(coreSmoothingThreshold), coreSmoothingSteps_(coreSmoothingSteps)
{}

TAVO_MesherOptimize::TAVO_MesherOptimize() = default;

TAVO_MesherOptimize::TAVO_MesherOptimize(std::uint32_t optimize, float cameraDistance)
    : optimize_(optimize), cameraDistance_(cameraDistance)
{}

// Leaves `magCode_` at its initial value from the class without running getCode, so a changed
// default flag calls for a matching change there.
TAVO_MesherMagnitudes::TAVO_MesherMagnitudes() = default;

TAVO_MesherMagnitudes::TAVO_MesherMagnitudes(bool velocity, bool normal, bool force, bool neighbors, bool texture,
                                             bool age, bool isolation, bool viscosity, bool density, bool pressure,
                                             bool mass, bool temperature, bool vorticity, bool identity, bool weight,
                                             bool splashity, bool curvature, bool magPrecise)
    : velocity_(velocity), normal_(normal), force_(force), neighbors_(neighbors), texture_(texture), age_(age),
      isolation_(isolation), viscosity_(viscosity), density_(density), pressure_(pressure), mass_(mass),
      temperature_(temperature), vorticity_(vorticity), identity_(identity), weight_(weight), splashity_(splashity),
      curvature_(curvature), magPrecise_(magPrecise)
{
    getCode();
}

void TAVO_MesherMagnitudes::getCode()
{
    magCode_ = channelCode(Channel::Position, Channel::Normal) | codeOfFlags(*this);
}

std::uint32_t TAVO_MesherMagnitudes::getNumber() const
{
    // Counts from the flags and not from `magCode_`, so the answer holds even before getCode has
    // run. With velocity, texture and density set, the mask takes out the texture and leaves 2.
    return std::popcount(codeOfFlags(*this) & ~channelCode(Channel::Texture, Channel::Identity));
}

TAVO_MesherSequence::TAVO_MesherSequence() = default;

TAVO_MesherSequence::TAVO_MesherSequence(const char* path, float radius, bool subtractive, float core, float splash,
                                         float velocity, float weight, bool wait, std::int32_t offset)
    : radius_(radius), subtractive_(subtractive), core_(core), splash_(splash), velocity_(velocity), weight_(weight),
      wait_(wait), offset_(offset)
{
    setFile(path);
}

void TAVO_MesherSequence::setFile(const char* path)
{
    fileSeq_.setPath(path);
}

// `offset_` plays no part here: the number handed on is `frame` itself. The mesh import's method
// of the same name does subtract its offset.
void TAVO_MesherSequence::resolvePadding(std::uint32_t frame)
{
    fileSeq_.resolveFrame(frame);
}

TAVO_MesherUndula::TAVO_MesherUndula() = default;

TAVO_MesherUndula::TAVO_MesherUndula(bool insertUndula, const char* path, float qzPolygonSize, float qzResolution,
                                     float qzRadius)
    : insertUndula_(insertUndula), qzPolygonSize_(qzPolygonSize), qzResolution_(qzResolution), qzRadius_(qzRadius)
{
    setFile(path);
}

void TAVO_MesherUndula::setFile(const char* path)
{
    // A rejected path leaves the former one in place, so the name cannot be cleared this way. The
    // null test must come first, since strlen needs a string.
    if (path && std::strlen(path) >= 2) fileQZ_.setPath(path);
}

void TAVO_MesherUndula::resolvePadding(std::uint32_t frame)
{
    fileQZ_.resolveFrame(frame);
}

TAVO_MesherImportVQMeshes::TAVO_MesherImportVQMeshes() = default;

TAVO_MesherImportVQMeshes::TAVO_MesherImportVQMeshes(const char* path, std::int32_t offset, bool wait, bool insert)
    : offset_(offset), wait_(wait), insert_(insert)
{
    setFile(path);
}

void TAVO_MesherImportVQMeshes::setFile(const char* path)
{
    filesBin_.setPath(path);
}

namespace {

/// The names of the mesh of the host's `frame` less the offset, `shown`, in the order that they are tried, for a name
/// `given` without a token, whose frame field is `field`.
std::vector<std::string> offsetNames(const std::string& given, const corvane::FrameField& field, std::int32_t frame,
                                     std::int32_t shown)
{
    // The number in the name is not the host's frame. At frame 12 with an offset of 2, a field of
    // at least kFrameDigits characters holding 5 becomes 10, the frame shown, while a narrower one
    // becomes 3, its own number less the offset. That shift is taken in 64 bits, since two 32-bit
    // frames can lie further apart than 32 bits hold.
    if (field.frame != frame) {
        // A name numbered in the caches' width takes the frame, as a token would; a narrower one moves with it.
        const std::string named = field.length >= corvane::kFrameDigits
                                      ? corvane::numberedFile(given, shown, field.width)
                                      : corvane::movedFrameFile(given, shown - std::int64_t{frame});
        return {corvane::frameFileToRead(named, shown)};
    }
    std::vector<std::string> names = corvane::sequenceNames(given, frame, shown);
    // Before the first frame a pre-roll shows frame 0, as every other reader does.
    if (shown < 0 && !corvane::firstExisting(names)) names = corvane::sequenceNames(given, frame, 0);
    return names;
}

} // namespace

// Can overwrite `filesBin_` with the resolved name, from which a second call would then start. Set
// the path again before resolving another frame.
void TAVO_MesherImportVQMeshes::resolvePadding(std::int32_t frame)
{
    notFound_ = nullptr;
    // Worked out in double, where no pair of 32-bit values overflows: frame 2147483647 with offset
    // -1 gives 2147483648, which saturate brings back to 2147483647.
    const auto shown = corvane::saturate<std::int32_t>(static_cast<double>(frame) - offset_);
    const char* path = filesBin_;
    const auto field = path && !corvane::findFrameToken(path) ? corvane::frameFieldOf(path, frame) : std::nullopt;
    if (!field) {
        filesBin_.resolveFrame(shown);
        return;
    }
    const std::string given = path;
    const std::vector<std::string> names = offsetNames(given, *field, frame, shown);
    // The shifted names are tried before the given one: at frame 12 with offset 2, the files of 10
    // and 12 may both exist and 10 is wanted. Only when no shifted name exists does the given one
    // count, and `filesBin_` then stays untouched. With neither on disk, the first candidate is
    // stored as the name to expect.
    if (const auto found = corvane::firstExisting(names))
        filesBin_ = found->c_str();
    else if (tavo_common::fileExists(given.c_str()))
        notFound_ = names.front().c_str();
    else
        filesBin_ = names.front().c_str();
}

TAVO_MesherSystem::TAVO_MesherSystem() = default;

TAVO_MesherSystem::TAVO_MesherSystem(std::uint32_t threads, std::uint32_t memoryMode,
                                     InterruptCallback interruptCallback, LogCallback logCallback)
    : threads_(threads), memoryMode_(memoryMode), interruptCallback_(interruptCallback), logCallback_(logCallback)
{}

TAVO_MesherDisplacement::TAVO_MesherDisplacement() = default;

// Each attenuation has its switch directly before its own limits and factors. bool and float
// arguments convert into each other without an error, so one that slips by a place still compiles.
TAVO_MesherDisplacement::TAVO_MesherDisplacement(
    const char* path, float verticalScale, float choppiness, bool displacement, float repeatU, float repeatV,
    bool splashAttenuation, float splashAttenuationFactor, bool heightAttenuation, float heightAttenuationMin,
    float heightAttenuationMax, float heightAttenuationFactor, bool speedAttenuation, float speedAttenuationMin,
    float speedAttenuationMax, float speedAttenuationFactor, bool vorticityAttenuation,
    float vorticityNormalizationFactor, float vorticityAttenuationFactor, bool autoEdgeLength, float edgeLength,
    std::int32_t offset)
    : verticalScale_(verticalScale), choppiness_(choppiness), displacement_(displacement), repeatU_(repeatU),
      repeatV_(repeatV), splashAttenuation_(splashAttenuation), splashAttenuationFactor_(splashAttenuationFactor),
      heightAttenuation_(heightAttenuation), heightAttenuationMin_(heightAttenuationMin),
      heightAttenuationMax_(heightAttenuationMax), heightAttenuationFactor_(heightAttenuationFactor),
      speedAttenuation_(speedAttenuation), speedAttenuationMin_(speedAttenuationMin),
      speedAttenuationMax_(speedAttenuationMax), speedAttenuationFactor_(speedAttenuationFactor),
      vorticityAttenuation_(vorticityAttenuation), vorticityNormalizationFactor_(vorticityNormalizationFactor),
      vorticityAttenuationFactor_(vorticityAttenuationFactor), autoEdgeLength_(autoEdgeLength), edgeLength_(edgeLength),
      offset_(offset)
{
    setFile(path);
}

void TAVO_MesherDisplacement::setFile(const char* path)
{
    file_.setPath(path);
}

// As with the particle sequence, `offset_` is not applied here.
void TAVO_MesherDisplacement::resolvePadding(std::uint32_t frame)
{
    file_.resolveFrame(frame);
}

TAVO_MesherBoundaries::TAVO_MesherBoundaries() = default;

TAVO_MesherBoundaries::TAVO_MesherBoundaries(bool openBoundaries, const BoxZQ& projectionBox, bool seaExtension,
                                             bool uncoupled, bool autoSeaLevel, bool falloff, bool instance,
                                             double seaLevel, double falloffBandwidth, double falloffOffset,
                                             std::uint32_t repeatUpos, std::uint32_t repeatUneg,
                                             std::uint32_t repeatVpos, std::uint32_t repeatVneg)
    : openBoundaries_(openBoundaries), projectionBox_(projectionBox), seaExtension_(seaExtension),
      uncoupled_(uncoupled), autoSeaLevel_(autoSeaLevel), falloff_(falloff), instance_(instance), seaLevel_(seaLevel),
      falloffBandwidth_(falloffBandwidth), falloffOffset_(falloffOffset), repeatUpos_(repeatUpos),
      repeatUneg_(repeatUneg), repeatVpos_(repeatVpos), repeatVneg_(repeatVneg)
{
    // The offset is settled first because the bandwidth is measured against it: offset -1 and
    // bandwidth 3 become 0 and 3, while 5 and 2 become 5 and 5. The limit stands as the first
    // argument of std::max, which returns it when the other is NaN. Later writes to the members
    // bypass these limits.
    falloffOffset_ = std::max(0.0, falloffOffset_);
    falloffBandwidth_ = std::max(falloffOffset_, falloffBandwidth_);
}

TAVO_MesherUVWMapping::TAVO_MesherUVWMapping() = default;

TAVO_MesherUVWMapping::TAVO_MesherUVWMapping(std::uint32_t mappingType, float offsetU, float offsetV)
    : mappingType_(mappingType), offsetU_(offsetU), offsetV_(offsetV)
{}

TAVO_VolumeFilter::TAVO_VolumeFilter() = default;

TAVO_VolumeFilter::TAVO_VolumeFilter(Type type, bool enabled, std::uint32_t iterations, float offset)
    : type_(type), enabled_(enabled), iterations_(iterations), offset_(offset)
{}

TAVO_MesherVolumeFilters::TAVO_MesherVolumeFilters(std::uint32_t count) : filters_(count) {}

std::uint32_t TAVO_MesherVolumeFilters::size() const
{
    return filters_.size();
}

void TAVO_MesherVolumeFilters::resize(std::uint32_t count)
{
    // Replaces the array and does not extend it: steps that were set up are lost even if the count
    // stays the same, and references from operator[] end with the old array.
    filters_ = corvane::Array<TAVO_VolumeFilter>(count);
}

TAVO_VolumeFilter& TAVO_MesherVolumeFilters::operator[](std::uint32_t index)
{
    return filters_[index];
}

const TAVO_VolumeFilter& TAVO_MesherVolumeFilters::operator[](std::uint32_t index) const
{
    return filters_[index];
}

TAVO_MesherClipping::TAVO_MesherClipping() = default;

// The clip objects are not among the arguments; they are added one at a time through setFile.
TAVO_MesherClipping::TAVO_MesherClipping(bool objectClip, bool cameraClip, bool outInside, bool isBounded,
                                         const ObbZQ& bounds)
    : objectClip_(objectClip), cameraClip_(cameraClip), outInside_(outInside), isBounded_(isBounded), bounds_(bounds)
{}

// Adds to a list where the other groups' setFile replaces a path, so a name given twice is stored
// twice. No environment reference is expanded.
void TAVO_MesherClipping::setFile(const char* name)
{
    if (name) filesClip_.pushBack(name);
}

void TAVO_MesherClipping::resolvePadding(std::uint32_t frame)
{
    for (corvane::OwnedText& name : filesClip_) name.resolveFrame(frame);
}

// `index` must be below getNumberOfObjects(), as nothing is checked here. The text stays owned by
// the group.
const char* TAVO_MesherClipping::getFile(std::uint32_t index) const
{
    return filesClip_[index];
}

int TAVO_MesherClipping::getNumberOfObjects() const
{
    return static_cast<int>(filesClip_.size());
}

} // namespace TAVO::v5_0
