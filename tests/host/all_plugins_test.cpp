// All twelve plug-ins in one process, as a host that has every one of them installed holds them.

#include "host/library/command_line.h"
#include "host/library/dialog_state.h"
#include "host/library/renderer.h"
#include "host/library/scene.h"
#include "host/library/text.h"
#include "tests/support/hosted/built_files.h"
#include "tests/support/hosted/host_geometry.h"
#include "tests/support/mesh_files.h"
#include "tests/support/particle_files.h"
#include "tests/support/temp_dir.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <thread>

#include <dlfcn.h>
#include <elf.h>

namespace support {
namespace {

using namespace testing;
using standin::Scene;

struct Deliverable {
    const char* name;
    const char* hostVersion;
    bool carriesCore;
    bool carriesParticler = false;
    bool carriesCloud = false;
};

const Deliverable kDeliverables[] = {
    {"VRAY_TAVO_nimboMesher", "14.0", true},
    {"VRAY_TAVO_stravoMesh", "15.0", true},
    {"VRAY_TAVO_nimboParticler", "14.0", true, true},
    {"VRAY_TAVO_cloud", "14.0", true, false, true},
    {"SOP_TAVO_Mesher_Display", "15.0", true, true},
    {"SOP_TAVO_Particle_Display", "15.0", true, true},
    {"CMD_TAVO_MeshImport", "15.0", true},
    {"SOP_VQ_Particle_Import", "15.0", false},
    {"SOP_VQ_Mesh_Import", "15.0", false},
    {"ROP_VQ_Particle_Export", "15.0", false},
    {"ROP_VQ_Mesh_Export", "15.0", false},
    {"ROP_VQ_SD_Export", "14.0", false},
};

/// The names that a shared library defines: all of them, and those that it exports.
struct Symbols {
    std::vector<std::string> defined;
    std::vector<std::string> exported;
};

template <class Record>
Record recordAt(const Bytes& file, std::size_t offset)
{
    if (offset + sizeof(Record) > file.size()) throw std::runtime_error("the library ends early");
    Record record;
    std::memcpy(&record, file.data() + offset, sizeof record);
    return record;
}

/// Reads the symbol tables of a 64-bit ELF file. Symbols that it only refers to are left out.
Symbols symbolsOf(const std::string& path)
{
    const Bytes file = readFile(path);
    const auto header = recordAt<Elf64_Ehdr>(file, 0);
    if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64)
        throw std::runtime_error(path + " is no 64-bit library");
    const auto section = [&](std::size_t index) {
        return recordAt<Elf64_Shdr>(file, header.e_shoff + index * sizeof(Elf64_Shdr));
    };
    Symbols symbols;
    for (std::size_t index = 0; index < header.e_shnum; ++index) {
        const Elf64_Shdr table = section(index);
        if (table.sh_type != SHT_SYMTAB && table.sh_type != SHT_DYNSYM) continue;
        const Elf64_Shdr names = section(table.sh_link);
        for (std::size_t entry = 0; entry < table.sh_size / sizeof(Elf64_Sym); ++entry) {
            const auto symbol = recordAt<Elf64_Sym>(file, table.sh_offset + entry * sizeof(Elf64_Sym));
            if (symbol.st_shndx == SHN_UNDEF || symbol.st_name == 0) continue;
            const std::string name(reinterpret_cast<const char*>(file.data()) + names.sh_offset + symbol.st_name);
            symbols.defined.push_back(name);
            if (table.sh_type == SHT_DYNSYM) symbols.exported.push_back(name);
        }
    }
    return symbols;
}

/// Whether a 64-bit ELF library has a segment of thread-local storage. The host opens a plug-in at run time, so each
/// thread's first use of such storage asks for memory, and where none is left the C library ends the process.
bool holdsThreadLocals(const std::string& path)
{
    const Bytes file = readFile(path);
    const auto header = recordAt<Elf64_Ehdr>(file, 0);
    for (std::size_t index = 0; index < header.e_phnum; ++index)
        if (recordAt<Elf64_Phdr>(file, header.e_phoff + index * sizeof(Elf64_Phdr)).p_type == PT_TLS) return true;
    return false;
}

/// A part of the core's product interface. The core's headers that need no library, such as its vectors, may be
/// compiled into any plug-in; what they define lies in another namespace.
bool isCore(const std::string& name)
{
    for (const char* prefix : {"_ZN4TAVO", "_ZNK4TAVO", "getTAVO", "importXMLVortanaScene"})
        if (name.starts_with(prefix)) return true;
    return false;
}

bool isLoaded(const std::string& path)
{
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (handle) dlclose(handle);
    return handle != nullptr;
}

// The process-wide clock of the core, called through a plug-in's own exports: each copy of the core has its own.
using GetInstance = void*();
using StartClock = void(void*);
using ReadClock = const char*(void*);
constexpr const char* kGetInstance = "_ZN4TAVO4v5_016TimeMemoryStatus11getInstanceEv";
constexpr const char* kStartClock = "_ZN4TAVO4v5_016TimeMemoryStatus5startEv";
constexpr const char* kReadClock = "_ZN4TAVO4v5_016TimeMemoryStatus9getStatusEv";

/// The seconds of " 1.500000 secs, 12.000000 Mb".
double secondsOf(const standin::Plugin& plugin)
{
    void* clock = plugin.find<GetInstance>(kGetInstance)();
    return std::stod(plugin.find<ReadClock>(kReadClock)(clock));
}

TEST(AllPlugins, LoadIntoOneProcessRunEachKeepTheirOwnCoreAndUnload)
{
    const TempDir dir;
    const std::string particles = dir.write(
        "blob.bin",
        packBin(particlesAt(std::vector<corvane::Vector3F>({{0, 0, 0}, {0.1F, 0, 0}, {0, 0.1F, 0}, {0, 0, 0.1F}}))));
    dir.write("mesh.1.bin",
              MeshBinFile{.positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, .triangles = {{0, 1, 2}}}.bytes());
    {
        std::map<std::string, standin::Plugin> plugins;
        for (const Deliverable& deliverable : kDeliverables) {
            const standin::Plugin& plugin =
                plugins.try_emplace(deliverable.name, pluginPath(deliverable.name)).first->second;
            EXPECT_EQ(plugin.hostVersion(), deliverable.hostVersion) << deliverable.name;
            ASSERT_TRUE(isLoaded(plugin.path()));

            const Symbols symbols = symbolsOf(plugin.path());
            ASSERT_THAT(symbols.exported, Contains("HoudiniDSOVersion"));
            EXPECT_FALSE(holdsThreadLocals(plugin.path())) << deliverable.name;
            // The carriers export the core's product interface; the small plug-ins hold no part of it, hidden or not.
            if (deliverable.carriesCore) {
                EXPECT_THAT(symbols.exported, Contains(Truly(isCore))) << deliverable.name;
                // The particler and the cloud builder sit only in the plug-ins that use them.
                EXPECT_EQ(std::ranges::count(symbols.exported, "getTAVOParticles"), deliverable.carriesParticler)
                    << deliverable.name;
                EXPECT_EQ(std::ranges::count(symbols.exported, "getTAVOCloudParameters"), deliverable.carriesCloud)
                    << deliverable.name;
            } else {
                EXPECT_THAT(symbols.defined, Not(Contains(Truly(isCore)))) << deliverable.name;
                EXPECT_THAT(symbols.exported, Each(AnyOf(StartsWith("Houdini"), "newSopOperator", "newDriverOperator")))
                    << deliverable.name;
                EXPECT_EQ(plugin.find<GetInstance>(kGetInstance), nullptr) << deliverable.name;
            }
        }

        // Each plug-in that carries the core has a clock of its own.
        std::set<void*> clocks;
        for (const auto& [name, plugin] : plugins)
            if (const auto getInstance = plugin.find<GetInstance>(kGetInstance)) clocks.insert(getInstance());
        EXPECT_EQ(clocks.size(), 7U);
        // Started through one plug-in, the clock is not started through the other: that one starts when asked later.
        const standin::Plugin& mesher = plugins.at("VRAY_TAVO_nimboMesher");
        const standin::Plugin& stravo = plugins.at("VRAY_TAVO_stravoMesh");
        mesher.find<StartClock>(kStartClock)(mesher.find<GetInstance>(kGetInstance)());
        const auto startedFirst = std::chrono::steady_clock::now();

        for (const auto& [name, arguments] : std::initializer_list<std::pair<const char*, std::string>>{
                 {"VRAY_TAVO_nimboMesher", "file_path_1=" + particles},
                 {"VRAY_TAVO_stravoMesh", "file_path_1=" + particles + " radius_1=0.1"},
                 {"VRAY_TAVO_nimboParticler", "file_path_1=" + particles},
                 {"VRAY_TAVO_cloud", "file_path_1=" + particles + " radius_scale_1=0.5"}}) {
            standin::Renderer renderer(plugins.at(name));
            for (const std::string& assignment : standin::split(arguments))
                renderer.setArgument(assignment.substr(0, assignment.find('=')),
                                     assignment.substr(assignment.find('=') + 1));
            EXPECT_FALSE(renderer.render().objects.empty()) << name;
        }

        {
            Scene scene;
            for (const auto& [name, values] : std::initializer_list<std::pair<const char*, standin::Assignments>>{
                     {"SOP_TAVO_Mesher_Display", {{"fname1", particles}}},
                     {"SOP_TAVO_Particle_Display", {{"fname1", particles}}},
                     {"SOP_VQ_Particle_Import", {{"fname", particles}, {"range", "1 1"}}},
                     {"SOP_VQ_Mesh_Import", {{"fname", dir.file("mesh.$F.bin")}}}}) {
                auto& node = dynamic_cast<SOP_Node&>(scene.addNode(plugins.at(name)));
                Scene::set(node, values);
                EXPECT_GT(Scene::cook(node, 1).getNumPoints(), 0) << name;
                EXPECT_THAT(messagesOf(node), IsEmpty()) << name;
            }

            OBJ_Node& object = scene.addObject("geo");
            scene.addGeometry(object, "shape", [](GU_Detail& cooked, int) {
                addShape(cooked, tetrahedron());
                return true;
            });
            for (const char* name : {"ROP_VQ_Particle_Export", "ROP_VQ_Mesh_Export", "ROP_VQ_SD_Export"}) {
                const std::string file = dir.file(std::string(name) + ".out");
                auto& driver = dynamic_cast<ROP_Node&>(scene.addNode(plugins.at(name)));
                Scene::set(driver,
                           {{"file_name", file},
                            {name == std::string("ROP_VQ_SD_Export") ? "soppath1" : "soppath", "/obj/geo/shape"}});
                EXPECT_TRUE(Scene::render(driver, 1, 1)) << name;
                EXPECT_GT(readFile(file).size(), 0U) << name;
            }

            const std::filesystem::path folder = std::filesystem::path(pluginPath("CMD_TAVO_MeshImport")).parent_path();
            setenv("HH", folder.parent_path().c_str(), 1);
            unsetenv("HOUDINI_UI_PATH");
            scene.addRenderNodeTypes(folder);
            standin::CommandLine commands;
            commands.load(plugins.at("CMD_TAVO_MeshImport"));
            EXPECT_EQ(commands.run("tavo_mesh_import"), "");
            AP_Interface& dialog = *standin::DialogState::open().at(0);
            standin::DialogState::enterFile(
                dialog,
                dir.write("scene.xml",
                          "<vqxml><scene><parameters><parameter name=\"vortana-version\"><string>8.2.0.0</string>"
                          "</parameter></parameters></scene><nodes><node name=\"Mesh\" "
                          "class=\"ParticleMesh\"><parameters><parameter "
                          "name=\"Build\"><bool>1</bool></parameter></parameters></node></nodes></vqxml>"));
            standin::DialogState::press(dialog);
            EXPECT_EQ(standin::DialogState::status(dialog), "Import Successful!");
        }

        std::this_thread::sleep_until(startedFirst + std::chrono::milliseconds(50));
        const double gap = std::chrono::duration<double>(std::chrono::steady_clock::now() - startedFirst).count();
        stravo.find<StartClock>(kStartClock)(stravo.find<GetInstance>(kGetInstance)());
        const double sinceFirst = secondsOf(mesher), sinceSecond = secondsOf(stravo);
        EXPECT_GE(sinceFirst - sinceSecond, gap - 0.001);
    }

    // A plug-in that has used HDF5 keeps itself loaded until the process ends, since HDF5's own shutdown would run
    // while the host still holds its handles (see core/alembic/hdf5_access.h). None of these runs reads or writes an
    // HDF5 archive, so every plug-in goes when its last handle is closed.
    for (const Deliverable& deliverable : kDeliverables)
        EXPECT_FALSE(isLoaded(pluginPath(deliverable.name))) << deliverable.name;
}

} // namespace
} // namespace support
