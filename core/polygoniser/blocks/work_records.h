#pragma once

#include "core/polygoniser/blocks/footprint.h"

#include <optional>
#include <vector>

namespace corvane {

/// The farthest that a fluid particle may reach, in cells. At this size one particle is already 40 million triangles.
constexpr int kMaxReach = 2048;

/// One block of the lattice with the particles that reach its nodes, each list in rising order.
struct WorkRecord {
    Vector3I block;
    std::vector<uint32_t> particles;
    std::vector<uint32_t> subtractive = {};
};

/// The blocks of a run, those with the most particles first, so that threads which take them in order end together.
class WorkRecords {
public:
    /// `records` are sorted by x, y and z of their blocks, which decides among records of equal cost.
    explicit WorkRecords(std::vector<WorkRecord> records);

    uint32_t size() const { return static_cast<uint32_t>(records_.size()); }
    const WorkRecord& operator[](uint32_t position) const { return records_[position]; }

    /// The position of a block's record, or `kNoIndex`.
    uint32_t find(const Vector3I& block) const;

    /// Enters the particles in the records that they reach. They open no block: there is nothing to carve.
    void addSubtractiveParticles(const Footprints& subtractive);

private:
    struct Entry {
        Vector3I block;
        uint32_t position;
    };

    std::vector<WorkRecord> records_;
    std::vector<Entry> byBlock_;
};

/// A record for every block that a usable particle reaches. There is no result when a particle lies off the lattice or
/// reaches too far, or when the lists would not fit in memory.
std::optional<WorkRecords> buildWorkRecords(const Footprints& fluid, uint32_t threads);

} // namespace corvane
