/*
 * Checks the archive reader against sample files of the Ogawa and HDF5 back ends, and the mesh
 * writer against a sample mesh. `Listing` walks a whole archive into text lines, sampling numbers
 * and transforms; `expectAsListed` compares these with an expected text file, and the damage tests
 * use the same walk to touch everything in a broken file. A broken file may fail only with an
 * `ArchiveError`: another exception fails the test. Two tests also set the HDF5 library's error
 * handler, to see that reading leaves it in place.
 */
#include "core/alembic/archive.h"

#include "core/alembic/hdf5_access.h"
#include "core/alembic/mesh_archive_writer.h"
#include "core/alembic/schemas.h"
#include "core/foundation/io/byte_reader.h"
#include "tests/support/byte_packer.h"

#include <dlfcn.h>
#include <gmock/gmock.h>
#include <zlib.h>

#include <fstream>
#include <sstream>

namespace corvane::alembic {
namespace {

using hdf5::Handle;
using support::BytePacker;
using support::Bytes;
using support::readFile;
using testing::ElementsAre;
using Lines = std::vector<std::string>;

std::string samplePath(const std::string& name)
{
    return ALEMBIC_SAMPLES "/" + name;
}

/// An archive's content, with objects and properties in the wording of the expected files.
struct Listing {
    Lines lines;
    /// The cycle if there is one, the largest sample count and the times of each sampling.
    std::vector<double> samplings;
    // In the order of the walk, parents before children. `expectAsListed` counts on it to pair
    // each transform with its line in the expected file.
    std::vector<Xform> transforms;

    explicit Listing(const std::string& path)
    {
        // The archive ends with the constructor, while the matrices are still read from
        // `transforms` later, so an `Xform` must keep alive what it reads from.
        const Archive archive(path);
        for (const TimeSampling& sampling : archive.timeSamplings()) {
            // An acyclic sampling has no cycle to list, so its numbers start with the largest
            // sample count.
            if (!sampling.acyclic) samplings.push_back(sampling.cycle);
            samplings.push_back(sampling.maxSamples);
            samplings.insert(samplings.end(), sampling.times.begin(), sampling.times.end());
        }
        addObject(archive.top(), "");
    }

    void addObject(const Object& object, const std::string& path)
    {
        const auto children = object.children();
        const Metadata& metadata = object.metadata();
        const auto shown = path.empty() ? "_ai_Application=" + std::string(metadata["_ai_Application"]) : metadata.text;
        lines.push_back(formatText("object %s children=%zu {%s}", path.empty() ? "/" : path.c_str(), children.size(),
                                   shown.c_str()));
        addProperties(object.properties(), "");
        // A matrix is read at once and dropped, so that a damaged transform fails during the walk,
        // where `reads` sees it.
        if (Xform::matches(object)) transforms.emplace_back(object).matrix();
        for (const Object& child : children) addObject(child, path + '/' + child.name());
    }

    void addProperties(const Property& compound, const std::string& prefix)
    {
        auto properties = compound.properties();
        // Sorted by name, so that the listing does not depend on the order in which an archive
        // stores its properties.
        std::ranges::sort(properties, {}, &Property::name);
        for (const Property& property : properties) {
            const std::string path = prefix + property.name();
            const std::string head = property.isCompound() ? "compound " + path : describeSamples(property, path);
            lines.push_back("  " + head + " {" + property.metadata().text + '}');
            addProperties(property, path + '/');
        }
    }

    static std::string describeSamples(const Property& property, const std::string& path)
    {
        // One checksum runs on over the samples, at most 16 of them. Empty samples are passed over
        // because zlib's `crc32` returns 0 for a null buffer, which would wipe out the sum so far.
        uLong crc = 0;
        // A damaged count may be billions.
        for (uint32_t i = 0; i < std::min(property.sampleCount(), 16u); ++i)
            if (const auto bytes = property.values<uint8_t>(i); !bytes.empty())
                crc = crc32(crc, bytes.data(), bytes.size());
        return formatText("%s %s %s*%u samples=%u sampling=%u crc=%08lx",
                          property.kind() == PropertyKind::Scalar ? "scalar" : "array", path.c_str(),
                          infoOf(property.dataType().base).name.data(), property.dataType().extent,
                          property.sampleCount(), property.timeSampling(), crc);
    }
};

/// The words of `line` that are numbers, alone or after a '='.
std::vector<double> numbersIn(std::string line)
{
    std::ranges::replace(line, '=', ' ');
    std::istringstream words(line);
    std::vector<double> numbers;
    // The last character decides, so `-1.5` counts while `local[2]:` does not. From `max=3 0.5
    // times` come 3 and 0.5.
    for (std::string word; words >> word;)
        if (isDigit(word.back())) numbers.push_back(parseDouble(word));
    return numbers;
}

void expectAsListed(const std::string& path, const std::string& expectedPath)
{
    SCOPED_TRACE(path);
    const Listing listing(path);
    Lines lines;
    std::vector<double> samplings;
    std::size_t transforms = 0;
    std::ifstream expected(expectedPath);
    for (std::string line; std::getline(expected, line);) {
        if (line.ends_with('}')) lines.push_back(line);
        if (line.starts_with("  xform")) ++transforms;
        if (line.starts_with("sampling")) {
            const auto numbers = numbersIn(line);
            // The line's first number has no counterpart in `Listing` and is dropped. The line
            // must hold at least one number, or the range would start past its end.
            samplings.insert(samplings.end(), numbers.begin() + 1, numbers.end());
        }
        if (line.starts_with("    local[")) {
            // The prefix `    local[` is 10 characters long, so `    local[2]: ...` asks for
            // sample 2. The line must follow its xform line: before the first one, `transforms -
            // 1` wraps around and `at` throws.
            const Matrix4D matrix = listing.transforms.at(transforms - 1).matrix(parseUnsigned(line.substr(10)));
            EXPECT_THAT((std::bit_cast<std::array<double, 16>>(matrix)),
                        testing::Pointwise(testing::DoubleNear(1e-9), numbersIn(line.substr(line.find(':')))));
        }
    }
    // An expected file that does not open gives no lines and fails here, as a listing holds at
    // least the line of the top object.
    EXPECT_EQ(listing.lines, lines);
    EXPECT_EQ(listing.samplings, samplings);
}

TEST(Archive, SamplesOfBothBackEndsReadAsTheLibraryReadsThem)
{
    int archives = 0;
    for (const auto& entry : std::filesystem::directory_iterator(ALEMBIC_SAMPLES)) {
        if (entry.path().extension() != ".abc") continue;
        // Both extensions are taken off, so `points_box.ogawa.abc` is compared with
        // `points_box.expected.txt`, and an HDF5 sample of the same name would share that file.
        expectAsListed(entry.path(), samplePath(entry.path().stem().stem().string() + ".expected.txt"));
        ++archives;
    }
    // Keeps the loop from passing on a directory that lacks samples. The number must change when a
    // sample is added or removed.
    EXPECT_EQ(archives, 21);
}

TEST(Archive, SchemasAndTypesAreChecked)
{
    const Object top = Archive(samplePath("points_box.ogawa.abc")).top();
    const auto child = top.findChild("particles");
    ASSERT_TRUE(child);
    const Object& object = *child;
    EXPECT_TRUE(Points::matches(object));
    EXPECT_FALSE(PolyMesh::matches(object));
    // The braces matter: as a statement, `PolyMesh(object);` would declare a new variable named
    // `object` instead of converting the one above.
    EXPECT_THROW(PolyMesh{object}, ArchiveError);
    EXPECT_THROW(Xform{top}, ArchiveError);

    const Points points(object);
    EXPECT_THAT(points.ids(99), ElementsAre(7, 8, 9, 10));
    EXPECT_TRUE(points.velocities().empty());
    const auto age = points.parameter("age"), texture = points.parameter("texture");
    ASSERT_TRUE(age && texture);
    EXPECT_THROW(age->values<int32_t>(), ArchiveError);
    EXPECT_THROW(texture->values<Vector3F>(), ArchiveError);
}

TEST(Archive, AnIndexedParameterIsExpanded)
{
    const PolyMesh sheet(Archive(samplePath("scene.ogawa.abc")).top().children()[0].children()[0].children()[0]);
    // The sheet has four distinct corners but eight values. The second four come as b, a, d, c, so
    // they show that the index is followed and the values are not merely repeated.
    const Float2 a{0, 0}, b{1, 0}, c{1, 1}, d{0, 1};
    const auto uvs = sheet.uvs();
    ASSERT_TRUE(uvs);
    EXPECT_THAT(uvs->values<Float2>(), ElementsAre(a, b, c, d, b, a, d, c));
}

class ArchiveFile : public testing::Test {
protected:
    /// Reads everything; any failure but an `ArchiveError` passes through.
    bool reads(std::span<const uint8_t> bytes)
    {
        try {
            const Listing everything(dir_.write("damaged.abc", bytes));
            return true;
        } catch (const ArchiveError&) {
            return false;
        }
    }

    // Declared before `path_`, whose initializer uses it.
    support::TempDir dir_;
    std::string path_ = dir_.file("mesh.abc");
};

TEST_F(ArchiveFile, CutShortFailsQuietlyAndLeavesTheHostsErrorHandler)
{
    int reports = 0;
    const H5E_auto2_t count = [](hid_t, void* counter) { return ++*static_cast<int*>(counter); };
    H5Eset_auto2(H5E_DEFAULT, count, &reports);
    for (const char* name : {"scene.ogawa.abc", "scene.hdf5.abc"}) {
        const Bytes whole = readFile(samplePath(name));
        // The length stays below the whole, so each cut must fail. As 97 is 1 more than a multiple
        // of 8, successive cuts move through all the positions within an 8-byte word.
        for (std::size_t size = 0; size < whole.size(); size += 97)
            EXPECT_FALSE(reads(std::span(whole).first(size))) << name << ' ' << size;
    }
    // None of the failures above may reach the handler that the host has set, and none may leave a
    // file open.
    EXPECT_EQ(reports, 0);
    EXPECT_EQ(H5Fget_obj_count(H5F_OBJ_ALL, H5F_OBJ_FILE), 0);
    // Closing an invalid identifier is a deliberate error. Its one report proves that the handler
    // is still installed, so the 0 above was not due to a lost handler.
    H5Gclose(H5I_INVALID_HID);
    EXPECT_EQ(reports, 1);
    // The handler points to the local `reports` and must not outlast it.
    H5Eset_auto2(H5E_DEFAULT, nullptr, nullptr);
}

TEST_F(ArchiveFile, UnloadingAPlugInLeavesTheHostsErrorHandler)
{
    H5E_auto2_t handler = [](hid_t, void*) { return 0; };
    H5Eset_auto2(H5E_DEFAULT, handler, nullptr);
    void* module = dlopen(ARCHIVE_MODULE, RTLD_NOW);
    ASSERT_TRUE(module);
    const auto opensArchive = reinterpret_cast<bool (*)(const char*)>(dlsym(module, "opensArchive"));
    // The expected text is no archive, so the module's reader runs and fails before it is
    // unloaded.
    EXPECT_FALSE(opensArchive(samplePath("mesh.expected.txt").c_str()));
    dlclose(module);
    // `handler` is overwritten with what the library now holds. Null would mean that its reports
    // had been left switched off.
    H5Eget_auto2(H5E_DEFAULT, &handler, nullptr);
    EXPECT_TRUE(handler);
}

TEST_F(ArchiveFile, AnyDamagedOgawaByteReadsOrFailsCleanly)
{
    const Bytes whole = readFile(samplePath("scene_instance.ogawa.abc"));
    int failures = 0;
    for (std::size_t i = 0; i < whole.size(); ++i) {
        Bytes damaged = whole;
        damaged[i] ^= 0xFF;
        failures += !reads(damaged);
    }
    // Not every flipped byte can be noticed, as a changed sample value is still a value. The floor
    // shows that damage is detected at all.
    EXPECT_GT(failures, 500);
}

TEST_F(ArchiveFile, LoopsFail)
{
    const Bytes whole = readFile(samplePath("scene_instance.ogawa.abc"));
    const auto word = [&](uint64_t offset) { return ByteReader(std::span(whole).subspan(offset)).little<uint64_t>(); };
    // An Ogawa file has the offset of its root group at byte 8. A group is a count and then its
    // children's offsets, 8 bytes each, so 24 bytes in is the third child, here the top object's
    // group. Its second child, 16 bytes in, is then made to point back at the group itself.
    const uint64_t top = word(word(8) + 24);
    EXPECT_FALSE(reads(BytePacker().raw(whole).patch(top + 16, BytePacker().u64(top)).bytes()));

    // The path is 8 bytes long, and the replacements are written with that length, so nothing
    // behind it moves. Of the four targets only `/a` still reads.
    const auto source = std::ranges::search(whole, std::string_view("/a/shape")).begin() - whole.begin();
    for (const auto& [target, sound] : {std::pair{"/a", true}, {"/b", false}, {"/b/copy", false}, {"/c", false}})
        EXPECT_EQ(reads(BytePacker().raw(whole).patch(source, BytePacker().text(target, 8)).bytes()), sound) << target;

    const std::string path = dir_.write("loop.abc", readFile(samplePath("scene_instance.hdf5.abc")));
    {
        // The handle lives in a block of its own, so that the file is closed before `Listing`
        // opens it.
        const Handle file(H5Fopen(path.c_str(), H5F_ACC_RDWR, H5P_DEFAULT));
        // The hard link makes the group its own child, so a walk would go down through
        // `/a/again/again` without end.
        H5Lcreate_hard(file, "/ABC/a", file, "/ABC/a/again", H5P_DEFAULT, H5P_DEFAULT);
    }
    EXPECT_THROW(Listing{path}, ArchiveError);
}

TEST_F(ArchiveFile, ADatasetLargerThanTheFileFails)
{
    const std::string path = dir_.write("huge.abc", readFile(samplePath("points_box.hdf5.abc")));
    {
        const Handle file(H5Fopen(path.c_str(), H5F_ACC_RDWR, H5P_DEFAULT));
        const char* name = "/ABC/particles/.prop/.geom/P.smp0";
        // At 4 bytes each, the values would take 12 GB. None is written, and the library does not
        // set space aside for them by default, so the file itself stays small.
        const hsize_t count = 3'000'000'000;
        // The name has to be free before a dataset can be created under it.
        H5Ldelete(file, name, H5P_DEFAULT);
        const Handle unwritten(H5Dcreate2(file, name, H5T_IEEE_F32LE, Handle(H5Screate_simple(1, &count, nullptr)),
                                          H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT));
    }
    EXPECT_THROW(Listing{path}, ArchiveError);
}

TEST_F(ArchiveFile, DamagedLinksAndLayoutsOfHdf5GroupsAndSamplesAreRefusedBeforeTheLibraryDecodesThem)
{
    // Each damage below crashed the library or made it divide by 0 as it opened the group or the sample.
    const Bytes whole = readFile(samplePath("points_frame.hdf5.abc"));
    const auto everywhere = [&](const Bytes& pattern) {
        std::vector<std::size_t> found;
        for (auto at = whole.begin();
             (at = std::search(at, whole.end(), pattern.begin(), pattern.end())) != whole.end(); ++at)
            found.push_back(at - whole.begin());
        return found;
    };
    // A link info message's head (type 2, 40 bytes) and its version 0 and flags: creation order tracked and indexed.
    // Then the largest creation index and the address of the heap, all ones in a group that keeps its links in its
    // header: shifted to a heap and an index that do lie in the file, a dense group's fails in the library.
    const Bytes linkInfo{2, 0, 0x28, 0, 0, 0, 0, 0, 0, 3};
    // The pattern is 10 bytes and the largest creation index 8, so the heap's address takes bytes
    // 18 to 25.
    const auto compact = [&](std::size_t start) {
        return std::all_of(whole.begin() + start + 18, whole.begin() + start + 26, [](uint8_t b) { return b == 0xFF; });
    };
    // A link message's head (type 6, 24 bytes), version 1, flags for a creation index, the index 0, and the name
    // ".prop" with its length.
    const Bytes propertyLink{6, 0, 0x18, 0, 0, 0, 0, 0, 1, 4, 0, 0, 0, 0, 0, 0, 0, 0, 5, '.', 'p', 'r', 'o', 'p'};
    // A data layout message's head (type 8, 24 bytes), version 3 and the class of contiguous values.
    const Bytes layout{8, 0, 0x18, 0, 0, 0, 0, 0, 3, 1};
    // Each case writes `value` at the offset `at` from the start of a message. In a link message,
    // byte 18 is the length of the name, 5 for ".prop"; 0xFF makes it 255, more than the message's
    // 24 bytes. `message` is a reference, so that the loop can tell `linkInfo` by its address.
    const struct {
        const char* what;
        const Bytes& message;
        std::size_t at;
        uint8_t value;
    } cases[] = {
        {"links in a heap without an index", linkInfo, 9, 0},
        {"links in a heap without an index by name", linkInfo, 9, 2},
        {"a link of version 0", propertyLink, 8, 0},
        {"a link whose name takes its length from the creation index", propertyLink, 9, 0},
        {"a link with a name of 0 bytes", propertyLink, 18, 0},
        {"a link with a name longer than its message", propertyLink, 18, 0xFF},
        {"a chunk with a side of 0", layout, 9, 2},
    };
    int damaged = 0;
    for (const auto& [what, message, at, value] : cases)
        for (const std::size_t start : everywhere(message)) {
            if (&message == &linkInfo && !compact(start)) continue;
            SCOPED_TRACE(testing::Message() << what << " at " << start + at);
            Bytes bytes = whole;
            bytes[start + at] = value;
            // The message is compared, and not only the type: it shows that the reader's own check
            // refused the header, rather than a later call that happened to fail.
            try {
                const Listing everything(dir_.write("damaged.abc", bytes));
                ADD_FAILURE() << "read";
            } catch (const ArchiveError& error) {
                EXPECT_STREQ(error.what(), "an object header is damaged");
            }
            ++damaged;
        }
    // A pattern that is not found in the sample would skip its cases without a failure. The count
    // demands more than three places for each of the seven cases on average.
    EXPECT_GT(damaged, 7 * 3);
}

/// The library refuses a type or a dataspace that differs from its own, where the layer's reader takes either.
herr_t expectSameForm(hid_t owner, const char* name, const H5A_info_t*, void* expectedOwner)
{
    SCOPED_TRACE(name);
    const Handle written(H5Aopen(owner, name, H5P_DEFAULT));
    const Handle expected(H5Aopen(*static_cast<hid_t*>(expectedOwner), name, H5P_DEFAULT));
    // The library answers with a positive number for equal, 0 for different and a negative one for
    // a failure, so only a comparison above 0 will do.
    EXPECT_GT(H5Sextent_equal(Handle(H5Aget_space(written)), Handle(H5Aget_space(expected))), 0);
    const Handle type(H5Aget_type(written));
    // The archive's metadata is not as long as the sample's.
    if (H5Tget_class(type) != H5T_STRING) {
        EXPECT_GT(H5Tequal(type, Handle(H5Aget_type(expected))), 0);
    }
    // Zero lets the iteration go on to the next attribute; another value would end it and become
    // its result.
    return 0;
}

void expectSameAttributeForms(const std::string& path, const std::string& expectedPath)
{
    const Handle file(H5Fopen(path.c_str(), H5F_ACC_RDONLY, H5P_DEFAULT));
    const Handle expectedFile(H5Fopen(expectedPath.c_str(), H5F_ACC_RDONLY, H5P_DEFAULT));
    for (const char* group : {"/", "/ABC", "/ABC/VQMesh/.prop/.xform", "/ABC/VQMesh/VQMeshShape/.prop/.geom"}) {
        const Handle expected(H5Gopen2(expectedFile, group, H5P_DEFAULT));
        hid_t expectedId = expected;
        EXPECT_EQ(H5Aiterate_by_name(file, group, H5_INDEX_NAME, H5_ITER_INC, nullptr, expectSameForm, &expectedId,
                                     H5P_DEFAULT),
                  0);
    }
}

TEST_F(ArchiveFile, WrittenMeshEqualsTheLibrarys)
{
    const Archive sample(samplePath("mesh.hdf5.abc"));
    const Property geom = sample.top().children()[0].children()[0].properties().get(".geom");
    // Owns the values that the spans in `mesh` point to, so it must live until the last write. The
    // vector moves its arrays as it grows, so moving an `Array` must leave its values where they
    // are.
    std::vector<Array<float>> kept;
    const auto floats = [&](const Property& property, uint32_t index = 0) {
        return std::span<const float>(kept.emplace_back(property.array<float>(index)));
    };
    const auto indices = geom.get(".faceIndices").array<int32_t>();
    const auto counts = geom.get(".faceCounts").array<int32_t>();
    MeshArchive mesh{"Vortana",
                     0,
                     0.04f,
                     7 * 0.04f,
                     "VQMesh",
                     "VQMeshShape",
                     {floats(geom.get("P")), floats(geom.get("P"), 1)},
                     indices,
                     counts,
                     floats(geom.get("N")),
                     floats(geom.get("uv")),
                     {}};
    for (const Property& parameter : geom.get(".arbGeomParams").properties())
        mesh.parameters.push_back({parameter.name(), parameter.dataType().extent, floats(parameter)});

    // Each hint must give the same listing, as compression may change how values are stored but
    // not what is read back. The file left for the comparison of attributes is that of the last
    // hint, 0.
    for (const int hint : {-1, 100, 0}) {
        mesh.compressionHint = hint;
        writeMeshArchive(path_, mesh);
        expectAsListed(path_, samplePath("mesh.expected.txt"));
    }
    expectSameAttributeForms(path_, samplePath("mesh.hdf5.abc"));
    // On Linux this device refuses each write for lack of space, so the writer must report a
    // failed write.
    EXPECT_THROW(writeMeshArchive("/dev/full", mesh), ArchiveError);
}

TEST_F(ArchiveFile, AnEmptyMeshIsWrittenEvenWithCompression)
{
    writeMeshArchive(path_, {"Vortana", 6, 1, 0, "transform", "shape", {{}, {}}, {}, {}, {}, {}, {}});
    const PolyMesh mesh(Archive(path_).top().children().at(0).children().at(0));
    EXPECT_EQ(mesh.sampleCount(), 2u);
    EXPECT_TRUE(mesh.positions(1).empty());
    EXPECT_TRUE(mesh.faceCounts().empty());
    EXPECT_FALSE(mesh.normals());

    // The library refuses a dataset of length 0.
    const Handle file(H5Fopen(path_.c_str(), H5F_ACC_RDONLY, H5P_DEFAULT));
    const Handle positions(H5Dopen2(file, "/ABC/transform/shape/.prop/.geom/P.smp0", H5P_DEFAULT));
    // The null dataspace is HDF5's way to have a dataset without elements, so an empty sample
    // still exists under its name and is counted.
    EXPECT_EQ(H5Sget_simple_extent_type(Handle(H5Dget_space(positions))), H5S_NULL);
}

} // namespace
} // namespace corvane::alembic
