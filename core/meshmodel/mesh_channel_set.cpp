/*
 * Ties a table of standard channels to the handles and writing views of one working mesh. A
 * channel's key index is at once its table row, its handle slot and its view slot. Construction
 * registers the channels and binds the views; code that changes channels through the mesh then
 * releases the views and has them bound again. Teardown runs from views to handles to mesh, since
 * each relies on the next.
 */
#include "core/meshmodel/mesh_channel_set.h"

namespace corvane {
namespace {

struct StandardChannel {
    std::variant<ChannelKey<float>, ChannelKey<Vector2F>, ChannelKey<Vector3F>, ChannelKey<uint32_t>> key;
    const char* name;
};

constexpr StandardChannel kStandardChannels[MeshChannel::kCount] = {
    {MeshChannel::Velocity, "Velocity"},
    {MeshChannel::Force, "Force"},
    {MeshChannel::Normal, "Normal"},
    {MeshChannel::Neighbors, "Neighbors"},
    {MeshChannel::UVMap0, "UV_MAP_0"},
    {MeshChannel::Age, "Age"},
    {MeshChannel::Isolation, "Isolation"},
    {MeshChannel::Viscosity, "Viscosity"},
    {MeshChannel::Density, "Density"},
    {MeshChannel::Mass, "Mass"},
    {MeshChannel::Pressure, "Pressure"},
    {MeshChannel::Temperature, "Temperature"},
    {MeshChannel::Vorticity, "Vorticity"},
    {MeshChannel::Identity, "Identity"},
    {MeshChannel::Splashity, "Splashity"},
    {MeshChannel::Curvature, "Curvature"},
    {MeshChannel::fluidWeight(0), "FluidWeight0"},
    {MeshChannel::fluidWeight(1), "FluidWeight1"},
    {MeshChannel::fluidWeight(2), "FluidWeight2"},
    {MeshChannel::fluidWeight(3), "FluidWeight3"},
    {MeshChannel::fluidWeight(4), "FluidWeight4"},
    {MeshChannel::fluidWeight(5), "FluidWeight5"},
    {MeshChannel::fluidWeight(6), "FluidWeight6"},
    {MeshChannel::fluidWeight(7), "FluidWeight7"},
    {MeshChannel::fluidWeight(8), "FluidWeight8"},
    {MeshChannel::fluidWeight(9), "FluidWeight9"},
};

// Checked at compile time because the rows are also used by position: `Age` has index 5 and must
// be row 5, and `fluidWeight(0)` is 26 - 10 + 0 = 16, the first row after the named channels.
constexpr bool rowsAreInKeyOrder()
{
    for (uint32_t i = 0; i < MeshChannel::kCount; ++i)
        if (std::visit([](auto key) { return key.index; }, kStandardChannels[i].key) != i) return false;
    return true;
}
static_assert(rowsAreInKeyOrder());

} // namespace

MeshChannelSet::MeshChannelSet() : mesh_(std::make_unique<Mesh>())
{
    createChannels();
    updateChannelPresence();
}

void MeshChannelSet::createChannels()
{
    for (const StandardChannel& row : kStandardChannels) {
        const auto create = [&]<class T>(ChannelKey<T> key) {
            mesh_->channels().findOrAdd<T>(handles_[key.index], {MCF_VERTEX, row.name});
            // This fixes which alternative the variant holds, and `operator[]` and `read` later
            // ask for exactly that type with `std::get`.
            views_[key.index].template emplace<SharedArray<T>>();
        };
        std::visit(create, row.key);
    }
}

bool MeshChannelSet::hasChannel(const QV_String& name) const
{
    return mesh_ && mesh_->acquireChannel({MCF_VERTEX, name});
}

const char* MeshChannelSet::channelName(uint32_t index)
{
    return kStandardChannels[index].name;
}

void MeshChannelSet::updateChannelPresence()
{
    for (uint32_t i = 0; i < MeshChannel::kCount; ++i) {
        const auto bind = [&]<class T>(SharedArray<T>& view) {
            // Views that are already bound stay untouched, so a repeated call does no harm.
            if (!view.isBound()) view = SharedArray<T>(handles_[i]);
        };
        if (hasChannel(channelName(i))) std::visit(bind, views_[i]);
    }
}

void MeshChannelSet::releaseChannels() noexcept
{
    forEachView([](auto& view) { view.storeInServer(); });
}

void MeshChannelSet::detachChannels()
{
    // The views must go first: they count no reference, and `remove` may drop a channel's last
    // one.
    releaseChannels();
    for (SharedHandle& handle : handles_)
        if (handle) mesh_->channels().remove(handle);
}

void MeshChannelSet::reset()
{
    // Detaching still needs the mesh's registry, so `mesh_` is reset last.
    detachChannels();
    fixedVertexMask_.release();
    mesh_.reset();
}

} // namespace corvane
