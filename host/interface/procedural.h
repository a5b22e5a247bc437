#pragma once

#include "host/interface/geometry.h"

class VGEO_Volume;

namespace standin {
class Renderer;
}

/// One argument of a procedural. The type is "integer", "real", "float" or "string". A record without a name ends a
/// table.
struct VRAY_ProceduralArg {
    const char* name = nullptr;
    const char* type = nullptr;
    const char* defaultText = nullptr;
};

/// Makes geometry at render time. The renderer calls `initialize`, `getBoundingBox` and `render`, and deletes it.
class HOST_API VRAY_Procedural {
public:
    virtual ~VRAY_Procedural();

    virtual const char* className() const = 0;
    /// 0 keeps the procedural from being rendered.
    virtual int initialize(const UT_BoundingBox* box) = 0;
    virtual void getBoundingBox(UT_BoundingBox& box) = 0;
    virtual void render() = 0;

    /// The values of an argument, as many as its default has; null when there is none of that name and kind.
    const int* getIParm(const char* name) const;
    const fpreal* getFParm(const char* name) const;
    const char* const* getSParm(const char* name) const;

    /// Reads a render setting such as "camera:zoom"; false when there is none with `count` values.
    bool import(const char* name, float* values, int count) const;

    /// The object that the procedural belongs to.
    void* queryObject(const char* name) const;
    /// From the object's space to the camera's.
    UT_Matrix4 queryTransform(void* object, int sample) const;
    void querySurfaceShader(void* object, UT_String& shader) const;
    /// The geometry that the object has without the procedural.
    const GU_Detail* queryGeometry(void* object, int sample) const;

    /// About how many pixels wide a box of the object's space appears.
    float getLevelOfDetail(const UT_BoundingBox& box) const;

    /// The caller gives it to `addGeometry` or to `freeGeometry`.
    GU_Detail* allocateGeometry() const;
    void freeGeometry(GU_Detail* geometry) const;

    /// The calls between opening an object and `closeObject` describe it.
    void openGeometryObject();
    void addGeometry(GU_Detail* geometry, fpreal time);
    void addVelocityBlurGeometry(GU_Detail* geometry, fpreal time, const char* attribute);
    void setComputeN(int compute);
    void setSurface(const char* shader, fpreal time);
    /// Moves the open object's points by `transform` (row vectors), from the shutter's opening to `time`.
    void setPreTransform(const UT_Matrix4& transform, fpreal time);
    void closeObject();

    /// An object that another procedural makes. The renderer owns `child`, which may outlive its parent.
    void openProceduralObject();
    void addProcedural(VRAY_Procedural* child);

    /// An object that holds a volume in place of geometry. The renderer deletes the volume.
    void openVolumeObject();
    void addVolume(VGEO_Volume* volume, fpreal time);

private:
    friend standin::Renderer;

    standin::Renderer* renderer_ = nullptr;
};
