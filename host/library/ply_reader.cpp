/*
 * Reads a binary little-endian PLY file into a geometry. The header is taken byte by byte and
 * parsed into counts and properties, then the rest of the file is loaded into memory and decoded,
 * points before faces. Counts and indices are checked before they are used. The helpers throw a
 * `Failure` with the bare reason, to which `readPly` adds the path.
 */
#include "host/library/ply.h"

#include "core/foundation/io/byte_reader.h"
#include "core/foundation/io/file_handle.h"
#include "host/library/errors.h"
#include "host/library/text.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <sstream>
#include <system_error>

namespace standin {
namespace {

using corvane::ByteReader;

/// One property of the vertices, or several that make a tuple.
struct Property {
    std::string name;
    bool isInteger;
    int size = 1;
};

// The order of `properties` is the order of the values within each vertex.
struct Header {
    GA_Size points = 0, faces = 0;
    std::vector<Property> properties;
};

void require(bool holds, const char* problem)
{
    if (!holds) throw Failure(problem);
}

/// "v_1" after "v_0" makes a tuple "v" of them, which "v_2" lengthens.
void addProperty(std::vector<Property>& properties, const std::string& name, bool isInteger)
{
    if (!properties.empty() && properties.back().isInteger == isInteger) {
        Property& last = properties.back();
        // Only the property just before can be continued, and only by one of the same type. "v_0"
        // is first stored under its full name; "v_1" turns it into "v" of size 2, and "v_2" then
        // matches "v" with size 2 and makes it 3. A lone "v_0", or "v_2" straight after it, stays
        // a property of its own.
        const bool starts = last.size == 1 && last.name.ends_with("_0");
        const std::string stem = starts ? last.name.substr(0, last.name.size() - 2) : last.name;
        if ((starts || last.size > 1) && name == stem + '_' + std::to_string(last.size)) {
            last = {stem, isInteger, last.size + 1};
            return;
        }
    }
    properties.push_back({name, isInteger});
}

/// The most that a header may take. What holds no end of a header within it is no PLY file that the stand-in writes.
constexpr std::size_t kHeaderBound = 0x10000;

/// The header's lines up to "end_header", leaving `file` just behind them. Reads no more than `kHeaderBound` bytes, and
/// no more than 4 of what is no PLY file at all.
std::istringstream headerLines(std::FILE* file)
{
    constexpr std::string_view kStart = "ply\n";
    std::string text;
    // The end is tested before the next byte is taken, so no byte of the body is consumed.
    for (int character; !text.ends_with("\nend_header\n") && (character = std::fgetc(file)) != EOF;) {
        text += static_cast<char>(character);
        // Up to four bytes, the text must be a beginning of "ply\n": a file that starts with "x"
        // is refused at its first byte.
        require(text.size() > kStart.size() || kStart.starts_with(text), "it is no PLY file");
        require(text.size() < kHeaderBound, "its header does not end within 65536 bytes");
    }
    // Catches a file that ends too early, such as an empty one or one that holds just "pl".
    require(text.size() >= kStart.size(), "it is no PLY file");
    return std::istringstream(text);
}

/// A count of the header, which must be a whole number that a signed 32-bit count holds.
GA_Size countOf(const std::string& word, const std::string& element)
{
    const std::optional<double> count = toNumber(word);
    // A NaN is refused because it differs from itself, infinity because it is too large, and "2.5"
    // because it truncates to 2. The checks must precede the cast, which is undefined for values
    // out of range.
    if (!count || *count != std::trunc(*count) || *count < 0 || *count > INT32_MAX)
        throw Failure("its " + element + " count \"" + word + "\" is no whole number from 0 to 2147483647");
    return static_cast<GA_Size>(*count);
}

Header readHeader(std::istream& in)
{
    std::string line, element;
    require(std::getline(in, line) && line == "ply", "it is no PLY file");
    Header header;
    while (std::getline(in, line) && line != "end_header") {
        std::vector<std::string> words = split(line);
        // Padding with empty words lets the checks below look at up to four words of a short line.
        // Lines with other keywords, such as comments, are passed over.
        words.resize(std::max<std::size_t>(words.size(), 4));
        if (words[0] == "format") {
            require(words[1] == "binary_little_endian", "it is not binary little-endian");
        } else if (words[0] == "element") {
            // Remembered for the property lines that follow, which do not say which element they
            // belong to.
            element = words[1];
            require(element == "vertex" || element == "face", "it has elements other than vertices and faces");
            (element == "vertex" ? header.points : header.faces) = countOf(words[2], element);
        } else if (words[0] == "property" && element == "vertex") {
            require(words[1] == "float" || words[1] == "int", "a vertex property is neither float nor int");
            addProperty(header.properties, words[2], words[1] == "int");
        } else if (words[0] == "property") {
            require(words[1] == "list" && words[2] == "uchar" && words[3] == "int", "its faces are no list uchar int");
        }
    }
    require(line == "end_header", "its header has no end");
    return header;
}

void readPoints(ByteReader& in, const Header& header, GU_Detail& geometry)
{
    const auto isAxis = [&](std::size_t i, const char* name) {
        return i < header.properties.size() && header.properties[i].name == name && !header.properties[i].isInteger &&
               header.properties[i].size == 1;
    };
    // This also guarantees three properties, without which the `subspan(3)` below would be
    // undefined.
    require(isAxis(0, "x") && isAxis(1, "y") && isAxis(2, "z"), "its vertices do not start with float x, y and z");
    const auto extras = std::span(header.properties).subspan(3);
    // Both property types take 4 bytes, so a vertex with a float tuple of 3 besides its position
    // has 6 words, or 24 bytes. Comparing this with the data first keeps a huge count in a short
    // file from allocating points.
    std::uint64_t words = 3;
    for (const Property& extra : extras) words += extra.size;
    require(in.holds(header.points, 4 * words), "it is cut short");

    geometry.addElementBlock(header.points);
    std::vector<GA_RWAttributeRef> targets;
    for (const auto& [name, isInteger, size] : extras) {
        targets.push_back(isInteger ? geometry.addIntTuple(GA_ATTRIB_POINT, name.c_str(), size)
                                    : geometry.addFloatTuple(GA_ATTRIB_POINT, name.c_str(), size));
        // The geometry may refuse a name that comes from the file, and nothing may be written
        // through an invalid reference.
        require(targets.back().isValid(), "a property's name is unusable");
    }
    for (GA_Offset point = 0; point < header.points; ++point) {
        // Braces evaluate their elements from left to right, which makes the three reads come in
        // the order x, y, z. Arguments in parentheses would not promise that.
        geometry.setPos3(point, {in.little<float>(), in.little<float>(), in.little<float>()});
        for (std::size_t a = 0; a < extras.size(); ++a)
            for (int k = 0; k < extras[a].size; ++k)
                extras[a].isInteger ? targets[a].setInt(point, in.little<std::int32_t>(), k)
                                    : targets[a].setFloat(point, in.little<float>(), k);
    }
}

void readFaces(ByteReader& in, const Header& header, GU_Detail& geometry)
{
    for (GA_Size face = 0; face < header.faces; ++face) {
        const auto corners = in.little<std::uint8_t>();
        // A face of 4 corners needs 16 more bytes, checked before the polygon is begun.
        require(in.holds(corners, 4), "it is cut short");
        GEO_PrimPoly polygon = GEO_PrimPoly::build(&geometry);
        for (int k = 0; k < corners; ++k) {
            // Read as unsigned, a negative index such as -1 becomes 4294967295 and fails the same
            // check as any other that is too large.
            const auto point = in.little<std::uint32_t>();
            require(point < header.points, "a face names a vertex that does not exist");
            polygon.appendVertex(point);
        }
    }
}

} // namespace

void readPly(const std::string& path, GU_Detail& geometry)
try {
    // A FIFO or a device would hold the reading, and need not end.
    errno = 0;
    const corvane::FileHandle file = corvane::openRegularFile(path.c_str());
    if (!file) {
        // `errno` was cleared before the call, so 0 means that no system error stands behind the
        // refusal.
        const std::string reason = errno == 0 ? "it is not a regular file" : std::generic_category().message(errno);
        throw Failure(reason);
    }
    std::istringstream lines = headerLines(file.get());
    const Header header = readHeader(lines);
    std::vector<std::uint8_t> rest;
    std::uint8_t block[0x10000];
    // Goes on from where `headerLines` stopped in the same stream, so `rest` starts with the first
    // vertex.
    for (std::size_t read; (read = std::fread(block, 1, sizeof block, file.get())) > 0;)
        rest.insert(rest.end(), block, block + read);
    ByteReader body(rest);
    // The old content goes only after the header has been accepted, so a failure before this point
    // leaves the geometry as it was.
    geometry.clearAndDestroy();
    readPoints(body, header, geometry);
    readFaces(body, header, geometry);
} catch (const Failure& problem) {
    throw Failure("cannot read " + path + ": " + problem.what());
}

} // namespace standin
