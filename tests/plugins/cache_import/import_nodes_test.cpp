/*
 * Cooks the particle and mesh import nodes on small cache files and checks the points, attributes,
 * parameters and messages that result. The files are packed in memory, some of them damaged on
 * purpose, and written under a frame's number, which the node finds through a name that holds $F.
 * The fixture remembers the last node, so that a test can give it new bytes or settings and see
 * what its cache keeps; a test must therefore make a node before it cooks without naming a plugin.
 * Stored x and z come out exchanged: a stored position (1, 2, 3) is expected as (3, 2, 1).
 */
#include "tests/support/hosted/node_test.h"
#include "tests/support/mesh_files.h"
#include "tests/support/particle_files.h"

#include <filesystem>
#include <iostream>
#include <sstream>

namespace {

using namespace corvane;
using namespace support;
using namespace testing;
using standin::Assignments;
using standin::Scene;
using namespace std::literals;

constexpr const char* kParticleNode = "SOP_VQ_Particle_Import";
constexpr const char* kMeshNode = "SOP_VQ_Mesh_Import";
// The three texts stand without the file's path, which about() appends after a colon. A VPC file
// cut inside its header gives the first of them, not the second.
const std::string kCannotOpen = "Can not open Vortana Particle file for reading";
const std::string kBadHeader = "Can not read Vortana Particle file header";
const std::string kBadData = "Can not read Vortana Particle data";

/// By the entries of the "ftype" menu.
std::array<Bytes, 3> inEveryFormat(const Particles& particles)
{
    // The index must equal the "ftype" value, as tests pass the same number to both. The VPC file
    // holds only position and id, so a test of another channel has to pack its own.
    return {packBin(particles, 12), packProxy(particles, 3), VpcContents(particles).select({"position", "id"}).pack()};
}

// Holds one current node and catches what is printed to std::cerr while a test runs.
class ImportNodes : public NodeTest {
protected:
    // The stream gets its own buffer back before `printed` is destroyed, as a destructor's body
    // runs before the members go. Otherwise std::cerr would be left with a dangling buffer.
    ~ImportNodes() override { std::cerr.rdbuf(errorStream_); }

    /// Cooks `bytes` as frame 1, in the node that the last call made unless there are `values` for a new one.
    const GU_Detail& cook(std::span<const std::uint8_t> bytes, const char* plugin = nullptr, Assignments values = {})
    {
        // Each call overwrites the same file, so new bytes show on an old node only if it reads
        // the file again rather than serving its cache.
        dir.write("1", bytes);
        values.insert(values.end(), {{"fname", dir.file("$F")}, {"range", "1 1"}});
        // Without a plugin `values` has no effect, and `node` must already be set, since the next
        // line dereferences it.
        if (plugin) node = &add<SOP_Node>(plugin, values);
        return Scene::cook(*node, 1);
    }

    /// A message of the node on the file of `frame`, which it names.
    std::string about(const std::string& text, const char* frame = "1") const { return text + ": " + dir.file(frame); }

    // Null until a cook with a plugin, or the test itself, sets it. Tests that need several frames
    // or another file name assign it directly.
    SOP_Node* node = nullptr;
    /// Only the stream is diverted: what a sanitizer has to say must still be seen.
    std::stringbuf printed;

private:
    // Must stay declared after `printed`: members are initialized in the order of declaration, and
    // this initializer hands out the address of `printed` while it saves the old buffer.
    std::streambuf* errorStream_ = std::cerr.rdbuf(&printed);
};

// The particle under test is the second, at index 1, behind a default one, so that a value which
// ignores the index would show.
TEST_F(ImportNodes, BinAndProxyExchangeXAndZAndScaleOnlyPositions)
{
    // The id needs more than 32 bits. The attribute is expected to hold the low half only, 77.
    const Particles particles{{},
                              {.position = {1, 2, 3},
                               .velocity = {4, 5, 6},
                               .id = (5ULL << 32) + 77,
                               .neighbors = 9,
                               .infoBits = -1,
                               .temperature = 8}};
    // BIN comes last on purpose: the guide checks and the cook of another BIN file after the loop
    // go on with the node of the last pass.
    for (const int type : {1, 0}) {
        const GU_Detail& geometry = cook(inEveryFormat(particles)[type], kParticleNode,
                                         {{"ftype", std::to_string(type)}, {"scale", "2"}, {"display", "1"}});
        // Stored (1, 2, 3) turns into (3, 2, 1) and is doubled by the scale. The velocity below
        // has x = 6, the stored z, and not 12, as the scale leaves it alone.
        EXPECT_EQ(geometry.getPos3(1), (UT_Vector3{6, 4, 2}));
        EXPECT_THAT(attributeValues(geometry, "v"), ElementsAre(0, 6));
        // With display=1 the points are joined by a single primitive that has a vertex for each of
        // the two.
        ASSERT_EQ(geometry.getNumPrimitives(), 1);
        EXPECT_EQ(geometry.getGEOPrimitive(0).getVertexCount(), 2);
        // Of the two formats here, only BIN carries further values per particle; a proxy file
        // gives just the velocity.
        EXPECT_THAT(attributeNames(geometry), SizeIs(type == 0 ? 15 : 1));
        if (type == 1) continue;
        for (const auto& [name, value] :
             {std::pair{"id", 77}, {"num_neighbors", 9}, {"info_bits", -1}, {"temperature", 8}})
            EXPECT_THAT(attributeValues(geometry, name), ElementsAre(0, value));
    }

    // The guide is empty until bbox is set. Its box then reaches from the default particle at the
    // origin to (6, 4, 2), a volume of 48; abs() makes the check independent of which way the
    // faces turn.
    EXPECT_EQ(Scene::cookGuide(*node, 1).getNumPoints(), 0);
    Scene::set(*node, "bbox", "1");
    EXPECT_NEAR(std::abs(volume(shapeOf(Scene::cookGuide(*node, 1)))), 6 * 4 * 2, 1e-9);
    // Packed with 8 instead of 12, the file is refused at its header, though its bytes are
    // complete.
    cook(packBin(particles, 8));
    EXPECT_THAT(messagesOf(*node), ElementsAre(about(kBadHeader)));
}

// One channel of each listed type, with values that tell signed from unsigned and wide from
// narrow.
TEST_F(ImportNodes, VpcChannelsOfEveryTypeBecomeAttributes)
{
    using enum VpcType;
    VpcContents contents({{.position = {1, 2, 3}}});
    contents.select({"position"});
    // Expected values show the conversions: a 64-bit integer keeps its low 32 bits, so 2^40 + 5
    // gives 5; 16-bit and 8-bit integers are unsigned, so 0xFF gives 255; a Bool of 9 gives 1;
    // doubles are narrowed to single precision, hence 0.1F.
    const std::pair<VpcChannel, std::vector<double>> cases[] = {
        {{"a", Double3, BytePacker().f64(1, 2, 0.1).bytes()}, {1, 2, 0.1F}},
        {{"b", Float2, BytePacker().f32(3, 4).bytes()}, {3, 4}},
        {{"c", Int64, BytePacker().u64((1ULL << 40) + 5).bytes()}, {5}},
        {{"d", Int16, BytePacker().u16(0xFFFF).bytes()}, {65535}},
        {{"e", Int8, BytePacker().u8(0xFF).bytes()}, {255}},
        {{"f", Int32, BytePacker().i32(-6).bytes()}, {-6}},
        {{"g", Bool, BytePacker().u8(9).bytes()}, {1}},
        {{"h", Float, BytePacker().f32(7.5).bytes()}, {7.5}},
        {{"i", Double, BytePacker().f64(8.5).bytes()}, {8.5}},
        {{"j", Float4, BytePacker().f32(1, 2, 3, 4).bytes()}, {1, 2, 3, 4}},
    };
    for (const auto& [channel, values] : cases) contents.channels.push_back(channel);
    // A second channel named "h", of another type. The first must win: the names below list "h"
    // once, and its value stays 7.5 rather than 99.
    contents.channels.push_back({"h", Int32, BytePacker().i32(99).bytes()});
    // A channel of this name must make no attribute; it is missing from the exact list of names
    // below.
    contents.channels.push_back({"no name", Int8, {1}});

    const GU_Detail& geometry = cook(contents.pack(), kParticleNode, {{"ftype", "2"}, {"vel", "2"}});
    EXPECT_THAT(messagesOf(*node), IsEmpty());
    EXPECT_EQ(geometry.getPos3(0), (UT_Vector3{3, 2, 1}));
    // The order is part of the check and is not the order in the file, where "position" comes
    // first and "a" second.
    EXPECT_THAT(attributeNames(geometry), ElementsAre("c", "d", "e", "f", "h", "j", "b", "position", "i", "a", "g"));
    // Only the position has its x and z exchanged. The three components of "a" are compared in
    // their stored order.
    for (const auto& [channel, values] : cases)
        for (int k = 0; k < std::ssize(values); ++k)
            EXPECT_THAT(attributeValues(geometry, channel.name, k), ElementsAre(values[k]));
}

// The expected counts follow a step of 100 / lod, rounded up: 99 gives a step of 2 and 500 points,
// 33 gives 4 and 250. The sign is ignored, so -50 acts as 50, and 0 leaves a single point.
TEST_F(ImportNodes, LodKeepsEveryNthParticleInEveryFormatAndMode)
{
    Particles particles(1000);
    // The particle's index is kept in y, the one component that the exchange of x and z leaves in
    // place.
    for (int i = 0; i < 1000; ++i) particles[i].position.y = static_cast<float>(i);
    const auto files = inEveryFormat(particles);
    for (int type = 0; type < 3; ++type)
        for (const char* mode : {"0", "1", "2"}) {
            cook(files[type], kParticleNode, {{"ftype", std::to_string(type)}, {"cache", mode}});
            for (const auto& [lod, kept] :
                 {std::pair{"100", 1000}, {"99", 500}, {"-50", 500}, {"33", 250}, {"1", 10}, {"0", 1}}) {
                // Setting reload makes the node drop the frames it holds, whatever the value set.
                // The same node can thus be tried with each lod in the modes that cache.
                Scene::set(*node, {{"lod", lod}, {"reload", "0"}});
                const GU_Detail& geometry = Scene::cook(*node, 1);
                ASSERT_EQ(geometry.getNumPoints(), kept) << type << " " << mode << " " << lod;
                // Checks which particles were kept as well as how many: with 250 of 1000 kept,
                // point 2 must be particle 8.
                for (int point = 0; point < kept; ++point) ASSERT_EQ(geometry.getPos3(point).y, point * (1000 / kept));
            }
        }
}

// Enough particles that the step has to carry over from one block read to the next, with a cut
// near the end.
TEST_F(ImportNodes, LodKeepsItsStepAcrossTheBlocksOfALargeFileUpToACut)
{
    Particles particles(10'000);
    for (int i = 0; i < 10'000; ++i) particles[i].position.y = static_cast<float>(i);
    Bytes bytes = packBin(particles, 11);
    // This layout has a header of 356 bytes and records of 110. Dropping the last byte of record
    // 9901 leaves 9900 whole ones. The broken record has index 9900, a multiple of 1, 3 and 100,
    // so every step tried would pick it next, and a reader that took it half read would give one
    // point too many.
    bytes.resize(356 + 9'901 * 110 - 1);
    // A lod of 34 gives 100 / 34 = 2.94, rounded up to 3, and so 3300 points of the 9900.
    for (const auto& [lod, step] : {std::pair{"100", 1}, {"34", 3}, {"1", 100}}) {
        const GU_Detail& geometry = cook(bytes, kParticleNode, {{"lod", lod}});
        EXPECT_THAT(messagesOf(*node), ElementsAre(about(kBadData)));
        ASSERT_EQ(geometry.getNumPoints(), 9'900 / step);
        for (int point = 0; point < 9'900 / step; ++point) ASSERT_EQ(geometry.getPos3(point).y, point * step);
    }
    // The reader also reports the cut on std::cerr, which the fixture has diverted. The text
    // gathers over all passes, so only its start is compared.
    EXPECT_THAT(printed.str(), StartsWith("Vortana_Particle_File::read_part_data(): EXCEPTION: "));
}

// A menu value of 1 takes the attribute from its expression, and 2 leaves the attribute out.
TEST_F(ImportNodes, AddEvaluatesItsExpressionForEachParticle)
{
    const Particles particles{
        {.velocity = {1, 2, 3}, .id = 9, .mass = 4}, {}, {.velocity = {4, 5, 6}, .id = 9, .mass = 5}};
    // A lod of 50 keeps particles 0 and 2, so the default one between them must not appear in any
    // result.
    const GU_Detail& geometry = cook(packBin(particles), kParticleNode,
                                     {{"lod", "50"},
                                      {"vel", "1"},
                                      {"vel_in", "2*$VX $NPT 7"},
                                      {"id", "1"},
                                      {"age", "1"},
                                      {"age_in", "$MASS+$VZ"},
                                      {"mass", "2"}});
    // $VX is the velocity after the exchange: 3 and 6 for the two particles, doubled to 6 and 12.
    EXPECT_THAT(attributeValues(geometry, "v", 0), ElementsAre(6, 12));
    // $NPT counts the 3 particles of the file, not the 2 points that are kept.
    EXPECT_THAT(attributeValues(geometry, "v", 1), ElementsAre(3, 3));
    // No id_in is given, and its default yields the particle's index in the file: 0 and 2, not 0
    // and 1.
    EXPECT_THAT(attributeValues(geometry, "id"), ElementsAre(0, 2));
    // $VZ is still the file's value, 1 and 4, although the expression for the velocity has put 7
    // there. With the masses 4 and 5 this makes 5 and 9.
    EXPECT_THAT(attributeValues(geometry, "age"), ElementsAre(5, 9));
    // The mass makes no attribute, yet $MASS could be used in the expression for the age.
    EXPECT_THAT(attributeNames(geometry), Not(Contains("mass")));
    // Outside a cook the same expression gives 0: no particle's values stay behind in the
    // variables.
    EXPECT_EQ(node->evalFloat("age_in", 0, 0), 0);

    auto& state = standin::NodeState::of(*node);
    // The field age_in can be edited because age is 1. Neither force nor cache was set here, so
    // the fields that depend on them stay disabled.
    EXPECT_TRUE(state.parameter("age_in").enabled);
    EXPECT_FALSE(state.parameter("force_in").enabled || state.parameter("core").enabled);
}

// Each frame's file stores its own number in z, which the exchange brings to x, so the x of the
// point tells which file was shown.
TEST_F(ImportNodes, OffsetInvertLockAndReloadShowTheRightFrame)
{
    for (const bool isMesh : {false, true})
        for (const char* mode : {"0", "1", "2"}) {
            SCOPED_TRACE(std::string(isMesh ? "mesh " : "particles ") + mode);
            // The shift marks a second generation of the files: after writeFrames(100), file 3
            // shows 103 if it is read again and 3 if it comes from the cache.
            const auto writeFrames = [&](float shift) {
                for (int frame = 1; frame <= 9; ++frame) {
                    const Vector3F stored{0, 0, static_cast<float>(frame) + shift};
                    dir.write(std::to_string(frame),
                              isMesh ? MeshBinFile{.positions = {stored}}.bytes() : packBin({{.position = stored}}));
                }
            };
            writeFrames(0);
            // The mesh node finds this range by itself.
            node = &add<SOP_Node>(isMesh ? kMeshNode : kParticleNode, {{"fname", dir.file("$F")},
                                                                       {"cache", mode},
                                                                       {"core", "1"},
                                                                       {"offset", "5"},
                                                                       {"range", isMesh ? "0 0" : "6 14"}});
            const auto shown = [&](int frame) { return Scene::cook(*node, frame).getPos3(0).x; };
            // The offset of 5 is subtracted, so frame 6 shows file 1 and frame 14 file 9. Frame 15
            // lies past the range and keeps what was shown before it, so the order of the calls
            // matters; a braced list guarantees evaluation from left to right.
            EXPECT_THAT((std::array{shown(6), shown(7), shown(14), shown(15), shown(10)}), ElementsAre(1, 2, 9, 9, 5));

            Scene::set(*node, "invert", "1");
            // Inverting mirrors the range 6 to 14: frame 6 takes the place of 14 and shows file 9,
            // and frame 13 that of 7 and shows file 2.
            EXPECT_THAT((std::array{shown(6), shown(13)}), ElementsAre(9, 2));
            Scene::set(*node, {{"invert", "0"}, {"lock", "1"}, {"core", "-3"}});
            // While locked, every frame shows the file that core names. Its sign is ignored, so -3
            // means file 3, and the offset is not applied to it.
            EXPECT_THAT((std::array{shown(8), shown(13), shown(6)}), Each(3));

            writeFrames(100);
            // Mode 0 reads the rewritten file at once, while the two caching modes still show the
            // old one.
            EXPECT_EQ(shown(8), mode[0] == '0' ? 103 : 3);
            Scene::set(*node, {{"reload", "0"}, {"lock", "0"}, {"core", "4"}});
            // After the reload all modes show the new files, and with the lock off the offset
            // counts again: frame 9 shows file 4, as 104. The core of 4 no longer picks the frame.
            EXPECT_THAT((std::array{shown(9), shown(13)}), ElementsAre(104, 108));
        }
}

// The y of a point tells which of the three file series it came from.
TEST_F(ImportNodes, NewMeshNameSetsTheRangeToItsFirstRunAndEmptiesTheCache)
{
    const auto write = [&](const std::string& stem, std::initializer_list<int> frames, float y) {
        for (const int frame : frames)
            dir.write(stem + std::to_string(frame), MeshBinFile{.positions = {{0, y, 0}}}.bytes());
    };
    write("short", {1, 2}, 7);
    // The gap at 5 ends the run, so the range is 1 to 4 and file 6 is not counted. In the series
    // below the gap at 0 does the same, giving -3 to -1.
    write("long", {1, 2, 3, 4, 6}, 8);
    write("pre", {-3, -2, -1, 1}, 9);
    // Mode 2 holds frames in the cache, and the loop cooks frame 2 under each name. A cache that
    // outlived the change from "short" to "long" would still show 7 instead of 8.
    node = &add<SOP_Node>(kMeshNode, {{"cache", "2"}});
    // A name without a frame is the same file at every frame of the probe.
    for (const auto& [name, first, last, y] :
         {std::tuple{"short$F", 1, 2, 7}, {"long$F", 1, 4, 8}, {"pre$F", -3, -1, 8}, {"short1", -9999, 9999, 7}}) {
        Scene::set(*node, "fname", dir.file(name));
        // The cook is what finds the range, so it has to come before the checks of the parameter.
        // For "pre" frame 2 lies outside the range found, and the 8 of the series before it stays
        // on show.
        EXPECT_EQ(Scene::cook(*node, 2).getPos3(0).y, y) << name;
        EXPECT_EQ(node->evalInt("range", 0, 0), first) << name;
        EXPECT_EQ(node->evalInt("range", 1, 0), last) << name;
        EXPECT_EQ(node->error(), UT_ERROR_NONE) << name;
    }
    // The range found for the name without a frame reaches from -9999 to 9999, so this frame lies
    // inside it.
    EXPECT_EQ(Scene::cook(*node, -5000).getPos3(0).y, 7);
    Scene::set(*node, "fname", dir.file("pre$F"));
    // This time the frame lies in the range of the series, so its own 9 shows.
    EXPECT_EQ(Scene::cook(*node, -2).getPos3(0).y, 9);
}

TEST_F(ImportNodes, MeshNameWithoutFilesSaysSoAsTheMissingFramesMenuSays)
{
    // $F5 pads the frame to five digits, as the file written later shows. The message gives the
    // pattern as it was typed, not a name for one frame.
    const std::string pattern = dir.file("none.$F5.bin");
    const std::string text = "Can not find a Vortana Mesh file of " + pattern + " at the frames -9999 to 9999";
    node = &add<SOP_Node>(kMeshNode, {{"fname", pattern}});
    // Repeated cooks must repeat the error: a node that looks for files only once must still
    // remember that it found none.
    for (const int frame : {1, -1, 0}) {
        EXPECT_EQ(Scene::cook(*node, frame).getNumPoints(), 0);
        EXPECT_THAT(messagesOf(*node), ElementsAre(text)) << frame;
    }
    // The range holds no frame, so that no frame tries its file as well.
    EXPECT_GT(node->evalInt("range", 0, 0), node->evalInt("range", 1, 0));
    // With missing=1 the same text comes as a warning and the cook has no error.
    Scene::set(*node, "missing", "1");
    Scene::cook(*node, 1);
    EXPECT_THAT(messagesOf(*node), IsEmpty());
    EXPECT_THAT(messagesOf(*node, UT_ERROR_WARNING), ElementsAre(text));

    // Files written since, at frames that the user gives the range, show without a word of the probe.
    dir.write("none.00002.bin", MeshBinFile{.positions = {{0, 4, 0}}}.bytes());
    // The name stays the same, so the node does not search again and the range set here is kept.
    Scene::set(*node, {{"missing", "0"}, {"range", "1 3"}});
    const GU_Detail& shown = Scene::cook(*node, 2);
    ASSERT_EQ(shown.getNumPoints(), 1);
    EXPECT_EQ(shown.getPos3(0).y, 4);
    EXPECT_EQ(node->error(), UT_ERROR_NONE);
}

TEST_F(ImportNodes, ChangeOfFileTypeEmptiesTheCacheAndAMissingFrameFollowsItsMenu)
{
    // In mode 2 the frame is now held in the cache, with an x of 3.
    cook(inEveryFormat({{.position = {1, 2, 3}}})[0], kParticleNode, {{"cache", "2"}});
    // The type is changed before the new file is written; the cook that follows must show the x of
    // 6 from the VPC file.
    Scene::set(*node, "ftype", "2");
    // Elsewhere than the frame in the cache, which would show if it were kept.
    EXPECT_EQ(cook(inEveryFormat({{.position = {4, 5, 6}}})[2]).getPos3(0).x, 6);

    Scene::set(*node, "range", "1 2");
    // Frame 1 has its file, but mode 2 reads the whole range at once, so the missing file of frame
    // 2 fails this cook too.
    EXPECT_EQ(Scene::cook(*node, 1).getNumPoints(), 0);
    EXPECT_THAT(messagesOf(*node), ElementsAre(about(kCannotOpen, "2")));
    Scene::set(*node, "missing", "1");
    // With missing=1 the frame that could be read is shown, and the cook that fills the cache
    // warns about the other one.
    EXPECT_EQ(Scene::cook(*node, 1).getNumPoints(), 1);
    EXPECT_THAT(messagesOf(*node, UT_ERROR_WARNING), ElementsAre(about(kCannotOpen, "2")));
    EXPECT_EQ(Scene::cook(*node, 2).getNumPoints(), 0);
    EXPECT_THAT(messagesOf(*node, UT_ERROR_WARNING), ElementsAre(about(kCannotOpen, "2")));
    // Frame 1 now comes from the filled cache, so the warning about frame 2 must not return.
    Scene::cook(*node, 1);
    EXPECT_EQ(node->error(), UT_ERROR_NONE);
}

// Each format is cut at every possible length. The place of the cut decides the message, and the
// points left must be the first ones of the whole file.
TEST_F(ImportNodes, CutParticleFileGivesItsSectionsMessageAndThePointsBeforeTheCut)
{
    const Particles particles = distinctParticles(3);
    const auto files = inEveryFormat(particles);
    // The lengths at which the header is complete. The VPC header is 40 bytes and an entry for
    // each channel, where 9 and 3 are the lengths of "position" and "id" with one byte more: 40 +
    // 77 + 67 = 184.
    const std::size_t headerEnds[] = {356, 8, 40 + (4 + 9 + 20 + 44) + (4 + 3 + 20 + 40)};
    // A BIN file is complete after its three records of 114 bytes, so a cut beyond byte 698 gives
    // no message. The other two formats need their last byte.
    const std::size_t dataEnds[] = {356 + 3 * 114, files[1].size(), files[2].size()};
    for (int type = 0; type < 3; ++type) {
        const Shape whole = shapeOf(cook(files[type], kParticleNode, {{"ftype", std::to_string(type)}}));
        for (std::size_t length = 0; length < files[type].size(); ++length) {
            const Shape part = shapeOf(cook(std::span(files[type]).first(length)));
            std::vector<std::string> expected;
            if (length < dataEnds[type])
                expected = {about(length >= headerEnds[type] ? kBadData : type == 2 ? kCannotOpen : kBadHeader)};
            ASSERT_EQ(messagesOf(*node), expected) << type << " " << length;
            // Compares with as many points of the whole file as the cut one gave, so that any
            // shorter list passes if it is an exact beginning.
            ASSERT_THAT(part.positions, ElementsAreArray(whole.positions.data(), part.positions.size()));
            if (type == 1 && length >= 8) {
                // Proxy records are 32 bytes after a header of 8. A cut at 71 leaves 63 bytes,
                // hence one whole record.
                ASSERT_EQ(part.positions.size(), (length - 8) / 32);
            }
        }
    }
}

TEST_F(ImportNodes, LyingCountsAndGarbledChannelsGiveNoMadeUpPoints)
{
    const Particles particles = distinctParticles(50);
    VpcContents vpc(particles);
    // select() changes `vpc` itself, so the VPC files made from it below hold the position alone.
    Bytes garbled = vpc.select({"position"}).pack(0);
    // One flipped bit close to the end: the length and the count stay right, and only the content
    // of the channel is damaged.
    garbled[garbled.size() - 20] ^= 1;
    // Takes the contents by value, so that each false count is set on a copy and `vpc` keeps its
    // 50.
    const auto withCount = [&](VpcContents contents, std::uint32_t count) {
        contents.particleCount = count;
        return contents.pack();
    };
    const auto withHeaderCount = [&](const Bytes& bytes, std::size_t offset, std::int32_t count) {
        return BytePacker().raw(bytes).patch(offset, BytePacker().i32(count)).bytes();
    };
    const std::string rejected = "Particle cache rejected (its particle count is negative)";
    const std::string empty = "Particle cache empty (its header counts 0)";

    // The records of a BIN or proxy file are read up to a cut; a VPC channel is right only as a whole.
    for (const auto& [bytes, type, points, error, warning] :
         {std::tuple{withHeaderCount(packBin(particles), kBinCountOffset, INT32_MAX), "0", 50, kBadData, ""s},
          {withHeaderCount(packProxy(particles), kProxyCountOffset, INT32_MAX), "1", 50, kBadData, ""s},
          {withCount(vpc, 4'000'000'000), "2", 0, kBadData, ""s},
          {withCount(vpc, 0xFFFFFFFF), "2", 0, kBadData, ""s},
          {withCount(vpc, 51), "2", 0, kBadData, ""s},
          {garbled, "2", 0, kBadData, ""s},
          {VpcContents(vpc).select({}).pack(), "2", 0, kBadData, ""s},
          {withHeaderCount(packBin(particles), kBinCountOffset, -1), "0", 0, rejected, ""s},
          {withHeaderCount(packBin(particles), kBinCountOffset, INT32_MIN), "0", 0, rejected, ""s},
          {withHeaderCount(packProxy(particles), kProxyCountOffset, -1), "1", 0, rejected, ""s},
          {withHeaderCount(packProxy(particles), kProxyCountOffset, INT32_MIN), "1", 0, rejected, ""s},
          {withHeaderCount(packBin(particles), kBinCountOffset, 0), "0", 0, ""s, empty},
          {withHeaderCount(packProxy(particles), kProxyCountOffset, 0), "1", 0, ""s, empty},
          {withCount(vpc, 0), "2", 0, ""s, empty}}) {
        for (const char* missing : {"0", "1"}) {
            const GU_Detail& geometry = cook(bytes, kParticleNode, {{"ftype", type}, {"missing", missing}});
            EXPECT_EQ(geometry.getNumPoints(), points) << type << " " << error << warning;
            std::vector<std::string> errors, warnings;
            if (!warning.empty()) warnings.push_back(about(warning));
            // The "missing" menu decides between error and warning for a bad file. The notice of
            // an empty file is a warning under both settings.
            if (!error.empty()) (missing[0] == '0' ? errors : warnings).push_back(about(error));
            EXPECT_EQ(messagesOf(*node), errors) << type;
            EXPECT_EQ(messagesOf(*node, UT_ERROR_WARNING), warnings) << type;
            // A refused file makes nothing, its header's values neither.
            if (points == 0 && warning.empty()) {
                EXPECT_THAT(attributeNames(geometry), IsEmpty());
                EXPECT_THAT(attributeNames(geometry, GA_ATTRIB_DETAIL), IsEmpty());
            }
        }
    }
}

TEST_F(ImportNodes, ParticlesWithoutAFinitePlaceAreLeftOutInEveryFormatAndMode)
{
    constexpr float kNan = std::numeric_limits<float>::quiet_NaN(), kInf = std::numeric_limits<float>::infinity();
    // One bad component is enough to leave a particle out: x is NaN in the second and y is
    // infinite in the fourth. The particles at indices 0 and 2 remain.
    const Particles particles{{.position = {0, 0, 0}, .id = 5},
                              {.position = {kNan, 1, 1}},
                              {.position = {2, 2, 2}, .id = 6},
                              {.position = {3, -kInf, 3}}};
    const auto files = inEveryFormat(particles);
    for (int type = 0; type < 3; ++type)
        for (const char* mode : {"0", "1", "2"}) {
            const GU_Detail& geometry =
                cook(files[type], kParticleNode, {{"ftype", std::to_string(type)}, {"cache", mode}});
            EXPECT_THAT(shapeOf(geometry).positions, ElementsAre(Vector3D{0, 0, 0}, Vector3D{2, 2, 2})) << type << mode;
            EXPECT_THAT(messagesOf(*node, UT_ERROR_WARNING),
                        ElementsAre("2 of the 4 particles of " + dir.file("1") +
                                    " have a position that is not a finite number and are left out"));
            // A proxy file has no id to compare.
            if (type != 1) {
                EXPECT_THAT(attributeValues(geometry, "id"), ElementsAre(5, 6));
            }
        }
    // Thinning went first, and the file index of each particle stays its $PT.
    const GU_Detail& thinned = cook(files[0], kParticleNode, {{"lod", "50"}, {"id", "1"}});
    EXPECT_THAT(messagesOf(*node, UT_ERROR_WARNING), IsEmpty());
    EXPECT_THAT(attributeValues(thinned, "id"), ElementsAre(0, 2));

    // A mesh cannot lose a vertex without its faces, so it is refused whole.
    const MeshBinFile mesh{.positions = {{0, 0, 0}, {kNan, 0, 0}, {0, 1, 0}}, .triangles = {{0, 1, 2}}};
    // The same refusal is an error or a warning by the "missing" menu, and neither setting gives
    // points.
    for (const auto& [missing, severity] : {std::pair{"0", UT_ERROR_ABORT}, {"1", UT_ERROR_WARNING}}) {
        EXPECT_EQ(cook(mesh.bytes(), kMeshNode, {{"missing", missing}}).getNumPoints(), 0);
        EXPECT_THAT(
            messagesOf(*node, severity),
            ElementsAre(about("Vortana Mesh file is refused, as 1 of its 3 vertex positions are not finite numbers")));
    }
}

TEST_F(ImportNodes, HeaderValuesStayWhenTheFirstOrEveryParticleIsLeftOut)
{
    constexpr float kNan = std::numeric_limits<float>::quiet_NaN();
    // Only the BIN format has header values, which become detail attributes.
    for (const auto& [particles, kept] :
         {std::pair{Particles{{.position = {kNan, 0, 0}}, {.position = {1, 1, 1}}, {.position = {2, 2, 2}}}, 2},
          {Particles(1000, Particle{.position = {kNan, kNan, kNan}}), 0}}) {
        for (const char* mode : {"0", "2"}) {
            const GU_Detail& geometry = cook(packBin(particles, 12), kParticleNode, {{"cache", mode}});
            EXPECT_EQ(geometry.getNumPoints(), kept);
            // The detail attribute keeps the count of the file, 3 or 1000, not the 2 or 0 points
            // that are left.
            EXPECT_THAT(attributeValues(geometry, "num_particles", 0, GA_ATTRIB_DETAIL),
                        ElementsAre(std::ssize(particles)));
            EXPECT_THAT(attributeValues(geometry, "radius", 0, GA_ATTRIB_DETAIL), ElementsAre(0.25));
        }
    }
}

TEST_F(ImportNodes, VelocitiesThatAreNotFiniteAreReadAsZeroInEveryFormatAndMode)
{
    constexpr float kNan = std::numeric_limits<float>::quiet_NaN(), kInf = std::numeric_limits<float>::infinity();
    // The bad value stands in a different component each time, so a check of x alone would miss
    // two of the three.
    const Particles particles{{.position = {0, 0, 0}, .velocity = {1, 2, 3}},
                              {.position = {1, 1, 1}, .velocity = {kNan, 0, 0}},
                              {.position = {2, 2, 2}, .velocity = {0, kInf, 0}},
                              {.position = {3, 3, 3}, .velocity = {0, 0, -kInf}}};
    // Packed here because inEveryFormat() puts no velocity into its VPC file.
    const std::array<Bytes, 3> files = {packBin(particles, 12), packProxy(particles, 3),
                                        VpcContents(particles).select({"position", "velocity"}).pack()};
    const std::string mended =
        "Particle cache mended (3 velocities are not finite and are read as 0): " + dir.file("1");
    for (int type = 0; type < 3; ++type)
        for (const char* mode : {"0", "2"}) {
            const GU_Detail& geometry =
                cook(files[type], kParticleNode, {{"ftype", std::to_string(type)}, {"cache", mode}});
            // VPC attributes keep the name of their channel; the other two formats use the host's
            // name "v".
            const char* name = type == 2 ? "velocity" : "v";
            // The formats store x and z in turn, and the node exchanges them.
            for (int k = 0; k < 3; ++k)
                EXPECT_THAT(attributeValues(geometry, name, k), ElementsAre(3 - k, 0, 0, 0)) << type << mode;
            EXPECT_THAT(messagesOf(*node, UT_ERROR_WARNING), ElementsAre(mended)) << type << mode;
            // A frame served from the cache says so again.
            Scene::cook(*node, 1);
            EXPECT_THAT(messagesOf(*node, UT_ERROR_WARNING), ElementsAre(mended)) << type << mode;
        }

    const MeshBinFile mesh{.positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}},
                           .triangles = {{0, 1, 2}},
                           .velocities = {{kNan, kNan, kNan}, {1, 2, 3}, {0, 0, kInf}}};
    for (const char* mode : {"0", "2"}) {
        const GU_Detail& geometry = cook(mesh.bytes(), kMeshNode, {{"cache", mode}});
        for (int k = 0; k < 3; ++k) EXPECT_THAT(attributeValues(geometry, "v", k), ElementsAre(0, 3 - k, 0));
        EXPECT_THAT(messagesOf(*node, UT_ERROR_WARNING),
                    ElementsAre("Mesh cache mended (2 velocities are not finite and are read as 0): " + dir.file("1")));
    }
}

// The expression's result is refused where its attribute could not hold it, and each parameter is
// judged by its own type.
TEST_F(ImportNodes, AddValueThatNoAttributeHoldsKeepsTheFilesValueAndIsNamed)
{
    const Particles particles{{.velocity = {1, 2, 3}, .id = 7, .age = 4}, {.velocity = {5, 6, 7}, .id = 8, .age = 9}};
    const MeshBinFile mesh{.positions = {{0, 0, 0}, {1, 0, 0}}, .textures = {{1, 2, 3}, {4, 5, 6}}};
    // Each row gives the text typed, the form the message prints, and the fault for float and for
    // integer attributes. 3e9 fits a float but exceeds 2147483647, so only the id is refused.
    for (const auto& [value, shown, fault, intFault] :
         {std::tuple{"nan", "nan", "is not a finite number", "is not a finite number"},
          {"-inf", "-inf", "is not a finite number", "is not a finite number"},
          {"1e300", "1e+300", "is beyond single precision", "is beyond 32-bit integers"},
          {"-1e300", "-1e+300", "is beyond single precision", "is beyond 32-bit integers"},
          {"3e9", "3e+09", "", "is beyond 32-bit integers"}}) {
        const auto warning = [&](const std::string& parameter, const std::string& values, const char* why) {
            return "Setting " + parameter + "=" + values + " " + why +
                   ", at 2 of 2 points; the file's values are kept there";
        };
        const std::string vector = std::string("0 ") + value + " 0";
        const GU_Detail& geometry =
            cook(packBin(particles), kParticleNode,
                 {{"vel", "1"}, {"vel_in", vector}, {"age", "1"}, {"age_in", value}, {"id", "1"}, {"id_in", value}});
        std::vector<std::string> expected;
        if (*fault)
            expected = {warning("vel_in", std::string("0 ") + shown + " 0", fault), warning("age_in", shown, fault)};
        // The id is refused in every row. Its warning comes after those of the velocity and the
        // age, and the comparison includes that order.
        expected.push_back(warning("id_in", shown, intFault));
        EXPECT_EQ(messagesOf(*node, UT_ERROR_WARNING), expected) << value;
        EXPECT_THAT(attributeValues(geometry, "v", 1), ElementsAre(*fault ? 2 : 3e9F, *fault ? 6 : 3e9F));
        EXPECT_THAT(attributeValues(geometry, "age"), ElementsAre(*fault ? 4 : 3e9F, *fault ? 9 : 3e9F));
        EXPECT_THAT(attributeValues(geometry, "id"), ElementsAre(7, 8));

        // The texture vector is a float attribute, so 3e9 would cause no warning and the mesh part
        // has nothing to check.
        if (!*fault) continue;
        const GU_Detail& meshed = cook(mesh.bytes(), kMeshNode, {{"tex", "1"}, {"tex_in", vector}});
        EXPECT_THAT(messagesOf(*node, UT_ERROR_WARNING),
                    ElementsAre(warning("tex_in", std::string("0 ") + shown + " 0", fault)));
        // The third component of the expression is a valid 0, yet the file's 2 and 5 remain: one
        // bad component keeps the whole vector. They are the stored second components, as a
        // texture vector has y and z exchanged.
        EXPECT_THAT(attributeValues(meshed, "uv", 2), ElementsAre(2, 5));
    }
}

TEST_F(ImportNodes, SettingsThatNameNothingAndFramesOutsideTheRangeAreSaid)
{
    const Bytes bytes = packBin({{.position = {1, 2, 3}}});
    // A value that names no cache mode still lets the file be read. The last one is beyond a
    // 32-bit integer and is reported as 2147483647, which the test on its first digit accounts
    // for.
    for (const char* cache : {"3", "-1", "2147483648"}) {
        EXPECT_EQ(cook(bytes, kParticleNode, {{"cache", cache}}).getNumPoints(), 1);
        EXPECT_THAT(messagesOf(*node, UT_ERROR_WARNING),
                    ElementsAre(StartsWith(std::string("Setting cache=") + (cache[0] == '2' ? "2147483647" : cache) +
                                           " names no cache mode")));
    }
    // Without a valid type the node cannot tell how to read the file, so this is an error and
    // gives no points.
    for (const char* type : {"3", "-1"}) {
        EXPECT_EQ(cook(bytes, kParticleNode, {{"ftype", type}}).getNumPoints(), 0);
        EXPECT_THAT(messagesOf(*node), ElementsAre(std::string("Setting ftype=") + type +
                                                   " names no file type, of which 0 is Bin, 1 Proxy and 2 VPC; no "
                                                   "file is read"));
    }
    for (const char* plugin : {kParticleNode, kMeshNode}) {
        node = &add<SOP_Node>(plugin, {{"fname", ""}, {"range", "1 1"}});
        EXPECT_EQ(Scene::cook(*node, 1).getNumPoints(), 0);
        EXPECT_THAT(messagesOf(*node), ElementsAre("No file is given: fname is empty")) << plugin;
    }
    // A new node shows nothing at frame 1 until its range holds it, and says so.
    dir.write("7", bytes);
    // No range is given, so the node has its initial one, 0 to 0.
    node = &add<SOP_Node>(kParticleNode, {{"fname", dir.file("7")}});
    EXPECT_EQ(Scene::cook(*node, 1).getNumPoints(), 0);
    EXPECT_THAT(messagesOf(*node, UT_ERROR_WARNING),
                ElementsAre("Frame 1 lies outside Start/End Frame (range) 0 to 0; no file is read"));
    EXPECT_EQ(Scene::cook(*node, 0).getNumPoints(), 1);
    // Past the range the frame shown last stays, without a word.
    EXPECT_EQ(Scene::cook(*node, 1).getNumPoints(), 1);
    EXPECT_THAT(messagesOf(*node, UT_ERROR_WARNING), IsEmpty());
}

// The limit is 100000 frames. Above it the node must warn and still show the frame asked for.
TEST_F(ImportNodes, CacheOfMoreFramesThanItCanHoldIsBoundedInWords)
{
    const Bytes bytes = packBin({{.position = {1, 2, 3}}});
    const std::string allFrames = "frames that a cache holds; each frame is read when it is shown, as with cache=0";
    // With 49999 on each side and the frame itself a cache holds 99999 frames; 50000 on each side
    // would make 100001.
    const std::string core = "frames on each side that a cache holds; 49999 is used";
    const MeshBinFile mesh{.positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, .triangles = {{0, 1, 2}}};
    // Both ends of a range count: 1 to 100000 is exactly the limit and passes without a word, and
    // -5 to 1000000000 makes 1000000006. In mode 1 the length of the range does not matter, only
    // core does.
    for (const auto& [plugin, file] : {std::pair{kParticleNode, bytes}, {kMeshNode, mesh.bytes()}})
        for (const auto& [cache, range, coreFrames, warning] :
             {std::tuple{"2", "1 100000", "0", std::string()},
              {"2", "1 100001", "0", "Setting range=1 100001 holds 100001 frames, more than the 100000 " + allFrames},
              {"2", "-5 1000000000", "0",
               "Setting range=-5 1000000000 holds 1000000006 frames, more than the 100000 " + allFrames},
              {"1", "1 1000000000", "49999", std::string()},
              {"1", "1 1000000000", "50000", "Setting core=50000 is more than the 49999 " + core},
              {"1", "1 1000000000", "1000000000", "Setting core=1000000000 is more than the 49999 " + core}}) {
            dir.write("1", file);
            // A name without a frame number names the same file at every frame.
            node = &add<SOP_Node>(plugin, {{"fname", dir.file("1")}, {"cache", cache}, {"core", coreFrames}});
            // The mesh node finds its range at the first cook, and keeps what is set after it.
            Scene::cook(*node, 1);
            Scene::set(*node, "range", range);
            // One point for the particle file and three for the vertices of the mesh.
            EXPECT_EQ(Scene::cook(*node, 1).getNumPoints(), plugin == kParticleNode ? 1 : 3) << cache << range;
            EXPECT_EQ(messagesOf(*node, UT_ERROR_WARNING),
                      warning.empty() ? std::vector<std::string>{} : std::vector{warning})
                << plugin << " " << range << " " << coreFrames;
        }
}

// A mesh of two vertices and one triangle, with only the first fluid's weight for each vertex. The
// second follows from it: 1 - 0.25 = 0.75 and 1 - 1 = 0.
MeshBinFile twoFluids()
{
    return {.positions = {{1, 2, 3}, {4, 5, 6}},
            .triangles = {{0, 1, 1}},
            .textures = {{1, 2, 3}, {4, 5, 6}},
            .velocities = {{7, 8, 9}, {10, 11, 12}},
            .fluids = 2,
            .weights = {0.25, 1}};
}

TEST_F(ImportNodes, MeshWeightsFollowTheFilesVersionAndAddSeesEachPointsOwnValues)
{
    MeshBinFile old = twoFluids();
    old.version = 2;
    // Version 2 stores the weights of both fluids for each vertex, so these four say the same as
    // the two of the newer file, and both files must pass the same checks.
    old.weights = {0.25, 0.75, 1, 0};
    for (const MeshBinFile& file : {twoFluids(), old}) {
        const GU_Detail& geometry =
            cook(file.bytes(), kMeshNode, {{"scale", "2"}, {"vel", "1"}, {"tex", "1"}, {"tex_in", "$TEXVECY $PT $VX"}});
        EXPECT_EQ(geometry.getPos3(0), (UT_Vector3{6, 4, 2}));
        // The triangle (0, 1, 1) comes out in reverse. Exchanging two axes mirrors the mesh, and
        // reversing the order of the vertices keeps its faces turned the right way.
        EXPECT_THAT(shapeOf(geometry).triangles, ElementsAre(Tuple3U{1, 1, 0}));
        EXPECT_THAT(attributeValues(geometry, "text_wght1"), ElementsAre(0.75, 0));
        EXPECT_THAT(attributeValues(geometry, "num_fluids", 0, GA_ATTRIB_DETAIL), ElementsAre(2));
        EXPECT_THAT(attributeValues(geometry, "v"), ElementsAre(9, 12));
        // For point 1, $TEXVECY is 6, the stored third component, because y and z of the texture
        // vector are exchanged; $PT is its index, 1; $VX is 12, the stored z of its velocity.
        EXPECT_EQ(geometry.findTextureAttribute(GA_ATTRIB_POINT).getV3(1), (UT_Vector3{6, 1, 12}));
    }
    // Leaving out the texture vector takes the weights with it, so no attribute at all is left.
    EXPECT_THAT(attributeNames(cook(old.bytes(), kMeshNode, {{"vel", "2"}, {"tex", "2"}})), IsEmpty());

    MeshBinFile weightless = twoFluids();
    // Without fluids there are no weights, but the texture vectors and velocities behind them must
    // still be read from the right place.
    weightless.fluids = 0;
    weightless.weights.clear();
    const GU_Detail& geometry = cook(weightless.bytes(), kMeshNode);
    EXPECT_THAT(attributeNames(geometry), ElementsAre("uv", "v"));
    EXPECT_THAT(attributeValues(geometry, "v"), ElementsAre(9, 12));
}

TEST_F(ImportNodes, DamagedMeshGivesItsSectionsMessageAndNoPoints)
{
    const Bytes bytes = twoFluids().bytes();
    // The sections in file order with their sizes in bytes. For instance 24 bytes of vertex data
    // are two positions of three floats, and the 32 of texture data are two vertices of three
    // floats and a weight.
    const std::pair<std::size_t, const char*> sections[] = {
        {16, "header"},        {24, "vertex data"},     {4, "number of faces"}, {12, "face data"},
        {4, "chunk code"},     {4, "number of fluids"}, {32, "texture data"},   {4, "chunk code"},
        {24, "velocity data"}, {4, "chunk code"}};
    // The intact file makes the node, and missing=1 turns the refusals that follow into warnings,
    // which expectRefused() reads.
    cook(bytes, kMeshNode, {{"missing", "1"}});
    const auto expectRefused = [&](std::span<const std::uint8_t> damaged, const std::string& words) {
        EXPECT_EQ(cook(damaged).getNumPoints(), 0);
        EXPECT_THAT(messagesOf(*node, UT_ERROR_WARNING), ElementsAre(EndsWith(words + ": " + dir.file("1"))));
    };

    // The length runs on across the sections, so every cut is tried once. A cut at 16 to 39 bytes,
    // for example, must name the vertex data.
    std::size_t length = 0;
    for (const auto& [size, words] : sections)
        for (const std::size_t end = length + size; length < end; ++length)
            expectRefused(std::span(bytes).first(length), words);
    // Confirms that the sizes in the table add up to the whole file, so that no part of it went
    // untried.
    ASSERT_EQ(length, bytes.size());

    // The offsets follow from the sizes above: the vertex count lies at 12, the face count at 16 +
    // 24 = 40, the first index of the triangle at 44 and the number of fluids at 60. An index of 2
    // is refused, as the only vertices are 0 and 1.
    for (const auto& [offset, value, words] : {std::tuple{0, 1, "not a Vortana Mesh file"},
                                               {12, 0, "is invalid"},
                                               {12, INT32_MAX, "vertex data"},
                                               {40, -1, "number of faces"},
                                               {40, INT32_MAX, "face data"},
                                               {44, 2, "face data"},
                                               {60, 65, "number of fluids"},
                                               {60, -1, "number of fluids"}})
        expectRefused(BytePacker().raw(bytes).patch(offset, BytePacker().i32(value)).bytes(), words);

    // The file is intact here: an interrupted cook must give the message and no points, not a part
    // of the mesh.
    Scene::interruptAfter(0);
    expectRefused(bytes, "Cooking interrupted");
}

TEST_F(ImportNodes, EachPluginHasItsOwnHelpAndCarriesNoCore)
{
    std::filesystem::create_directories(dir.file("help/nodes/sop"));
    // Only the mesh node gets a help page, so the particle node has to report none instead of
    // showing its neighbour's.
    dir.write("help/nodes/sop/vq_mesh_import.txt", "Meshes.\n");
    // HH has to point to the test's directory before the help is asked for; the last argument
    // replaces a value that is already set.
    setenv("HH", dir.path().c_str(), 1);
    UT_String help;
    EXPECT_FALSE(standin::NodeState::of(add<SOP_Node>(kParticleNode, {})).type->getHDKHelp(help));
    EXPECT_TRUE(standin::NodeState::of(add<SOP_Node>(kMeshNode, {})).type->getHDKHelp(help));
    EXPECT_STREQ(help, "Meshes.\n");
    for (const standin::Plugin& plugin : plugins) {
        EXPECT_EQ(plugin.hostVersion(), "15.0");
        // Asking for newSopOperator first guards the second condition: if nm failed and printed
        // nothing, the absence of ArrayServer would prove nothing.
        EXPECT_THAT(runCommand("nm -C '" + plugin.path() + "'").output,
                    AllOf(HasSubstr("newSopOperator"), Not(HasSubstr("ArrayServer"))));
    }
}

} // namespace
