#include "plugins/mesh_import_command/render_nodes.h"

#include "host/library/node_state.h"
#include "host/library/scene.h"
#include "tests/plugins/mesh_import_command/argument_probe.h"
#include "tests/support/hosted/built_files.h"

#include <gmock/gmock.h>

#include <filesystem>

namespace mesh_import {
namespace {

using namespace TAVO::v5_0;
using support::handedArguments;
using support::HandedArguments;
using testing::ElementsAre;
using Numbers = std::map<std::string, std::vector<double>>;
using Texts = std::map<std::string, std::string>;

/// As a parameter holds it.
double single(double value)
{
    // Expected values are compared exactly, so a number such as 0.02, which binary floats cannot
    // hold, has to be rounded to float first and then widened again. Values such as 0.25 or 7.5
    // survive the conversion unchanged and are written without this helper in the tables.
    return static_cast<float>(value);
}

/// A set in which the fields that nodes take differ from their defaults and from each other.
TAVO_MesherParams distinctSet(std::uint32_t sequences, std::uint32_t volumeFilters, std::uint32_t clipObjects)
{
    // Distinct numbers make a mix-up visible: if two fields were swapped on their way to the node,
    // or one were left unwritten, some expected value would not match. A new setting should
    // likewise get a value that no neighbouring field has.
    TAVO_MesherParams set;
    set.mesherGlobals_ = {false, 0.02, 30, 0.25, 3, 1, true, false};
    set.mesherFilters_ = {true, 0.3F, 0.4F, 3, 0.15F, true, 0.7F, 0.35F, true, 0.45F, 17};
    // Filter i has i + 2 iterations and an offset of 0.5 * (i + 1), with type and switch
    // alternating. Filter 0 is thus a dilate with 2 iterations and offset 0.5, filter 1 an erode
    // with 3 iterations and offset 1.
    set.mesherVolumeFilters_.resize(volumeFilters);
    for (std::uint32_t i = 0; i < volumeFilters; ++i)
        set.mesherVolumeFilters_[i] = {i % 2 == 0 ? TAVO_VolumeFilter::Type::Dilate : TAVO_VolumeFilter::Type::Erode,
                                       i % 2 == 0, i + 2, 0.5F * static_cast<float>(i + 1)};
    TAVO_MesherClipping& clipping = set.mesherClipping_;
    clipping.objectClip_ = clipping.cameraClip_ = clipping.outInside_ = clipping.isBounded_ = true;
    // Each setFile call adds one more clip file and keeps the earlier ones, so the order of the
    // calls decides which slot of the node a file lands in.
    for (std::uint32_t i = 0; i < clipObjects; ++i) clipping.setFile(("/clips/box" + std::to_string(i)).c_str());
    set.mesherOptimize_ = {2, 7.5F};
    set.mesherMagnitudes_ = {false, true,  true, false, true,  true, false, true,  false,
                             true,  false, true, false, false, true, true,  false, false};
    // Radius and maximum velocity grow with the index, so a sequence that lands in the wrong slot
    // is noticed. Sequence 3, for instance, has radius 3.25 and velocity 43 and is subtractive.
    for (std::uint32_t i = 0; i < sequences; ++i)
        set.mesherSequence_.pushBack({("/caches/fluid" + std::to_string(i) + ".bin").c_str(),
                                      0.25F + static_cast<float>(i), i % 2 == 1, 0.2F, 0.3F,
                                      40.0F + static_cast<float>(i), 1, true, 0});
    set.mesherUndula_ = {true, "/caches/wave.bin", 0.3F, 2, 0.4F};
    set.mesherImportVQMeshes_ = {"/caches/mesh.bin", 3, true, true};

    TAVO_MesherDisplacement& displacement = set.mesherDisplacement_;
    displacement.setFile("/textures/waves.pnm");
    displacement.verticalScale_ = 0.2F;
    displacement.choppiness_ = 0.6F;
    displacement.displacement_ = true;
    displacement.repeatU_ = 2;
    displacement.repeatV_ = 3;
    displacement.splashAttenuation_ = displacement.heightAttenuation_ = displacement.speedAttenuation_ = true;
    displacement.vorticityAttenuation_ = true;
    displacement.splashAttenuationFactor_ = 1.5F;
    displacement.vorticityNormalizationFactor_ = 2.5F;
    displacement.vorticityAttenuationFactor_ = 3.5F;
    displacement.heightAttenuationMin_ = 0.1F;
    displacement.heightAttenuationMax_ = 0.9F;
    displacement.heightAttenuationFactor_ = 1.7F;
    displacement.speedAttenuationMin_ = 0.5F;
    displacement.speedAttenuationMax_ = 9;
    displacement.speedAttenuationFactor_ = 1.2F;
    // The upper bound of 1e12 has no exact float. The nearest one is 999999995904, which is what
    // the Stravo test expects in projection_box_max.
    set.mesherBoundaries_ = {
        true, BoxZQ({-3, -2, -3}, {1, 1e12, 1}), true, false, false, true, true, 0.75, 0.5, 0.25, 4, 5, 6, 7};
    set.mesherUVWMapping_ = {2, 0.5F, 0.25F};
    return set;
}

/// What both kinds of VDB node take from `distinctSet`: the settings they share, its first ten sequences, with their
/// core and splash values for a particle mesher, and its first `filters` volume filters.
Numbers sharedValues(bool particleMesher, std::uint32_t filters)
{
    // Parameters that take one number are written as lists of one, because every argument is
    // compared as a list and some, such as translate, have three components.
    Numbers numbers = {
        {"openvdb_meshing", {1}},
        {"polygon_size", {single(0.02)}},
        {"weight_normalization", {1}},
        {"axis", {1}},
        {"filter_mesh", {1}},
        {"relax", {single(0.3)}},
        {"tension", {single(0.4)}},
        {"steps", {3}},
        {"thinning", {single(0.15)}},
        {"object_clip", {1}},
        {"camera_clip", {1}},
        {"inside", {1}},
        {"bounded", {1}},
        // The set's box, of half-extent 10^12, in the node's axes.
        {"translate", {0, 0, 0}},
        {"rotate", {0, 0, 0}},
        {"scale", {single(2e12), single(2e12), single(2e12)}},
        {"pivot", {0, 0, 0}},
        {"optimize", {2}},
        {"camera_distance", {7.5}},
        {"velocity", {0}},
        {"texture", {1}},
        {"vorticity", {0}},
        {"weights", {1}},
        {"curvature", {0}},
        {"splashity", {1}},
        {"viscosity", {1}},
    };
    // Slots of the node count from 1 and sequences of the set from 0. Sequence 0 gives radius_1 =
    // 0.25 and max_velocity_1 = 40, and sequence 9 gives radius_10 = 9.25 and max_velocity_10 =
    // 49.
    for (std::uint32_t i = 0; i < 10; ++i) {
        const std::string n = std::to_string(i + 1);
        numbers["radius_" + n] = {0.25 + i};
        numbers["max_velocity_" + n] = {40.0 + i};
        numbers["subtractive_" + n] = {i % 2 == 1 ? 1.0 : 0.0};
        numbers["wait_" + n] = {1};
        // Leaving the core and splash values out is itself a check for the other mesher:
        // expectHanded reports any parameter that the node was given but the tables do not name.
        if (!particleMesher) continue;
        numbers["core_" + n] = {single(0.2)};
        numbers["splash_" + n] = {single(0.3)};
    }
    for (std::uint32_t k = 0; k < filters; ++k) {
        const std::string n = std::to_string(k + 1);
        // Dilate and on, then erode and off, by turns.
        numbers["volumefilter_type_" + n] = {k % 2 == 0 ? 0.0 : 1.0};
        // The node's switch has the opposite sense to the set's: the set says that a filter is on,
        // the node that it is muted. Filter 0 is on in the set and so has a mute of 0 in slot 1.
        numbers["volumefilter_mute_" + n] = {k % 2 == 0 ? 0.0 : 1.0};
        numbers["volumefilter_iterations_" + n] = {k + 2.0};
        numbers["volumefilter_offset_" + n] = {0.5 * (k + 1)};
    }
    return numbers;
}

/// The files of the first `sequences` sequences and `clips` clip objects of `distinctSet`.
Texts slotFiles(std::uint32_t sequences, std::uint32_t clips)
{
    // The names follow distinctSet, shifted by one: slot 1 holds fluid0.bin or box0. Both patterns
    // have to change together.
    Texts texts;
    for (std::uint32_t i = 0; i < sequences; ++i)
        texts["file_path_" + std::to_string(i + 1)] = "/caches/fluid" + std::to_string(i) + ".bin";
    for (std::uint32_t i = 0; i < clips; ++i)
        texts["clip_file_" + std::to_string(i + 1)] = "/clips/box" + std::to_string(i);
    return texts;
}

// Joins two tables of the same kind. Insertion keeps an entry that is already there, so for a name
// in both tables the value in `slots` wins and the one in `singles` is dropped without notice.
template <class Map>
Map merged(Map slots, const Map& singles)
{
    slots.insert(singles.begin(), singles.end());
    return slots;
}

/// Checks what the node's procedural is handed against `numbers` and `texts`, which must name every parameter that
/// the node was given.
void expectHanded(OP_Node& node, const Numbers& numbers, const Texts& texts)
{
    // This direction catches parameters that the node sets without the test expecting them, for
    // example a file_path_11 from an eleventh sequence. The loops further down catch the opposite,
    // expected values that are absent or different.
    for (const auto& [name, parameter] : standin::NodeState::of(node).parameters)
        EXPECT_TRUE(numbers.contains(name) || texts.contains(name)) << name << " is written but not checked";
    const HandedArguments handed = handedArguments(node);
    // The tables may also name arguments that the node leaves alone, in which case the default
    // that reaches the procedural is compared. A name that the procedural is not handed at all
    // makes at() throw, which fails the test.
    for (const auto& [name, values] : numbers) EXPECT_EQ(handed.numbers.at(name), values) << name;
    for (const auto& [name, text] : texts) EXPECT_EQ(handed.texts.at(name), text) << name;
}

// GoogleTest builds a new fixture for every test, so each starts with its own scene and nodes made
// by one test cannot affect the names or parameters seen in another.
class RenderNodes : public testing::Test {
protected:
    void SetUp() override
    {
        // Registration takes the directory that holds the plugin and not the plugin's own path,
        // hence parent_path().
        scene.addRenderNodeTypes(std::filesystem::path(support::pluginPath("CMD_TAVO_MeshImport")).parent_path());
    }

    standin::Scene scene;
};

TEST_F(RenderNodes, ParticleMesherNodeHandsEverySettingToItsArgument)
{
    // The set holds more than the node has room for: 12 sequences for 10 slots and 5 clip objects
    // for 3. The surplus has to be dropped and the first entries kept. All 7 volume filters are
    // expected to arrive.
    OP_Node* node = createNimboMesherNode(distinctSet(12, 7, 5), true);
    ASSERT_NE(node, nullptr);
    // Passing true picks the VDB node type, which shows in the name. The number is 1 because the
    // node is the first of its type in a fresh scene.
    EXPECT_STREQ(node->getName(), "vq_openvdb_nimbomesher1");
    const Numbers own = {
        {"smooth", {30}},
        {"surface_proximity", {0.25}},
        {"field_type", {2}},
        {"fix_bounding_box", {0}},
        {"force", {1}},
        {"neighbors", {0}},
        {"age", {1}},
        {"isolation", {0}},
        {"density", {0}},
        {"pressure", {1}},
        {"mass", {0}},
        {"temperature", {1}},
        {"insert_undula", {1}},
        {"qz_polygon_size", {single(0.3)}},
        {"qz_resolution", {2}},
        {"qz_radius", {single(0.4)}},
        {"insert_bin_mesh", {1}},
        {"bin_mesh_offset", {3}},
        {"bin_mesh_wait", {1}},
    };
    expectHanded(*node, merged(sharedValues(true, 7), own),
                 merged(slotFiles(10, 3), Texts{{"undula", "/caches/wave.bin"}, {"bin_mesh", "/caches/mesh.bin"}}));
}

TEST_F(RenderNodes, StravoMeshNodeHandsEverySettingToItsArgument)
{
    // The same set as for the particle mesher, with 7 volume filters, of which this node takes 5.
    // Had the sixth been written, slot 6 would hold type 1, 7 iterations and offset 3 instead of
    // the zeros expected here.
    OP_Node* node = createStravoMeshNode(distinctSet(12, 7, 5), true);
    ASSERT_NE(node, nullptr);
    const Numbers own = {
        {"splash_thinning", {1}},
        {"splash_thinning_threshold", {single(0.7)}},
        {"splash_thinning_size", {single(0.35)}},
        {"core_smoothing", {1}},
        {"core_smoothing_threshold", {single(0.45)}},
        {"core_smoothing_steps", {17}},
        // A Stravo mesh takes five filters.
        {"volumefilter_type_6", {0}},
        {"volumefilter_iterations_6", {0}},
        {"volumefilter_offset_6", {0}},
        {"displacement", {1}},
        {"vertical_scale", {single(0.2)}},
        {"choppiness", {single(0.6)}},
        {"repeatU", {2}},
        {"repeatV", {3}},
        {"splash_attenuation", {1}},
        {"splash_attenuation_factor", {1.5}},
        {"vorticity_attenuation", {1}},
        {"vorticity_normalization_factor", {2.5}},
        {"vorticity_attenuation_factor", {3.5}},
        {"height_attenuation", {1}},
        {"height_attenuation_min", {single(0.1)}},
        {"height_attenuation_max", {single(0.9)}},
        {"height_attenuation_factor", {single(1.7)}},
        {"speed_attenuation", {1}},
        {"speed_attenuation_min", {0.5}},
        {"speed_attenuation_max", {9}},
        {"speed_attenuation_factor", {single(1.2)}},
        {"open_boundaries", {1}},
        {"projection_box_min", {-3, -2, -3}},
        {"projection_box_max", {1, 999999995904, 1}},
        {"extension", {1}},
        {"uncoupled", {0}},
        {"instance", {1}},
        {"sealevel_auto", {0}},
        {"sealevel", {0.75}},
        {"falloff", {1}},
        {"falloff_bandwidth", {0.5}},
        {"falloff_offset", {0.25}},
        {"repeat_upos", {4}},
        {"repeat_uneg", {5}},
        {"repeat_vpos", {6}},
        {"repeat_vneg", {7}},
        {"uvw_mapping", {2}},
        {"offset_u", {0.5}},
        {"offset_v", {0.25}},
    };
    expectHanded(*node, merged(sharedValues(false, 5), own),
                 merged(slotFiles(10, 3), Texts{{"displacement_file", "/textures/waves.pnm"}}));
}

TEST_F(RenderNodes, OnlyTheVdbKindsTakeVolumeFilters)
{
    // Three filters are present, so an empty first slot can only mean that the node did not take
    // them.
    const TAVO_MesherParams set = distinctSet(1, 3, 0);
    for (OP_Node* node : {createNimboMesherNode(set, false), createStravoMeshNode(set, false)}) {
        ASSERT_NE(node, nullptr);
        const HandedArguments handed = handedArguments(*node);
        EXPECT_THAT(handed.numbers.at("openvdb_meshing"), ElementsAre(0));
        // Iterations and offset tell the cases apart, since a written first filter would give 2
        // and 0.5. Type and mute would not: the first filter is a dilate that is on, and both of
        // its values would be 0 anyway.
        EXPECT_THAT(handed.numbers.at("volumefilter_iterations_1"), ElementsAre(0));
        EXPECT_THAT(handed.numbers.at("volumefilter_offset_1"), ElementsAre(0));
    }
}

TEST_F(RenderNodes, FieldTypesBecomeEntriesOfTheMeshersMenu)
{
    // The mesher makes the averaging field of its spheres whenever it smooths.
    for (const auto& [fieldType, entry] : {std::pair{0U, 0}, {1U, 1}, {2U, 1}, {3U, 2}}) {
        TAVO_MesherParams set;
        // Set values and menu entries are not the same numbers. Types 1 and 2 share entry 1, so
        // type 3 becomes entry 2, and copying the value straight across would pick the wrong entry
        // for 2 and 3.
        set.mesherGlobals_.fieldType_ = fieldType;
        EXPECT_THAT(handedArguments(*createNimboMesherNode(set, false)).numbers.at("field_type"), ElementsAre(entry))
            << fieldType;
    }
}

/// The box that a node's procedural is handed, built as the mesher procedurals build it: without shear, in the axes of
/// the node's `axis`.
corvane::ObbD handedBox(OP_Node& node)
{
    const HandedArguments handed = handedArguments(node);
    const auto vector = [&](const char* name) {
        // Each of these arguments needs three components; at() throws on a missing name or a short
        // list, so the test fails instead of reading past the end.
        const std::vector<double>& values = handed.numbers.at(name);
        return VectorZQ(values.at(0), values.at(1), values.at(2));
    };
    const ObbZQ box(vector("translate"), vector("rotate"), vector("scale"), VectorZQ{}, vector("pivot"),
                    static_cast<unsigned>(handed.numbers.at("axis").at(0)));
    return box.record();
}

/// The same centre, and along each axis of `expected` one of `actual`, either way, of the same half-extent.
void expectSameBox(const corvane::ObbD& actual, const corvane::ObbD& expected)
{
    // The box passes through rotation angles and single precision parameters on its way, so it
    // comes back with small rounding differences and cannot be compared exactly.
    constexpr double kNear = 1e-5;
    EXPECT_LT((actual.center - expected.center).length(), kNear);
    // Boxes are compared and not their angles, because different angle triples can describe the
    // same orientation. Two unit vectors along one line have a dot product of 1 or -1, so the
    // absolute value accepts a flipped axis. Axes are paired by index, so swapped axes fail.
    for (unsigned i = 0; i < 3; ++i) {
        EXPECT_NEAR(std::abs(dot(actual.axes[i].xyz(), expected.axes[i].xyz())), 1, kNear) << i;
        EXPECT_NEAR(actual.axes[i].w, expected.axes[i].w, kNear) << i;
    }
}

TEST_F(RenderNodes, ABoundedNodeHoldsTheSetsBoxInItsOwnAxes)
{
    const VectorZQ position{5, 1, 3};
    // The three sizes differ in magnitude, so mixed-up axes show, and the negative one covers a
    // mirrored box.
    const VectorZQ scale{4, 2, -3};
    // Six rotation orders, five rotations and two shears make 60 boxes, each held by a node of its
    // own.
    for (unsigned axis = 0; axis <= 5; ++axis)
        // A right angle about the axis that an order turns about second makes the first and last turn about one line:
        // each setup's middle axis is one of those of the next three.
        for (const VectorZQ& rotation : {VectorZQ{30, -50, 70}, VectorZQ{90, 20, 70}, VectorZQ{20, 90, 70},
                                         VectorZQ{20, 70, 90}, VectorZQ{0, 0, 0}})
            for (const VectorZQ& shear : {VectorZQ{}, VectorZQ{0.5, 0.2, -0.3}}) {
                // Printing only the first shear component is enough to identify a case, as it is 0
                // for one of the two shears and 0.5 for the other.
                SCOPED_TRACE(testing::Message() << "axis " << axis << " rotation " << rotation.x << " " << rotation.y
                                                << " " << rotation.z << " shear " << shear.x);
                TAVO_MesherParams set;
                set.mesherGlobals_.axis_ = axis;
                set.mesherClipping_.isBounded_ = true;
                set.mesherClipping_.bounds_.reset(position, rotation, scale, shear, VectorZQ{}, axis);
                // losesShear has to report exactly the sets whose box the node can hold only in
                // part, since its parameters have no place for shear.
                EXPECT_EQ(losesShear(set), shear != VectorZQ{});
                // A sheared box is held as the box that its scale and rotation make.
                const ObbZQ unsheared(position, rotation, scale, VectorZQ{}, VectorZQ{}, axis);
                expectSameBox(handedBox(*createStravoMeshNode(set, false)), unsheared.record());
            }
}

TEST_F(RenderNodes, OnlyABoundedNodeTakesABox)
{
    TAVO_MesherParams set;
    // The box is filled in while isBounded_ keeps its default, which shows that the flag, and not
    // the presence of a box, decides whether the four parameters are written.
    set.mesherClipping_.bounds_.reset({1, 2, 3}, {10, 20, 30}, {0, 1, 1}, {}, {}, 2);
    OP_Node* unbounded = createNimboMesherNode(set, false);
    for (const char* name : {"translate", "rotate", "scale", "pivot"})
        EXPECT_FALSE(standin::NodeState::of(*unbounded).parameters.contains(name)) << name;
    // A box without volume holds nothing, nor does the node's.
    set.mesherClipping_.isBounded_ = true;
    // The centre is the point most surely inside a box, so if even that is outside, the flat box,
    // with scale 0 along x, holds nothing. The node's box must agree, or a flat bound would let
    // something through.
    const corvane::Vector3D center = set.mesherClipping_.bounds_.record().center;
    EXPECT_FALSE(set.mesherClipping_.bounds_.isInside(center));
    EXPECT_FALSE(handedBox(*createNimboMesherNode(set, false)).contains(center));
    // A zero scale must not be mistaken for shear.
    EXPECT_FALSE(losesShear(set));
}

TEST_F(RenderNodes, TypesHoldTheArgumentsOfTheirProcedurals)
{
    struct Kind {
        const char* type;
        const char* procedural;
        std::size_t arguments;
        const char* openVdbMeshing;
    };
    // The VDB and plain types of a mesher share one procedural and therefore one argument table.
    // They differ only in the default expected for openvdb_meshing.
    for (const Kind& kind : {Kind{"vq_nimbomesher", "VRAY_TAVO_nimboMesher", 184, "0"},
                             Kind{"vq_openvdb_nimbomesher", "VRAY_TAVO_nimboMesher", 184, "1"},
                             Kind{"vq_stravomesh", "VRAY_TAVO_stravoMesh", 215, "0"},
                             Kind{"vq_openvdb_stravomesh", "VRAY_TAVO_stravoMesh", 215, "1"}}) {
        SCOPED_TRACE(kind.type);
        OP_Node* node = OPgetDirector()->findNode("/obj")->castToOPNetwork()->createNode(kind.type);
        ASSERT_NE(node, nullptr);
        const std::vector<PRM_Template>& parameters = standin::NodeState::of(*node).type->templates;
        // A span owns no elements, so the plugin is kept in a named local that outlives the
        // reading of its table.
        const standin::Plugin procedural(support::pluginPath(kind.procedural));
        const std::span<const VRAY_ProceduralArg> arguments = standin::Renderer(procedural).argumentTable();
        // The counts are written out so that a change to a procedural's table is noticed here.
        // Both size checks are ASSERT_EQ because the loop indexes the two lists with the same i
        // and must not start if their lengths differ.
        ASSERT_EQ(arguments.size(), kind.arguments);
        ASSERT_EQ(parameters.size(), arguments.size());
        for (std::size_t i = 0; i < arguments.size(); ++i) {
            const VRAY_ProceduralArg& argument = arguments[i];
            const std::string_view type = argument.type, name = argument.name;
            // Parameters have to follow the order of the procedural's arguments, not just have the
            // same names.
            EXPECT_EQ(parameters[i].name, name);
            EXPECT_EQ(parameters[i].type, type == "string"    ? PRM_STRING
                                          : type == "integer" ? PRM_INT
                                                              : PRM_FLT)
                << name;
            // Defaults equal the procedural's own but for two names: frame follows Houdini's
            // current frame through $F, and openvdb_meshing depends on the node type. A string
            // default stays whole as one entry, while a numeric one is split into its components.
            const std::vector<std::string> defaults =
                name == "frame"             ? std::vector<std::string>{"$F"}
                : name == "openvdb_meshing" ? std::vector<std::string>{kind.openVdbMeshing}
                : type == "string"          ? std::vector<std::string>{argument.defaultText}
                                            : standin::split(argument.defaultText);
            EXPECT_EQ(parameters[i].defaults, defaults) << name;
        }
    }
}

TEST(RenderNodesWithoutTypes, MakeNothing)
{
    // A plain TEST without the fixture, so no render node types are registered in this scene. Both
    // functions must then return null, with and without VDB meshing, and leave no half-made node
    // behind under /obj.
    const standin::Scene scene;
    EXPECT_EQ(createNimboMesherNode(TAVO_MesherParams(), false), nullptr);
    EXPECT_EQ(createStravoMeshNode(TAVO_MesherParams(), true), nullptr);
    EXPECT_TRUE(standin::Scene::children(*OPgetDirector()->findNode("/obj")).empty());
}

} // namespace
} // namespace mesh_import
