#pragma once

#include "core/polygoniser/blocks/footprint.h"

#include <functional>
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

/// A record for every block that a usable particle reaches, sorted by x, y and z of the block. There is no result when
/// a particle lies off the lattice or reaches too far, or when the lists would not fit in memory.
std::optional<std::vector<WorkRecord>> buildWorkRecords(const Footprints& fluid, uint32_t threads);

/// Enters the subtractive particles in the records that they reach. They open no block: there is nothing to carve.
void addSubtractiveParticles(std::span<WorkRecord> records, const Footprints& subtractive);

/// The position of a block's record, or `kNoIndex`.
uint32_t findWorkRecord(std::span<const WorkRecord> records, const Vector3I& block);

/// Hands a worker the position of its next record, or `kNoIndex` when none is left.
using NextRecord = std::function<uint32_t()>;

/// Runs `work` on up to `threads` threads, which share the records: the costliest go first, each to the thread that is
/// free first. What a record yields must therefore not depend on the thread that takes it.
void shareWorkRecords(std::span<const WorkRecord> records, uint32_t threads,
                      const std::function<void(const NextRecord& next)>& work);

} // namespace corvane
