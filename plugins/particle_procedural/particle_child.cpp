/*
 * Makes the geometry of a single particle, from its position, radius, identity and channels. The
 * parent builds one ParticleStyle from the arguments, and its children share it; each child copies
 * its own values at construction and needs the particler's arrays no more. The host must ask for
 * the box before it renders, because getBoundingBox() stores the level of detail that render()
 * tests. Children count in the shared style whether they were built or left out, and the style
 * reports at its end if none was built.
 */
#include "plugins/particle_procedural/particle_child.h"

#include "core/foundation/callbacks.h"
#include "core/foundation/io/file_handle.h"
#include "core/foundation/saturate.h"
#include "plugins/common/out_of_memory.h"
#include "plugins/common/procedural/log_sink.h"
#include "plugins/common/procedural/owned_geometry.h"
#include "plugins/common/procedural/render_view.h"

namespace procedural {

using corvane::LogLevel;
using TAVO::v5_0::TAVO_Particler;
using Child = VRAY_TAVO_NimboParticlerChild;

/// A channel of the particles, the argument that asks for it and the attribute that it becomes.
struct ParticleAttribute {
    const char* toggle;
    const char* name;
    // May point to a null array; the child then leaves this channel's slots as they were.
    float* TAVO_Particler::*array;
    // Index of the first component in a child's Channels, where the channels lie end to end.
    int offset;
    int size = 1;
    // The child keeps floats in any case; this decides how addChannel() writes them.
    GA_Storage storage = GA_STORE_REAL32;
};

namespace {

// Kept out of the table because it can go to two owners, the points as well as the primitives.
constexpr ParticleAttribute kVelocity{"velocity", "v", &TAVO_Particler::velocity_, 0, 3};
// A row starts where the one before it ends: force has offset 4 and size 3, so vorticity starts at
// 7. A row put in the middle moves the offsets of those after it.
constexpr ParticleAttribute kAttributes[] = {
    {"neighbors", "num_neighbors", &TAVO_Particler::neighbors_, 3, 1, GA_STORE_INT32},
    {"force", "force", &TAVO_Particler::force_, 4, 3},
    {"vorticity", "vorticity", &TAVO_Particler::vorticity_, 7, 3},
    {"isolation", "isolation_time", &TAVO_Particler::isolation_, 10},
    {"age", "age", &TAVO_Particler::age_, 11},
    {"viscosity", "viscosity", &TAVO_Particler::viscosity_, 12},
    {"density", "density", &TAVO_Particler::density_, 13},
    {"pressure", "pressure", &TAVO_Particler::pressure_, 14},
    {"mass", "mass", &TAVO_Particler::mass_, 15},
    {"temperature", "temperature", &TAVO_Particler::temperature_, 16},
};
// The last row ends at 16 + 1 = 17, which must be the size of Channels. Only that row is tested,
// so the offsets before it have to be kept right by hand.
static_assert(std::rbegin(kAttributes)->offset + std::rbegin(kAttributes)->size == Child::Channels().size());

constexpr UT_Vector3 kBoxAnchor{0.5F, 0.5F, 0.5F};
constexpr float kBoxMargin = 1.21F;
// The bound itself still renders: 0.1 is kept, 0.09 is left out.
constexpr float kLeastLevelOfDetail = 0.1F;
constexpr float kMetaballWeight = 2;

// The range check lets buildShape() do without a default case. Instance is 4, so 5 throws, and the
// parent's render() reports it.
RenderType readRenderType(const Arguments& arguments)
{
    const RenderType type{arguments.integer("render_type")};
    if (type < RenderType::Point || type > RenderType::Instance)
        throw VRAY_TAVO_NimboParticler_Exception(
            "VRAY_TAVO_NimboParticler::render() Illegal instance type, exiting ...");
    return type;
}

GA_Size countOf(const GU_Detail& geometry, GA_AttributeOwner owner)
{
    return owner == GA_ATTRIB_POINT ? geometry.getNumPoints() : geometry.getNumPrimitives();
}

/// An attribute of zeros, in place of one that an instance file brought under the same name.
GA_RWAttributeRef replaceAttribute(GU_Detail& geometry, GA_AttributeOwner owner, const char* name, int size,
                                   GA_Storage storage = GA_STORE_REAL32)
{
    // The old attribute may have another size or storage, so it is removed rather than reused.
    geometry.destroyAttribute(owner, name);
    return storage == GA_STORE_INT32 ? geometry.addIntTuple(owner, name, size)
                                     : geometry.addFloatTuple(owner, name, size);
}

/// Loads the geometry of `path` into `instance`, which stays empty, and the reason is logged, when the path names no
/// regular file (the host would wait on a FIFO), cannot be loaded, holds no point or holds a position that is not
/// finite, which would spoil every copy and its box. An empty instance gives no particle anything to render, and the
/// line says so.
void loadInstance(const char* path, GU_Detail& instance)
{
    const int warning = static_cast<int>(LogLevel::Warning);
    constexpr const char* kNothing = "; no particle is rendered";
    if (!path || !*path) return printLogMessage(warning, "No instance_obj file is given for render_type 4%s", kNothing);
    if (const char* reason = corvane::whyNoRegularFile(path))
        return printLogMessage(warning, "Cannot load the instance file <%s>: %s%s", path, reason, kNothing);
    // The host says only whether it read the file.
    if (!instance.load(path))
        return printLogMessage(warning,
                               "Cannot load the instance file <%s>: it is no geometry file that the renderer reads, or "
                               "it is damaged%s",
                               path, kNothing);
    if (instance.getNumPoints() == 0)
        return printLogMessage(warning, "The instance file <%s> holds no geometry%s", path, kNothing);
    GA_Size notFinite = 0;
    for (GA_Offset point = 0; point < instance.getNumPoints(); ++point) {
        const UT_Vector3 position = instance.getPos3(point);
        // A point counts once however many of its coordinates are bad, so the message can set the
        // count against the number of points.
        notFinite += !std::isfinite(position.x) || !std::isfinite(position.y) || !std::isfinite(position.z);
    }
    if (notFinite == 0) return;
    printLogMessage(warning, "The instance file <%s> is refused: %lld of its %lld positions are not finite numbers%s",
                    path, static_cast<long long>(notFinite), static_cast<long long>(instance.getNumPoints()), kNothing);
    // Leaves the same empty instance as a file that could not be loaded, so later code has one
    // case to handle.
    instance.clearAndDestroy();
}

} // namespace

std::optional<float> cameraZoom(const VRAY_Procedural& procedural)
{
    float zoom = 0;
    // Whatever a failed import left in the variable is discarded, so it fails the test below and
    // is logged as 0. NaN fails the comparison with 0, and infinity fails isfinite().
    if (!procedural.import("camera:zoom", &zoom, 1)) zoom = 0;
    if (zoom > 0 && std::isfinite(zoom)) return zoom;
    printLogMessage(static_cast<int>(LogLevel::Warning),
                    "Render setting camera:zoom=%g is not a positive finite number; the field of view is that of the "
                    "default zoom %g, and no particle is left out for its level of detail",
                    zoom, kDefaultZoom);
    return std::nullopt;
}

ParticleStyle::ParticleStyle(const VRAY_Procedural& parent, const Arguments& arguments)
    : type(readRenderType(arguments)), withVelocity(arguments.isOn(kVelocity.toggle)),
      blurTime(arguments.real("shutter") * RenderView(parent).velocityScale)
{
    // The pointers stay valid because the table is static. Storing just the rows that are switched
    // on spares each child from reading the arguments again.
    for (const ParticleAttribute& attribute : kAttributes)
        if (arguments.isOn(attribute.toggle)) attributes.push_back(&attribute);

    // The inverse of the object's transform to camera space gives the rotation that turns a grid
    // to the camera. It is worked out once and has no part for the position, so all grids lie
    // parallel instead of each aiming at the camera.
    if (type == RenderType::Grid) {
        UT_Matrix4 cameraToObject = parent.queryTransform(parent.queryObject(nullptr), 1);
        cameraToObject.invert();
        towardsCamera = cameraToObject.explodeRotation();
    } else if (type == RenderType::Instance) {
        loadInstance(arguments.text("instance_obj"), instance);
        // An empty instance has no box and leaves the extent as it was; otherwise the extent grows
        // from its initial bounds and is not replaced by the file's.
        if (UT_BoundingBox box; instance.getBBox(box)) {
            extent.enlargeBounds(box.min);
            extent.enlargeBounds(box.max);
        }
    }
}

// Runs when the last holder lets go of the style, so the counts are final. Particles are counted
// as below detail only when there is a zoom, so the fallback of 0 is never what gets logged here.
ParticleStyle::~ParticleStyle()
{
    if (built == 0 && belowDetail > 0)
        printLogMessage(static_cast<int>(LogLevel::Warning),
                        "None of the %zu particles is rendered: at camera:zoom=%g each lies below the level of "
                        "detail %g",
                        belowDetail.load(), zoom.value_or(0), kLeastLevelOfDetail);
}

// Positions are packed in threes: particle 2 reads floats 6, 7 and 8. Without an identity array
// the id is 0.
Child::VRAY_TAVO_NimboParticlerChild(std::shared_ptr<const ParticleStyle> style, const TAVO_Particler& particles,
                                     std::size_t index)
    : style_(std::move(style)), position_{particles.position_[3 * index], particles.position_[3 * index + 1],
                                          particles.position_[3 * index + 2]},
      radius_(particles.radius_[index]), identity_(particles.identity_ ? particles.identity_[index] : 0)
{
    const auto keep = [&](const ParticleAttribute& attribute) {
        // For particle 2, force copies floats 6 to 8 of its array into slots 4 to 6 of the
        // channels.
        if (const float* values = particles.*attribute.array)
            std::copy_n(values + index * attribute.size, attribute.size, &channels_[attribute.offset]);
    };
    keep(kVelocity);
    for (const ParticleAttribute* attribute : style_->attributes) keep(*attribute);
}

void Child::getBoundingBox(UT_BoundingBox& box)
{
    box.initBounds(position_);
    box.enlargeBounds(kBoxAnchor);
    box.expandBounds(kBoxMargin);
    // Without angles the placement only scales and moves, so two opposite corners are enough to
    // place the extent. With radius 0.5 at x = 2, an extent from -1 to 1 covers 1.5 to 2.5.
    const UT_Matrix4 placed = placement();
    box.enlargeBounds(placed.transform(style_->extent.min));
    box.enlargeBounds(placed.transform(style_->extent.max));
    // Comes last, as it measures the finished box; render() reads the result.
    levelOfDetail_ = getLevelOfDetail(box);
}

void Child::render()
try {
    if (style_->zoom && levelOfDetail_ < kLeastLevelOfDetail) {
        ++style_->belowDetail;
        return;
    }
    // Counted before the geometry is made: a child that fails further down has its own error line
    // and must not let the style blame the level of detail.
    ++style_->built;
    OwnedGeometry geometry(allocateGeometry(), {this});
    buildShape(*geometry);
    addAttributes(*geometry);
    // Opened only once the geometry is complete, so an exception while it is built leaves no open
    // object.
    openGeometryObject();
    addMovingGeometry(*this, std::move(geometry), style_->blurTime);
    closeObject();
} catch (const std::exception& error) {
    printLogMessage(static_cast<int>(LogLevel::Error), "%s::render() failed: %s", className(), failureWords(error));
}

// The order matters. With radius 0.5 at x = 2, a shape's point at x = 1 lands at 0.5 + 2 = 2.5;
// moving first would scale the position too and give 1.5.
UT_Matrix4 Child::placement(const UT_Vector3& angles) const
{
    UT_Matrix4 transform;
    transform.scale(radius_);
    if (angles != UT_Vector3{}) transform.rotate(angles);
    transform.translate(position_);
    return transform;
}

// A point takes its position directly and gets its size from the "width" attribute; the other
// shapes carry the radius in their placement. The instance is copied because all children share
// the one in the style.
void Child::buildShape(GU_Detail& geometry) const
{
    switch (style_->type) {
    case RenderType::Point: return geometry.setPos3(geometry.addElementBlock(1), position_);
    case RenderType::Grid: geometry.polyGrid(2, 2, 1, 1); return geometry.transform(placement(style_->towardsCamera));
    case RenderType::Sphere: return GU_PrimSphere::build(&geometry, placement());
    case RenderType::Metaball: return GU_PrimMetaBall::build(&geometry, placement(), "wyvill", kMetaballWeight);
    case RenderType::Instance: geometry.copy(style_->instance); return geometry.transform(placement());
    }
}

void Child::addAttributes(GU_Detail& geometry) const
{
    const bool isPoint = style_->type == RenderType::Point;
    const GA_AttributeOwner owner = isPoint ? GA_ATTRIB_POINT : GA_ATTRIB_PRIMITIVE;
    if (style_->withVelocity) {
        // Velocity blur moves points, whatever owns the other attributes.
        addChannel(geometry, GA_ATTRIB_POINT, kVelocity);
        if (!isPoint) addChannel(geometry, owner, kVelocity);
    }
    // Stays at zero here, as does the width of anything but a point.
    replaceAttribute(geometry, owner, "N", 3);
    const GA_RWAttributeRef width = replaceAttribute(geometry, owner, "width", 1);
    if (isPoint) width.setFloat(0, radius_);
    const GA_RWAttributeRef id = replaceAttribute(geometry, owner, "id", 1, GA_STORE_INT32);
    // An instance of six primitives gets the same id six times, so its parts can be traced to one
    // particle.
    for (GA_Offset element = 0; element < countOf(geometry, owner); ++element) id.setInt(element, identity_);
    for (const ParticleAttribute* attribute : style_->attributes) addChannel(geometry, owner, *attribute);
}

// Gives every element of the owner the particle's one value. It replaces the attribute first, so a
// channel from an instance file does not survive under the same name.
void Child::addChannel(GU_Detail& geometry, GA_AttributeOwner owner, const ParticleAttribute& attribute) const
{
    const GA_RWAttributeRef target =
        replaceAttribute(geometry, owner, attribute.name, attribute.size, attribute.storage);
    for (GA_Offset element = 0; element < countOf(geometry, owner); ++element)
        for (int k = 0; k < attribute.size; ++k) {
            const float value = channels_[attribute.offset + k];
            // Integer channels are converted with saturation, since a plain cast of a float out of
            // range is undefined: 3e9 becomes 2147483647.
            if (attribute.storage == GA_STORE_INT32)
                target.setInt(element, corvane::saturate<std::int32_t>(value), k);
            else
                target.setFloat(element, value, k);
        }
}

} // namespace procedural
