#include "tests/support/hosted/built_files.h"
#include "tests/support/particle_files.h"
#include "tests/support/temp_dir.h"

#include <gmock/gmock.h>

#include <filesystem>
#include <sstream>

#include <sys/stat.h>

namespace {

using namespace support;
using namespace testing;

/// How many lines of `text` hold `words`.
std::size_t linesWith(const std::string& text, const std::string& words)
{
    std::size_t count = 0;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) count += line.find(words) != std::string::npos;
    return count;
}

// Every procedural that reads cache slots names the slot and the file that it leaves out, rather than read a FIFO
// without end or wait for one; a missing default file of an unused slot stays silent.
TEST(CacheSlots, ASlotWhoseFileIsNoRegularFileIsRefusedByNameAndAnEmptyRenderSaysWhyEachSlotGaveNone)
{
    const support::TempDir dir;
    const std::string fifo = dir.file("fifo.bin"), folder = dir.file("folder.bin"), missing = dir.file("missing.bin");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::filesystem::create_directory(folder);
    const std::string usable = dir.write("drop.bin", packBin({{.position = {1, 2, 3}}}));
    const std::string noRegular = " is no regular file";

    struct Case {
        std::string arguments;
        std::string reasons; ///< Of a render that reads no cache; empty where one is read.
        std::string refused; ///< The slot refused beside a cache that is read.
    };
    const Case cases[] = {
        {"file_path_1=" + fifo, "file_path_1 " + fifo + noRegular, ""},
        {"file_path_1=" + fifo + " wait_1=1", "file_path_1 " + fifo + noRegular, ""},
        {"file_path_2=/dev/zero", "file_path_2 /dev/zero" + noRegular, ""},
        {"file_path_1=" + folder + " file_path_3=" + missing,
         "file_path_1 " + folder + noRegular + "; file_path_3 " + missing + " cannot be read", ""},
        {"file_path_1=" + folder + " file_path_2=" + usable + " file_path_3=" + missing, "",
         "Particle cache refused: file_path_1 " + folder + noRegular},
    };
    const std::pair<std::string, std::string> procedurals[] = {
        {"VRAY_TAVO_nimboMesher", "No particle cache of this frame is read: "},
        {"VRAY_TAVO_stravoMesh", "No particle cache of this frame is read: "},
        {"VRAY_TAVO_nimboParticler", "No particle is rendered: no particle cache of this frame is read: "},
    };
    for (const auto& [plugin, noneLeft] : procedurals)
        for (const Case& c : cases) {
            SCOPED_TRACE(plugin + " " + c.arguments);
            const ProgramRun run = runStandin("render " + pluginPath(plugin) + " axis=0 " + c.arguments);
            EXPECT_EQ(run.status, 0);
            EXPECT_THAT(run.output, Not(HasSubstr("def.bin")));
            if (c.reasons.empty()) {
                EXPECT_THAT(run.output, HasSubstr(c.refused + "\n"));
                EXPECT_THAT(run.output, Not(HasSubstr("points 0 ")));
                EXPECT_THAT(run.output, Not(HasSubstr("missing.bin")));
                continue;
            }
            EXPECT_THAT(run.output, HasSubstr(noneLeft + c.reasons + "\n"));
            EXPECT_EQ(linesWith(run.output, "file_path_"), 1U);
            EXPECT_EQ(linesWith(run.output, "is rendered") + linesWith(run.output, "Nothing is meshed"), 1U);
            EXPECT_THAT(run.output, HasSubstr("points 0 primitives 0"));
        }
}

} // namespace
