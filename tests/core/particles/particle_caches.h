#pragma once

#include "core/particles/file_sequence.h"
#include "tests/support/particle_files.h"

#include <gmock/gmock.h>

#include <functional>

namespace corvane {

/// Writes cache files into a folder of its own and loads them.
class ParticleCaches : public testing::Test {
protected:
    /// Lists the file; the result is valid until the next call.
    ParticleSequenceRef& add(const std::string& name, const support::Bytes& bytes)
    {
        sequences.pushBack({dir.write(name, bytes)});
        return sequences.back();
    }

    /// Loads the listed files and empties the list. `clip` are the constructor's further arguments.
    ParticlesDataStdFileSequence load(const auto&... clip)
    {
        ParticlesDataStdFileSequence frame(&sequences, &axisMode, &channels, clip...);
        frame.load();
        sequences.clear();
        expectEqualSizes(frame);
        return frame;
    }

    ParticlesDataStdFileSequence loadFile(const std::string& name, const support::Bytes& bytes)
    {
        add(name, bytes);
        return load();
    }

    support::TempDir dir;
    Array<ParticleSequenceRef> sequences;
    uint32_t axisMode = 0;
    uint32_t channels = kAllParticleChannels;

private:
    void expectEqualSizes(const ParticlesData& frame) const
    {
        ParticleArrays::forEachArray([&](auto member, Channel channel) {
            const bool filled = channel <= Channel::Velocity || asksFor(channels, channel);
            EXPECT_EQ((frame.*member).size(), filled ? frame.size() : 0) << "channel " << channelCode(channel);
        });
        EXPECT_EQ(frame.subtractiveRadius_.size(), frame.subtractivePosition_.size());
    }
};

/// One value of every particle, as an array to compare a channel with.
template <class T, class Value>
Array<T> column(const support::Particles& particles, Value value)
{
    Array<T> values;
    for (const support::Particle& p : particles) values.pushBack(static_cast<T>(std::invoke(value, p)));
    return values;
}

MATCHER_P(HasOneProblem, kind, "")
{
    return arg.problems_.size() == 1 && arg.problems_[0].kind == kind;
}

MATCHER_P(IsRejectedFor, words, "")
{
    for (const CacheProblem& problem : arg.problems_) *result_listener << problem.reason;
    return arg.size() == 0 && arg.sequencesLoaded_ == 1 &&
           testing::Value(arg, HasOneProblem(CacheProblem::Kind::Rejected)) &&
           testing::Value(arg.problems_[0].reason, testing::HasSubstr(words));
}

} // namespace corvane
