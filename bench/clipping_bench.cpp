/*
 * Compares rendering the pool of particles with and without clipping by a box mesh. Both files are
 * written to a temporary directory and a single renderer serves both measurements, with just the
 * `object_clip` argument changed between them.
 */
#include "bench/benchmark.h"
#include "bench/scenes.h"
#include "host/library/renderer.h"
#include "tests/support/hosted/built_files.h"
#include "tests/support/mesh_builders.h"
#include "tests/support/mesh_files.h"
#include "tests/support/particle_files.h"

namespace bench {
namespace {

/// A box over the middle of the pool, whose floor runs through the fluid.
support::Bytes packClipBox()
{
    const support::Shape box = support::cube({6, 1, 6}, {26, 5, 26});
    support::SdObject object{.triangles = box.triangles};
    // The box is built in another precision than the file's vertices, hence the conversion.
    for (const corvane::Vector3D& position : box.positions) object.vertices.push_back(position.as<float>());
    return support::SdFile{.objects = {object}}.bytes();
}

void measureClipping()
{
    const support::TempDir dir;
    const std::string cache = dir.write("pool.bin", support::packBin(support::particlesAt(pool().positions)));
    const standin::Plugin plugin(support::pluginPath("VRAY_TAVO_nimboMesher"));
    standin::Renderer renderer(plugin);
    renderer.setArgument("file_path_1", cache);
    renderer.setArgument("radius_1", std::to_string(kParticleRadius));
    renderer.setArgument("smooth", "0");
    renderer.setArgument("clip_file_1", dir.write("box.sd", packClipBox()));
    // The argument stays set on the shared renderer, so each measurement sets it anew. The two
    // calls below may therefore be evaluated in either order.
    const auto seconds = [&](const char* objectClip) {
        renderer.setArgument("object_clip", objectClip);
        return bestSeconds([&] { renderer.render(); });
    };
    // If the unclipped render takes 2 s, the clipped one may take up to 5 s.
    reportAtMost("pool, spheres, clipped by a box over unclipped", seconds("1"), seconds("0"), 2.5);
}

const Group clipping("clipping", measureClipping);

} // namespace
} // namespace bench
