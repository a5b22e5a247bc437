/*
 * Builds a density field from a list of source files and answers point, segment and box queries on
 * it. `init` takes the sources in order and picks a route by file extension: a grid file is read
 * directly, a particle cache is loaded and drawn into a grid. The grids sit in one record that
 * copies of a cloud share, and queries read it without a lock, so `init` on one copy must not
 * overlap a query on another.
 */
#include "core/cloud/tavo_cloud.h"

#include "core/cloud/grid_slot.h"
#include "core/foundation/paths.h"
#include "core/foundation/tavo_common.h"
#include "core/particles/channel.h"
#include "core/particles/file_sequence.h"

#include <new>
#include <stdexcept>

namespace corvane {

struct CloudFields {
    /// One for each source that gave a grid.
    std::vector<GridSlot> fields_;
};

namespace {

using TAVO::v5_0::TAVO_CloudSequence;

constexpr std::string_view kParticleExtensions[] = {"bin", "vpc", "abc", "pxy"};
constexpr uint32_t kTrails = 0;
constexpr double kSegmentTolerance = 1e-7;

GridSlot rasteriseCache(const TAVO_CloudSequence& source, const std::string& file, LogCallback log)
{
    logMessage(log, LogLevel::Progress, "TryingOct to read particle file %s", file.c_str());
    ParticlesDataStdFileSequence::Sequences sequences;
    sequences.pushBack({.file_ = file, .radius_ = source.radius_, .radiusPP_ = source.radiusPP_});
    const uint32_t channels = channelCode(Channel::Position, Channel::Velocity);
    ParticlesDataStdFileSequence particles(&sequences, &source.axis_, &channels);
    particles.load();
    // An empty cache whose problems are logged here does not reach the throw below.
    logCacheProblems(log, particles.problems_);
    // The reader leaves out a particle whose position is not a finite number, as it does one far out of reach.
    if (particles.size() == 0 && particles.problems_.empty())
        throw std::runtime_error("it holds no particle at a finite position");

    // `shapes` only views the arrays of `particles`, which therefore has to live until
    // `fromParticles` returns.
    CloudParticles shapes{particles.position_, particles.radius_, {}};
    if (source.fieldType_ == kTrails) {
        // Velocity (0, 4, 0) with factor 0.5 becomes (0, 2, 0), a trail of length 2 towards
        // negative y.
        for (Vector3F& velocity : particles.velocity_) velocity *= source.motionFactor_;
        shapes.trails = particles.velocity_;
    }
    return GridSlot::fromParticles(shapes, source.cellSize_, TAVO::v5_0::tavo_common::getNumberOfProcs());
}

GridSlot buildField(const TAVO_CloudSequence& source, LogCallback log)
{
    const std::string file = source.fileSeq_.printable();
    const std::string_view extension = formatExtensionOf(file).value_or("");
    if (extension == "vdb") return GridSlot::fromFile(file, source.axis_);
    if (std::ranges::count(kParticleExtensions, extension) > 0) return rasteriseCache(source, file, log);
    throw std::runtime_error("unknown extension");
}

} // namespace
} // namespace corvane

namespace TAVO::v5_0 {

using namespace corvane;

TAVO_Cloud::TAVO_Cloud() : record_(std::make_shared<CloudFields>()) {}
TAVO_Cloud::TAVO_Cloud(const TAVO_Cloud&) = default;
TAVO_Cloud& TAVO_Cloud::operator=(const TAVO_Cloud&) = default;
TAVO_Cloud::~TAVO_Cloud() = default;

bool TAVO_Cloud::init(const TAVO_CloudSequence* sources, unsigned count, LogCallback log, InterruptCallback)
{
    const std::span list(sources, count);
    for (const TAVO_CloudSequence& source : list) logMessage(log, LogLevel::Verbose, "%s", source.fileSeq_.printable());

    // The old fields go first, so when `std::bad_alloc` leaves the loop, the record holds just the
    // grids built before it.
    record_->fields_.clear();
    for (const TAVO_CloudSequence& source : list) {
        try {
            record_->fields_.push_back(buildField(source, log));
        } catch (const std::bad_alloc&) {
            // Memory that ran out once the source was weighed leaves none for the sources after it.
            throw;
        } catch (const std::exception& error) {
            // The reason may quote a damaged file at any length, and sinks cut long lines.
            logMessage(log, LogLevel::Warning, "Cloud source rejected (%.160s): %s", error.what(),
                       source.fileSeq_.printable());
        }
    }
    return true;
}

float TAVO_Cloud::getDensityOct(const VectorZQ& point) const
{
    // Points that round to the same float get the same density: an x of 16777217 is sampled at
    // 16777216.
    const Vector3D rounded = Vector3D(point).as<float>().as<double>();
    float sum = 0;
    for (const GridSlot& field : record_->fields_) sum += field.sample(rounded);
    return sum;
}

void TAVO_Cloud::getBoundingBox(VectorZQ& min, VectorZQ& max) const
{
    // Starting inverted lets the first corner set both ends; starting from the origin would
    // stretch the result to include it.
    Box3 all = Box3::inverted();
    for (const GridSlot& field : record_->fields_)
        if (const auto& box = field.box()) {
            all.expand(box->min);
            all.expand(box->max);
        }
    if (all == Box3::inverted()) all = {};
    min = all.min;
    max = all.max;
}

bool TAVO_Cloud::intersectionBBOct(const VectorZQ& p0, const VectorZQ& p1) const
{
    // Boxes are tested one by one, not as their union: with boxes spanning x 0 to 1 and x 4 to 5,
    // a segment at x = 2 meets neither, though `getBoundingBox` covers it.
    return std::ranges::any_of(record_->fields_, [&](const GridSlot& field) {
        Vector3D entry;
        double t;
        int axis;
        return field.box() && field.box()->intersectSegment(p0, p1, kSegmentTolerance, entry, t, axis);
    });
}

void TAVO_Cloud::getVelocityOct(const VectorZQ&, VectorZQ& out) const
{
    out = {};
}

void TAVO_Cloud::getTextureOct(const VectorZQ&, VectorZQ& out) const
{
    out = {};
}

bool TAVO_Cloud::isLeafIntersection(const VectorZQ&, const VectorZQ&) const
{
    // The end points go unread, so a segment that misses the cloud gets true as well.
    return true;
}

double TAVO_Cloud::getMaxResolution() const
{
    return 1;
}

} // namespace TAVO::v5_0
