// Writes a made-up splash as a particle BIN file: a rippled pool, a crown and flying droplets.

#include "plugins/cache_export/formats/particle_writer.h"

#include <cstdio>
#include <numbers>
#include <random>
#include <vector>

namespace {

using namespace cache_export;
using Particles = std::vector<Vortana_Particle_Record>;

constexpr double kSpacing = 0.03;
constexpr double kPoolRadius = 3;
constexpr double kCrownRadius = 0.9;
// Shared by the crown's tips and the droplets, which keeps each group of drops above a tip.
constexpr int kPoints = 14;
constexpr double kTurn = 2 * std::numbers::pi;

void add(Particles& particles, const Vector3D& position, const Vector3D& velocity)
{
    // The id is taken before the particle goes in, so ids run from 0 in the order of adding.
    particles.push_back({.position = position.as<float>(),
                         .velocity = velocity.as<float>(),
                         .id = static_cast<std::int32_t>(particles.size())});
}

// The y axis points up. Velocities are built with this too: `radius` is then the outward speed and
// `height` the upward one.
Vector3D onCircle(double angle, double radius, double height)
{
    return {radius * std::cos(angle), height, radius * std::sin(angle)};
}

/// A crater inside the crown, and ripples that fade outside it.
double waterLevel(double radius)
{
    // Both branches give 0.08 at the crown's radius, so the surface has no step there; the
    // crater's centre lies at 0.08 - 0.25 = -0.17.
    const double beyond = radius - kCrownRadius;
    if (beyond < 0) return 0.08 - 0.25 * (1 - radius * radius / (kCrownRadius * kCrownRadius));
    return 0.08 * std::cos(9 * beyond) * std::exp(-beyond);
}

void addPool(Particles& particles)
{
    // 3 / 0.03 gives 100 steps each way, a square grid from which the radius test below cuts the
    // round pool.
    const int reach = static_cast<int>(kPoolRadius / kSpacing);
    for (int i = -reach; i <= reach; ++i)
        for (int k = -reach; k <= reach; ++k) {
            const double radius = std::hypot(i, k) * kSpacing;
            for (int depth = 0; depth < 8 && radius < kPoolRadius; ++depth)
                add(particles, {i * kSpacing, waterLevel(radius) - depth * kSpacing, k * kSpacing}, {});
        }
}

/// The wall leans outwards as it rises.
Vector3D onCrown(double angle, double height)
{
    // The radius is 0.9 at the foot and 0.9 + 0.12 + 0.3 = 1.32 at height 1.
    return onCircle(angle, kCrownRadius + 0.12 * height + 0.3 * height * height, height);
}

void addCrown(Particles& particles)
{
    constexpr int kColumns = 30 * kPoints;
    for (int column = 0; column < kColumns; ++column) {
        const double angle = kTurn * column / kColumns;
        // The sine is zero at 14 evenly spaced angles, where the rim reaches 1.15; between them it
        // sinks to 0.75. Squaring narrows the tips.
        const double top = 0.75 + 0.4 * std::pow(1 - std::abs(std::sin(angle * kPoints / 2)), 2);
        // Counting down from the top puts particles exactly on the rim. The wall is two layers
        // thick, and higher particles fly outwards faster.
        for (double height = top; height > 0; height -= 0.7 * kSpacing)
            for (const double inwards : {0.0, kSpacing})
                add(particles, onCrown(angle, height) - onCircle(angle, inwards, 0), onCircle(angle, height, 2));
    }
}

void addDroplets(Particles& particles)
{
    // The fixed seed makes every run produce the same droplets.
    std::minstd_rand random(7);
    // The remainder is 0 to 2000, so the result lies between -size and size.
    const auto jitter = [&](double size) { return size * (static_cast<double>(random() % 2001) / 1000 - 1); };
    for (int point = 0; point < kPoints; ++point)
        for (int drop = 0; drop < 3; ++drop) {
            const double angle = kTurn * point / kPoints + jitter(0.03 * drop);
            // The lowest drops centre on 1.22 and reach down to 1.17, just clear of the tips at
            // 1.15.
            const Vector3D centre = onCrown(angle, 1.22 + 0.2 * drop + jitter(0.04 * drop));
            // The three drops get 60, 30 and 15 particles, fewer as they shrink.
            for (int i = 0; i < 60 >> drop; ++i) {
                const double size = 0.05 - 0.012 * drop;
                add(particles, centre + Vector3D{jitter(size), jitter(size), jitter(size)}, onCircle(angle, 2, 3));
            }
        }
}

bool write(const char* path, const Particles& particles)
{
    Vortana_Particle_Header header;
    header.fluidName = "Splash";
    // The header goes out before the records, so the count must already be final.
    header.particleCount = static_cast<std::int32_t>(particles.size());

    // After a failure every later step fails too.
    Vortana_Particle_Writer writer;
    writer.open_part_file(path);
    writer.write_part_file_header(header);
    for (const Vortana_Particle_Record& particle : particles) writer.write_part_data(particle);
    writer.write_additional_data();
    return writer.close_part_file() == kSuccess;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fputs("usage: make_splash FILE.bin\n", stderr);
        return 2;
    }
    Particles particles;
    addPool(particles);
    addCrown(particles);
    addDroplets(particles);
    if (!write(argv[1], particles)) {
        std::fprintf(stderr, "cannot write %s\n", argv[1]);
        return 1;
    }
    std::printf("Wrote %zu particles to %s\n", particles.size(), argv[1]);
}
