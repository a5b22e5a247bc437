// One particle cache read by the import node, the particle render procedural and the particle display node: each
// must put the particle in the same place of the host's scene, and its vectors in the same direction.

#include "host/library/renderer.h"
#include "tests/support/hosted/node_test.h"
#include "tests/support/hosted/render_settings.h"
#include "tests/support/particle_files.h"

namespace {

using namespace corvane;
using namespace support;
using namespace testing;
using standin::Scene;

/// A file holds the host's (x, y, z) as (z, y, x).
const Particle kStored{.position = {1, 2, 3}, .velocity = {4, 5, 6}, .force = {7, 8, 9}, .normal = {0.5, 0.25, 0.125}};
const Vector3F kPosition{3, 2, 1};
const Vector3F kVelocity{6, 5, 4};
const Vector3F kForce{9, 8, 7};
const Vector3F kNormal{0.125, 0.25, 0.5};

auto IsVector(const Vector3F& expected)
{
    return ElementsAre(ElementsAre(expected.x), ElementsAre(expected.y), ElementsAre(expected.z));
}

std::vector<std::vector<double>> vectorOf(const GU_Detail& geometry, const std::string& name)
{
    return {attributeValues(geometry, name, 0), attributeValues(geometry, name, 1), attributeValues(geometry, name, 2)};
}

std::vector<std::vector<double>> pointOf(const GU_Detail& geometry)
{
    const UT_Vector3 p = geometry.getPos3(0);
    return {{p.x}, {p.y}, {p.z}};
}

class CachePlacement : public NodeTest {
protected:
    struct Format {
        const char* name;
        Bytes bytes;
        /// Of the import node's "ftype" menu.
        const char* type;
        /// The import node's names of the velocity and the normal.
        const char* velocity;
        const char* normal;
    };

    const Format formats[2] = {
        {"drop.bin", packBin({kStored}, 12), "0", "v", "N"},
        {"drop.vpc", VpcContents({kStored}).select({"position", "velocity", "force", "normal"}).pack(), "2", "velocity",
         "normal"},
    };
};

TEST_F(CachePlacement, EveryPluginPutsAParticleWhereTheOthersDo)
{
    standin::Plugin particler(pluginPath("VRAY_TAVO_nimboParticler"));
    for (const auto& [name, bytes, type, velocity, normal] : formats) {
        SCOPED_TRACE(name);
        const std::string file = dir.write(name, bytes);

        const GU_Detail& imported = Scene::cook(
            add<SOP_Node>("SOP_VQ_Particle_Import", {{"fname", file}, {"ftype", type}, {"range", "1 1"}}), 1);
        ASSERT_EQ(imported.getNumPoints(), 1);
        EXPECT_THAT(pointOf(imported), IsVector(kPosition));
        EXPECT_THAT(vectorOf(imported, velocity), IsVector(kVelocity));
        EXPECT_THAT(vectorOf(imported, "force"), IsVector(kForce));
        EXPECT_THAT(vectorOf(imported, normal), IsVector(kNormal));
        if (std::string_view(type) == "2") {
            EXPECT_THAT(vectorOf(imported, "position"), IsVector(kPosition));
        }

        standin::Renderer renderer(particler);
        configure(renderer, "file_path_1=" + file + " force=1");
        const standin::Rendering rendering = renderer.render();
        ASSERT_EQ(rendering.objects.size(), 1);
        const GU_Detail& rendered = *rendering.objects[0].geometry;
        EXPECT_THAT(pointOf(rendered), IsVector(kPosition));
        EXPECT_THAT(vectorOf(rendered, "v"), IsVector(kVelocity));
        EXPECT_THAT(vectorOf(rendered, "force"), IsVector(kForce));

        const GU_Detail& shown =
            Scene::cook(add<SOP_Node>("SOP_TAVO_Particle_Display", {{"seqnum", "1"}, {"fname1", file}}), 1);
        ASSERT_EQ(shown.getNumPoints(), 1);
        EXPECT_THAT(pointOf(shown), IsVector(kPosition));
    }
}

} // namespace
