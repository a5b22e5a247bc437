/*
 * Gathers the wanted columns of a VPC file into particle arrays. `read` takes the positions first,
 * through `selectPositions`, and the other columns then pass through `kept`. Columns are looked up
 * by name and element width in the channel table, and one that is missing leaves its array empty.
 * Damage found on the way surfaces as `VpcError`, which `readVpc` turns into a rejection, while
 * `readVpcBox` needs no more than the fixed header.
 */
#include "core/particles/readers/vpc_reader.h"

#include "core/particles/readers/columns.h"
#include "core/particles/readers/vpc_channels.h"
#include "core/particles/readers/vpc_file.h"

namespace corvane {
namespace {

// The name finds the channel in the file, `Channel` tells whether the request wants it, and the
// member pointer says where it goes. A new entry is also reoriented if `kHostVectors` lists its
// name.
constexpr NamedChannel<Vector3F> kVectors[] = {
    {"velocity", Channel::Velocity, &ParticleArrays::velocity_},
    {"normal", Channel::Normal, &ParticleArrays::normal_},
    {"force", Channel::Force, &ParticleArrays::force_},
};

class VpcParticleReader : ColumnReader {
public:
    explicit VpcParticleReader(const FileRequest& request) : ColumnReader(request), file_(request.path()) {}

    FileContents read()
    {
        // The positions do not pass through `vectors`, which consults the list for the other
        // columns, so the build checks their entry here.
        static_assert(vpc::holdsHostVector("position"));
        const VpcChannel* position = find<Vector3F>("position");
        if (!position) throw VpcError("it has no positions");

        ParticleArrays particles;
        particles.position_ = selectPositions(file_.inflate<Vector3F>(*position));
        for (const auto& [name, channel, member] : kVectors)
            if (request_.wants(channel)) particles.*member = vectors(name);
        for (const auto& [name, channel, member] : kScalarColumns)
            if (request_.wants(channel)) particles.*member = keptValues<float>(name);
        if (request_.wants(Channel::Vorticity)) particles.vorticity_ = keptValues<float>("vorticity");
        if (request_.wants(Channel::Neighbors)) particles.neighbors_ = keptValues<float>("neighbors");
        if (request_.wants(Channel::Texture)) particles.texture_ = textures();
        // Only ids of 8 bytes are found; a 4-byte "id" channel counts as absent.
        if (request_.wants(Channel::Identity)) particles.identity_ = lowHalves(keptValues<uint64_t>("id"));

        // Channels apply in table order, and the positions reset the radii to the sequence's.
        if (const VpcChannel* radius = find<float>("radius");
            request_.sequence.radiusPP_ && radius && radius > position)
            particles.radius_ = keptValues<float>("radius");
        return contents(std::move(particles));
    }

private:
    /// The last channel of that name whose elements are as wide as `T`.
    template <class T>
    const VpcChannel* find(std::string_view name) const
    {
        // The search runs on after a match, so a later duplicate wins. Matching by width alone
        // means that a 4-byte integer channel also answers to `float`. The pointer leads into the
        // table of `file_`, which lets `read` compare two results for table order.
        const VpcChannel* found = nullptr;
        for (const VpcChannel& channel : file_.channels())
            if (channel.name == name && channel.type.elementSize() == sizeof(T)) found = &channel;
        return found;
    }

    /// Empty when the file has no such channel.
    template <class T>
    Array<T> keptValues(std::string_view name) const
    {
        const VpcChannel* channel = find<T>(name);
        return channel ? kept(file_.inflate<T>(*channel)) : Array<T>();
    }

    /// In the caller's axis order where the channel holds a vector of the host's, else as stored.
    Array<Vector3F> vectors(std::string_view name) const
    {
        Array<Vector3F> values = keptValues<Vector3F>(name);
        return vpc::holdsHostVector(name) ? oriented(std::move(values)) : values;
    }

    Array<Vector3F> textures() const
    {
        // Pairs of floats share their 8 bytes with single 8-byte values, so the width alone does
        // not settle it and the component count is checked too. A pair (0.25, 0.5) becomes (0.25,
        // 0.5, 0).
        const VpcChannel* pairs = find<Vector2F>("texture");
        if (!pairs || pairs->type.components != 2) return keptValues<Vector3F>("texture");
        return converted<Vector3F>(keptValues<Vector2F>("texture"), [](const Vector2F& uv) {
            return Vector3F{uv.x, uv.y, 0};
        });
    }

    VpcFile file_;
};

} // namespace

FileContents readVpc(const FileRequest& request)
{
    // Opening the file is inside the block as well. An error in a late column discards those
    // already read, so a caller never gets part of a file. `std::bad_alloc` is not caught here and
    // passes on.
    try {
        return VpcParticleReader(request).read();
    } catch (const VpcError& error) {
        return rejected(request, error.what());
    }
}

std::optional<Box3> readVpcBox(const char* path)
{
    // The channel table is not read, so a file whose table is damaged still gives its box, while
    // one that announces no particles or no channels gives none.
    try {
        FileBufferIn file;
        return openVpc(file, path).box;
    } catch (const VpcError&) {
        return {};
    }
}

} // namespace corvane
