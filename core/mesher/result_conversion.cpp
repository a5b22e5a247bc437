/*
 * Hands the arrays of a working mesh over to a `TAVO_Mesh`, one channel at a time. `convertMesh`
 * has to run first, because it sets `numVertices_`, the length to which the later steps bring
 * their channels. Optional channels go through `moveChannel`, which leaves the result's array
 * untouched when there is no data, while the extension's UVs and velocities go through
 * `moveZeroFilledChannel`, which always delivers an array.
 */
#include "core/mesher/result_conversion.h"

#include "core/mesher/ocean/extension_mesh.h"

namespace corvane {

using TAVO::v5_0::TAVO_MesherMagnitudes;

namespace {

// Ties a request flag to its source channel and its destination array through member pointers, so
// one loop in `convertChannels` serves each row. Another float magnitude needs only a row in the
// table below.
struct ScalarResult {
    bool TAVO_MesherMagnitudes::*wanted;
    ChannelKey<float> channel;
    float* TAVO_Mesh::*array;
};

constexpr ScalarResult kScalarResults[] = {
    {&TAVO_MesherMagnitudes::neighbors_, MeshChannel::Neighbors, &TAVO_Mesh::neighbors_},
    {&TAVO_MesherMagnitudes::age_, MeshChannel::Age, &TAVO_Mesh::age_},
    {&TAVO_MesherMagnitudes::isolation_, MeshChannel::Isolation, &TAVO_Mesh::isolation_},
    {&TAVO_MesherMagnitudes::viscosity_, MeshChannel::Viscosity, &TAVO_Mesh::viscosity_},
    {&TAVO_MesherMagnitudes::density_, MeshChannel::Density, &TAVO_Mesh::density_},
    {&TAVO_MesherMagnitudes::pressure_, MeshChannel::Pressure, &TAVO_Mesh::pressure_},
    {&TAVO_MesherMagnitudes::mass_, MeshChannel::Mass, &TAVO_Mesh::mass_},
    {&TAVO_MesherMagnitudes::temperature_, MeshChannel::Temperature, &TAVO_Mesh::temperature_},
    {&TAVO_MesherMagnitudes::splashity_, MeshChannel::Splashity, &TAVO_Mesh::splashity_},
    {&TAVO_MesherMagnitudes::curvature_, MeshChannel::Curvature, &TAVO_Mesh::curvature_},
};

template <class Element, class T>
void moveChannel(Array<Element>& channel, const TAVO_Mesh& out, T*& array)
{
    if (channel.empty()) return;
    // Pads a short channel or cuts a long one, so the array matches the vertex count: with 100
    // vertices, a channel of 98 values gains two zero elements.
    channel.resize(out.numVertices_, Element{});
    moveIntoMeshArray(array, channel);
}

void convertVorticity(std::span<const float> vorticity, TAVO_Mesh& out)
{
    if (vorticity.empty()) return;
    // The source is a read-only span of single floats, so the vectors are built in a temporary
    // array, whose storage then moves on.
    Array<Vector3F> repeated(checkedCount(vorticity.size()));
    std::ranges::transform(vorticity, repeated.begin(), Vector3F::all);
    moveChannel(repeated, out, out.vorticity_);
}

void convertWeights(MeshChannelSet& set, TAVO_Mesh& out)
{
    // Counts the unbroken run of filled weight channels from fluid 0. With channels 0, 1 and 3
    // filled and 2 empty, the count is 2 and channel 3 is not moved.
    uint32_t fluids = 0;
    while (fluids < MeshChannel::kFluidWeights && !set[MeshChannel::fluidWeight(fluids)].empty()) ++fluids;
    // The table has to exist before the loop binds references to its entries.
    out.allocateWeightTable(fluids);
    for (uint32_t fluid = 0; fluid < fluids; ++fluid)
        moveChannel(set[MeshChannel::fluidWeight(fluid)], out, out.weights_[fluid]);
}

/// A channel that the mesh may lack or have too short, sized with zeros.
template <class Element, class T>
void moveZeroFilledChannel(const Mesh& mesh, const char* name, const TAVO_Mesh& out, T*& array)
{
    const SharedHandle handle = mesh.acquireChannel({MCF_VERTEX, name});
    SharedArray<Element> values(handle);
    values.resize(out.numVertices_, Element{});
    moveIntoMeshArray(array, values);
}

} // namespace

void convertMesh(Mesh& mesh, TAVO_Mesh& out)
{
    // Set before any array moves, since `moveChannel` sizes the normals by `out.numVertices_`.
    out.numVertices_ = mesh.numVertices();
    out.numFaces_ = mesh.numTriangles();
    auto positions = mesh.editPositions();
    auto normals = mesh.editNormals();
    auto triangles = mesh.editTriangles();
    moveIntoMeshArray(out.vertices_, positions);
    moveChannel(normals, out, out.normals_);
    moveIntoMeshArray(out.faces_, triangles);
}

void convertChannels(MeshChannelSet& set, const TAVO_MesherMagnitudes& wanted, TAVO_Mesh& out)
{
    // The UVs depend on no flag in `wanted`; an empty channel is the only thing that keeps them
    // out.
    moveChannel(set[MeshChannel::UVMap0], out, out.uv_);
    if (wanted.velocity_) moveChannel(set[MeshChannel::Velocity], out, out.velocity_);
    if (wanted.force_) moveChannel(set[MeshChannel::Force], out, out.force_);
    for (const ScalarResult& result : kScalarResults)
        if (wanted.*result.wanted) moveChannel(set[result.channel], out, out.*result.array);
    if (wanted.vorticity_) convertVorticity(set[MeshChannel::Vorticity], out);
    if (wanted.identity_) moveChannel(set[MeshChannel::Identity], out, out.identity_);
    if (wanted.weight_) convertWeights(set, out);
}

void convertExtensionChannels(Mesh& extension, TAVO_Mesh& out)
{
    if (out.numVertices_ == 0) return;
    moveZeroFilledChannel<Vector2F>(extension, kExtensionUVChannel, out, out.uv_);
    moveZeroFilledChannel<Vector3F>(extension, kExtensionVelocityChannel, out, out.velocity_);
}

} // namespace corvane
