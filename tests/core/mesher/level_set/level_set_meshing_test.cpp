#include "tests/core/mesher/cook.h"

namespace corvane {
namespace {

using namespace support;
using namespace testing;

class LevelSet : public Cook {
protected:
    /// One particle of radius 0.5 at the origin, in the host's axes.
    TAVO_Mesh cookDrop(const std::string& options)
    {
        return cook(sequence({{}}, 0.5) + "-tavo_openVDBMeshing 1 -tavo_axis 2 " + options);
    }

    static std::string filter(int type, int enabled, double offset, int iterations = 0)
    {
        return " -tavo_volumeFilterType " + std::to_string(type) + " -tavo_volumeFilterEnable " +
               std::to_string(enabled) + " -tavo_volumeFilterOffset " + std::to_string(offset) +
               " -tavo_volumeFilterIterations " + std::to_string(iterations);
    }
};

double radiusOf(const TAVO_Mesh& mesh)
{
    return std::cbrt(hostVolume(mesh) / sphereVolume(1));
}

TEST_F(LevelSet, FiltersAndIsoLevelMoveTheSphereWhoseNormalsStayRadial)
{
    for (const auto& [options, radius] : {std::pair{std::string(), 0.5},
                                          {filter(0, 1, 2), 0.6},
                                          {filter(1, 1, 2), 0.4},
                                          {filter(0, 0, 2), 0.5},
                                          {filter(0, 1, 3) + filter(1, 1, 1), 0.6},
                                          {"-tavo_isoLevel 0.05", 0.55},
                                          {"-tavo_isoLevel -0.15", 0.35}}) {
        SCOPED_TRACE(options);
        const TAVO_Mesh mesh = cookDrop(options);
        EXPECT_THAT(mesh, IsClosed());
        EXPECT_NEAR(radiusOf(mesh), radius, 0.02);
        for (uint32_t v = 0; v < mesh.numVertices_; ++v) {
            const Vector3D normal{mesh.normals_[3 * v], mesh.normals_[3 * v + 1], mesh.normals_[3 * v + 2]};
            ASSERT_NEAR(dot(normal, mesh.positions()[v]) / mesh.positions()[v].length(), 1, 0.03);
        }
    }
}

TEST_F(LevelSet, EverySmoothingFilterShrinksTheSphereMoreWithMoreIterations)
{
    auto params = paramsOf(sequence({{}}, 0.3F) + "-tavo_openVDBMeshing 1 -tavo_axis 2" + filter(5, 1, 0));
    auto& step = params.mesherVolumeFilters_[0];
    const auto radiusAfter = [&](uint32_t iterations) {
        step.iterations_ = iterations;
        TAVO::v5_0::TAVOMesher mesher(params);
        mesher.cook();
        return radiusOf(mesher.mesh_);
    };
    for (int type = 2; type <= 6; ++type) {
        step.type_ = static_cast<decltype(step.type_)>(type);
        const double once = radiusAfter(1);
        EXPECT_LT(once, radiusAfter(0)) << type;
        EXPECT_LT(radiusAfter(2), once) << type;
    }
}

TEST_F(LevelSet, SubtractiveParticlesCarveAndStraysAreSkipped)
{
    const Particles hole{{}, {.position = {9e11F, 0, 0}}};
    const TAVO_Mesh mesh = cookDrop(sequence(hole, 0.3F) + "-tavo_subtractive 0 -tavo_subtractive 1");
    EXPECT_NEAR(hostVolume(mesh), sphereVolume(0.5) - sphereVolume(0.3), 0.02);
    EXPECT_EQ(eulerNumber(mesh), 4);
    EXPECT_EQ(cook(sequence({hole[1]}, 0.5) + "-tavo_openVDBMeshing 1").numFaces_, 0U);
}

TEST_F(LevelSet, LibraryErrorsAndTooSmallParticlesGiveAnEmptyMeshAndAWarning)
{
    EXPECT_EQ(cookDrop("-tavo_polygonSize 0.4").numFaces_, 0U);
    EXPECT_THAT(log.at(LogLevel::Warning), ElementsAre("OpenVDB meshing leaves out every one of the particles: the "
                                                       "largest radius, 0.5, is under 1.5 times the polygon size 0.4"));
    for (const char* options : {"-tavo_polygonSize 1e-6", "-tavo_polygonSize 1e300", "-tavo_isoLevel 1e30"})
        EXPECT_EQ(cookDrop(options).numFaces_, 0U);
    EXPECT_THAT(log.at(LogLevel::Warning), SizeIs(1 + 3));
}

} // namespace
} // namespace corvane
