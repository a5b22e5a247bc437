#include "tests/core/mesher/cook.h"
#include "tests/support/byte_packer.h"
#include "tests/support/image_files.h"
#include "tests/support/lift_cases.h"

#include <cmath>
#include <map>

namespace TAVO::v5_0 {
namespace {

using namespace corvane;
using namespace support;
using testing::ElementsAreArray;
using testing::IsEmpty;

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

TEST_F(DisplacementCook, DisplacedDropFacesOutwardsWhetherRefinedOrNot)
{
    const std::string texture = dir.write("lift.ppm", uniformFloatPnm(1, kLift));
    const std::string drop = sequence({{.position = {1, 2, 3}}}, 0.5) +
                             "-tavo_displacement 1 -tavo_displacementVerticalScale 0.2 -tavo_displacementFile " +
                             texture + " -tavo_displacementEdgeLength ";
    // Edges split, edges all shorter than the limit, and no refinement at all.
    for (const char* edgeLength : {"0.02", "1", "0"})
        for (const char* path : {"0", "1"}) {
            SCOPED_TRACE(std::string(edgeLength) + " " + path);
            const TAVO_Mesh mesh = cook(drop + edgeLength + " -tavo_openVDBMeshing " + path);
            ASSERT_GT(mesh.numVertices_, 0u);
            const auto positions = mesh.positions();
            const auto normals = kMeshNormals.values(mesh);
            ASSERT_EQ(normals.size(), 3 * positions.size());
            // The drop, lifted by 0.2 as a whole, is centred at (1, 2.2, 3) give or take its bottom and sides.
            uint32_t inwards = 0;
            for (std::size_t v = 0; v < positions.size(); ++v) {
                const Vector3D outwards = positions[v] - Vector3D{1, 2.2, 3};
                const Vector3D normal{normals[3 * v], normals[3 * v + 1], normals[3 * v + 2]};
                inwards += dot(normal, outwards) < 0;
            }
            EXPECT_EQ(inwards, 0u);
        }
}

/// How many triangles use each edge, by its two vertices in increasing order.
std::map<std::pair<uint32_t, uint32_t>, int> edgeUses(const TAVO_Mesh& mesh)
{
    std::map<std::pair<uint32_t, uint32_t>, int> uses;
    for (const Tuple3U& t : mesh.triangles())
        for (unsigned k = 0; k < 3; ++k) ++uses[std::minmax(t[k], t[(k + 1) % 3])];
    return uses;
}

TEST_F(DisplacementCook, CoupledSeaStaysOneSheetAcrossTheBoxWhenDisplaced)
{
    // A rippled pool that reaches past the box (-1, 1) in x and z; the box's floor leaves out its underside, so that
    // the rim with the most vertices, which the apron and the skirt join, is that of its surface.
    Particles pool;
    for (int i = -12; i <= 12; ++i)
        for (int k = -12; k <= 12; ++k)
            for (int depth = 0; depth < 3; ++depth)
                pool.push_back(
                    {.position = Vector3F{0.1F * i, 0.03F * std::sin(0.7F * i + 0.4F * k) - 0.1F * depth, 0.1F * k}});
    // Ripples in all three components, which no two refinements of a seam would move alike.
    constexpr int kSide = 8;
    BytePacker texture;
    texture.text("PF\n8 8\n-1\n");
    for (int row = 0; row < kSide; ++row)
        for (int column = 0; column < kSide; ++column)
            texture.f32(0.5F + 0.5F * std::sin(0.8F * column), 0.5F + 0.5F * std::sin(1.9F * column + 1.3F * row),
                        0.5F + 0.5F * std::cos(1.1F * row));
    const std::string sea =
        sequence(pool, 0.1F) +
        "-tavo_polygonSize 0.1 -tavo_openBoundaries 1 -tavo_extension 1 -tavo_extensionUncoupled 0 "
        "-tavo_extensionInstance 0 -tavo_projectionBox -1 -0.25 -1 1 10 1 -tavo_extensionRepeatUpos 1 "
        "-tavo_extensionRepeatUneg 1 -tavo_extensionRepeatVpos 1 -tavo_extensionRepeatVneg 1 -tavo_UVWMappingType 1 ";
    const TAVO_Mesh plain = cook(sea);
    const TAVO_Mesh mesh = cook(sea +
                                "-tavo_displacement 1 -tavo_displacementVerticalScale 0.02 "
                                "-tavo_displacementEdgeLength 0.03 -tavo_displacementFile " +
                                dir.write("ripples.ppm", texture.bytes()));
    EXPECT_GT(mesh.numVertices_, 4 * plain.numVertices_);

    // The fluid, the apron and the skirt share their vertices along every seam: an edge that one triangle alone uses
    // lies on the skirt's outer border, one box size beyond each side, and no edge has more than two triangles.
    std::vector<std::pair<uint32_t, uint32_t>> open, crowded;
    for (const auto& [edge, uses] : edgeUses(mesh)) {
        const Vector3D middle = 0.5 * (mesh.positions()[edge.first] + mesh.positions()[edge.second]);
        if (uses == 1 && std::max(std::abs(middle.x), std::abs(middle.z)) < 2.9) open.push_back(edge);
        if (uses > 2) crowded.push_back(edge);
    }
    EXPECT_THAT(open, IsEmpty());
    EXPECT_THAT(crowded, IsEmpty());
    EXPECT_EQ(eulerNumber(mesh), 1);
}

} // namespace
} // namespace TAVO::v5_0
