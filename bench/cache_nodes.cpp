/*
 * Measures a particle import node and an export node against plain reads and writes of the same
 * number of bytes, so the ratios show what the nodes add to the file access. The importer is
 * cooked first, for memory and then for time. Its geometry then feeds the export driver through a
 * node that holds it ready, so the export half depends on the import half having worked.
 */
#include "bench/benchmark.h"
#include "core/foundation/array.h"
#include "core/foundation/io/file_handle.h"
#include "host/library/scene.h"
#include "tests/support/hosted/built_files.h"
#include "tests/support/particle_files.h"

namespace bench {
namespace {

using standin::Scene;

constexpr int kParticleCount = 2'000'000;

// Neither `runGroup` nor `main` catches this, so a failed cook or render ends the whole run
// instead of passing for a fast one.
void require(bool succeeded)
{
    if (!succeeded) throw std::runtime_error("a cache did not go through its node");
}

/// Hands the same geometry to a driver again and again, so that only the export is timed.
class ReadyGeometry : public SOP_Node {
public:
    ReadyGeometry(OP_Node& parent, const GU_Detail& geometry) : SOP_Node(&parent, "ready", nullptr)
    {
        gdp->copy(geometry);
    }

private:
    // Leaves `gdp` as the constructor filled it.
    UT_ErrorSeverity cookMySop(const OP_Context&) override { return UT_ERROR_NONE; }
};

void run()
{
    const support::TempDir dir;
    const support::Bytes bytes = support::packBin(support::distinctParticles(kParticleCount));
    const std::string input = dir.write("in.bin", bytes), output = dir.file("out.bin");
    const standin::Plugin importer(support::pluginPath("SOP_VQ_Particle_Import"));
    const standin::Plugin exporter(support::pluginPath("ROP_VQ_Particle_Export"));

    Scene scene;
    auto& node = static_cast<SOP_Node&>(scene.addNode(importer));
    Scene::set(node, {{"fname", input}, {"range", "1 1"}});
    const auto import = [&] { require(Scene::cook(node, 1).getNumPoints() == kParticleCount); };
    // Memory comes before the timed cooks because `peakMemory` counts from the present resident
    // size, which earlier cooks could already have raised. Both figures are in MiB: a file of 60
    // MiB allows a rise of 180.
    reportAtMost("BIN import, peak MiB / the file's", peakMemory(import), static_cast<double>(bytes.size()) / (1 << 20),
                 3);
    const double reading = bestSeconds([&] {
        corvane::Array<std::uint8_t> read(corvane::checkedCount(bytes.size()));
        // Reading one item of the full size returns 1 only if every byte arrived.
        require(std::fread(read.data(), read.size(), 1, corvane::openFile(input.c_str(), "rb").get()) == 1);
    });
    reportAtMost("BIN import / reading the file whole", bestSeconds(import), reading, 4);

    OBJ_Node& object = scene.addObject("geo");
    // The node's name "ready" under "geo" is what `soppath` below refers to, so the two must
    // change together.
    standin::NodeState::of(object).children.push_back(std::make_unique<ReadyGeometry>(object, Scene::cook(node, 1)));
    auto& driver = static_cast<ROP_Node&>(scene.addNode(exporter));
    Scene::set(driver, {{"file_name", output}, {"soppath", "/obj/geo/ready"}});
    const double writing = bestSeconds([&] { dir.write("out.bin", bytes); });
    reportAtMost("BIN export / writing as many bytes", bestSeconds([&] { require(Scene::render(driver, 1, 1)); }),
                 writing, 4);
}

const Group group("nodes", run);

} // namespace
} // namespace bench
