#pragma once

#include "host/include/host_api.h"
#include "host/include/ut_bounding_box.h"
#include "host/include/ut_matrix4.h"
#include "host/include/ut_string.h"

class GU_Detail;

namespace standin {
class Renderer;
}

/// A row of a procedural's argument table; an empty row ends the table.
struct VRAY_ProceduralArg {
    const char* name = nullptr;
    /// "real" (or "float"), "integer" or "string".
    const char* type = nullptr;
    /// The numbers of a tuple are separated by blanks.
    const char* defaultText = nullptr;
};

/// An object of the scene being rendered.
struct VRAY_Object;
using VRAY_ObjectHandle = const VRAY_Object*;

/// Makes geometry at render time. The renderer calls `initialize`, `getBoundingBox` and `render`, then deletes it.
/// The protected operations work from `initialize` on; one that is used out of order throws `std::logic_error`.
class HOST_API VRAY_Procedural {
public:
    VRAY_Procedural() = default;
    VRAY_Procedural(const VRAY_Procedural&) = delete;
    VRAY_Procedural& operator=(const VRAY_Procedural&) = delete;
    virtual ~VRAY_Procedural();

    virtual const char* className() const = 0;
    /// `box` is the one that the scene gives the object, or null. Answers 0 when there is nothing to render.
    virtual int initialize(const UT_BoundingBox* box) = 0;
    virtual void getBoundingBox(UT_BoundingBox& box) = 0;
    virtual void render() = 0;

protected:
    /// Fills in `count` values of a render setting; false, with `values` untouched, when it has not that many.
    bool import(const char* setting, float* values, int count) const;

    /// The value of an argument, or null when none is delivered. A numeric argument has as many numbers as its
    /// default, and answers both numeric getters. The values last as long as the procedural.
    const int* getIParm(const char* name) const;
    const double* getFParm(const char* name) const;
    const char* getSParm(const char* name) const;

    /// The procedural's own object for a null `name`; null for any other, since the scene has no other.
    VRAY_ObjectHandle queryObject(const char* name) const;
    /// From the object's space to the camera's.
    UT_Matrix4D queryTransform(VRAY_ObjectHandle object, int sample) const;
    /// Makes `shader` refer to the renderer's text, which is empty without a shader; harden it to keep it.
    void querySurfaceShader(VRAY_ObjectHandle object, UT_String& shader) const;
    /// The geometry that the object has in the scene; never null.
    const GU_Detail* queryGeometry(VRAY_ObjectHandle object, int sample) const;

    /// An empty geometry, to be given to `addGeometry` or to `freeGeometry`.
    GU_Detail* allocateGeometry();
    void freeGeometry(GU_Detail* geometry);

    /// The operations from here to `closeObject` describe one object.
    void openGeometryObject();
    /// The renderer owns `geometry` from here on.
    void addGeometry(GU_Detail* geometry, double time);
    /// Blurs the added `geometry` along its point attribute `attribute`, if it has that.
    void addVelocityBlurGeometry(GU_Detail* geometry, double blurTime, const char* attribute);
    void setPreTransform(const UT_Matrix4& transform, double time);
    /// Non-zero has the renderer compute the normals.
    void setComputeN(int compute);
    void setSurface(const char* shader, double time);
    void closeObject();

private:
    friend class standin::Renderer;

    standin::Renderer& renderer() const;

    standin::Renderer* renderer_ = nullptr;
};

// A procedural's plug-in defines these, besides those of dso_version.h.
extern "C" {
HOST_API VRAY_Procedural* allocProcedural(const char* name);
HOST_API const VRAY_ProceduralArg* getProceduralArgs(const char* name);
}
