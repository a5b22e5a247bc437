#include "core/particles/readers/vpc_reader.h"

#include "core/particles/readers/vpc_file.h"

#include <string_view>

namespace corvane {
namespace {

template <class T>
struct NamedChannel {
    std::string_view name;
    Channel channel;
    Array<T> ParticleArrays::*member;
};

constexpr NamedChannel<Vector3F> kVectors[] = {
    {"velocity", Channel::Velocity, &ParticleArrays::velocity_},
    {"normal", Channel::Normal, &ParticleArrays::normal_},
    {"force", Channel::Force, &ParticleArrays::force_},
};

constexpr NamedChannel<float> kScalars[] = {
    {"vorticity", Channel::Vorticity, &ParticleArrays::vorticity_},
    {"neighbors", Channel::Neighbors, &ParticleArrays::neighbors_},
    {"age", Channel::Age, &ParticleArrays::age_},
    {"isolation", Channel::Isolation, &ParticleArrays::isolation_},
    {"viscosity", Channel::Viscosity, &ParticleArrays::viscosity_},
    {"density", Channel::Density, &ParticleArrays::density_},
    {"pressure", Channel::Pressure, &ParticleArrays::pressure_},
    {"mass", Channel::Mass, &ParticleArrays::mass_},
    {"temperature", Channel::Temperature, &ParticleArrays::temperature_},
};

template <class To, class From, class Convert>
Array<To> converted(const Array<From>& values, Convert convert)
{
    Array<To> result(values.size());
    std::ranges::transform(values, result.begin(), convert);
    return result;
}

class VpcParticleReader {
public:
    explicit VpcParticleReader(const FileRequest& request) : request_(request), file_(request.path()) {}

    ParticleArrays read()
    {
        const VpcChannel* position = find<Vector3F>("position");
        if (!position) throw VpcError("it has no positions");

        ParticleArrays particles;
        particles.position_ = selectPositions(*position);
        for (const auto& [name, channel, member] : kVectors)
            if (request_.wants(channel)) particles.*member = oriented(keptValues<Vector3F>(name));
        for (const auto& [name, channel, member] : kScalars)
            if (request_.wants(channel)) particles.*member = keptValues<float>(name);
        if (request_.wants(Channel::Texture)) particles.texture_ = textures();
        if (request_.wants(Channel::Identity)) particles.identity_ = identities();

        // Channels apply in table order, and the positions reset the radii to the sequence's.
        if (const VpcChannel* radius = find<float>("radius");
            request_.sequence.radiusPP_ && radius && radius > position)
            particles.radius_ = keptValues<float>("radius");
        return particles;
    }

private:
    /// The last channel of that name whose elements are as wide as `T`.
    template <class T>
    const VpcChannel* find(std::string_view name) const
    {
        const VpcChannel* found = nullptr;
        for (const VpcChannel& channel : file_.channels())
            if (channel.name == name && channel.type.elementSize() == sizeof(T)) found = &channel;
        return found;
    }

    Array<Vector3F> oriented(Array<Vector3F> vectors) const
    {
        if (request_.axisMode != 0)
            for (Vector3F& vector : vectors) vector = request_.oriented(vector);
        return vectors;
    }

    Array<Vector3F> selectPositions(const VpcChannel& channel)
    {
        Array<Vector3F> positions = oriented(file_.inflate<Vector3F>(channel));
        kept_.assign(positions.size(), true);
        for (uint32_t i = 0; i < positions.size(); ++i)
            if (!request_.clip.contains(positions[i])) kept_.clearBit(i);
        keepOnly(positions, kept_);
        return positions;
    }

    /// Empty when the file has no such channel.
    template <class T>
    Array<T> keptValues(std::string_view name) const
    {
        const VpcChannel* channel = find<T>(name);
        if (!channel) return {};
        Array<T> values = file_.inflate<T>(*channel);
        keepOnly(values, kept_);
        // A small clip region must not cost the memory of the whole file in every channel.
        values.setCapacity(values.size(), true);
        return values;
    }

    Array<Vector3F> textures() const
    {
        const VpcChannel* pairs = find<Vector2F>("texture");
        if (!pairs || pairs->type.components != 2) return keptValues<Vector3F>("texture");
        return converted<Vector3F>(keptValues<Vector2F>("texture"), [](const Vector2F& uv) {
            return Vector3F{uv.x, uv.y, 0};
        });
    }

    Array<uint32_t> identities() const
    {
        return converted<uint32_t>(keptValues<uint64_t>("id"), [](uint64_t id) { return static_cast<uint32_t>(id); });
    }

    const FileRequest& request_;
    VpcFile file_;
    BitSet kept_;
};

} // namespace

FileContents readVpc(const FileRequest& request)
{
    try {
        return {VpcParticleReader(request).read(), {}};
    } catch (const VpcError& error) {
        return rejected(request, error.what());
    }
}

std::optional<Box3> readVpcBox(const char* path)
{
    try {
        FileBufferIn file;
        return openVpc(file, path).box;
    } catch (const VpcError&) {
        return {};
    }
}

} // namespace corvane
