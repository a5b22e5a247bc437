// Writes small valid files for the fuzz targets to start from: make_seeds FOLDER puts each target's in FOLDER/TARGET.

#include "fuzz/image_seeds.h"
#include "tests/core/cloud/grid_files.h"
#include "tests/support/mesh_files.h"
#include "tests/support/particle_files.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>

namespace {

namespace fs = std::filesystem;

// Truncating means a second run over the same folder replaces the earlier seeds instead of adding
// to them.
void put(const fs::path& folder, const std::string& target, const std::string& name, const support::Bytes& bytes)
{
    fs::create_directories(folder / target);
    std::ofstream out(folder / target / name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

/// A file that a library writes, after the byte by which the target chooses how to read it.
void putWritten(const fs::path& folder, const std::string& target, const std::string& name, std::uint8_t choice,
                const std::function<void(const fs::path&)>& write)
{
    // The prefix keeps the library's file apart from the finished seed, and the extension stays
    // last for writers that go by it: rgb.tif is first written as written.rgb.tif.
    const fs::path path = folder / target / ("written." + name);
    // The writer runs before `put`, which makes the folder for the other seeds, so it has to exist
    // by now.
    fs::create_directories(path.parent_path());
    write(path);
    std::ifstream in(path, std::ios::binary);
    support::Bytes bytes{choice};
    bytes.insert(bytes.end(), std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    in.close();
    // The raw file must not stay among the seeds: the target would take its first byte for the
    // choice.
    fs::remove(path);
    put(folder, target, name, bytes);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::cerr << "usage: make_seeds FOLDER\n";
        return 2;
    }
    const fs::path folder = argv[1];

    const support::Particles few = support::distinctParticles(3);
    support::Particles sized = few;
    for (support::Particle& particle : sized) particle.radius = 0.5f;
    // The core's reader and the import node take the same format, so both targets start from the
    // same bytes.
    for (const std::string target : {"particle_bin", "import_particle_bin"}) {
        put(folder, target, "v9.bin", support::packBin(few));
        // The extra entry has three rows of four values, one row for each of the three particles,
        // so the rows go with the count given to `distinctParticles`.
        put(folder, target, "v13_radius.bin",
            support::packBin(sized, 13, {{7, "extra", 4, {{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}}}}));
        put(folder, target, "v5.bin", support::packBin(few, 5));
    }
    for (const std::string target : {"particle_proxy", "import_particle_proxy"}) {
        put(folder, target, "v2.pxy", support::packProxy(few));
        put(folder, target, "v1.pxy", support::packProxy(few, 1));
    }
    for (const std::string target : {"particle_vpc", "import_particle_vpc"}) {
        put(folder, target, "all.vpc", support::VpcContents(sized).pack());
        put(folder, target, "stored.vpc", support::VpcContents(few).select({"position", "velocity"}).pack(0));
    }

    support::MeshBinFile mesh;
    mesh.positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    mesh.triangles = {{0, 1, 2}, {0, 2, 3}};
    // Copied before the optional sections are filled in, so that `mesh` stays the plain variant.
    support::MeshBinFile full = mesh;
    full.textures = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    full.velocities = full.textures;
    full.fluids = 2;
    // Two weights for each of the four points, one per fluid. Each pair adds up to 1: 0.25 and
    // 0.75 for point 0, 0 and 1 for point 3.
    full.weights = {0.25f, 0.75f, 0.5f, 0.5f, 1, 0, 0, 1};
    for (const std::string target : {"mesh_bin", "import_mesh_bin"}) {
        put(folder, target, "plain.bin", mesh.bytes());
        put(folder, target, "full.bin", full.bytes());
    }

    support::SdFile sd;
    sd.objects = {{mesh.positions, mesh.triangles, false, "rigid"}, {mesh.positions, mesh.triangles, true, "soft"}};
    // Each frame lists the two objects in the order of `sd.objects`. The first changes by its
    // vectors and has an empty point list; the second, whose flag is true, brings a point list in
    // each frame.
    sd.frames = {{0, {{{1, 2, 3}, {10, 20, 30}, {1, 1, 1}, {}}, {{}, {}, {1, 1, 1}, mesh.positions}}},
                 {1, {{{2, 2, 3}, {15, 20, 30}, {2, 1, 1}, {}}, {{}, {}, {1, 1, 1}, mesh.positions}}}};
    put(folder, "sd", "two.sd", sd.bytes());
    // The same object is changed and written again, so two.sd has to be out before this line.
    sd.camera = true;
    put(folder, "sd", "camera.sd", sd.bytes());

    // The cloud target's first byte is the axis mode.
    const struct {
        const char* name;
        std::uint8_t axisMode;
        std::vector<GridBlock> blocks;
    } grids[] = {{"float.vdb", 0, {{"density", 1}}},
                 {"named.vdb", 1, {{"other", 2}, {"fluid_distance", 3}}},
                 {"integer.vdb", 2, {{"count", 1, false}, {"f", 4}}}};
    // The three files carry axis modes 0, 1 and 2, one each. `putWritten` calls the writer before
    // it returns, so capturing by reference is enough.
    for (const auto& grid : grids)
        putWritten(folder, "cloud_grid", grid.name, grid.axisMode,
                   [&](const fs::path& path) { writeGridFile(path.string(), grid.blocks); });

    // The image target's first byte is the index of the extension, and with it the reader, in its list.
    constexpr std::uint8_t tif = 1, jpg = 2, jp2 = 3, exr = 6;
    // The TIFF seeds differ in channels, bits and layout at once: 3 by 8, 1 by 16 in tiles, 4 by
    // 32.
    putWritten(folder, "image", "rgb.tif", tif,
               [](const fs::path& path) { fuzzing::writeTiffSeed(path, 3, 8, false); });
    putWritten(folder, "image", "grey16_tiles.tif", tif,
               [](const fs::path& path) { fuzzing::writeTiffSeed(path, 1, 16, true); });
    putWritten(folder, "image", "float_rgba.tif", tif,
               [](const fs::path& path) { fuzzing::writeTiffSeed(path, 4, 32, false); });
    putWritten(folder, "image", "rgb.jpg", jpg, [](const fs::path& path) { fuzzing::writeJpegSeed(path, 3, false); });
    putWritten(folder, "image", "grey_progressive.jpg", jpg,
               [](const fs::path& path) { fuzzing::writeJpegSeed(path, 1, true); });
    putWritten(folder, "image", "rgb.jp2", jp2, [](const fs::path& path) { fuzzing::writeJpeg2000Seed(path, 3); });
    putWritten(folder, "image", "grey.jp2", jp2, [](const fs::path& path) { fuzzing::writeJpeg2000Seed(path, 1); });
    putWritten(folder, "image", "rgba.exr", exr, [](const fs::path& path) { fuzzing::writeExrSeed(path, true); });
    putWritten(folder, "image", "rgb.exr", exr, [](const fs::path& path) { fuzzing::writeExrSeed(path, false); });
    return 0;
}
