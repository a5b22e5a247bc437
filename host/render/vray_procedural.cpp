/*
 * Passes the calls of a procedural on to the renderer that adopted it. Queries hand out pointers
 * into the renderer's state, so the procedural must not free them. Objects are built in order:
 * open one, add its geometry and attributes, close it; adding or closing with none open throws
 * `std::logic_error`.
 */
#include "host/include/vray_procedural.h"

#include "host/render/renderer.h"

#include <stdexcept>

using standin::Renderer;

namespace {

const VRAY_Object& objectOf(VRAY_ObjectHandle handle)
{
    if (!handle) throw std::logic_error("no such object");
    return *handle;
}

} // namespace

VRAY_Procedural::~VRAY_Procedural() = default;

// `adopt` sets the pointer only after the plug-in's allocation function has returned, so a
// procedural cannot make these calls from its constructor.
Renderer& VRAY_Procedural::renderer() const
{
    if (!renderer_) throw std::logic_error("the procedural has not been handed to the renderer yet");
    return *renderer_;
}

bool VRAY_Procedural::import(const char* setting, float* values, int count) const
{
    const std::span<const double> numbers = renderer().setting(setting);
    // Checked before the copy, so `values` is untouched on failure. Asking for fewer than there
    // are works: a count of 1 for a setting "0.001 10000" gives 0.001. An absent setting has no
    // numbers and fails any positive count.
    if (std::ssize(numbers) < count) return false;
    for (int i = 0; i < count; ++i) values[i] = static_cast<float>(numbers[i]);
    return true;
}

const int* VRAY_Procedural::getIParm(const char* name) const
{
    // A string argument gives null here, just as a numeric one does in `getSParm`. The array
    // carries no length; the words of the argument's default text determine it.
    const auto* numbers = renderer().argument<Renderer::Numbers>(name);
    return numbers ? numbers->integers.data() : nullptr;
}

const double* VRAY_Procedural::getFParm(const char* name) const
{
    const auto* numbers = renderer().argument<Renderer::Numbers>(name);
    return numbers ? numbers->reals.data() : nullptr;
}

const char* VRAY_Procedural::getSParm(const char* name) const
{
    const auto* text = renderer().argument<std::string>(name);
    return text ? text->c_str() : nullptr;
}

VRAY_ObjectHandle VRAY_Procedural::queryObject(const char* name) const
{
    // Only a null name finds the scene's object. Any other gives a null handle, which the query
    // methods refuse by throwing.
    return name ? nullptr : &renderer().sceneObject();
}

// Nothing in the scene moves, so every sample is the same.
UT_Matrix4D VRAY_Procedural::queryTransform(VRAY_ObjectHandle object, int /*sample*/) const
{
    return objectOf(object).transform;
}

const GU_Detail* VRAY_Procedural::queryGeometry(VRAY_ObjectHandle object, int /*sample*/) const
{
    return objectOf(object).geometry.get();
}

void VRAY_Procedural::querySurfaceShader(VRAY_ObjectHandle object, UT_String& shader) const
{
    shader = objectOf(object).surfaceShader.c_str();
}

GU_Detail* VRAY_Procedural::allocateGeometry()
{
    return renderer().allocateGeometry();
}

void VRAY_Procedural::freeGeometry(GU_Detail* geometry)
{
    // The returned owner is dropped at once, which deletes the geometry. One that was already
    // added is no longer pending, so freeing it throws.
    renderer().claimGeometry(geometry);
}

void VRAY_Procedural::openGeometryObject()
{
    renderer().openObject();
}

void VRAY_Procedural::addGeometry(GU_Detail* geometry, double time)
{
    standin::RenderedObject& object = renderer().currentObject();
    // Tested before claiming, so a refused second geometry stays pending and is still counted.
    if (object.geometry) throw std::logic_error("the object has its geometry already");
    object.geometry = renderer().claimGeometry(geometry);
    object.geometryTime = time;
}

void VRAY_Procedural::addVelocityBlurGeometry(GU_Detail* geometry, double blurTime, const char* attribute)
{
    standin::RenderedObject& object = renderer().currentObject();
    // The geometry must already have been added to the open object, so this call comes after
    // `addGeometry`.
    if (geometry != object.geometry.get()) throw std::logic_error("the geometry to blur is not the object's");
    object.velocityBlur = {blurTime, attribute};
}

void VRAY_Procedural::setPreTransform(const UT_Matrix4& transform, double time)
{
    standin::RenderedObject& object = renderer().currentObject();
    object.preTransform = transform;
    object.preTransformTime = time;
}

void VRAY_Procedural::setComputeN(int compute)
{
    renderer().currentObject().computeNormals = compute != 0;
}

void VRAY_Procedural::setSurface(const char* shader, double time)
{
    standin::RenderedObject& object = renderer().currentObject();
    object.surface = shader;
    object.surfaceTime = time;
}

void VRAY_Procedural::closeObject()
{
    renderer().closeObject();
}
