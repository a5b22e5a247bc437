#include "core/particles/file_sequence.h"

#include "core/foundation/paths.h"
#include "core/foundation/tavo_common.h"
#include "core/particles/readers/abc_reader.h"
#include "core/particles/readers/bin_reader.h"
#include "core/particles/readers/proxy_reader.h"
#include "core/particles/readers/vpc_reader.h"

namespace corvane {
namespace {

using TAVO::v5_0::BoxZQ;
using TAVO::v5_0::ObbZQ;

constexpr std::pair<std::string_view, FileReader> kReaders[] = {
    {"bin", readBin},
    {"pxy", readProxy},
    {"vpc", readVpc},
    {"abc", readAbc},
};

FileReader readerFor(std::string_view path)
{
    for (const auto& [extension, reader] : kReaders)
        if (extensionOf(path) == extension) return reader;
    return nullptr;
}

/// The particles that a thread takes at a time when the channels are completed: fewer would cost more than they save.
constexpr uint32_t kParticlesPerThread = 1 << 16;

void limitSpeeds(std::span<Vector3F> velocities, float limit, uint32_t threads)
{
    shareOut(velocities.size(), threads, kParticlesPerThread, [&](uint32_t first, uint32_t end) {
        for (Vector3F& velocity : velocities.subspan(first, end - first))
            if (velocity.lengthSq() > limit * limit) velocity.normalizeToLength(limit);
    });
}

/// Keeps the contents; the new elements get `value`.
template <class T>
void resizeFilled(Array<T>& values, uint32_t count, T value, uint32_t threads)
{
    const uint32_t kept = std::min(values.size(), count);
    values.resize(count);
    shareOut(count - kept, threads, kParticlesPerThread, [&](uint32_t first, uint32_t end) {
        std::fill(values.begin() + kept + first, values.begin() + kept + end, value);
    });
}

/// Adds what no file supplies, and zeros for the wanted channels that this one lacked.
void completeChannels(ParticleArrays& particles, const FileRequest& request, uint32_t fluidIndex)
{
    const uint32_t count = particles.size();
    const uint32_t threads = request.threads;
    limitSpeeds(particles.velocity_, request.sequence.maxVelocity_, threads);
    resizeFilled(particles.radius_, count, request.sequence.radius_, threads);
    resizeFilled(particles.fieldWeight_, count, 1.0F, threads);
    if (request.wants(Channel::Weight)) resizeFilled(particles.fluidIndex_, count, fluidIndex, threads);

    ParticleArrays::forEachArray([&](auto member, Channel channel) {
        auto& values = particles.*member;
        if (request.wants(channel)) resizeFilled(values, count, {}, threads);
        // Readers make room for every particle of the file before they know how many are clipped.
        if (count < values.capacity() / 2) values.setCapacity(values.size(), true);
    });
}

void storeBox(const std::optional<Box3>& stored, uint32_t axisMode, BoxZQ& box)
{
    if (stored) box = Box3{inAxisOrder(stored->min, axisMode), inAxisOrder(stored->max, axisMode)};
}

} // namespace

ParticlesDataStdFileSequence::ParticlesDataStdFileSequence(const Sequences* sequences, const uint32_t* axisMode,
                                                           const uint32_t* channelCode)
    : sequences_(sequences), axisMode_(axisMode), channelCode_(channelCode),
      threads_(TAVO::v5_0::tavo_common::getNumberOfProcs())
{}

ParticlesDataStdFileSequence::ParticlesDataStdFileSequence(const Sequences* sequences, const uint32_t* axisMode,
                                                           const uint32_t* channelCode, const ObbZQ& box, bool bounded)
    : ParticlesDataStdFileSequence(sequences, axisMode, channelCode)
{
    clip_.clipObb_ = box.record().as<float>();
    clip_.useClipObb_ = bounded;
}

ParticlesDataStdFileSequence::ParticlesDataStdFileSequence(const Sequences* sequences, const uint32_t* axisMode,
                                                           const uint32_t* channelCode, const BoxZQ& box)
    : ParticlesDataStdFileSequence(sequences, axisMode, channelCode)
{
    const Box3 corners = box;
    clip_.clipMin_ = corners.min.as<float>();
    clip_.clipMax_ = corners.max.as<float>();
}

void ParticlesDataStdFileSequence::load()
{
    sequencesLoaded_ = 0;
    problems_.clear();
    for (const ParticleSequenceRef& sequence : *sequences_)
        if (TAVO::v5_0::tavo_common::fileExists(sequence.file_.c_str())) loadSequence(sequence);
}

void ParticlesDataStdFileSequence::loadSequence(const ParticleSequenceRef& sequence)
{
    const FileReader read = readerFor(sequence.file_);
    if (!read) {
        problems_.push_back({sequence.file_, CacheProblem::Kind::Rejected, "its extension is unknown"});
        return;
    }

    const uint32_t channels = sequence.subtractive_ ? 0 : *channelCode_ | channelCode(Channel::Velocity);
    const FileRequest request{sequence, *axisMode_, channels, clip_, threads_};
    auto [particles, problem] = read(request);
    if (problem) problems_.push_back(std::move(*problem));

    completeChannels(particles, request, sequencesLoaded_++);
    if (sequence.subtractive_)
        appendSubtractive(particles);
    else
        append(std::move(particles));
}

void ParticlesDataStdFileSequence::appendSubtractive(const ParticleArrays& particles)
{
    const uint32_t total = checkedCount(uint64_t{subtractivePosition_.size()} + particles.size());
    subtractivePosition_.reserve(total);
    subtractiveRadius_.reserve(total);
    subtractivePosition_.appendRange(particles.position_, 0, particles.size());
    subtractiveRadius_.appendRange(particles.radius_, 0, particles.size());
}

void ParticlesDataStdFileSequence::readVpcBoundingBox(const char* path, BoxZQ& box) const
{
    storeBox(readVpcBox(path), *axisMode_, box);
}

void ParticlesDataStdFileSequence::readAbcBoundingBox(const ParticleSequenceRef& sequence, BoxZQ& box) const
{
    storeBox(readAbcBox(sequence.file_), *axisMode_, box);
}

} // namespace corvane
