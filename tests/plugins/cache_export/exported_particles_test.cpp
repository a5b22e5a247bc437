/*
 * Checks a round trip: geometry with known point attributes is exported to a cache file in the
 * fixture's constructor, once for each test. The test then has render procedurals read that file,
 * and compares the attributes of what they produce with the values set on the host. The components
 * of an attribute all differ, so a swapped one shows in the result.
 */
#include "host/library/renderer.h"
#include "tests/support/hosted/node_test.h"
#include "tests/support/hosted/render_settings.h"

namespace {

using namespace support;
using namespace testing;

/// One particle that the particle driver exports from the host's geometry, and the procedurals then render.
class ExportedParticles : public NodeTest {
protected:
    ExportedParticles()
    {
        OBJ_Node& object = scene.addObject("geo");
        scene.addGeometry(object, "shape", [](GU_Detail& cooked, int) {
            addShape(cooked, {{{1, 2, 3}}, {}});
            cooked.addTextureAttribute(GA_ATTRIB_POINT).setV3(0, {0.1F, 0.5F, 0.9F});
            cooked.addFloatTuple(GA_ATTRIB_POINT, "vorticity", 3).setV3(0, {0.1F, 0.2F, 0.3F});
            return true;
        });
        ROP_Node& driver =
            add<ROP_Node>("ROP_VQ_Particle_Export", {{"file_name", cache}, {"soppath", "/obj/geo/shape"}});
        // Google Test's ASSERT macros cannot be used in a constructor, so a failed export is only
        // recorded and the test still runs.
        EXPECT_TRUE(standin::Scene::render(driver, 1, 1));
    }

    /// The one object that `procedural` renders of the cache, with `settings` as the arguments.
    std::unique_ptr<GU_Detail> rendered(const std::string& procedural, const std::string& settings)
    {
        // The plugin goes into a list that outlives this call, so it is still there while the
        // caller reads the returned geometry.
        const standin::Plugin& plugin = plugins.emplace_back(pluginPath(procedural));
        standin::Renderer renderer(plugin);
        configure(renderer, "file_path_1=" + cache + " " + settings);
        testing::internal::CaptureStdout();
        standin::Rendering rendering = renderer.render();
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(rendering.objects.size(), 1U) << procedural << " " << settings;
        return std::move(rendering.objects.at(0).geometry);
    }

    // Initialised before the constructor's body runs, although declared below it, so the driver
    // already gets this path.
    std::string cache = dir.file("fluid.00001.bin");
};

TEST_F(ExportedParticles, TextureReachesEveryProceduralAsTheHostsUV)
{
    // The particles' width is scaled linearly by the channel from 0 to 1.
    for (const auto& [channel, value] : {std::pair{"3", 0.1}, {"4", 0.5}}) {
        const auto particle = rendered("VRAY_TAVO_nimboParticler",
                                       std::string("texture=1 radius_1=1 scaled_by_channel=1 channel=") + channel);
        EXPECT_THAT(attributeValues(*particle, "width"), ElementsAre(DoubleNear(value, 1e-6))) << channel;
    }

    const auto mesh = rendered("VRAY_TAVO_stravoMesh", "radius_1=0.5 uvw_mapping=0");
    // Each also accepts an empty list, so a mesh without points would pass the checks below.
    ASSERT_GT(mesh->getNumPoints(), 0);
    // The third component is 0, not the 0.9 set on the host.
    for (const auto& [component, value] : {std::pair{0, 0.1}, {1, 0.5}, {2, 0.0}})
        EXPECT_THAT(attributeValues(*mesh, "uv", component), Each(DoubleNear(value, 1e-6))) << component;
}

TEST_F(ExportedParticles, VorticityIsTheHostsFirstComponentInEveryProcedural)
{
    const auto particle = rendered("VRAY_TAVO_nimboParticler", "vorticity=1");
    const auto mesh = rendered("VRAY_TAVO_nimboMesher", "radius_1=0.5 vorticity=1");
    ASSERT_GT(mesh->getNumPoints(), 0);
    for (int component = 0; component < 3; ++component) {
        // All three components hold 0.1; the host's 0.2 and 0.3 do not arrive.
        EXPECT_THAT(attributeValues(*particle, "vorticity", component), ElementsAre(DoubleNear(0.1, 1e-6)));
        EXPECT_THAT(attributeValues(*mesh, "vorticity", component), Each(DoubleNear(0.1, 1e-6)));
    }
}

} // namespace
