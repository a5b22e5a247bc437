/*
 * Lays out particle files as packed fields, with vectors reversed into the file's order. The order
 * of the arguments to `write` is the layout itself, so moving one moves it in the file: the header
 * takes 356 bytes and each record 110.
 */
#include "plugins/cache_export/formats/particle_writer.h"

#include <array>

namespace cache_export {
namespace {

constexpr std::uint32_t kMagic = 0x00FABADA;
constexpr std::int16_t kVersion = 9;

std::array<char, 250> nameField(std::string_view name)
{
    // Starts as zeros and takes at most 249 characters, so a terminator always follows: a name of
    // 300 characters is cut, and "Fluid" is followed by 245 zeros.
    std::array<char, 250> field{};
    name.copy(field.data(), field.size() - 1);
    return field;
}

} // namespace

int Vortana_Particle_Writer::write_part_file_header(const Vortana_Particle_Header& header)
{
    return file_.write(kMagic, nameField(header.fluidName), kVersion, header.sceneScale, header.fluidType,
                       header.elapsedTime, header.frame, header.framesPerSecond, header.particleCount, header.radius,
                       header.pressure, header.speed, header.temperature, zyx(header.emitterPosition),
                       zyx(header.emitterRotation), zyx(header.emitterScale));
}

int Vortana_Particle_Writer::write_part_data(const Vortana_Particle_Record& particle)
{
    return file_.write(zyx(particle.position), zyx(particle.velocity), zyx(particle.force), zyx(particle.vorticity),
                       zyx(particle.normal), particle.neighbours, zyx(particle.texture), particle.infoBits,
                       particle.age, particle.isolationTime, particle.viscosity, particle.density, particle.pressure,
                       particle.mass, particle.temperature, particle.id);
}

int Vortana_Particle_Writer::write_additional_data()
{
    constexpr std::int32_t kEntryCount = 0;
    constexpr std::int32_t kSpareWord = 0;
    return file_.write(kEntryCount, kSpareWord);
}

} // namespace cache_export
