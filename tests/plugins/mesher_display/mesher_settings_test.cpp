/*
 * Checks how the parameters of a display node become the settings handed to the mesher, without
 * meshing anything. A plain node carries the plugin's parameter templates; a test sets values on
 * it as strings, has readMesherParams translate them and looks at the resulting structure. The
 * node lasts for the whole test, so values set for one reading still hold in the next.
 */
#include "host/library/scene.h"
#include "plugins/mesher_display/settings/mesher_parameters.h"
#include "plugins/mesher_display/settings/mesher_settings.h"
#include "tests/support/particle_files.h"
#include "tests/support/temp_dir.h"

#include <gmock/gmock.h>

#include <numeric>

namespace {

using namespace TAVO::v5_0;
using namespace testing;
using standin::Assignments;
using standin::Scene;
using Type = TAVO_VolumeFilter::Type;

/// The settings that a mesher display node's parameters give at frame 1.
class MesherSettings : public Test {
protected:
    // Sets the given values on top of those already there and translates the whole node. An empty
    // list gives the defaults as long as nothing was set before.
    TAVO_MesherParams read(const Assignments& values)
    {
        Scene::set(node, values);
        return display::readMesherParams(node, OP_Context(), 0);
    }

    // Writes a cache with one particle at the origin, which is enough for the file to count as
    // readable, and returns its path.
    std::string cache(const std::string& name)
    {
        return dir.write(name, support::packBin(support::particlesAt(std::vector<corvane::Vector3F>{{0, 0, 0}})));
    }

    support::TempDir dir;
    // The node points to this type and is built from it, so the type has to be declared first:
    // members are made in the order of their declaration.
    const OP_Operator type{"tavo_mesher_display", "TAVO Mesher Display", nullptr, display::mesherDisplayParameters()};
    OP_Node node{nullptr, "display", &type};
};

// The first template is the folder switcher. Its menu names the tabs and its defaults say how many
// of the following templates each tab holds.
TEST_F(MesherSettings, FoldersHoldEveryParameterInTheirOrder)
{
    const PRM_Template& switcher = type.templates.front();
    EXPECT_THAT(switcher.menu, ElementsAre("Particle Files", "Mesh", "Displacement", "Filtering", "Clipping", "System",
                                           "Boundaries", "Texture", "Channels"));
    // The sizes are stored as text. Their sum must be the number of templates without the switcher
    // itself; a parameter added without raising a size would push the ones after it into the wrong
    // tab.
    const int held = std::accumulate(switcher.defaults.begin(), switcher.defaults.end(), 0,
                                     [](int sum, const std::string& size) { return sum + std::stoi(size); });
    EXPECT_EQ(held, std::ssize(type.templates) - 1);
    // The parameters of a sequence sit inside seqnum and do not count here, so lod follows
    // directly.
    EXPECT_EQ(type.templates[1].name, "seqnum");
    EXPECT_EQ(type.templates[1 + 1].name, "lod");
    EXPECT_EQ(type.templates.back().name, "weights");

    // A fresh node has ten sequences and ten volume filters, and the tenth of each has its own
    // defaults.
    EXPECT_EQ(node.evalInt("seqnum", 0, 0), 10);
    EXPECT_EQ(node.evalInt("volumefiltersnum", 0, 0), 10);
    UT_String file;
    node.evalString(file, "fname10", 0);
    EXPECT_STREQ(file, "def.bin");
    EXPECT_EQ(node.evalInt("volumefilter_mute10", 0, 0), 1);
}

// Entries of a menu are numbered by position, while the mesher has codes of its own, so the two
// need not agree.
TEST_F(MesherSettings, MenusAndDefaultsReachTheMesherAsItsCodes)
{
    const TAVO_MesherParams fresh = read({});
    EXPECT_EQ(fresh.mesherGlobals_.axis_, 2);
    EXPECT_EQ(fresh.mesherGlobals_.fieldType_, 1);
    EXPECT_FALSE(fresh.mesherGlobals_.openVDBMeshing_);
    EXPECT_FLOAT_EQ(fresh.mesherGlobals_.polygonSize_, 0.05F);
    // The ten default sequences are not passed on, since none of them is set to show a mesh.
    EXPECT_EQ(fresh.mesherSequence_.size(), 0);
    EXPECT_TRUE(fresh.mesherMagnitudes_.velocity_ && fresh.mesherMagnitudes_.normal_);
    EXPECT_FALSE(fresh.mesherMagnitudes_.force_);

    // The third entry, 2, stands for code 3; code 2 is not reached from this menu.
    for (const auto& [entry, code] : {std::pair{"0", 0}, {"1", 1}, {"2", 3}})
        EXPECT_EQ(read({{"field_type", entry}}).mesherGlobals_.fieldType_, code) << entry;
}

// Filters are passed by position, instance n at index n - 1, muted or not.
TEST_F(MesherSettings, EveryVolumeFilterInstanceIsPassedWithItsOffset)
{
    const TAVO_MesherParams params = read({{"volumefiltersnum", "12"},
                                           {"volumefilter_type1", "1"},
                                           {"volumefilter_mute1", "0"},
                                           {"volumefilter_offset1", "1.5"},
                                           {"volumefilter_iterations1", "3"},
                                           {"volumefilter_type12", "2"},
                                           {"volumefilter_offset12", "-2"},
                                           {"volumefilter_iterations12", "-4"}});
    const TAVO_MesherVolumeFilters& filters = params.mesherVolumeFilters_;
    ASSERT_EQ(filters.size(), 12);
    EXPECT_EQ(filters[0].type_, Type::Erode);
    EXPECT_TRUE(filters[0].enabled_);
    EXPECT_EQ(filters[0].iterations_, 3);
    EXPECT_EQ(filters[0].offset_, 1.5F);
    EXPECT_EQ(filters[11].type_, Type::Laplacian);
    // Instance 12 was not unmuted, so it arrives switched off but with its type and offset. A
    // negative iteration count becomes 0, while a negative offset is kept.
    EXPECT_FALSE(filters[11].enabled_);
    EXPECT_EQ(filters[11].iterations_, 0);
    EXPECT_EQ(filters[11].offset_, -2);
    // Asking for three filters still gives ten.
    EXPECT_EQ(read({{"volumefiltersnum", "3"}}).mesherVolumeFilters_.size(), 10);
}

// Reads the same values twice, first with stravo_mesh off and then on, to show that this switch
// alone decides whether they count.
TEST_F(MesherSettings, StravoGroupsTakeTheParametersOnlyInStravoMode)
{
    const Assignments values{{"bounded", "1"},          {"splash_thinning_filter", "1"},
                             {"use_displacement", "1"}, {"open_boundaries", "1"},
                             {"extension", "1"},        {"uvw_mapping", "2"},
                             {"offset_u", "0.25"},      {"sealevel", "3"},
                             {"smoothing_steps", "7"}};
    const TAVO_MesherParams plain = read(values);
    // With the mode off the groups keep neutral values, whatever the user entered: nothing is
    // switched on, the mapping is 1 and there are no smoothing steps.
    EXPECT_FALSE(plain.mesherClipping_.isBounded_ || plain.mesherFilters_.splashThinning_ ||
                 plain.mesherDisplacement_.displacement_ || plain.mesherBoundaries_.openBoundaries_);
    EXPECT_EQ(plain.mesherUVWMapping_.mappingType_, 1);
    EXPECT_EQ(plain.mesherFilters_.coreSmoothingSteps_, 0);

    // Just the mode is set here, because the node still has the values of the first reading.
    const TAVO_MesherParams stravo = read({{"stravo_mesh", "1"}});
    EXPECT_TRUE(stravo.mesherClipping_.isBounded_ && stravo.mesherFilters_.splashThinning_ &&
                stravo.mesherDisplacement_.displacement_ && stravo.mesherBoundaries_.openBoundaries_ &&
                stravo.mesherBoundaries_.seaExtension_);
    EXPECT_EQ(stravo.mesherUVWMapping_.mappingType_, 2);
    EXPECT_EQ(stravo.mesherUVWMapping_.offsetU_, 0.25F);
    EXPECT_EQ(stravo.mesherBoundaries_.seaLevel_, 3);
    EXPECT_EQ(stravo.mesherFilters_.coreSmoothingSteps_, 7);
    // This parameter was not set, so its default of 10 comes through as well.
    EXPECT_EQ(stravo.mesherDisplacement_.speedAttenuationMax_, 10);
}

// A negative number in a count is read as 0, also where the parameter is a fraction, as with steps
// at -2.5. The positive 4 passes unchanged.
TEST_F(MesherSettings, NegativeCountsAreNone)
{
    const TAVO_MesherParams params = read({{"stravo_mesh", "1"},
                                           {"threads", "-1"},
                                           {"steps", "-2.5"},
                                           {"smoothing_steps", "-3"},
                                           {"repeat_upos", "-1"},
                                           {"repeat_uneg", "-10"},
                                           {"repeat_vpos", "4"},
                                           {"repeat_vneg", "-1"}});
    EXPECT_EQ(params.mesherSystem_.threads_, 0);
    EXPECT_EQ(params.mesherFilters_.steps_, 0);
    EXPECT_EQ(params.mesherFilters_.coreSmoothingSteps_, 0);
    const TAVO_MesherBoundaries& boundaries = params.mesherBoundaries_;
    EXPECT_THAT(
        (std::array{boundaries.repeatUpos_, boundaries.repeatUneg_, boundaries.repeatVpos_, boundaries.repeatVneg_}),
        ElementsAre(0, 0, 4, 0));
}

// The box needs an extent in x and in z; otherwise a default box takes its place.
TEST_F(MesherSettings, ProjectionBoxIsTheGivenOneWhenItHasWidthAndDepth)
{
    const auto boxOf = [&](const char* min, const char* max) {
        const BoxZQ box = read({{"stravo_mesh", "1"}, {"projection_box_min", min}, {"projection_box_max", max}})
                              .mesherBoundaries_.projectionBox_;
        return std::array{box.min.x, box.min.y, box.min.z, box.max.x, box.max.y, box.max.z};
    };
    EXPECT_THAT(boxOf("-2 0 -3", "2 5 3"), ElementsAre(-2, 0, -3, 2, 5, 3));
    // Corners entered the wrong way round are sorted for each axis, so this gives the same box as
    // the line above.
    EXPECT_THAT(boxOf("2 5 3", "-2 0 -3"), ElementsAre(-2, 0, -3, 2, 5, 3));
    // The three cases have no extent at all, none in x and none in z. Each yields the default box,
    // 1 by 1 on the ground and 1e9 high.
    for (const auto& [min, max] : {std::pair{"0 0 0", "0 0 0"}, {"1 0 -3", "1 5 3"}, {"-2 0 3", "2 5 3"}})
        EXPECT_THAT(boxOf(min, max), ElementsAre(0, 0, 0, 1, 1e9, 1)) << min << " " << max;
}

// Of the four instances, the second is muted and the file of the fourth does not exist. The first
// and third are left and close up, so the third is found at index 1.
TEST_F(MesherSettings, SequencesAreTheShownMeshedInstancesWithReadableFiles)
{
    const TAVO_MesherParams params = read({{"seqnum", "4"},
                                           {"fname1", cache("first.bin")},
                                           {"display_mesh1", "1"},
                                           {"radius1", "0.5"},
                                           {"max_velocity1", "7"},
                                           {"fname2", cache("second.bin")},
                                           {"display_mesh2", "1"},
                                           {"mute2", "1"},
                                           {"fname3", cache("third.bin")},
                                           {"display_mesh3", "1"},
                                           {"subtractive3", "1"},
                                           {"core3", "0.25"},
                                           {"fname4", dir.file("missing.bin")},
                                           {"display_mesh4", "1"}});
    ASSERT_EQ(params.mesherSequence_.size(), 2);
    const TAVO_MesherSequence &first = params.mesherSequence_[0], &third = params.mesherSequence_[1];
    EXPECT_STREQ(static_cast<const char*>(first.fileSeq_), dir.file("first.bin").c_str());
    EXPECT_EQ(first.radius_, 0.5F);
    EXPECT_EQ(first.velocity_, 7);
    // The weight was not set; 1 is its default.
    EXPECT_EQ(first.weight_, 1);
    EXPECT_STREQ(static_cast<const char*>(third.fileSeq_), dir.file("third.bin").c_str());
    // Values of the third instance must arrive with its file, not with the second one's or with
    // the index it now has.
    EXPECT_TRUE(third.subtractive_);
    EXPECT_EQ(third.core_, 0.25F);
}

} // namespace
