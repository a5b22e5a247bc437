/*
 * Runs the standin program through whole command lines and checks its exit status, its output and
 * the files it writes. In these tests status 0 means success, 1 that a file or plug-in could not
 * do the work, and 2 that the arguments were wrong. Files carry data from one run to the next: a
 * cook writes a PLY file, and the exports read it back.
 */
#include "tests/support/hosted/built_files.h"
#include "tests/support/mesh_files.h"
#include "tests/support/particle_files.h"

#include <gmock/gmock.h>

#include <filesystem>

#include <sys/stat.h>

namespace support {
namespace {

using namespace testing;

// These paths carry their own quotes and a space at both ends, so they can be joined directly
// between a command and its arguments.
const std::string kMesher = " '" + pluginPath("VRAY_TAVO_nimboMesher") + "' ";
const std::string kImporter = " '" + pluginPath("SOP_VQ_Mesh_Import") + "' ";
const std::string kExporter = " '" + pluginPath("ROP_VQ_Mesh_Export") + "' ";
const std::string kImportCommand = " '" + pluginPath("CMD_TAVO_MeshImport") + "' ";

TEST(StandinProgram, DescribesAndRenders)
{
    EXPECT_THAT(runStandin("describe" + kMesher).output,
                StartsWith("kind render procedural\nversion 14.0\nvmproc_minbound real \"-1 -1 -1\"\n"));

    const support::TempDir dir;
    // The name that $F5 gives at frame 7. The setting below is in single quotes so that the shell
    // leaves $F5 for the program to expand.
    dir.write("drop.00007.bin", packBin({{}}));
    const ProgramRun run = runStandin("render" + kMesher + "--frame 7 'file_path_1=" + dir.file("drop.$F5.bin") +
                                      "' --out " + dir.file("drop.ply"));
    EXPECT_EQ(run.status, 0);
    EXPECT_THAT(run.output, ContainsRegex("\nobjects 1 points [1-9][0-9]* primitives [1-9][0-9]*\n$"));
    EXPECT_GT(readFile(dir.file("drop.ply")).size(), 500U);
}

TEST(StandinProgram, CooksAndExportsThroughPly)
{
    const support::TempDir dir;
    // One triangle with textures and velocities, two of the velocities zero. The same bytes have
    // to come out after import, PLY and export, so an attribute dropped or changed on the way
    // shows up below.
    const Bytes mesh = MeshBinFile{.positions = {{1, 2, 3}, {4, 5, 6}, {7, 8, 0}},
                                   .triangles = {{0, 1, 2}},
                                   .textures = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
                                   .velocities = {{9, 8, 7}, {}, {}}}
                           .bytes();
    dir.write("in.3.bin", mesh);
    const std::string cook =
        "cook" + kImporter + "--frame 3 'fname=" + dir.file("in.$F.bin") + "' --out " + dir.file("a.ply");
    EXPECT_EQ(runStandin(cook).output, "objects 1 points 3 primitives 1\n");
    // Both ends of 7:8 are written. The test reads the file of frame 8, so a loop that stopped one
    // short would fail.
    EXPECT_EQ(runStandin("export" + kExporter + "--frames 7:8 --in " + dir.file("a.ply") +
                         " 'file_name=" + dir.file("out.$F2.bin") + "'")
                  .status,
              0);
    EXPECT_EQ(readFile(dir.file("out.08.bin")), mesh);
    EXPECT_EQ(runStandin("export" + kExporter + "--frames -3:1:2 --in " + dir.file("a.ply") +
                         " 'file_name=" + dir.file("step.$F.bin") + "'")
                  .status,
              0);
    // From -3 to 1 in steps of 2 gives -3, -1 and 1, and frames -2 and 0 must have no file. The
    // test is for a remainder other than 0, not equal to 1, because -3 % 2 is -1 in C++.
    for (int frame = -3; frame <= 1; ++frame)
        EXPECT_EQ(std::filesystem::exists(dir.file("step." + std::to_string(frame) + ".bin")), frame % 2 != 0);

    Bytes ply = readFile(dir.file("a.ply"));
    // One byte short, the body no longer holds what the header promises, and the reader has to
    // notice instead of filling in the rest.
    ply.pop_back();
    EXPECT_THAT(runStandin("export" + kExporter + "--in " + dir.write("cut.ply", ply)).output, HasSubstr("cut short"));
    // Replaces the input of the earlier cook, so the very same command line now has to fail.
    dir.write("in.3.bin", "junk");
    const ProgramRun failed = runStandin(cook);
    EXPECT_EQ(failed.status, 1);
    EXPECT_THAT(failed.output, HasSubstr("error: The input is not a Vortana Mesh file"));
}

TEST(StandinProgram, RunsACommandThroughItsDialog)
{
    EXPECT_EQ(runStandin("describe" + kImportCommand).output, "kind command\nversion 15.0\ncommand tavo_mesh_import\n");

    const support::TempDir dir;
    const std::string parameters = "<parameters><parameter name=\"Build\"><bool>1</bool></parameter></parameters>";
    // A small scene with a version and a single mesh node whose Build parameter is on; that node
    // becomes the one created under the name vq_nimbomesher1.
    const std::string scene =
        "<vqxml><scene><parameters><parameter name=\"vortana-version\"><string>8.2.0.0</string></parameter>"
        "</parameters></scene><nodes><node name=\"Mesh\" class=\"ParticleMesh\">" +
        parameters + "</node></nodes></vqxml>";
    const ProgramRun run = runStandin("command" + kImportCommand + dir.write("scene.xml", scene));
    EXPECT_EQ(run.status, 0);
    EXPECT_THAT(run.output, StartsWith("node vq_nimbomesher1 vq_nimbomesher\n"));
    // The scene file names neither a radius nor a frame, so this value and the next come from
    // somewhere other than the file.
    EXPECT_THAT(run.output, HasSubstr("\n    radius_1=0.08\n"));
    EXPECT_THAT(run.output, HasSubstr("\n    frame=1\n"));
    EXPECT_THAT(run.output, EndsWith("\nstatus Import Successful!\n"));

    const ProgramRun failed = runStandin("command" + kImportCommand + dir.file("missing.xml"));
    EXPECT_EQ(failed.status, 1);
    // Compares the whole output, so a failed import must not list any node before its status line.
    EXPECT_EQ(failed.output, "status Invalid file name!\n");
}

TEST(StandinProgram, SaysWhatWasWrong)
{
    // Each row gives the arguments, the exit status and a part of the message. No row creates
    // a.ply, so status 2 for a bad --frames shows that the arguments are checked before the input
    // is opened. The row with -inf shows that a value may begin with a dash and still belong to
    // its option. In the last row /dev/full can be opened but refuses every write, so the error
    // has to be caught while writing.
    for (const auto& [arguments, status, message] : std::initializer_list<std::tuple<std::string, int, const char*>>{
             {"--help", 0, "Exit status"},
             {"", 2, "no command"},
             {"paint" + kMesher, 2, "no command paint"},
             {"render" + kMesher + "radius=1", 2, "no argument radius"},
             {"render" + kMesher + "scale=1", 2, "scale takes 3 numbers"},
             {"render" + kMesher + "smooth=lots", 2, "smooth takes a number"},
             {"render" + kMesher + "--set camera:iris=2", 2, "no render setting camera:iris"},
             {"render" + kMesher + "--frame", 2, "--frame needs a value"},
             {"render" + kMesher + "--frame inf", 2, "--frame takes a finite number, not \"inf\""},
             {"cook" + kImporter + "--frame -inf", 2, "--frame takes a finite number"},
             {"render" + kMesher + "--frame nan", 2, "--frame takes a finite number"},
             {"describe" + kImporter, 0, "range range \"0 0\""},
             {"cook" + kImporter + "size=1", 2, "no parameter size"},
             {"cook" + kImporter + "'scale=2*(1'", 2, "bracket"},
             {"cook" + kExporter, 1, "no surface operator"},
             {"export" + kExporter, 2, "needs --in"},
             {"export" + kExporter + "--in a.ply --frames 1:5:0", 2, "--frames needs a step of at least 1"},
             {"export" + kExporter + "--in a.ply --frames 5:1", 2, "--frames ends before it starts"},
             {"export" + kExporter + "--in a.ply --frames 1.5:3", 2, "FIRST:LAST:STEP in whole numbers"},
             {"export" + kExporter + "--in a.ply --frames 1:2:3:4", 2, "FIRST:LAST:STEP in whole numbers"},
             {"export" + kExporter + "--in a.ply --frames 1:3e9", 2, "FIRST:LAST:STEP in whole numbers"},
             {"export" + kExporter + "--in a.ply 'f=1 5 2'", 2, "not from f"},
             {"command" + kImportCommand, 2, "command takes one scene file"},
             {"command" + kMesher + "scene.xml", 1, "installs no command"},
             {"cook" + kImporter + "'scale=$BOGUS'", 2, "scale: cannot read the expression \"$BOGUS\""},
             {"cook" + kImporter + "'vel_in=1 1e400 0'", 2, "vel_in: cannot read the expression \"1e400\": the number"},
             {"render missing.so", 1, "cannot load"},
             {"render" + kMesher + "--out /dev/full", 1, "cannot write /dev/full"}}) {
        const ProgramRun run = runStandin(arguments);
        EXPECT_EQ(run.status, status) << arguments;
        EXPECT_THAT(run.output, HasSubstr(message));
    }
}

TEST(StandinProgram, ReadsOnlyARegularPlyFileWithinItsHeaderBound)
{
    const support::TempDir dir;
    const std::string fifo = dir.file("fifo");
    // Nothing ever opens the other end of this pipe, so a plain blocking open for reading would
    // hang the test.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // The header is cut at the vertex count, so the rows below can put a good or a bad count
    // between the two pieces.
    const std::string header = "ply\nformat binary_little_endian 1.0\nelement vertex ";
    const std::string vertices = "\nproperty float x\nproperty float y\nproperty float z\nend_header\n";
    std::string endless = header + "1" + vertices;
    // Padding before end_header makes an otherwise valid header longer than the 65536 bytes
    // allowed, so the length alone is what gets it refused.
    endless.insert(endless.find("end_header"), std::string(70'000, ' ') + "\n");
    for (const auto& [input, message] : std::initializer_list<std::pair<std::string, std::string>>{
             // Neither holds the reading: the one waits for a writer, the other has no end.
             {fifo, "cannot read " + fifo + ": it is not a regular file"},
             {"/dev/zero", "cannot read /dev/zero: it is not a regular file"},
             {dir.path(), "it is not a regular file"},
             {dir.file("none.ply"), "No such file or directory"},
             {dir.write("zeros.ply", Bytes(1'000'000)), "it is no PLY file"},
             {dir.write("endless.ply", endless), "its header does not end within 65536 bytes"},
             {dir.write("negative.ply", header + "-5" + vertices), "vertex count \"-5\" is no whole number"},
             {dir.write("huge.ply", header + "3e9" + vertices), "vertex count \"3e9\" is no whole number"}}) {
        const ProgramRun run = runStandin("export" + kExporter + "--in " + input + " file_name=" + dir.file("out"));
        EXPECT_EQ(run.status, 1) << input;
        EXPECT_THAT(run.output, HasSubstr(message));
        // Refused input must leave no output behind. The rows share one output name, so a file
        // made by any of them would be found here.
        EXPECT_FALSE(std::filesystem::exists(dir.file("out")));
    }
}

} // namespace
} // namespace support
