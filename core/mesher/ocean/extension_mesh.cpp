/*
 * Creates the extension's vertex channels by name and later finds them by the same names to size
 * them, so no handle is kept between the two steps.
 */
#include "core/mesher/ocean/extension_mesh.h"

namespace corvane {
namespace {

// `T` has to match the element type with which `addExtensionChannels` made the channel `name`.
template <class T>
void sizeChannel(Mesh& mesh, const char* name)
{
    const SharedHandle handle = mesh.acquireChannel({MCF_VERTEX, name});
    SharedArray<T> values(handle);
    if (values.isBound()) values.resize(mesh.numVertices(), T{});
}

} // namespace

void addExtensionChannels(Mesh& mesh)
{
    SharedHandle handle;
    mesh.addChannelVector2F(handle, {MCF_VERTEX, kExtensionUVChannel});
    mesh.addChannelVector3F(handle, {MCF_VERTEX, kExtensionVelocityChannel});
    mesh.addChannelFloat(handle, {MCF_VERTEX, kExtensionAttenuationChannel});
}

// The vertex count is read during the call, so the vertices have to be in place first.
void sizeExtensionChannels(Mesh& mesh)
{
    sizeChannel<Vector2F>(mesh, kExtensionUVChannel);
    sizeChannel<Vector3F>(mesh, kExtensionVelocityChannel);
    sizeChannel<float>(mesh, kExtensionAttenuationChannel);
}

} // namespace corvane
