/*
 * Answers a procedural's calls from the state of its renderer. Queries read the arguments,
 * settings, shader and incoming geometry held there. Output goes through one open object: a call
 * opens it, the setters fill it in, and `closeObject` hands over to the renderer.
 */
#include "host/interface/procedural.h"

#include "host/library/renderer.h"

#include <cmath>

VRAY_Procedural::~VRAY_Procedural() = default;

// Returns null for an unknown argument. Otherwise the pointer leads into the renderer's own
// storage, so it is good only as long as that argument is left unchanged.
const int* VRAY_Procedural::getIParm(const char* name) const
{
    const auto* argument = renderer_->findArgument(name, false);
    return argument ? argument->integers.data() : nullptr;
}

const fpreal* VRAY_Procedural::getFParm(const char* name) const
{
    const auto* argument = renderer_->findArgument(name, false);
    return argument ? argument->reals.data() : nullptr;
}

const char* const* VRAY_Procedural::getSParm(const char* name) const
{
    const auto* argument = renderer_->findArgument(name, true);
    // The caller expects an array of strings, so this is the address of a stored pointer to the
    // text, not the text itself.
    return argument ? &argument->textPointer : nullptr;
}

bool VRAY_Procedural::import(const char* name, float* values, int count) const
{
    const auto found = renderer_->settings_.find(name);
    // The count must match exactly; otherwise `values` is left untouched.
    if (found == renderer_->settings_.end() || std::ssize(found->second) != count) return false;
    std::ranges::copy(found->second, values);
    return true;
}

// The stand-in's scene has one object, which stands still.

void* VRAY_Procedural::queryObject(const char*) const
{
    return renderer_;
}

UT_Matrix4 VRAY_Procedural::queryTransform(void*, int) const
{
    const std::vector<double>& values = renderer_->settings_.at("object:transform");
    UT_Matrix4 transform;
    // The 16 values are stored row by row: value 7 goes to row 1, column 3.
    for (std::size_t i = 0; i < values.size(); ++i) transform.rows[i / 4][i % 4] = values[i];
    return transform;
}

void VRAY_Procedural::querySurfaceShader(void*, UT_String& shader) const
{
    shader.harden(renderer_->shader_.c_str());
}

const GU_Detail* VRAY_Procedural::queryGeometry(void*, int) const
{
    return &renderer_->incoming_;
}

float VRAY_Procedural::getLevelOfDetail(const UT_BoundingBox& box) const
{
    constexpr double kImageWidth = 640;
    const UT_Matrix4 toCamera = queryTransform(renderer_, 0);
    const UT_Vector3 a = toCamera.transform(box.min), b = toCamera.transform(box.max);
    const double diagonal = std::hypot(a.x - b.x, a.y - b.y, a.z - b.z);
    // Half the length of the sum of two corners is the distance of the box's middle from the
    // camera's origin.
    const double distance = std::hypot(a.x + b.x, a.y + b.y, a.z + b.z) / 2;
    const double zoom = renderer_->settings_.at("camera:zoom")[0];
    // The detail shrinks with distance: at zoom 1, a diagonal of 2 at distance 10 gives 640 * 0.2
    // = 128. From a distance no greater than the diagonal the factor stays 1, which also rules out
    // a division by zero.
    return static_cast<float>(kImageWidth * zoom * (distance > diagonal ? diagonal / distance : 1));
}

GU_Detail* VRAY_Procedural::allocateGeometry() const
{
    return new GU_Detail;
}

void VRAY_Procedural::freeGeometry(GU_Detail* geometry) const
{
    // For geometry that was not handed to `addGeometry`, which passes ownership to the open
    // object.
    delete geometry;
}

void VRAY_Procedural::openProceduralObject()
{
    renderer_->open_.emplace();
}

void VRAY_Procedural::addProcedural(VRAY_Procedural* child)
{
    // The renderer takes ownership of the child.
    renderer_->child_.reset(child);
}

void VRAY_Procedural::openGeometryObject()
{
    renderer_->open_.emplace();
}

void VRAY_Procedural::addGeometry(GU_Detail* geometry, fpreal)
{
    renderer_->openObject().geometry.reset(geometry);
}

// Keeps only the time and the name of the attribute for the open object.
void VRAY_Procedural::addVelocityBlurGeometry(GU_Detail*, fpreal time, const char* attribute)
{
    standin::RenderObject& object = renderer_->openObject();
    object.blurTime = time;
    object.blurAttribute = attribute;
}

void VRAY_Procedural::setComputeN(int compute)
{
    renderer_->openObject().computeNormals = compute != 0;
}

void VRAY_Procedural::setSurface(const char* shader, fpreal)
{
    renderer_->openObject().shader = shader;
}

// An object of the stand-in stands at the origin of the procedural's space until it is moved.
void VRAY_Procedural::setPreTransform(const UT_Matrix4& transform, fpreal)
{
    renderer_->openObject().transform = transform;
}

void VRAY_Procedural::closeObject()
{
    renderer_->closeObject();
}
