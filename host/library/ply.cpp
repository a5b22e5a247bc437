/*
 * Writes several placed geometries as one binary PLY file. It first settles which attributes the
 * file has and whether it needs radii, then writes the header, the points of all parts and finally
 * their faces. The header fixes the counts, types and order of what follows, so the later passes
 * must walk the parts, attributes and polygons just as it did. Write errors gather in the stream
 * and are checked once at the end.
 */
#include "host/library/ply.h"

#include "host/library/errors.h"
#include "host/library/inspector.h"

#include <fstream>
#include <vector>

namespace standin {
namespace {

static_assert(std::endian::native == std::endian::little, "numbers are copied to the file byte for byte");

// Copies the value's bytes without formatting. The stream buffer does not touch the stream's
// state, so a short write is recorded here for `writePly` to find.
template <class T>
void put(std::ostream& out, T value)
{
    if (out.rdbuf()->sputn(reinterpret_cast<const char*>(&value), sizeof value) != sizeof value)
        out.setstate(std::ios::badbit);
}

// Collects the point attributes of all parts in order of first appearance. Where parts share a
// name, the first one's storage and tuple size hold for the whole file.
std::vector<const GA_Attribute*> attributesOf(std::span<const PlacedGeometry> parts)
{
    std::vector<const GA_Attribute*> attributes;
    for (const PlacedGeometry& part : parts)
        for (const GA_Attribute& attribute : Inspector::attributes(*part.geometry, GA_ATTRIB_POINT))
            if (std::ranges::count(attributes, attribute.name, &GA_Attribute::name) == 0)
                attributes.push_back(&attribute);
    return attributes;
}

/// The radius of the sphere or metaball around each point, or 0.
std::vector<float> radiiOf(const GU_Detail& geometry)
{
    std::vector<float> radii(geometry.getNumPoints());
    // A sphere or metaball is known by its first point; points without one keep the initial 0.
    for (const auto& [primitive, quadric] : Inspector::quadrics(geometry))
        radii[geometry.getGEOPrimitive(primitive).getPointOffset(0)] = quadric.radius;
    return radii;
}

/// Calls `visit(polygon)` for those that a PLY face can hold.
template <class Visit>
void forEachPolygon(const GU_Detail& geometry, Visit visit)
{
    for (GA_Offset i = 0; i < geometry.getNumPrimitives(); ++i) {
        const GEO_Primitive primitive = geometry.getGEOPrimitive(i);
        // A face's vertex count is written as one byte, so polygons of more than 255 vertices are
        // left out. Counting and writing both pass through here, which keeps the header's face
        // count true.
        if (primitive.getTypeId() == GEO_PRIMPOLY && primitive.getVertexCount() <= UINT8_MAX) visit(primitive);
    }
}

void writeHeader(std::ostream& out, std::span<const PlacedGeometry> parts,
                 std::span<const GA_Attribute* const> attributes, bool withRadii)
{
    GA_Size points = 0, faces = 0;
    for (const PlacedGeometry& part : parts) {
        points += part.geometry->getNumPoints();
        forEachPolygon(*part.geometry, [&](const GEO_Primitive&) { ++faces; });
    }
    // `std::to_string` keeps the counts free of the digit grouping that a stream's locale may add.
    out << "ply\nformat binary_little_endian 1.0\nelement vertex " << std::to_string(points)
        << "\nproperty float x\nproperty float y\nproperty float z\n";
    // Each component becomes a property of its own: a tuple "v" of 3 gives "v_0", "v_1" and "v_2",
    // while a single value keeps its plain name. Whatever is not a 32-bit integer is declared
    // float.
    for (const GA_Attribute* attribute : attributes)
        for (int k = 0; k < attribute->tupleSize; ++k)
            out << "property " << (attribute->storage == GA_STORE_INT32 ? "int " : "float ") << attribute->name
                << (attribute->tupleSize > 1 ? std::string("_").append(std::to_string(k)) : "") << '\n';
    if (withRadii) out << "property float radius\n";
    out << "element face " << std::to_string(faces) << "\nproperty list uchar int vertex_indices\nend_header\n";
}

void writePoints(std::ostream& out, const PlacedGeometry& part, std::span<const GA_Attribute* const> attributes,
                 bool withRadii)
{
    const GU_Detail& geometry = *part.geometry;
    const std::vector<float> radii = withRadii ? radiiOf(geometry) : std::vector<float>();
    // Runs parallel to `attributes`: each part looks the names up anew, as its own attributes may
    // differ.
    std::vector<GA_ROAttributeRef> sources;
    for (const GA_Attribute* attribute : attributes)
        sources.push_back(attribute->storage == GA_STORE_INT32
                              ? geometry.findIntTuple(GA_ATTRIB_POINT, attribute->name.c_str())
                              : geometry.findFloatTuple(GA_ATTRIB_POINT, attribute->name.c_str()));
    for (GA_Offset point = 0; point < geometry.getNumPoints(); ++point) {
        // The position goes out as the three floats x, y and z, then the attributes, then the
        // radius, in the order that the header declares.
        put(out, part.transform.transform(geometry.getPos3(point)));
        for (std::size_t a = 0; a < attributes.size(); ++a)
            for (int k = 0; k < attributes[a]->tupleSize; ++k)
                attributes[a]->storage == GA_STORE_INT32 ? put(out, sources[a].getInt(point, k))
                                                         : put(out, sources[a].getFloat(point, k));
        if (withRadii) put(out, radii[point]);
    }
}

} // namespace

void writePly(const std::string& path, std::span<const PlacedGeometry> parts)
{
    std::ofstream out(path, std::ios::binary);
    const auto attributes = attributesOf(parts);
    // One sphere or metaball in any part gives every vertex of the file a radius, since all
    // vertices share one layout.
    const bool withRadii = std::ranges::any_of(
        parts, [](const PlacedGeometry& part) { return !Inspector::quadrics(*part.geometry).empty(); });
    writeHeader(out, parts, attributes, withRadii);
    for (const PlacedGeometry& part : parts) writePoints(out, part, attributes, withRadii);

    // Faces number the points across the whole file, so each part's numbers are shifted by the
    // points before it. After a part of 8 points, point 2 of the next is written as 10.
    GA_Offset firstPoint = 0;
    for (const PlacedGeometry& part : parts) {
        forEachPolygon(*part.geometry, [&](const GEO_Primitive& polygon) {
            put(out, static_cast<std::uint8_t>(polygon.getVertexCount()));
            for (GA_Size k = 0; k < polygon.getVertexCount(); ++k)
                put(out, static_cast<std::int32_t>(firstPoint + polygon.getPointOffset(k)));
        });
        firstPoint += part.geometry->getNumPoints();
    }
    // Closing flushes what is still buffered, so it must come before the check. A file that could
    // not be opened shows up there too.
    out.close();
    if (!out) throw Failure("cannot write " + path);
}

} // namespace standin
