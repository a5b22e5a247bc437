#pragma once

// VPC and Alembic files both hold one named array, a column, for each channel.

#include "core/particles/readers/file_reader.h"

#include <string_view>

namespace corvane {

template <class T>
struct NamedChannel {
    std::string_view name;
    Channel channel;
    Array<T> ParticleArrays::*member;
};

/// The scalars that both formats name and store alike.
inline constexpr NamedChannel<float> kScalarColumns[] = {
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

inline Array<uint32_t> lowHalves(const Array<uint64_t>& ids)
{
    return converted<uint32_t>(ids, [](uint64_t id) { return static_cast<uint32_t>(id); });
}

/// Picks from every column the particles that lie in a request's clip region.
class ColumnReader {
protected:
    explicit ColumnReader(const FileRequest& request) : request_(request) {}

    Array<Vector3F> oriented(Array<Vector3F> vectors) const
    {
        if (const uint32_t mode = request_.axisMode; mode != 0)
            for (Vector3F& vector : vectors) vector = inAxisOrder(vector, mode);
        return vectors;
    }

    /// Decides which particles are kept, and gives their positions in the caller's axis order.
    Array<Vector3F> selectPositions(Array<Vector3F> stored)
    {
        Array<Vector3F> positions = oriented(std::move(stored));
        kept_.assign(positions.size(), true);
        for (uint32_t i = 0; i < positions.size(); ++i)
            if (!takes(request_.clip, positions[i], leftOut_)) kept_.clearBit(i);
        keepOnly(positions, kept_);
        return positions;
    }

    /// A column that is too short gives values for the first of the kept particles only.
    template <class T>
    Array<T> kept(Array<T> values) const
    {
        values.resize(std::min<uint32_t>(values.size(), kept_.size()));
        keepOnly(values, kept_);
        // A small clip region must not cost the memory of the whole file in every channel.
        values.setCapacity(values.size(), true);
        return values;
    }

    /// What a read gave, with the count of particles that were left out.
    FileContents contents(ParticleArrays particles) const { return {std::move(particles), {}, leftOut_}; }

    const FileRequest& request_;

private:
    BitSet kept_;
    LeftOut leftOut_;
};

} // namespace corvane
