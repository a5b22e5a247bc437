/*
 * Passes a procedural's volume to the renderer and samples its density. The volume's object must
 * be open before addVolume, which hands over ownership.
 */
#include "host/interface/volume.h"

#include "host/library/renderer.h"

VGEO_Volume::~VGEO_Volume() = default;

void VRAY_Procedural::openVolumeObject()
{
    openGeometryObject();
    addGeometry(allocateGeometry(), 0);
}

void VRAY_Procedural::addVolume(VGEO_Volume* volume, fpreal)
{
    renderer_->openObject().volume.reset(volume);
}

float standin::sampleDensity(const VGEO_Volume& volume, const UT_Vector3& position)
{
    UT_StringArray names;
    std::vector<int> sizes;
    volume.getAttributeBinding(names, sizes);
    float density = 0;
    // Only a "density" of one number fits the single float that evaluate fills.
    for (int i = 0; i < names.entries(); ++i)
        if (std::string_view(names(i)) == "density" && sizes.at(i) == 1)
            volume.evaluate(position, {}, 0, 0, i, &density);
    return density;
}
