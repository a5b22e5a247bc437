/*
 * Installs the build tree below a temporary prefix with CMake, checks that the listed files arrive
 * there, and then runs the installed program on installed plug-ins to describe, render and cook.
 * The steps share that one prefix, and the render and the cook read the same particle cache.
 */
#include "tests/support/hosted/built_files.h"
#include "tests/support/particle_files.h"
#include "tests/support/temp_dir.h"

#include <gmock/gmock.h>

#include <filesystem>

namespace support {
namespace {

using namespace testing;

TEST(Install, PutsThePlugInsWhereTheHostLooksAndTheInstalledStandinRunsThem)
{
    const TempDir dir;
    const std::string prefix = dir.file("host");
    const ProgramRun install =
        runCommand("'" TAVO_CMAKE_COMMAND "' --install '" TAVO_BUILD_DIR "' --prefix '" + prefix + "'");
    // Stops the test on failure, since everything below reads the prefix that this command fills.
    ASSERT_EQ(install.status, 0) << install.output;

    // A missing file does not end the loop, so one run names all that are absent.
    for (const char* file :
         {"bin/standin", "dso/mantra/VRAY_TAVO_nimboMesher.so", "dso/mantra/VRAY_TAVO_stravoMesh.so",
          "dso/mantra/VRAY_TAVO_nimboParticler.so", "dso/mantra/VRAY_TAVO_cloud.so", "dso/SOP_TAVO_Mesher_Display.so",
          "dso/SOP_TAVO_Particle_Display.so", "dso/SOP_VQ_Particle_Import.so", "dso/SOP_VQ_Mesh_Import.so",
          "dso/ROP_VQ_Particle_Export.so", "dso/ROP_VQ_Mesh_Export.so", "dso/ROP_VQ_SD_Export.so",
          "dso/CMD_TAVO_MeshImport.so", "help/nodes/sop/vq_particle_import.txt", "help/nodes/sop/vq_mesh_import.txt",
          "help/nodes/sop/tavo_mesher_display.txt", "help/nodes/sop/vq_rarticle_display.txt",
          "config/Applications/TAVO_MeshImport/TAVO_MeshImport.ui"})
        EXPECT_TRUE(std::filesystem::is_regular_file(prefix + "/" + file)) << file;

    // The installed program finds its library below the prefix and runs the installed plug-ins.
    const std::string standin = "'" + prefix + "/bin/standin' ";
    const std::string mesher = " '" + prefix + "/dso/mantra/VRAY_TAVO_nimboMesher.so' ";
    EXPECT_THAT(runCommand(standin + "describe" + mesher).output, StartsWith("kind render procedural\nversion 14.0\n"));
    const std::string cache = dir.write("drop.bin", packBin({{}}));
    const ProgramRun render = runCommand(standin + "render" + mesher + "file_path_1=" + cache);
    EXPECT_EQ(render.status, 0) << render.output;
    // A count may not begin with 0, so a render that succeeds but makes no mesh still fails here.
    EXPECT_THAT(render.output, ContainsRegex("\nobjects 1 points [1-9][0-9]* primitives [1-9][0-9]*\n$"));
    const ProgramRun cook =
        runCommand(standin + "cook '" + prefix + "/dso/SOP_VQ_Particle_Import.so' range='1 1' fname=" + cache);
    EXPECT_EQ(cook.status, 0) << cook.output;
    // The cache must come back as exactly one point; the space after the 1 keeps a count such as
    // 10 from matching.
    EXPECT_THAT(cook.output, StartsWith("objects 1 points 1 "));
}

} // namespace
} // namespace support
