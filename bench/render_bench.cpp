#include "bench/benchmark.h"
#include "bench/openvdb_baseline.h"
#include "core/foundation/tavo_common.h"
#include "core/images/image.h"
#include "core/mesher/channels/curvature.h"
#include "core/mesher/channels/particle_channels.h"
#include "core/mesher/channels/splashity.h"
#include "core/mesher/channels/uv_mapping.h"
#include "core/mesher/displacement/displacement.h"
#include "core/mesher/filters/filters.h"
#include "core/mesher/optimize/decimation.h"
#include "core/particles/file_sequence.h"
#include "host/library/renderer.h"
#include "tests/support/hosted/built_files.h"
#include "tests/support/mesh_builders.h"
#include "tests/support/mesh_files.h"
#include "tests/support/particle_files.h"

#include <algorithm>

namespace bench {
namespace {

using namespace corvane;

/// The particles of one cache file, with their velocities.
struct Frame {
    explicit Frame(const std::string& path) : sequences{{path, kParticleRadius}} { particles.load(); }

    Array<ParticleSequenceRef> sequences;
    uint32_t axisMode = 0;
    uint32_t channels = channelCode(Channel::Position);
    // Takes the addresses of the three members above, which must therefore stay declared before
    // it. Build a `Frame` in place, as `timeStages` does with `emplace`, rather than copying or
    // moving one.
    ParticlesDataStdFileSequence particles{&sequences, &axisMode, &channels};
};

// Stores the positions but not the scene's radii. Readers supply the radius again, and must use
// `kParticleRadius` to get the same scene back.
std::string writeCache(const support::TempDir& dir, const Scene& scene)
{
    return dir.write("pool.00001.bin", support::packBin(support::particlesAt(scene.positions)));
}

// Copies the arrays into plain vectors because the frame that owns them ends with this function.
Scene readScene(const std::string& path)
{
    const Frame frame(path);
    const ParticleArrays& particles = frame.particles;
    return {{particles.position_.begin(), particles.position_.end()},
            {particles.radius_.begin(), particles.radius_.end()}};
}

void measureRender()
{
    const support::TempDir dir;
    const std::string cache = writeCache(dir, pool());
    // Reading the cache is inside the measured work, so the baseline covers file input as well as
    // meshing.
    const auto baseline = [&] { meshWithOpenVdb(readScene(cache)); };
    // The first run comes first because OpenVDB's allocator keeps what it has once taken.
    const double baselineMemory = peakMemory(baseline);
    const double baselineSeconds = bestSeconds(baseline);

    const standin::Plugin plugin(support::pluginPath("VRAY_TAVO_nimboMesher"));
    // Each row holds a name, the "smooth" argument and the time limit as a multiple of the
    // baseline. A baseline of 2 s allows 2.5 s for the spheres and 4.5 s for the default field.
    for (const auto& [name, smooth, target] :
         {std::tuple<std::string, const char*, double>{"spheres", "0", 1.25}, {"default field", "50", 2.25}}) {
        // A new renderer for each row keeps the arguments of one row out of the next, while the
        // plug-in is loaded just once.
        standin::Renderer renderer(plugin);
        renderer.setArgument("file_path_1", cache);
        renderer.setArgument("radius_1", std::to_string(kParticleRadius));
        renderer.setArgument("max_velocity_1", "1000");
        renderer.setArgument("smooth", smooth);
        const auto render = [&] { renderer.render(); };
        const double memory = peakMemory(render);
        const double seconds = bestSeconds(render);
        reportAtMost("pool, " + name + ", over OpenVDB", seconds, baselineSeconds, target);
        reportAtMost("pool, " + name + ", peak MiB over OpenVDB's", memory, baselineMemory, 2.5);
    }
}

/// A box over the middle of the pool, whose floor runs through the fluid.
support::Bytes packClipBox()
{
    // The fluid's underside stays below 0.6 and its top above 1.3, so a floor at y = 1 cuts it
    // everywhere. The sides at 6 and 26 lie well inside the pool, which runs from about 0 to 32
    // along x and z.
    const support::Shape box = support::cube({6, 1, 6}, {26, 5, 26});
    support::SdObject object{.triangles = box.triangles};
    for (const corvane::Vector3D& position : box.positions) object.vertices.push_back(position.as<float>());
    return support::SdFile{.objects = {object}}.bytes();
}

void measureClipping()
{
    const support::TempDir dir;
    const std::string cache = writeCache(dir, pool());
    const standin::Plugin plugin(support::pluginPath("VRAY_TAVO_nimboMesher"));
    standin::Renderer renderer(plugin);
    renderer.setArgument("file_path_1", cache);
    renderer.setArgument("radius_1", std::to_string(kParticleRadius));
    renderer.setArgument("smooth", "0");
    renderer.setArgument("clip_file_1", dir.write("box.sd", packClipBox()));
    const auto seconds = [&](const char* objectClip) {
        renderer.setArgument("object_clip", objectClip);
        return bestSeconds([&] { renderer.render(); });
    };
    // C++ leaves open which of the two calls runs first. Either order works, because `seconds`
    // sets "object_clip" itself before it measures.
    reportAtMost("pool, spheres, clipped by a box over unclipped", seconds("1"), seconds("0"), 2.5);
}

using StageTimes = std::vector<std::pair<std::string, double>>;

// Shared by `timeStages`, which labels the row, and `measureStages`, which picks the limit by that
// label.
constexpr const char* kDisplacementRow = "displacement";

/// Ripples of 16 texels, as the displacement stage holds a texture that it has read.
std::shared_ptr<const Image> rippleTexture()
{
    constexpr int32_t kSide = 256;
    auto texture = std::make_shared<Image>();
    texture->allocate(kSide, kSide, 16, 64);
    for (int32_t j = 0; j < kSide; ++j)
        for (int32_t i = 0; i < kSide; ++i) {
            // The factor 0.4 gives a period of 2 pi / 0.4, about 15.7 texels. The wave stays
            // within 0 to 1, so its product with 65535 fits 16 bits.
            const double wave = 0.5 + 0.5 * std::sin(i * 0.4) * std::cos(j * 0.4);
            // Four 16-bit values make a pixel, in rows of `kSide`; only the second value varies
            // across the texture.
            uint16_t* pixel = &texture->data16_[4 * (j * kSide + i)];
            pixel[0] = pixel[2] = 32767;
            pixel[1] = static_cast<uint16_t>(wave * 65535);
            pixel[3] = 0;
        }
    return texture;
}

/// Runs every stage once, in the mesher's order but for the decimation, which renumbers the vertices.
StageTimes timeStages(const Scene& scene)
{
    const support::TempDir dir;
    const std::string cache = writeCache(dir, scene);
    MesherStages stages;
    // Comes to 0.35, or seven polygons of 0.05, and also serves as the kernel radius of the
    // polygonising below.
    stages.smoothRadius_ = 3.5 * kParticleRadius;
    stages.thinningSize_ = stages.splashThinningSize_ = 0.001F;
    stages.relax_ = stages.tension_ = 0.2F;
    // Two row names below state this count of 8, so change them together.
    stages.steps_ = stages.coreSmoothingSteps_ = 8;
    stages.optimize_ = 1;
    stages.threads_ = TAVO::v5_0::tavo_common::getNumberOfProcs();
    stages.displacement_.texture_ = rippleTexture();
    TAVO::v5_0::TAVO_MesherDisplacement& displacement = stages.displacement_.settings_;
    displacement.displacement_ = displacement.heightAttenuation_ = true;
    displacement.verticalScale_ = 0.02F;
    displacement.autoEdgeLength_ = false;
    // Splits the longer edges of the decimated mesh, and keeps the larger pool within the refinement's budget.
    displacement.edgeLength_ = static_cast<float>(1.25 * kPolygonSize);

    StageTimes times;
    // Rows are appended in call order. `fastestStages` and `measureStages` match them by index, so
    // every pass must time the same stages in the same order.
    const auto time = [&](const char* name, const std::function<void()>& stage) {
        times.emplace_back(name, bestSeconds(stage, 1));
    };
    // The frame is built inside the timed stage, so that loading is measured, but lives out here
    // because later stages still need its particles.
    std::optional<Frame> frame;
    MeshChannelSet set;
    time("read", [&] { frame.emplace(cache); });
    if (!frame) throw std::logic_error("the frame was not read");
    const ParticlesData& particles = frame->particles;
    time("polygonise", [&] {
        auto surface = polygonizeParticles(
            {particles.position_, particles.radius_}, {},
            {.polygonSize = kPolygonSize, .kernelRadius = stages.smoothRadius_, .threads = stages.threads_});
        if (!surface) throw std::runtime_error("the pool could not be polygonised");
        // From here on the set owns the surface, and the stages below change it in place.
        set.mesh().editPositions() = std::move(surface->positions);
        set.mesh().editNormals() = std::move(surface->normals);
        set.mesh().editTriangles() = std::move(surface->triangles);
    });
    time("fixed vertices", [&] { markFixedVertices(stages, set); });
    time("base smoothing", [&] { smoothBaseMesh(stages, set); });
    time("splashity", [&] { computeSplashity(stages, set, particles); });
    time("thinning and 8 relax steps", [&] { filterMesh(stages, set); });
    time("splash thinning", [&] { thinSplashes(stages, set); });
    time("8 core smoothing steps", [&] { smoothCore(stages, set); });
    time("velocity", [&] { transferChannels(stages, set, particles); });
    time("curvature", [&] { computeCurvature(stages, set); });
    time("UV mapping", [&] { mapUVs(stages, set); });
    time("decimation", [&] { optimizeMesh(stages, set); });
    // The decimation leaves the texture coordinates behind.
    mapUVs(stages, set);
    Mesh noSea;
    time(kDisplacementRow, [&] { displaceMesh(stages, set, noSea); });
    return times;
}

/// Each stage's fastest of three passes. A pass runs each stage once, as a stage changes the mesh that the next one
/// takes, and the machine's load alone can make a single run half as fast again.
StageTimes fastestStages(const Scene& scene)
{
    // The minimum is taken row by row, so the result can mix passes: a stage that takes 0.30, 0.24
    // and 0.27 s counts as 0.24. This first pass also fixes the names and the number of rows.
    StageTimes fastest = timeStages(scene);
    for (int pass = 1; pass < 3; ++pass) {
        const StageTimes times = timeStages(scene);
        for (std::size_t i = 0; i < fastest.size(); ++i)
            fastest[i].second = std::min(fastest[i].second, times[i].second);
    }
    return fastest;
}

void measureStages()
{
    // Below this a single run shows the threads' start more than the work.
    constexpr double kMeasurable = 0.02;
    // 2,048,000 particles against 8,192,000. Linear growth would give a ratio of 4, so the limit
    // of 6 leaves half as much again for other costs: a stage of 0.1 s may take 0.6 s on the
    // larger pool, the displacement 0.5 s.
    const StageTimes small = fastestStages(pool()), large = fastestStages(pool(4));
    for (const auto& [name, seconds] : small) reportTime("pool, " + name, seconds);
    for (std::size_t i = 0; i < small.size(); ++i)
        if (small[i].second > kMeasurable)
            reportAtMost("pool four times as large, " + small[i].first, large[i].second, small[i].second,
                         small[i].first == kDisplacementRow ? 5 : 6);
}

// Nothing here calls the measuring functions directly; these objects hand them over with their
// group names.
const Group render("render", measureRender);
const Group clipping("clipping", measureClipping);
const Group stages("stages", measureStages);

} // namespace
} // namespace bench
