/*
 * Loads a whole PLY file into memory, checks its header against the one form accepted here and
 * builds a detail from the body. PlyReader makes a single forward pass: readHeader, readVertices
 * and readFaces share one reader position, so they must run in that order and each must consume
 * exactly what the header announces. Between header and body, joinRuns turns numbered properties
 * back into tuples. A malformed file ends in fail, which throws.
 */
#include "host/ply/ply.h"

#include "core/foundation/io/byte_reader.h"
#include "host/errors.h"
#include "host/include/geo_prim_poly.h"
#include "host/text/numbers.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <vector>

namespace standin {
namespace {

using Words = std::vector<std::string_view>;

/// A vertex property, or a run of numbered ones.
struct Tuple {
    std::string name;
    GA_Storage storage;
    std::uint32_t size = 1;
};

/// Joins each run such as v_0 v_1 v_2 into one tuple.
std::vector<Tuple> joinRuns(std::span<const Tuple> properties)
{
    std::vector<Tuple> tuples;
    // Each step drops the properties that the last tuple took up, which is at least one, so the
    // loop ends.
    for (; !properties.empty(); properties = properties.subspan(tuples.back().size)) {
        Tuple& tuple = tuples.emplace_back(properties.front());
        if (!tuple.name.ends_with("_0")) continue;
        const std::string stem = tuple.name.substr(0, tuple.name.size() - 2);
        // For float v_0 v_1 v_2 the stem is v, and size grows to 3 as v_1 and v_2 match. A gap in
        // the numbers, another storage or the end of the list stops the run, and the next property
        // starts a tuple of its own.
        while (tuple.size < properties.size() && properties[tuple.size].storage == tuple.storage &&
               properties[tuple.size].name == stem + '_' + std::to_string(tuple.size))
            ++tuple.size;
        // A lone v_0 keeps its full name.
        if (tuple.size > 1) tuple.name = stem;
    }
    return tuples;
}

class PlyReader {
public:
    // The members must stay declared in this order: load needs path_ for the file and its errors,
    // and the reader is made from the loaded bytes.
    explicit PlyReader(const std::string& path) : path_(path), bytes_(load()), reader_(bytes_) {}

    GU_Detail read()
    {
        readHeader();
        GU_Detail geometry;
        readVertices(geometry);
        readFaces(geometry);
        return geometry;
    }

private:
    std::vector<std::uint8_t> load() const
    {
        std::error_code error;
        const std::uintmax_t size = std::filesystem::file_size(path_, error);
        if (error) fail(error.message());
        std::vector<std::uint8_t> bytes(size);
        std::ifstream file(path_, std::ios::binary);
        // An empty file passes here and is refused later for its missing header.
        if (!file.read(reinterpret_cast<char*>(bytes.data()), std::ssize(bytes))) fail("it does not open");
        return bytes;
    }

    /// The next line of the header that is no comment.
    Words nextLine()
    {
        for (;;) {
            const auto start = bytes_.begin() + static_cast<std::ptrdiff_t>(reader_.position());
            const Words words = wordsOf(reader_.text(std::find(start, bytes_.end(), '\n') - start));
            // Steps over the line break. If none was found, the text ran to the end of the file
            // and nothing is left to skip.
            if (!reader_.skip(1)) fail("it has no complete PLY header");
            // Blank lines are passed over too, so callers may use the first word without a check.
            if (!words.empty() && words[0] != "comment") return words;
        }
    }

    GA_Offset elementCount(const Words& line, std::string_view element) const
    {
        if (line.size() == 3 && line[0] == "element" && line[1] == element) {
            GA_Offset count = 0;
            const char* const end = line[2].data() + line[2].size();
            // The whole word must be a number that fits: "12x" stops short of the end and too
            // large a number gives an error code, so both fall through to the failure below.
            if (std::from_chars(line[2].data(), end, count) == std::from_chars_result{end, {}}) return count;
        }
        fail("the number of " + std::string(element) + " elements is not where it belongs");
    }

    void expect(const Words& line, std::string_view wanted) const
    {
        if (line != wordsOf(wanted)) fail("its header lacks \"" + std::string(wanted) + '"');
    }

    void readHeader()
    {
        expect(nextLine(), "ply");
        expect(nextLine(), "format binary_little_endian 1.0");
        vertexCount_ = elementCount(nextLine(), "vertex");
        for (const char* axis : {"property float x", "property float y", "property float z"}) expect(nextLine(), axis);

        Words line;
        while ((line = nextLine())[0] == "property") {
            if (line.size() != 3 || (line[1] != "float" && line[1] != "int"))
                fail("a vertex property is neither float nor int");
            properties_.push_back({std::string(line[2]), line[1] == "int" ? GA_Storage::Int32 : GA_Storage::Float32});
        }
        // The face element may be left out, and faceCount_ then stays 0.
        if (line[0] == "element") {
            faceCount_ = elementCount(line, "face");
            expect(nextLine(), "property list uchar int vertex_indices");
            line = nextLine();
        }
        expect(line, "end_header");
    }

    void readVertices(GU_Detail& geometry)
    {
        // With v_0 v_1 v_2 a vertex takes 4 * (3 + 3) = 24 bytes. Checking before the points are
        // made keeps a count that the file cannot back from allocating anything.
        if (!reader_.holds(vertexCount_, sizeof(float) * (3 + properties_.size()))) fail("it is cut short");
        geometry.pointMap().addElementBlock(vertexCount_);

        std::vector<std::pair<Tuple, GA_RWAttributeRef>> attributes;
        for (const Tuple& tuple : joinRuns(properties_)) {
            const auto add = tuple.storage == GA_Storage::Int32 ? &GU_Detail::addIntTuple : &GU_Detail::addFloatTuple;
            attributes.emplace_back(tuple, (geometry.*add)(GA_Owner::Point, tuple.name.c_str(), tuple.size));
        }
        for (GA_Offset point = 0; point < vertexCount_; ++point) {
            // Braces fix the evaluation from left to right, so x, y and z are read in file order;
            // plain call arguments would not promise that.
            geometry.setPosition(point, {reader_.little<float>(), reader_.little<float>(), reader_.little<float>()});
            // Values are interleaved by vertex, so the attributes must be visited in the header's
            // order.
            for (const auto& [tuple, attribute] : attributes) {
                for (std::uint32_t i = 0; i < tuple.size; ++i) {
                    if (tuple.storage == GA_Storage::Int32)
                        attribute.setInt(point, reader_.little<std::int32_t>(), i);
                    else
                        attribute.setFloat(point, reader_.little<float>(), i);
                }
            }
        }
    }

    void readFaces(GU_Detail& geometry)
    {
        for (GA_Offset face = 0; face < faceCount_; ++face) {
            const auto corners = reader_.little<std::uint8_t>();
            if (!reader_.holds(corners, sizeof(GA_Offset))) fail("it is cut short");
            const GEO_PrimPoly polygon = GEO_PrimPoly::build(&geometry, 0, true, false);
            for (int i = 0; i < corners; ++i) {
                const auto point = reader_.little<GA_Offset>();
                // Points are numbered from 0, so vertexCount_ itself is already out of range.
                if (point >= vertexCount_) fail("a face names a vertex that does not exist");
                polygon.appendVertex(point);
            }
        }
    }

    [[noreturn]] void fail(const std::string& reason) const { throw FileError("cannot read " + path_ + ": " + reason); }

    std::string path_;
    std::vector<std::uint8_t> bytes_;
    corvane::ByteReader reader_;
    GA_Offset vertexCount_ = 0;
    GA_Offset faceCount_ = 0;
    std::vector<Tuple> properties_;
};

} // namespace

GU_Detail readPly(const std::string& path)
{
    return PlyReader(path).read();
}

} // namespace standin
