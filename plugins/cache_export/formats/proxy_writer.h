#pragma once

#include "plugins/cache_export/formats/output_file.h"

#include <cstdint>

namespace cache_export {

/// Writes particle proxy files of version 2. Call the operations in the order below, with as many records as the header
/// announces. Each answers `kSuccess` or `kFailure`, by the rules of `OutputFile`.
class Vortana_ParticlePxy_Writer {
public:
    int open_part_file(const char* name) { return file_.open(name); }
    int write_part_file_header(std::int32_t particleCount) { return file_.write(kVersion, particleCount); }

    /// The vectors are in the host's order (x, y, z).
    int write_part_data(std::int32_t id, const Vector3F& position, const Vector3F& velocity)
    {
        return file_.write(id, zyx(position), zyx(velocity));
    }

    int close_part_file() { return file_.close(); }
    /// Why the last operation failed, when the system said.
    std::error_code error() const { return file_.error(); }

private:
    static constexpr float kVersion = 2;

    OutputFile file_;
};

} // namespace cache_export
