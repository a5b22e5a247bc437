/*
 * Takes the mesh import command from its dialog to rendered geometry in a hosted scene. A test
 * writes particle caches and a scene document into a temporary folder, imports the document, and
 * compares the status that the dialog shows. It then looks at the nodes made under /obj: their
 * types, the arguments that their procedurals are handed, or the mesh that they render. The
 * scene's director, the open dialogs, the environment and the working folder are shared by the
 * whole process, so the tests set them up before importing and depend on the order of these steps.
 */
#include "host/library/command_line.h"
#include "host/library/dialog_state.h"
#include "host/library/node_state.h"
#include "host/library/scene.h"
#include "tests/core/scenexml/scene_text.h"
#include "tests/plugins/mesh_import_command/argument_probe.h"
#include "tests/support/hosted/built_files.h"
#include "tests/support/hosted/host_geometry.h"
#include "tests/support/mesh_measures.h"
#include "tests/support/particle_files.h"
#include "tests/support/temp_dir.h"

#include <gmock/gmock.h>

#include <filesystem>

namespace {

using namespace scenetest;
using namespace testing;
using standin::DialogState;
using standin::Scene;

// The parent of this folder is the installation root: SetUp makes it HH, and the dialog script is
// found below its config folder.
const std::filesystem::path kPluginFolder =
    std::filesystem::path(support::pluginPath("CMD_TAVO_MeshImport")).parent_path();

/// 27 particles in a cube of side 0.3 about `center`.
std::vector<corvane::Vector3F> blob(const corvane::Vector3F& center = {0, 0, 0})
{
    // Three steps of 0.15 along each axis give 3 x 3 x 3 = 27 particles. With the radius 0.2 that
    // the tests use, neighbours overlap, so the blob can be meshed as one closed body.
    std::vector<corvane::Vector3F> particles;
    for (const float x : {-0.15F, 0.F, 0.15F})
        for (const float y : {-0.15F, 0.F, 0.15F})
            for (const float z : {-0.15F, 0.F, 0.15F}) particles.push_back(center + corvane::Vector3F{x, y, z});
    return particles;
}

// What writeScene puts on disk besides the meshes. Tests override single members by designated
// initializers, which must follow the order of declaration here.
struct SceneContents {
    /// The particles of Fluid's cache as the file keeps them: a position of the host's (x, y, z) as (z, y, x).
    std::vector<corvane::Vector3F> fluid = blob();
    std::vector<std::string> fluidParameters = {};
    // Tests that replace `settings` have to state frame and axisSetup again, since the whole
    // member is replaced and not merged.
    SceneSettings settings = {.frame = 1, .axisSetup = 2};
    /// The name of Fluid's cache in its folder, with the frame text for "%s".
    const char* fluidName = "Fluid.%s.bin";
};

// Gives each test a folder, a loaded command and a scene with the render node types. writeScene
// and import form the usual path; nodeTypes and renderedMesh then read the result from the
// director.
class MeshImportCommand : public Test {
protected:
    void SetUp() override
    {
        // Has to come before the first run of the command, which looks for its dialog script.
        // HOUDINI_UI_PATH is cleared so that neither the caller's environment nor a test that sets
        // it leads the search elsewhere.
        setenv("HH", kPluginFolder.parent_path().c_str(), 1);
        unsetenv("HOUDINI_UI_PATH");
        commands.load(plugin);
        scene.addRenderNodeTypes(kPluginFolder);
    }

    /// Runs the command, enters the file in its dialog and presses import. Answers the status that the dialog shows.
    std::string import(const std::string& file)
    {
        // The command answers an empty text when the dialog opens, and an error text when its
        // script cannot be read.
        EXPECT_EQ(commands.run("tavo_mesh_import"), "");
        AP_Interface& dialog = *DialogState::open().at(0);
        // Tests import several times while the dialog stays open, so running the command again has
        // to clear the status of the last import.
        EXPECT_EQ(DialogState::status(dialog), "");
        DialogState::enterFile(dialog, file);
        DialogState::press(dialog);
        // Read through the same reference even when a successful import has closed the dialog, so
        // the dialog object has to outlive its closing.
        return DialogState::status(dialog);
    }

    static bool dialogIsOpen() { return !DialogState::open().empty(); }

    // Answers the types in the order of the children of /obj. The tests compare with ElementsAre,
    // so that order counts as well as the set.
    static std::vector<std::string> nodeTypes()
    {
        std::vector<std::string> types;
        for (const OP_Node* node : Scene::children(*OPgetDirector()->findNode("/obj")))
            types.push_back(standin::NodeState::of(*node).type->name);
        return types;
    }

    /// A scene of `meshes` that mesh the emitter Fluid or the Stravo domain Ocean, whose caches at the scene's frame
    /// are named as the simulator names them; Ocean's is one blob.
    std::string writeScene(const std::string& meshes, const SceneContents& given = {})
    {
        std::filesystem::create_directories(dir.file("cache"));
        char frame[32];
        // Pads with zeros to the given width, in which a minus sign is counted: frame 1 at padding
        // 5 is "00001", and frame -12 at padding 2 is "-12".
        std::snprintf(frame, sizeof frame, "%0*d", given.settings.padding, given.settings.frame);
        char fluidName[64];
        // fluidName is itself the format and so must hold exactly one "%s": "Fluid_%s.bin" at
        // frame text 00001 becomes "Fluid_00001.bin".
        std::snprintf(fluidName, sizeof fluidName, given.fluidName, frame);
        dir.write("cache/" + std::string(fluidName), support::packBin(support::particlesAt(given.fluid)));
        dir.write("cache/Ocean." + std::string(frame) + ".bin", support::packBin(support::particlesAt(blob())));
        // The documents always describe both sources, whichever of them the meshes name, so a test
        // only has to pass its meshes.
        const std::string sources = node("Fluid", "Emitter", given.fluidParameters, ioEntries({{1}})) +
                                    node("Ocean", "WQ_Domain", {}, ioEntries({{6}}));
        return dir.write("scene.xml", scenetest::scene(sources + meshes, given.settings));
    }

    /// The one node that the import made, rendered through its procedural.
    static support::Shape renderedMesh()
    {
        // The count is only expected, so the test goes on if it is wrong; at(0) then throws when
        // there is no node at all.
        const std::vector<OP_Node*> nodes = Scene::children(*OPgetDirector()->findNode("/obj"));
        EXPECT_EQ(nodes.size(), 1U);
        const standin::Rendering rendered = standin::Renderer(*nodes.at(0)).render();
        // A render without objects gives an empty shape. Callers check that the positions are not
        // empty before they ask for a closed mesh.
        return rendered.objects.empty() ? support::Shape() : support::shapeOf(*rendered.objects.at(0).geometry);
    }

    // A list of one emitter with a radius of 0.2, the value that radius_1 is expected to show on
    // the nodes.
    static std::string sources(const char* source = "Fluid")
    {
        return emitters({{source, {parameter("Radius", "float", "0.2")}}});
    }

    SceneDirRestorer sceneDir;
    support::TempDir dir;
    // Declared before `commands` and `scene`, and therefore destroyed after them, so that the
    // plugin is still loaded while they are taken down.
    standin::Plugin plugin{support::pluginPath("CMD_TAVO_MeshImport")};
    standin::CommandLine commands;
    Scene scene;
};

// Covers the five kinds of mesh in one import, then compares each node with what its procedural is
// handed and with the mesh it renders. The first two meshes differ in the dilating filter alone,
// so that its effect can be measured.
TEST_F(MeshImportCommand, MeshesEverySetOfTheSceneThroughItsRenderNode)
{
    // Has to arrive on the nodes as filter type 0, not muted, with 1 iteration and an offset of 3,
    // which the checks near the end of the test read back.
    const std::vector<std::string> dilated = {parameter("Volume filter", "string", "{[dilate][0][][1][3][1]}")};
    const std::string file =
        writeScene(builtMesh("ParticleMesh_VDB", dilated, sources()) + builtMesh("ParticleMesh_VDB", {}, sources()) +
                   builtMesh("ParticleMesh",
                             {parameter("Auto polygon size", "bool", "0"), parameter("Polygon size", "float", "0.04")},
                             sources()) +
                   builtMesh("WQ_Mesh_VDB", dilated, sources()) +
                   builtMesh("WQ_Mesh", {parameter("@ particle radius", "float", "0.2")}, sources("Ocean")));
    EXPECT_EQ(import(file), "Import Successful!");
    EXPECT_FALSE(dialogIsOpen());
    EXPECT_THAT(nodeTypes(), ElementsAre("vq_openvdb_nimbomesher", "vq_openvdb_nimbomesher", "vq_nimbomesher",
                                         "vq_openvdb_stravomesh", "vq_stravomesh"));

    std::vector<double> volumes;
    for (OP_Node* node : Scene::children(*OPgetDirector()->findNode("/obj"))) {
        SCOPED_TRACE(node->getName());
        const support::HandedArguments handed = support::handedArguments(*node);
        // Every parameter that the import wrote reaches the procedural as the node holds it at frame 1.
        for (const auto& [name, parameter] : standin::NodeState::of(*node).parameters) {
            // Texts are compared after evaluation, not as stored, since file_path_1 holds a frame
            // token. Time 0 is frame 1, the frame at which handedArguments renders.
            if (parameter.isText()) {
                UT_String held;
                node->evalString(held, name.c_str(), 0);
                EXPECT_EQ(handed.texts.at(name), static_cast<const char*>(held)) << name;
                continue;
            }
            // Comparing whole vectors checks the number of components too, so a tuple that is
            // handed over short or long fails.
            std::vector<double> held;
            for (std::size_t i = 0; i < parameter.components.size(); ++i)
                held.push_back(node->evalFloat(name.c_str(), static_cast<int>(i), 0));
            EXPECT_EQ(handed.numbers.at(name), held) << name;
        }
        // Four of the meshes read Fluid, the dilated Stravo one included; the plain Stravo mesh is
        // the one that reads Ocean. Node names are the type with a number behind it.
        const bool stravo = std::string_view(node->getName()) == "vq_stravomesh1";
        EXPECT_EQ(handed.texts.at("file_path_1"), dir.file(stravo ? "cache/Ocean.00001.bin" : "cache/Fluid.00001.bin"));
        // The literal is a float because the value passes through single precision: 0.2F widened
        // to double differs from 0.2, and ElementsAre compares exactly.
        EXPECT_THAT(handed.numbers.at("radius_1"), ElementsAre(0.2F));

        const support::Shape mesh = support::shapeOf(*standin::Renderer(*node).render().objects.at(0).geometry);
        EXPECT_THAT(mesh, support::IsClosed()) << node->getName();
        // Collected in node order, so index 0 is the dilated particle mesh and index 1 the same
        // mesh without the filter.
        volumes.push_back(support::hostVolume(mesh));
    }
    // Looks a node up by its path and reads its arguments anew, for the values that only some of
    // the five nodes are meant to have.
    const auto handed = [](const char* name) { return support::handedArguments(*OPgetDirector()->findNode(name)); };
    for (const char* name : {"/obj/vq_openvdb_nimbomesher1", "/obj/vq_openvdb_stravomesh1"}) {
        const support::HandedArguments dilating = handed(name);
        EXPECT_THAT(dilating.numbers.at("openvdb_meshing"), ElementsAre(1));
        EXPECT_THAT(dilating.numbers.at("volumefilter_type_1"), ElementsAre(0));
        EXPECT_THAT(dilating.numbers.at("volumefilter_mute_1"), ElementsAre(0));
        EXPECT_THAT(dilating.numbers.at("volumefilter_iterations_1"), ElementsAre(1));
        EXPECT_THAT(dilating.numbers.at("volumefilter_offset_1"), ElementsAre(3));
    }
    // A particle mesh's averaging field is the mesher's field of spheres, which it averages when it smooths.
    const support::HandedArguments particleMesh = handed("/obj/vq_nimbomesher1");
    EXPECT_THAT(particleMesh.numbers.at("field_type"), ElementsAre(1));
    EXPECT_THAT(particleMesh.numbers.at("polygon_size"), ElementsAre(0.04F));
    EXPECT_THAT(particleMesh.numbers.at("axis"), ElementsAre(1));
    // Dilating by three voxels makes the blob much larger.
    EXPECT_GT(volumes[0], 1.5 * volumes[1]);
}

// Runs the same test once per name pattern. The pattern is the parameter and goes into writeScene
// as fluidName.
class EveryCacheName : public MeshImportCommand, public WithParamInterface<const char*> {};

// The four ways in which the simulator names the caches of a sequence by frame.
INSTANTIATE_TEST_SUITE_P(MeshImportCommand, EveryCacheName,
                         Values("Fluid.%s.bin", "Fluid.bin.%s", "Fluid%s.bin", "Fluid_%s.bin"));

// With frame text 00001 the patterns give Fluid.00001.bin, Fluid.bin.00001, Fluid00001.bin and
// Fluid_00001.bin. Rendering proves that the path on the node leads to the file, which the status
// alone would not.
TEST_P(EveryCacheName, NamesACacheThatTheNodeRendersAsAClosedMesh)
{
    const std::string file = writeScene(builtMesh("ParticleMesh", {}, sources()),
                                        {.settings = {.frame = 1, .axisSetup = 2}, .fluidName = GetParam()});
    EXPECT_EQ(import(file), "Import Successful!");
    const support::Shape mesh = renderedMesh();
    ASSERT_THAT(mesh.positions, Not(IsEmpty())) << GetParam();
    EXPECT_THAT(mesh, support::IsClosed());
}

// Checks position, rotation and scale of the box together, with a particle placed so that a lost
// or reversed rotation lets it through.
TEST_F(MeshImportCommand, BoundsAMeshByTheScenesBoxWhereverItStands)
{
    // In the host's axes, a box of side 4 about (5, 0, 3), turned by 30 degrees about y: its x axis runs along
    // (cos 30, 0, -sin 30). One blob lies at its centre; one particle lies beyond its face along that x axis, yet
    // within the box unturned or turned the other way.
    const corvane::Vector3D center{5, 0, 3};
    const corvane::Vector3D axes[] = {{std::sqrt(3.0) / 2, 0, -0.5}, {0, 1, 0}, {0.5, 0, std::sqrt(3.0) / 2}};
    // The cache stores (z, y, x), so the blob at (3, 0, 5) in the file lies at the host's (5, 0,
    // 3), the centre of the box.
    std::vector<corvane::Vector3F> fluid = blob({3, 0, 5});
    // In the host's axes this is 1.86 along x and -1.075 along z from the centre. Along the turned
    // x axis that makes 1.86 x 0.866 + 1.075 x 0.5 = 2.15, beyond the face at 2. Unturned, both
    // offsets stay under 2; turned the other way they are 1.07 and 1.86.
    fluid.push_back({3 - 1.075F, 0, 5 + 1.86F});
    const std::vector<std::string> bounded = {
        parameter("Bounded", "bool", "1"), parameter("Position", "vector", "5 0 3"),
        parameter("Rotation", "vector", "0 30 0"), parameter("Scale", "vector", "4 4 4")};
    // The document counts axis setups from 1: the third is the host's.
    EXPECT_EQ(import(writeScene(builtMesh("ParticleMesh", bounded, sources()),
                                {.fluid = fluid, .settings = {.frame = 1, .axisSetup = 3}})),
              "Import Successful!");

    const support::Shape mesh = renderedMesh();
    ASSERT_THAT(mesh.positions, Not(IsEmpty()));
    EXPECT_THAT(mesh, support::IsClosed());
    // The box has a side of 4, so a vertex may lie at most 2 from the centre along each turned
    // axis. No tolerance is given: the mesh has to be cut at the box, not merely near it.
    for (const corvane::Vector3D& position : mesh.positions)
        for (const corvane::Vector3D& axis : axes)
            ASSERT_LE(std::abs(dot(position - center, axis)), 2) << position.x << " " << position.z;
}

// Three boxes are imported and two of them sheared. The status has to name just those two, the
// second particle mesh and the Stravo mesh, and the import still makes all three nodes.
TEST_F(MeshImportCommand, NamesTheNodesWhoseBoxesLoseTheirShear)
{
    const std::vector<std::string> bounded = {parameter("Bounded", "bool", "1"), parameter("Scale", "vector", "4 4 4")};
    std::vector<std::string> sheared = bounded;
    sheared.push_back(parameter("Shear", "vector", "0.5 0 0"));
    const std::string file =
        writeScene(builtMesh("ParticleMesh", bounded, sources()) + builtMesh("ParticleMesh", sheared, sources()) +
                   builtMesh("WQ_Mesh", sheared, sources("Ocean")));
    EXPECT_EQ(import(file), "Import Successful! The nodes have no shear; these hold their boxes without it: "
                            "vq_nimbomesher2, vq_stravomesh1");
    // The dialog stays open, so that the status is read.
    EXPECT_TRUE(dialogIsOpen());
    EXPECT_THAT(nodeTypes(), ElementsAre("vq_nimbomesher", "vq_nimbomesher", "vq_stravomesh"));
}

TEST_F(MeshImportCommand, NamesEveryFrameOfACacheAsTheSimulatorPadsIt)
{
    // At its own frame the blob lies about the origin; at frame 5 three units away.
    for (const auto& [frame, padding, fifth] :
         {std::tuple{-12, 2, "Fluid.05.bin"}, {-3, 1, "Fluid.5.bin"}, {-123, 3, "Fluid.005.bin"}}) {
        // The scene is saved at a negative frame, whose text is as wide as the minus sign makes
        // it; the width must come from the padding and not from the length of that text. Frame 5
        // shows it: padding 3 gives "005", though "-123" has four characters.
        SCOPED_TRACE(frame);
        const std::string file = writeScene(builtMesh("ParticleMesh", {}, sources()),
                                            {.settings = {.frame = frame, .padding = padding, .axisSetup = 2}});
        // Written after writeScene, which makes the cache folder. The file's (0, 0, 3) is the
        // host's (3, 0, 0), three units from the origin.
        dir.write(std::string("cache/") + fifth, support::packBin(support::particlesAt(blob({0, 0, 3}))));
        EXPECT_EQ(import(file), "Import Successful!");
        // The nodes of the earlier rounds stay in the scene, so the one just made is the last.
        OP_Node& node = *Scene::children(*OPgetDirector()->findNode("/obj")).back();
        EXPECT_EQ(standin::NodeState::of(node).parameters.at("file_path_1").text,
                  dir.file("cache/Fluid.$F" + std::to_string(padding) + ".bin"));
        // Rendering at both frames proves that the token is expanded per frame: the mesh must
        // follow from the blob at the origin to the one at distance 3.
        for (const auto& [at, distance] : {std::pair{frame, 0.0}, {5, 3.0}}) {
            const standin::Rendering rendered = standin::Renderer(node, at).render();
            ASSERT_EQ(rendered.objects.size(), 1U) << "frame " << at;
            const support::Shape mesh = support::shapeOf(*rendered.objects.at(0).geometry);
            ASSERT_THAT(mesh.positions, Not(IsEmpty())) << "frame " << at;
            // A corner particle lies 0.15 x sqrt(3) = 0.26 from the blob's centre and the radius
            // adds 0.2, so the surface stays within about 0.46. A bound of 0.6 leaves room for the
            // mesher and still tells the two blobs apart.
            for (const corvane::Vector3D& position : mesh.positions)
                ASSERT_NEAR(position.length(), distance, 0.6) << "frame " << at;
        }
    }
}

TEST_F(MeshImportCommand, RefusesPaddingsWiderThanAFrameTokenHolds)
{
    // A frame token holds one digit of width, and the host expands no other.
    const std::string file =
        writeScene(builtMesh("ParticleMesh", {}, sources()), {.settings = {.frame = 1, .padding = 12, .axisSetup = 2}});
    // Makes sure that the cache is there under its 12 digits, so that the refusal concerns the
    // width and not a missing file.
    ASSERT_TRUE(std::filesystem::exists(dir.file("cache/Fluid.000000000001.bin")));
    EXPECT_EQ(import(file), "Cannot read the scene: its caches number their frames with 12 digits, and a frame token "
                            "holds at most 9");
    EXPECT_TRUE(dialogIsOpen());
    EXPECT_THAT(nodeTypes(), IsEmpty());
}

/// Works in another folder for as long as it lives.
class WorkingFolder {
public:
    // before_ is set by its own initializer, which runs ahead of this body, so it holds the folder
    // from before the change.
    explicit WorkingFolder(const std::string& folder) { std::filesystem::current_path(folder); }
    ~WorkingFolder() { std::filesystem::current_path(before_); }
    WorkingFolder(const WorkingFolder&) = delete;
    // Copying is ruled out, because each copy would set the working folder back once more when it
    // ends.
    WorkingFolder& operator=(const WorkingFolder&) = delete;

private:
    std::filesystem::path before_ = std::filesystem::current_path();
};

// Separates the time of import from the time of rendering: each has a working folder of its own,
// and the variable exists only during the import. A node that kept the variable or a relative path
// would not find its cache.
TEST_F(MeshImportCommand, FindsCachesThroughTheEnvironmentAndBesideTheSceneWhereverItRunsAndRenders)
{
    struct Source {
        const char* name;
        const char* folder; ///< As the scene names it.
        const char* onDisk; ///< Where it is, in `dir`.
    };
    // The first three folders spell the same variable in three ways. The fourth is relative and
    // lies beside the scene file, in shot, and not below the working folder.
    const Source sources[] = {{"A", "$(TAVO_TEST_CACHES)/a", "root/a"},
                              {"B", "${TAVO_TEST_CACHES}/b", "root/b"},
                              {"C", "$TAVO_TEST_CACHES/c", "root/c"},
                              {"D", "rel", "shot/rel"}};
    std::string nodes;
    for (const Source& source : sources) {
        std::filesystem::create_directories(dir.file(source.onDisk));
        dir.write(std::string(source.onDisk) + "/" + source.name + ".00001.bin",
                  support::packBin(support::particlesAt(blob())));
        // Each source is followed by a mesh of its own, so the nodes come out in the order of
        // `sources` and can be matched by index.
        nodes +=
            node(source.name, "Emitter", {}, ioEntries({{.id = 1, .folder = source.folder, .inSceneDir = false}})) +
            builtMesh("ParticleMesh", {}, emitters({{source.name, {parameter("Radius", "float", "0.2")}}}));
    }
    const std::string file = dir.write("shot/scene.xml", scenetest::scene(nodes, {.frame = 1, .axisSetup = 2}));

    setenv("TAVO_TEST_CACHES", dir.file("root").c_str(), 1);
    {
        // Destroyed in reverse order at the end of the block: the working folder is set back
        // first, and only then does the temporary folder go.
        const support::TempDir elsewhere;
        const WorkingFolder importing(elsewhere.path());
        EXPECT_EQ(import(file), "Import Successful!");
    }
    // The nodes hold the folders as they were found, and need neither the variable nor the working folder.
    unsetenv("TAVO_TEST_CACHES");
    const support::TempDir farm;
    const WorkingFolder rendering(farm.path());
    const std::vector<OP_Node*> made = Scene::children(*OPgetDirector()->findNode("/obj"));
    // An assertion, as the loop below indexes `sources` by the number of nodes.
    ASSERT_EQ(made.size(), std::size(sources));
    for (std::size_t i = 0; i < made.size(); ++i) {
        const Source& source = sources[i];
        // The path is expected in full, with variable and relative folder already resolved and the
        // frame filled in.
        EXPECT_EQ(support::handedArguments(*made[i]).texts.at("file_path_1"),
                  dir.file(std::string(source.onDisk) + "/" + source.name + ".00001.bin"));
        const standin::Rendering rendered = standin::Renderer(*made[i]).render();
        ASSERT_EQ(rendered.objects.size(), 1U) << source.folder;
        const support::Shape mesh = support::shapeOf(*rendered.objects.at(0).geometry);
        ASSERT_THAT(mesh.positions, Not(IsEmpty())) << source.folder;
        EXPECT_THAT(mesh, support::IsClosed()) << source.folder;
    }
}

TEST_F(MeshImportCommand, SaysWhyItRefusesASceneAndMakesNoNode)
{
    const std::string mesh = builtMesh("ParticleMesh", {}, sources());
    // Varies just the version and the axis setup, with the frame kept at 1, so that a refusal can
    // only come from one of the two.
    const auto settings = [](std::string_view version, int axisSetup) {
        return SceneContents{.settings = {.version = version, .frame = 1, .axisSetup = axisSetup}};
    };
    const std::pair<SceneContents, std::string> cases[] = {
        {settings("8.0.0.146", 2), "its version 8.0.0.146 is older than 8.0.0.147, the first this import reads"},
        {settings("", 2), "it states no version"},
        {settings("eight", 2), "its version \"eight\" is no version number"},
        {settings("8.1.1.169", 0), "its axis setup 0 is not one of 1 to 6"},
        {settings("8.1.1.169", 7), "its axis setup 7 is not one of 1 to 6"},
    };
    for (const auto& [contents, why] : cases) {
        EXPECT_EQ(import(writeScene(mesh, contents)), "Cannot read the scene: " + why);
        EXPECT_TRUE(dialogIsOpen());
        // Checked after every refusal: a scene that is turned down must leave nothing behind for
        // the next import to stumble over.
        EXPECT_THAT(nodeTypes(), IsEmpty());
    }
    // Here the scene's settings are fine and a single parameter is not. The message leads to it by
    // node and parameter name, and no node is made although the rest could be read.
    EXPECT_EQ(import(writeScene(builtMesh("ParticleMesh", {parameter("Polygon size", "float", "nan")}, sources()))),
              "Cannot read the scene: node \"Mesh\", parameter \"Polygon size\": \"nan\" is not a float");
    EXPECT_THAT(nodeTypes(), IsEmpty());
}

TEST_F(MeshImportCommand, NamesTheNodesWhoseCachesAreNotFound)
{
    const std::vector<std::string> sheared = {parameter("Bounded", "bool", "1"), parameter("Scale", "vector", "4 4 4"),
                                              parameter("Shear", "vector", "0.5 0 0")};
    // Late is a node of the scene but has no file in the cache folder. Ghost, named by the same
    // mesh, is no node at all. The status must tell the two cases apart.
    const std::string late = node("Late", "Emitter", {}, ioEntries({{1}}));
    const std::string file = writeScene(late + builtMesh("ParticleMesh", {}, sources()) +
                                        builtMesh("ParticleMesh", sheared, emitters({{"Late", {}}, {"Ghost", {}}})) +
                                        builtMesh("WQ_Mesh", {}, sources("Ocean")));
    // The second node appears in two sentences, for its caches and for its shear: one notice does
    // not displace the other, and the missing caches come first.
    EXPECT_EQ(import(file), "Import Successful! No cache of frame 1 is found for: vq_nimbomesher2 (emitter Late in " +
                                dir.file("cache") +
                                "; emitter Ghost, which names no node). The nodes have no shear; these hold their "
                                "boxes without it: vq_nimbomesher2");
    // The dialog stays open, so that the status is read; the node keeps the folder and the name it looked for.
    EXPECT_TRUE(dialogIsOpen());
    EXPECT_THAT(nodeTypes(), ElementsAre("vq_nimbomesher", "vq_nimbomesher", "vq_stravomesh"));
    EXPECT_EQ(support::handedArguments(*OPgetDirector()->findNode("/obj/vq_nimbomesher2")).texts.at("file_path_1"),
              dir.file("cache/Late"));
}

TEST_F(MeshImportCommand, NamesTheNodesThatWillRenderLessThanTheSceneMeans)
{
    // The mesher skips a clip file that is not SD or Alembic, and OpenVDB draws no particle whose radius is under 1.5
    // or over 100 polygon sizes; the OpenVDB kinds take the default polygon size, 0.05.
    std::filesystem::create_directories(dir.file("cache"));
    // writeScene writes particle caches only, so the file of the clipping object has to be put
    // there by hand.
    const std::string obj = dir.write("cache/Box.00001.obj", "o box\nv 0 0 0\n");
    const std::string objects =
        node("Box", "Object", {}, ioEntries({{2}})) + node("Ball", "Object", {}, ioEntries({{1}}));
    // At the polygon size 0.05 particles are drawn from 1.5 x 0.05 = 0.075 up to 100 x 0.05 = 5. A
    // radius of 0.05 is too small and 6 too large, while 0.075 sits on the limit and has to be
    // kept, without a notice.
    const auto radius = [](const char* value) { return emitters({{"Fluid", {parameter("Radius", "float", value)}}}); };
    const std::string file = writeScene(
        objects + builtMesh("ParticleMesh", {parameter("Clipping objects", "string", "Box Ball")}, sources()) +
        builtMesh("ParticleMesh_VDB", {}, radius("0.05")) + builtMesh("WQ_Mesh_VDB", {}, radius("6")) +
        builtMesh("ParticleMesh_VDB", {}, radius("0.075")));
    EXPECT_EQ(import(file),
              "Import Successful! The mesher reads clip objects from .sd and .abc files only, and skips these: "
              "vq_nimbomesher1 (" +
                  obj +
                  "). These nodes mesh by OpenVDB, which leaves out every particle of these sources: "
                  "vq_openvdb_nimbomesher1 (emitter Fluid: its radius 0.05 is under 1.5 times the polygon size 0.05), "
                  "vq_openvdb_stravomesh1 (emitter Fluid: its radius 6 is over 100 times the polygon size 0.05)");
    EXPECT_TRUE(dialogIsOpen());

    // As the status says: the clipped node meshes all of the fluid, and the nodes named mesh nothing.
    for (const auto& [name, meshes] : {std::pair{"/obj/vq_nimbomesher1", true},
                                       {"/obj/vq_openvdb_nimbomesher1", false},
                                       {"/obj/vq_openvdb_stravomesh1", false},
                                       {"/obj/vq_openvdb_nimbomesher2", true}}) {
        internal::CaptureStdout();
        const standin::Rendering rendered = standin::Renderer(*OPgetDirector()->findNode(name)).render();
        const std::string console = internal::GetCapturedStdout();
        // Counts triangles, so a render that hands over an object without any is taken as having
        // meshed nothing.
        const bool meshed =
            !rendered.objects.empty() && support::shapeOf(*rendered.objects[0].geometry).triangles.size() > 0;
        EXPECT_EQ(meshed, meshes) << name << console;
        // Compares two truths: the clipped node has to print that its file is skipped, and the
        // other nodes must not print it.
        EXPECT_EQ(console.find("Clip file " + obj + " is skipped") != std::string::npos,
                  std::string_view(name) == "/obj/vq_nimbomesher1")
            << name;
    }
}

TEST_F(MeshImportCommand, NamesTheNodesThatCannotNameTheirCachesAndRendersTheOthers)
{
    // The host and the procedural read "$2", "$HOME", a bare "$" and "$F5" as references; a "$(" that nothing closes
    // passes both.
    const std::pair<std::string, bool> cases[] = {
        {"Tank$2", false}, {"Smoke$HOME", false}, {"Cash$$", false}, {"Foam$F5", false}, {"Pool$(deep", true}};
    std::filesystem::create_directories(dir.file("cache"));
    std::string nodes;
    std::vector<std::string> unnamed;
    for (const auto& [name, nameable] : cases) {
        nodes += node(name, "Emitter", {}, ioEntries({{1}})) +
                 builtMesh("ParticleMesh", {}, emitters({{name, {parameter("Radius", "float", "0.2")}}}));
        const std::string cache =
            dir.write("cache/" + name + ".00001.bin", support::packBin(support::particlesAt(blob())));
        // Numbers the node by the names collected so far. This matches the real node numbers only
        // because the one nameable case stands last; a nameable case before the others would shift
        // them.
        if (!nameable) unnamed.push_back("vq_nimbomesher" + std::to_string(unnamed.size() + 1) + " (" + cache + ")");
    }
    EXPECT_EQ(import(writeScene(nodes)),
              "Import Successful! The names of these caches hold a \"$\" that the renderer reads as a variable, and "
              "their nodes do not read them: " +
                  unnamed[0] + ", " + unnamed[1] + ", " + unnamed[2] + ", " + unnamed[3]);
    EXPECT_TRUE(dialogIsOpen());

    // The nodes come in the order of `cases`, one mesh to an emitter, which is what lets the loop
    // pair them by index.
    const std::vector<OP_Node*> made = Scene::children(*OPgetDirector()->findNode("/obj"));
    ASSERT_EQ(made.size(), std::size(cases));
    for (std::size_t i = 0; i < made.size(); ++i) {
        const auto& [name, nameable] = cases[i];
        SCOPED_TRACE(name);
        // The node holds the name as it is, and reads the cache where the name passes the host and the procedural.
        EXPECT_EQ(standin::NodeState::of(*made[i]).parameters.at("file_path_1").text,
                  dir.file("cache/" + name + ".$F5.bin"));
        const standin::Rendering rendered = standin::Renderer(*made[i]).render();
        const support::Shape mesh =
            rendered.objects.empty() ? support::Shape() : support::shapeOf(*rendered.objects.at(0).geometry);
        // Ties the notice to the outcome: the nodes named in the status render nothing, and the
        // one not named renders its cache.
        EXPECT_EQ(mesh.positions.empty(), !nameable);
        if (nameable) {
            EXPECT_THAT(mesh, support::IsClosed());
        }
    }
}

// 1e300 fits the double that the document declares but no float. The polygon size worked out from
// it must arrive as the largest float and not as infinity.
TEST_F(MeshImportCommand, GivesAHugeResolutionAFinitePolygonSize)
{
    const std::string file =
        writeScene(builtMesh("ParticleMesh", {parameter("Auto polygon size", "bool", "1")}, sources()),
                   {.fluidParameters = {parameter("Resolution", "double", "1e300")}});
    EXPECT_EQ(import(file), "Import Successful!");
    OP_Node& node = *Scene::children(*OPgetDirector()->findNode("/obj")).at(0);
    EXPECT_THAT(support::handedArguments(node).numbers.at("polygon_size"),
                ElementsAre(std::numeric_limits<float>::max()));
}

TEST_F(MeshImportCommand, ReportsWhatKeepsTheSceneFromBeingImported)
{
    for (const auto& [document, status] : std::initializer_list<std::pair<std::string, std::string>>{
             {"", "Invalid file name!"},
             {"<vqxml><scene>", "Cannot read the scene: "},
             {"<vqxml><scene></scene></vqxml>",
              "Cannot read the scene: a <vqxml> holding a <scene> holding a <parameters> is expected, the scene has a "
              "<vqxml> holding an empty <scene>"},
             {scenetest::scene(builtMesh("ParticleMesh", {parameter("Build", "bool", "maybe")})),
              "Cannot read the scene: "}}) {
        // An empty document stands for a file that is not there: nothing is written, and the path
        // given leads nowhere.
        const std::string file = document.empty() ? dir.file("missing.xml") : dir.write("scene.xml", document);
        // Only the start is compared, so that rows which end after "Cannot read the scene: " leave
        // the details to the parser.
        EXPECT_THAT(import(file), StartsWith(status)) << document;
        EXPECT_TRUE(dialogIsOpen());
        EXPECT_THAT(nodeTypes(), IsEmpty());
    }
    // A folder opens for reading, yet holds no scene.
    for (const std::string& name : {std::string(), dir.file("")}) EXPECT_EQ(import(name), "Invalid file name!");
    EXPECT_TRUE(dialogIsOpen());
}

TEST_F(MeshImportCommand, ImportsASceneNamedThroughAnEnvironmentVariable)
{
    // As a file chooser names a file beside the scene of the host.
    const std::string file = writeScene(builtMesh("ParticleMesh", {}, sources()));
    setenv("TAVO_TEST_SHOT", dir.path().c_str(), 1);
    EXPECT_EQ(import("$TAVO_TEST_SHOT/scene.xml"), "Import Successful!");
    // Uses the other spelling of the variable and a file that does not exist. The failure must
    // leave the node of the first import as it is, which the check for a single node confirms.
    EXPECT_EQ(import("$(TAVO_TEST_SHOT)/missing.xml"), "Invalid file name!");
    unsetenv("TAVO_TEST_SHOT");
    EXPECT_THAT(nodeTypes(), ElementsAre("vq_nimbomesher"));
    const support::Shape mesh = renderedMesh();
    ASSERT_THAT(mesh.positions, Not(IsEmpty()));
    EXPECT_THAT(mesh, support::IsClosed());
}

// A node of another type is passed over without a notice, so the import succeeds with nothing made
// and the dialog closes.
TEST_F(MeshImportCommand, ImportsASceneWithoutMeshes)
{
    EXPECT_EQ(import(writeScene(builtMesh("Camera", {}))), "Import Successful!");
    EXPECT_FALSE(dialogIsOpen());
    EXPECT_THAT(nodeTypes(), IsEmpty());
}

TEST_F(MeshImportCommand, NamesTheNodeTypesThatAreNotInstalled)
{
    // The folder holds a link to one plugin alone, so the scene that reads its node types from
    // there knows the particle mesher and no Stravo mesh.
    std::filesystem::create_symlink(support::pluginPath("VRAY_TAVO_nimboMesher"), dir.file("VRAY_TAVO_nimboMesher.so"));
    Scene withoutStravo;
    withoutStravo.addRenderNodeTypes(dir.path());
    const std::string stravo = builtMesh("WQ_Mesh_VDB", {}, sources());
    // Two meshes need the missing type and the status names it once. The particle mesh between
    // them is still made, so a missing type does not stop the import.
    EXPECT_EQ(import(writeScene(stravo + builtMesh("ParticleMesh", {}, sources()) + stravo)),
              "Node type not installed: vq_openvdb_stravomesh");
    EXPECT_TRUE(dialogIsOpen());
    EXPECT_THAT(nodeTypes(), ElementsAre("vq_nimbomesher"));
    // Two different types are missing now, so the wording turns to the plural and lists them in
    // the order of the scene.
    EXPECT_EQ(import(writeScene(stravo + builtMesh("WQ_Mesh", {}, sources("Ocean")))),
              "Node types not installed: vq_openvdb_stravomesh, vq_stravomesh");
}

TEST_F(MeshImportCommand, NamesAParameterThatItsNodeTypeLacks)
{
    // A particle mesher node type made from the Stravo procedural has no smoothing.
    std::filesystem::create_symlink(support::pluginPath("VRAY_TAVO_stravoMesh"), dir.file("VRAY_TAVO_nimboMesher.so"));
    Scene mismatched;
    mismatched.addRenderNodeTypes(dir.path());
    EXPECT_EQ(import(writeScene(builtMesh("ParticleMesh", {}, sources()))),
              "Import failed: vq_nimbomesher has no parameter smooth");
    EXPECT_TRUE(dialogIsOpen());
}

TEST_F(MeshImportCommand, ReadsItsDialogScriptOnceItCanBeRead)
{
    // The first folder of the list does not exist, so the search has to go on to the second. This
    // replaces what SetUp left, and the next SetUp clears it again.
    setenv("HOUDINI_UI_PATH", ("/no/such/folder:" + dir.path()).c_str(), 1);
    const std::string script = dir.file("TAVO_MeshImport/TAVO_MeshImport.ui");
    const support::Bytes bytes =
        support::readFile(kPluginFolder.parent_path() / "config/Applications/TAVO_MeshImport/TAVO_MeshImport.ui");
    const std::string built(bytes.begin(), bytes.end());
    std::filesystem::create_directories(dir.file("TAVO_MeshImport"));
    // Two states that cannot be read: at first there is no script at all, as the empty text is not
    // written, and then one that breaks off before its last closing brace.
    for (const std::string& unreadable : {std::string(), built.substr(0, built.rfind('}'))}) {
        if (!unreadable.empty()) dir.write("TAVO_MeshImport/TAVO_MeshImport.ui", unreadable);
        // Run twice, so a failed attempt must not be remembered: the next run has to try the file
        // again.
        EXPECT_EQ(commands.run("tavo_mesh_import"), "Could not parse cmd_ui.ui file\n");
        EXPECT_FALSE(dialogIsOpen());
    }
    dir.write("TAVO_MeshImport/TAVO_MeshImport.ui", built);
    // The file named is missing on purpose. "Invalid file name!" comes from the dialog, so it
    // shows that the dialog has opened and its button works.
    EXPECT_EQ(import(dir.file("missing.xml")), "Invalid file name!");
    std::filesystem::remove(script);
    // The script is gone by now and the command still opens its dialog, so what was read once is
    // kept for later runs.
    EXPECT_EQ(import(dir.file("missing.xml")), "Invalid file name!");
}

} // namespace
