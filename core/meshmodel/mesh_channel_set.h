#pragma once

#include "core/meshmodel/mesh.h"

#include <array>
#include <memory>
#include <utility>
#include <variant>

namespace corvane {

/// Names one channel of a `MeshChannelSet` together with its element type.
template <class T>
struct ChannelKey {
    uint32_t index;
};

/// The standard per-vertex channels, in the order of their registration.
struct MeshChannel {
    static constexpr ChannelKey<Vector3F> Velocity{0};
    static constexpr ChannelKey<Vector3F> Force{1};
    static constexpr ChannelKey<Vector3F> Normal{2};
    static constexpr ChannelKey<float> Neighbors{3};
    static constexpr ChannelKey<Vector2F> UVMap0{4};
    static constexpr ChannelKey<float> Age{5};
    static constexpr ChannelKey<float> Isolation{6};
    static constexpr ChannelKey<float> Viscosity{7};
    static constexpr ChannelKey<float> Density{8};
    static constexpr ChannelKey<float> Mass{9};
    static constexpr ChannelKey<float> Pressure{10};
    static constexpr ChannelKey<float> Temperature{11};
    static constexpr ChannelKey<float> Vorticity{12};
    static constexpr ChannelKey<uint32_t> Identity{13};
    static constexpr ChannelKey<float> Splashity{14};
    static constexpr ChannelKey<float> Curvature{15};

    static constexpr uint32_t kFluidWeights = 10;
    static constexpr uint32_t kCount = 16 + kFluidWeights;

    /// `fluid` is below `kFluidWeights`.
    static constexpr ChannelKey<float> fluidWeight(uint32_t fluid) { return {kCount - kFluidWeights + fluid}; }
};

/// The mesher's working mesh with a writing view of each standard channel: `set[MeshChannel::Age].resize(n, 0)`.
/// A channel that is not carried is empty.
///
/// The views start out bound. Code that changes the channels through the mesh, as tessellation and compaction do, runs
/// between `releaseChannels` and `updateChannelPresence`.
class MeshChannelSet {
public:
    MeshChannelSet();
    MeshChannelSet(const MeshChannelSet&) = delete;
    MeshChannelSet& operator=(const MeshChannelSet&) = delete;
    ~MeshChannelSet() { reset(); }

    Mesh& mesh() { return *mesh_; }
    const Mesh& mesh() const { return *mesh_; }

    /// The vertices that the filters leave in place.
    BitSet& fixedVertexMask() { return fixedVertexMask_; }
    const BitSet& fixedVertexMask() const { return fixedVertexMask_; }

    /// The writing view, which must be bound.
    template <class T>
    SharedArray<T>& operator[](ChannelKey<T> key)
    {
        auto& view = std::get<SharedArray<T>>(views_[key.index]);
        assert(view.isBound() && "the channels are released");
        return view;
    }

    /// The current elements, whether the views are bound or released.
    template <class T>
    std::span<const T> read(ChannelKey<T> key) const
    {
        const auto& view = std::get<SharedArray<T>>(views_[key.index]);
        return view.isBound() ? std::span<const T>(view) : handles_[key.index].template read<T>();
    }

    /// Calls `visit(view)` with the writing view of every channel, in order.
    template <class Visit>
    void forEachView(Visit&& visit)
    {
        for (View& view : views_) visitView(view, visit, std::make_index_sequence<std::variant_size_v<View>>());
    }

    /// Whether the mesh has a per-vertex channel of this name, be it empty or not.
    bool hasChannel(const QV_String& name) const;

    template <class T>
    bool hasChannel(ChannelKey<T> key) const
    {
        return hasChannel(channelName(key.index));
    }

    /// The registered name of the channel with this key index.
    static const char* channelName(uint32_t index);

    /// Binds the released views of the channels that the mesh has.
    void updateChannelPresence();
    /// Stores every bound view back into its channel.
    void releaseChannels() noexcept;
    /// Releases the views and takes the standard channels out of the mesh, except those that someone else holds.
    void detachChannels();
    /// Frees the channels, the mask and the mesh; `mesh` may not be called afterwards.
    void reset();

private:
    using View = std::variant<SharedArray<float>, SharedArray<Vector2F>, SharedArray<Vector3F>, SharedArray<uint32_t>>;

    void createChannels();

    // Not by std::visit, which throws for a valueless variant: releasing the views must not throw.
    template <class Visit, std::size_t... index>
    static void visitView(View& view, Visit& visit, std::index_sequence<index...>)
    {
        ((view.index() == index ? (void)visit(*std::get_if<index>(&view)) : void()), ...);
    }

    // A view counts no reference, so the views go before the handles do.
    std::unique_ptr<Mesh> mesh_;
    std::array<SharedHandle, MeshChannel::kCount> handles_;
    std::array<View, MeshChannel::kCount> views_;
    BitSet fixedVertexMask_;
};

} // namespace corvane
