#pragma once

#include "plugins/cache_export/formats/output_file.h"

#include <cstdint>
#include <string>

namespace cache_export {

struct Statistics {
    float minimum = 0;
    float maximum = 0;
    float average = 0;
};

/// Vectors are in the host's order (x, y, z), here and in the record.
struct Vortana_Particle_Header {
    std::string fluidName; ///< The file keeps 249 characters.
    float sceneScale = 0;
    std::int32_t fluidType = 0;
    float elapsedTime = 0; ///< In seconds.
    std::int32_t frame = 0;
    std::int32_t framesPerSecond = 0;
    std::int32_t particleCount = 0;
    float radius = 0;
    Statistics pressure;
    Statistics speed;
    Statistics temperature;
    Vector3F emitterPosition{};
    Vector3F emitterRotation{};
    Vector3F emitterScale{};
};

struct Vortana_Particle_Record {
    Vector3F position{};
    Vector3F velocity{};
    Vector3F force{};
    Vector3F vorticity{};
    Vector3F normal{};
    std::int32_t neighbours = 0;
    Vector3F texture{};
    std::int16_t infoBits = 0;
    float age = 0;
    float isolationTime = 0;
    float viscosity = 0;
    float density = 0;
    float pressure = 0;
    float mass = 0;
    float temperature = 0;
    std::int32_t id = 0;
};

/// Writes particle BIN files of version 9. Call the operations in the order below, with as many records as the header
/// announces. Each answers `kSuccess` or `kFailure`, by the rules of `OutputFile`.
class Vortana_Particle_Writer {
public:
    int open_part_file(const char* name) { return file_.open(name); }
    int write_part_file_header(const Vortana_Particle_Header& header);
    int write_part_data(const Vortana_Particle_Record& particle);
    /// Writes the section without entries.
    int write_additional_data();
    int close_part_file() { return file_.close(); }
    /// Why the last operation failed, when the system said.
    std::error_code error() const { return file_.error(); }

private:
    OutputFile file_;
};

} // namespace cache_export
