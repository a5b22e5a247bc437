/*
 * Writes several placed details as one binary PLY mesh. First propertiesOf merges the attributes
 * of all parts into one list, which fixes both the header and the layout of every vertex. Then
 * writeVertices fits each part to that list through Source, and writeFaces shifts point numbers to
 * the merged numbering. The header goes straight to the stream while binary values gather in
 * block_, so the header must be written before the first flush.
 */
#include "host/ply/ply.h"

#include "host/errors.h"
#include "host/geometry/geometry_view.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <limits>
#include <vector>

namespace standin {
namespace {

static_assert(std::endian::native == std::endian::little, "values are written as they lie in memory");

struct Property {
    std::string name;
    GA_Storage storage;
};

/// One component of an attribute.
struct Source {
    const GA_Attribute* attribute = nullptr;
    std::uint32_t component = 0;

    std::string propertyName() const
    {
        std::string name = attribute->name;
        // Header words are separated by blanks, so a blank in a name would split it. Taking the
        // character as unsigned keeps bytes above 127 from counting as negative and being
        // replaced.
        std::ranges::replace_if(
            name, [](unsigned char c) { return c <= ' '; }, '_');
        // Component 1 of a three-part "my attr" becomes my_attr_1, while a single value gets no
        // number.
        return attribute->tupleSize == 1 ? name : name + '_' + std::to_string(component);
    }

    /// The bits of a point's value in the given storage, which is an integer one only if the attribute's is.
    std::uint32_t bitsAt(std::size_t point, GA_Storage storage) const
    {
        // Zero bits mean 0 both as an integer and as a float.
        if (!attribute) return 0;
        // Tuples lie one after another: point 2, component 1 of a tuple of 3 is at 2 * 3 + 1 = 7.
        const std::size_t index = point * attribute->tupleSize + component;
        if (attribute->storage == GA_Storage::Float32)
            return std::bit_cast<std::uint32_t>(attribute->values->as<float>()[index]);
        const std::int32_t value = attribute->values->as<std::int32_t>()[index];
        // An integer 3 goes out as the bits of 3.0f if another part made the property a float.
        // Beyond 2^24 such a conversion may round.
        return storage == GA_Storage::Int32 ? value : std::bit_cast<std::uint32_t>(static_cast<float>(value));
    }
};

std::vector<Source> sourcesOf(const GeometryView& geometry)
{
    std::vector<Source> sources;
    for (const GA_Attribute* attribute : geometry.attributes())
        for (std::uint32_t i = 0; i < attribute->tupleSize; ++i) sources.push_back({attribute, i});
    return sources;
}

std::vector<Property> propertiesOf(std::span<const PlacedGeometry> parts)
{
    std::vector<Property> properties;
    for (const PlacedGeometry& part : parts) {
        for (const Source& source : sourcesOf(*part.geometry)) {
            const Property property{source.propertyName(), source.attribute->storage};
            const auto known = std::ranges::find(properties, property.name, &Property::name);
            if (known == properties.end())
                properties.push_back(property);
            else if (known->storage != property.storage)
                known->storage = GA_Storage::Float32;
        }
    }
    return properties;
}

class PlyWriter {
public:
    PlyWriter(const std::string& path, std::span<const PlacedGeometry> parts)
        : path_(path), parts_(parts), properties_(propertiesOf(parts)), file_(path, std::ios::binary)
    {}

    // The format wants all vertices before the first face, hence two passes over the parts.
    void write()
    {
        writeHeader();
        for (const PlacedGeometry& part : parts_) writeVertices(part);
        GA_Offset firstPoint = 0;
        for (const PlacedGeometry& part : parts_) {
            writeFaces(*part.geometry, firstPoint);
            // With parts of 4 and 3 points, point 0 of the second part is vertex 4 of the file.
            firstPoint += part.geometry->pointCount();
        }
        flush();
        // Closing pushes out what the stream still buffers, so an error there shows only in the
        // check after it.
        file_.close();
        check();
    }

private:
    static constexpr std::size_t kBlock = 1 << 18;

    void writeHeader()
    {
        // Reports a file that did not open in the constructor.
        check();
        std::size_t points = 0, faces = 0;
        for (const PlacedGeometry& part : parts_) {
            points += part.geometry->pointCount();
            faces += part.geometry->primitiveCount();
        }
        // Faces store vertex numbers as int, so the merged numbering must fit one. The sum is
        // taken in a wider type.
        if (points > std::numeric_limits<std::int32_t>::max()) fail("too many points");

        file_ << "ply\nformat binary_little_endian 1.0\nelement vertex " << std::to_string(points)
              << "\nproperty float x\nproperty float y\nproperty float z\n";
        for (const Property& property : properties_)
            file_ << "property " << (property.storage == GA_Storage::Int32 ? "int " : "float ") << property.name
                  << '\n';
        file_ << "element face " << std::to_string(faces) << "\nproperty list uchar int vertex_indices\nend_header\n";
    }

    void writeVertices(const PlacedGeometry& part)
    {
        const GeometryView geometry(*part.geometry);
        std::vector<Source> sources(properties_.size());
        // The search finds a match because properties_ was built from these same parts. Properties
        // that this part lacks keep an empty Source, which yields zeros.
        for (const Source& source : sourcesOf(geometry))
            sources[std::ranges::find(properties_, source.propertyName(), &Property::name) - properties_.begin()] =
                source;

        const std::span<const UT_Vector3> positions = geometry.positions();
        for (std::size_t point = 0; point < positions.size(); ++point) {
            const UT_Vector3& p = positions[point];
            // The position is a row vector with w = 1, so the matrix's translation applies; w is
            // then dropped without a division. Attributes are written untransformed.
            put(part.transform ? (UT_Vector4{p.x, p.y, p.z, 1} * *part.transform).xyz() : p);
            for (std::size_t i = 0; i < sources.size(); ++i) put(sources[i].bitsAt(point, properties_[i].storage));
        }
    }

    void writeFaces(const GeometryView& geometry, GA_Offset firstPoint)
    {
        for (GA_Offset face = 0; face < geometry.primitiveCount(); ++face) {
            const std::span<const GA_Offset> points = geometry.pointsOf(face);
            // The count is one byte: 255 still fits, but 256 would be written as 0.
            if (points.size() > std::numeric_limits<std::uint8_t>::max()) fail("a face has more than 255 vertices");
            put(static_cast<std::uint8_t>(points.size()));
            for (const GA_Offset point : points) put(firstPoint + point);
        }
    }

    template <class T>
    void put(const T& value)
    {
        // The type of the value decides how many bytes go out, so callers must pass exactly the
        // type that the header declares.
        if (used_ + sizeof value > kBlock) flush();
        std::memcpy(block_.data() + used_, &value, sizeof value);
        used_ += sizeof value;
    }

    void flush()
    {
        file_.write(block_.data(), static_cast<std::streamsize>(used_));
        used_ = 0;
        check();
    }

    void check() const
    {
        if (!file_) fail(std::strerror(errno));
    }

    [[noreturn]] void fail(const char* reason) const { throw FileError("cannot write " + path_ + ": " + reason); }

    std::string path_;
    // Only a view: the caller's parts must outlive the writer.
    std::span<const PlacedGeometry> parts_;
    std::vector<Property> properties_;
    std::vector<char> block_ = std::vector<char>(kBlock);
    std::size_t used_ = 0;
    std::ofstream file_;
};

} // namespace

void writePly(const std::string& path, std::span<const PlacedGeometry> parts)
{
    PlyWriter(path, parts).write();
}

} // namespace standin
