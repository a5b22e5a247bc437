/*
 * Imports two stored sample scenes, one in the older layout and one in the newer, and compares the
 * mesher parameters made from them. The fixture runs the import while it is constructed, so each
 * test starts with finished sets and just inspects them by index, in document order. Both files
 * must give the same values except for the attenuation ranges of the Stravo mesh, where the tests
 * branch on the layout. One test outside the fixture rewrites the version in the older file to
 * find where the import begins to accept scenes.
 */
#include "tests/core/scenexml/scene_text.h"
#include "tests/support/temp_dir.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

namespace {

using namespace TAVO::v5_0;
using scenetest::kSamples;

// The parameter of the suite: a sample's file name, and whether the ranges that just the newer
// format reads are to be expected from it.
struct Layout {
    const char* file;
    bool newer;
};

class SampleScene : public testing::TestWithParam<Layout> {
protected:
    // Must stay ahead of sets. Members are initialised in this order, and the import sets
    // TAVO_SCENEDIR, so a later restorer would save the sample's folder instead of the earlier
    // value.
    scenetest::SceneDirRestorer restorer;
    const std::string cache = (kSamples / "cache").string() + "/";
    // GetParam() can be used here because GoogleTest sets the parameter before it constructs the
    // fixture.
    const scenetest::Imported sets = scenetest::importScene((kSamples / GetParam().file).string());
};

TEST(SampleSceneVersion, IsReadFrom8_0_0_147On)
{
    scenetest::SceneDirRestorer restorer;
    const support::Bytes bytes = support::readFile((kSamples / "scene_older.xml").string());
    const std::string text(bytes.begin(), bytes.end());
    const std::string own = "8.1.1.168";
    // Stops the test if the sample no longer states this version. replace() with a position of
    // npos would throw instead of saying what is wrong.
    ASSERT_NE(text.find(own), std::string::npos);
    const support::TempDir folder;
    for (const auto& [version, count] : {std::pair{"8.0.0.146", 0U}, {"8.0.0.147", 4U}}) {
        // Each round starts from the unchanged text, since the search for the sample's own version
        // would fail after a first replacement.
        std::string changed = text;
        changed.replace(changed.find(own), own.size(), version);
        EXPECT_EQ(scenetest::importScene(folder.write("scene.xml", changed)).count, count) << version;
    }
}

INSTANTIATE_TEST_SUITE_P(Layouts, SampleScene,
                         testing::Values(Layout{"scene_older.xml", false}, Layout{"scene_newer.xml", true}));

TEST_P(SampleScene, GivesOneNamedSetForEachBuiltMeshInDocumentOrder)
{
    // An ASSERT rather than an EXPECT, because the lines below index the sets.
    ASSERT_EQ(sets.count, 4U);
    EXPECT_STREQ(sets[0].getName(), "Particle Mesh");
    EXPECT_STREQ(sets[1].getName(), "Stravo Mesh");
    EXPECT_STREQ(sets[2].getName(), "Particle Mesh VDB");
    EXPECT_STREQ(sets[3].getName(), "Stravo Mesh VDB");
    // The import leaves the scene's folder in the environment, without a slash at its end.
    EXPECT_EQ(std::getenv("TAVO_SCENEDIR"), kSamples.string());
    // The axis and the thread count belong to the scene as a whole and are repeated in every set.
    for (unsigned i = 0; i < sets.count; ++i) {
        EXPECT_EQ(sets[i].mesherGlobals_.axis_, 2U);
        EXPECT_EQ(sets[i].mesherSystem_.threads_, 4U);
    }
}

// The expected polygon size follows from the finer resolution: a cube with the diagonal 2 * 0.05 =
// 0.1 has the side 0.1 / sqrt(3) = 0.057735. It is a computed value, hence the tolerance.
TEST_P(SampleScene, ParticleMeshTakesItsSourcesCameraAndClipObjects)
{
    const TAVO_MesherParams& set = sets[0];
    // The finer of the two emitters' resolutions, 0.05, over the side of a cell whose diagonal is twice as long.
    EXPECT_NEAR(set.mesherGlobals_.polygonSize_, 0.057735, 1e-6);
    EXPECT_FLOAT_EQ(set.mesherGlobals_.smooth_, 30);
    EXPECT_FLOAT_EQ(set.mesherGlobals_.isoLevel_, 0.2F);
    EXPECT_EQ(set.mesherGlobals_.fieldType_, 2U);

    ASSERT_EQ(set.mesherSequence_.size(), 2U);
    // The place of the frame number depends on the source: before the extension for this one,
    // after it for the splash file.
    EXPECT_STREQ(set.mesherSequence_[0].fileSeq_, (cache + "Fluid.$F5.bin").c_str());
    EXPECT_FLOAT_EQ(set.mesherSequence_[0].radius_, 0.1F);
    EXPECT_FLOAT_EQ(set.mesherSequence_[0].velocity_, 1000);
    EXPECT_FLOAT_EQ(set.mesherSequence_[0].weight_, 1);
    EXPECT_STREQ(set.mesherSequence_[1].fileSeq_, (cache + "Splash.pxy.$F5").c_str());
    EXPECT_FLOAT_EQ(set.mesherSequence_[1].radius_, 0.05F);
    EXPECT_FLOAT_EQ(set.mesherSequence_[1].velocity_, 50);
    EXPECT_TRUE(set.mesherSequence_[1].subtractive_);

    EXPECT_EQ(set.mesherOptimize_.optimize_, 2U);
    EXPECT_FLOAT_EQ(set.mesherOptimize_.cameraDistance_, 20);
    const TAVO_MesherCamera& camera = set.mesherCamera_;
    EXPECT_FLOAT_EQ(camera.frame_, 12);
    EXPECT_FLOAT_EQ(camera.fps_, 24);
    // The parentheses keep the macro from taking the commas inside the braces as separators of its
    // arguments.
    EXPECT_EQ(camera.position_, (VectorZQ{0, 2, -10}));
    EXPECT_FLOAT_EQ(camera.fov_, 40);
    EXPECT_FLOAT_EQ(camera.nearPlane_, 0.1F);
    EXPECT_FLOAT_EQ(camera.farPlane_, 500);
    // The ratio is width over height, with float operands so that the division is not cut to 1.
    EXPECT_FLOAT_EQ(camera.fovRatio_, 1920.0F / 1080.0F);

    const TAVO_MesherClipping& clipping = set.mesherClipping_;
    EXPECT_TRUE(clipping.objectClip_);
    EXPECT_TRUE(clipping.outInside_);
    ASSERT_EQ(clipping.getNumberOfObjects(), 1);
    EXPECT_STREQ(clipping.getFile(0), (cache + "Rock_$F5.obj").c_str());

    EXPECT_TRUE(set.mesherFilters_.filterMesh_);
    EXPECT_FLOAT_EQ(set.mesherFilters_.relax_, 0.4F);
    EXPECT_EQ(set.mesherFilters_.steps_, 3U);
    EXPECT_FLOAT_EQ(set.mesherFilters_.splashThinningThreshold_, 0.8F);
    // The bits are listed one by one and unite to 0x4F. The first two terms make 7, the whole code
    // of the last set in the file.
    EXPECT_EQ(set.mesherMagnitudes_.magCode_, 0x5U | 0x2 | 0x8 | 0x40);
    EXPECT_EQ(set.mesherUVWMapping_.mappingType_, 1U);
    EXPECT_FALSE(set.mesherBoundaries_.openBoundaries_);
}

TEST_P(SampleScene, StravoMeshTakesItsDomain)
{
    const TAVO_MesherParams& set = sets[1];
    EXPECT_FLOAT_EQ(set.mesherGlobals_.polygonSize_, 0.1F);
    EXPECT_FLOAT_EQ(set.mesherGlobals_.smooth_, 50);
    EXPECT_EQ(set.mesherGlobals_.fieldType_, 3U);

    ASSERT_EQ(set.mesherSequence_.size(), 1U);
    EXPECT_STREQ(set.mesherSequence_[0].fileSeq_, (cache + "Ocean_$F5.bin").c_str());
    EXPECT_FLOAT_EQ(set.mesherSequence_[0].radius_, 0.07F);

    // The domain is centred on (1, 0, 3) with the size (10, 2, 20), in the axes of the caches, which swap x and z.
    const TAVO_MesherBoundaries& boundaries = set.mesherBoundaries_;
    EXPECT_TRUE(boundaries.openBoundaries_);
    // Swapped, the centre is (3, 0, 1) and half the size is (10, 1, 5), which gives -7 to 13 in x
    // and -4 to 6 in z. The lower y is 0 - 1 = -1, but the upper one is 1e12 instead of 1, so the
    // box is in effect open at the top.
    EXPECT_EQ(boundaries.projectionBox_.min, (VectorZQ{-7, -1, -4}));
    EXPECT_EQ(boundaries.projectionBox_.max, (VectorZQ{13, 1e12, 6}));
    EXPECT_TRUE(boundaries.seaExtension_);
    EXPECT_TRUE(boundaries.autoSeaLevel_);
    EXPECT_DOUBLE_EQ(boundaries.seaLevel_, 0.5);
    EXPECT_EQ(boundaries.repeatUpos_, 4U);
    EXPECT_EQ(boundaries.repeatVneg_, 10U);

    const TAVO_MesherDisplacement& displacement = set.mesherDisplacement_;
    EXPECT_STREQ(displacement.file_, (cache + "Ocean_displacement.exr.$F5").c_str());
    EXPECT_TRUE(displacement.displacement_);
    EXPECT_FLOAT_EQ(displacement.verticalScale_, 0.5F);
    EXPECT_FLOAT_EQ(displacement.choppiness_, 0.3F);
    EXPECT_FLOAT_EQ(displacement.repeatU_, 2);
    EXPECT_FLOAT_EQ(displacement.repeatV_, 3);
    EXPECT_TRUE(displacement.heightAttenuation_);
    EXPECT_FLOAT_EQ(displacement.heightAttenuationFactor_, 0.25F);
    if (GetParam().newer) {
        EXPECT_FLOAT_EQ(displacement.heightAttenuationMin_, 0.5F);
        EXPECT_FLOAT_EQ(displacement.heightAttenuationMax_, 3);
        EXPECT_FLOAT_EQ(displacement.speedAttenuationMin_, 1);
        EXPECT_FLOAT_EQ(displacement.speedAttenuationMax_, 8);
    } else {
        EXPECT_FLOAT_EQ(displacement.heightAttenuationMin_, 0);
        EXPECT_FLOAT_EQ(displacement.heightAttenuationMax_, 1);
        EXPECT_FLOAT_EQ(displacement.speedAttenuationMin_, 0);
        EXPECT_FLOAT_EQ(displacement.speedAttenuationMax_, 10);
    }
    EXPECT_FLOAT_EQ(displacement.speedAttenuationFactor_, 1);

    EXPECT_EQ(set.mesherUVWMapping_.mappingType_, 2U);
    // Together the bits make 0x32027.
    EXPECT_EQ(set.mesherMagnitudes_.magCode_, 0x5U | 0x2 | 0x20 | 0x2000 | 0x10000 | 0x20000);
}

TEST_P(SampleScene, VDBMeshesFollowNeitherSpecialBranch)
{
    const TAVO_MesherParams& particles = sets[2];
    // Comparing with a default-constructed object, rather than with numbers, shows that the import
    // left these fields alone and keeps the test valid if a default changes.
    const TAVO_MesherGlobals defaults;
    EXPECT_EQ(particles.mesherGlobals_.polygonSize_, defaults.polygonSize_);
    EXPECT_EQ(particles.mesherGlobals_.fieldType_, defaults.fieldType_);
    ASSERT_EQ(particles.mesherSequence_.size(), 1U);
    EXPECT_STREQ(particles.mesherSequence_[0].fileSeq_, (cache + "Fluid.$F5.bin").c_str());
    EXPECT_FLOAT_EQ(particles.mesherSequence_[0].radius_, 0.08F);
    const TAVO_MesherVolumeFilters& filters = particles.mesherVolumeFilters_;
    // Filters keep the document's order, and a disabled one still takes its place in the list with
    // its flag cleared.
    ASSERT_EQ(filters.size(), 2U);
    EXPECT_EQ(filters[0].type_, TAVO_VolumeFilter::Type::Dilate);
    EXPECT_EQ(filters[0].iterations_, 2U);
    EXPECT_FLOAT_EQ(filters[0].offset_, 0.5F);
    EXPECT_TRUE(filters[0].enabled_);
    EXPECT_EQ(filters[1].type_, TAVO_VolumeFilter::Type::Laplacian);
    EXPECT_EQ(filters[1].iterations_, 4U);
    EXPECT_FLOAT_EQ(filters[1].offset_, -1);
    EXPECT_FALSE(filters[1].enabled_);

    // Its source is a Stravo emitter, found when no emitter node has the name.
    const TAVO_MesherParams& spray = sets[3];
    EXPECT_EQ(spray.mesherGlobals_.polygonSize_, defaults.polygonSize_);
    ASSERT_EQ(spray.mesherSequence_.size(), 1U);
    EXPECT_STREQ(spray.mesherSequence_[0].fileSeq_, (cache + "Spray$F5.abc").c_str());
    EXPECT_EQ(spray.mesherUVWMapping_.mappingType_, 1U);
    // The source is a Stravo emitter, yet the set gets no open boundaries, which the Stravo mesh
    // above has from its domain.
    EXPECT_FALSE(spray.mesherBoundaries_.openBoundaries_);
    EXPECT_EQ(spray.mesherMagnitudes_.magCode_, 7U);
    // Centred on (1, 2, 3), 4 by 6 by 8, with x and z swapped.
    const ObbZQ& bounds = spray.mesherClipping_.bounds_;
    // After the swap the centre is (3, 2, 1) and the half sizes are (4, 3, 2). The points lie 0.1
    // inside or outside these faces; without the swap the half size in x would be 2 and the first
    // point would fall outside.
    EXPECT_TRUE(spray.mesherClipping_.isBounded_);
    EXPECT_TRUE(bounds.isInside({3 + 3.9, 2 + 2.9, 1 + 1.9}));
    EXPECT_FALSE(bounds.isInside({3 + 4.1, 2, 1}));
    EXPECT_FALSE(bounds.isInside({3, 2, 1 + 2.1}));
}

} // namespace
