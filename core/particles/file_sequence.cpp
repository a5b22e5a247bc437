#include "core/particles/file_sequence.h"

#include "core/foundation/io/file_handle.h"
#include "core/foundation/paths.h"
#include "core/foundation/tavo_common.h"
#include "core/particles/readers/abc_reader.h"
#include "core/particles/readers/bin_reader.h"
#include "core/particles/readers/proxy_reader.h"
#include "core/particles/readers/vpc_reader.h"

#include <atomic>
#include <cmath>
#include <functional>
#include <vector>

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
        if (formatExtensionOf(path) == extension) return reader;
    return nullptr;
}

/// The particles that a thread takes at a time when the channels are completed: fewer would cost more than they save.
constexpr uint32_t kParticlesPerThread = 1 << 16;

/// Adds what no file supplies, and zeros for the wanted channels that this one lacked. The arrays grow first and are
/// filled in one parallel pass over the particles, as each pass costs the start of its threads.
/// Values that are not finite are mended, each kind noted in `notes`, where the particles whose positions are not
/// finite, `leftOutNotFinite`, are noted too.
void completeChannels(ParticleArrays& particles, const FileRequest& request, uint32_t fluidIndex,
                      uint64_t leftOutNotFinite, std::vector<CacheProblem>& notes)
{
    const uint32_t count = particles.size();
    std::vector<std::function<void(uint32_t first, uint32_t end)>> fills;
    const auto grow = [&]<class T>(Array<T>& values, T value) {
        const uint32_t held = std::min(values.size(), count);
        values.resize(count);
        fills.push_back([&values, held, value](uint32_t first, uint32_t end) {
            if (std::max(first, held) < end)
                std::fill(values.begin() + std::max(first, held), values.begin() + end, value);
        });
    };
    grow(particles.radius_, request.sequence.radius_);
    grow(particles.fieldWeight_, 1.0F);
    if (request.wants(Channel::Weight)) grow(particles.fluidIndex_, fluidIndex);
    ParticleArrays::forEachArray([&](auto member, Channel channel) {
        if (request.wants(channel)) grow(particles.*member, {});
    });

    // A value that is no number would spread through every sum that it enters, the motion blur and the mesh's
    // velocities among them: a velocity is read as 0 and a radius as the sequence's.
    const float limit = request.sequence.maxVelocity_;
    const float radius = request.sequence.radius_;
    std::atomic<uint64_t> velocities = 0;
    std::atomic<uint64_t> radii = 0;
    shareOut(count, request.threads, kParticlesPerThread, [&](uint32_t first, uint32_t end) {
        for (const auto& fill : fills) fill(first, end);
        uint64_t badVelocities = 0;
        uint64_t badRadii = 0;
        for (uint32_t i = first; i < std::min(end, particles.velocity_.size()); ++i) {
            Vector3F& velocity = particles.velocity_[i];
            if (!isFinite(velocity)) {
                velocity = {};
                ++badVelocities;
            } else if (velocity.lengthSq() > limit * limit) {
                velocity.normalizeToLength(limit);
            }
        }
        // A sequence's own radius that is not finite stays for the mesher to refuse.
        for (uint32_t i = first; i < end && std::isfinite(radius); ++i)
            if (float& value = particles.radius_[i]; !std::isfinite(value)) {
                value = radius;
                ++badRadii;
            }
        velocities += badVelocities;
        radii += badRadii;
    });
    const auto mended = [&](uint64_t values, const char* one, const char* many) {
        if (values != 0)
            notes.push_back({request.sequence.file_, CacheProblem::Kind::Mended,
                             std::to_string(values) + ' ' + (values == 1 ? one : many)});
    };
    mended(leftOutNotFinite, "position is not finite, and its particle is left out",
           "positions are not finite, and their particles are left out");
    mended(velocities, "velocity is not finite and is read as 0", "velocities are not finite and are read as 0");
    mended(radii, "radius is not finite and is read as the sequence's",
           "radii are not finite and are read as the sequence's");

    // Readers make room for every particle of the file before they know how many are clipped.
    ParticleArrays::forEachArray([&](auto member, Channel) {
        auto& values = particles.*member;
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
    sequencesRejected_ = 0;
    problems_.clear();
    leftOut_ = {};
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
    // The readers open regular files alone: a FIFO, a device or a folder is named as such, not as a file that cannot
    // be opened.
    const char* special = whyNoRegularFile(sequence.file_.c_str());
    auto [particles, problem, leftOut] = special ? rejected(request, special) : read(request);
    if (problem) {
        sequencesRejected_ += problem->kind == CacheProblem::Kind::Rejected;
        problems_.push_back(std::move(*problem));
    }
    leftOut_ += leftOut;

    completeChannels(particles, request, sequencesLoaded_++, leftOut.notFinite, problems_);
    if (sequence.subtractive_) {
        leftOut_.subtractive += particles.size();
        appendSubtractive(particles);
    } else {
        append(std::move(particles));
    }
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
