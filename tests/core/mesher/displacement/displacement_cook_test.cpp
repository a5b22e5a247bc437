#include "tests/core/mesher/cook.h"
#include "tests/support/byte_packer.h"

namespace TAVO::v5_0 {
namespace {

using namespace corvane;
using namespace support;
using testing::ElementsAreArray;

using DisplacementCook = Cook;

double highest(const TAVO_Mesh& mesh)
{
    double top = -1e300;
    for (const Vector3D& position : mesh.positions()) top = std::max(top, position.y);
    return top;
}

TEST_F(DisplacementCook, WithoutAUsableTextureEveryChannelSurvives)
{
    const std::string drop =
        sequence({{.position = {1, 2, 3}, .velocity = {4, 5, 6}}}, 0.5) + "-tavo_magVelocity 1 -tavo_magSplashity 1 ";
    const TAVO_Mesh plain = cook(drop);
    for (const std::string& file : {dir.file("missing.tga"), dir.write("empty.ppm", "PF\n0 0\n-1\n")}) {
        SCOPED_TRACE(file);
        const TAVO_Mesh mesh =
            cook(drop + "-tavo_displacement 1 -tavo_displacementHeightAttenuation 1 -tavo_displacementFile " + file);
        EXPECT_THAT(mesh.positions(), ElementsAreArray(plain.positions()));
        for (const MeshAttribute& attribute : {kMeshUv, kMeshNormals})
            EXPECT_THAT(attribute.values(mesh), ElementsAreArray(attribute.values(plain))) << attribute.name;
        for (const MeshAttribute& attribute : kMeshAttributes)
            EXPECT_THAT(attribute.values(mesh), ElementsAreArray(attribute.values(plain))) << attribute.name;
    }
}

TEST_F(DisplacementCook, TextureFileRefinesAndRaisesTheMesh)
{
    // One pixel that moves a vertex along its normal's axis frame by (0, 1, 0) times the scale.
    const std::string texture = dir.write("up.ppm", BytePacker().text("PF\n1 1\n-1\n").f32(0.5F, 1.0F, 0.5F).bytes());
    const std::string drop = sequence({{.position = {1, 2, 3}}}, 0.5);
    const TAVO_Mesh plain = cook(drop);
    const TAVO_Mesh mesh = cook(drop +
                                "-tavo_displacement 1 -tavo_displacementVerticalScale 0.25 "
                                "-tavo_displacementEdgeLength 0.02 -tavo_displacementFile " +
                                texture);
    EXPECT_GT(mesh.numVertices_, 2 * plain.numVertices_);
    EXPECT_NEAR(highest(mesh), highest(plain) + 0.25, 1e-3);
    EXPECT_THAT(mesh, IsClosed());
}

} // namespace
} // namespace TAVO::v5_0
