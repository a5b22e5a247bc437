/*
 * Registers an export node that writes one surface operator's geometry per frame as a triangle
 * mesh. For each frame the base class hands the geometry to `exportFrame`, which checks the
 * positions, opens the file and then writes vertices, faces, optional texture coordinates,
 * optional velocities and the end marker. Vertices and both optional sections go out in the order
 * of the points, which is also how faces refer to them. Failures leave as exceptions, while bad
 * texture and velocity values are replaced and counted together for one warning.
 */
#include "plugins/cache_export/common/export_driver.h"
#include "plugins/cache_export/formats/mesh_writer.h"

namespace cache_export {
namespace {

// Also used for the end marker: writes are buffered, so an error from earlier data may show only
// at the end.
constexpr const char* kCannotClose = "Can not close Vortana BIN mesh file.";

std::int32_t countTriangles(const GU_Detail& geometry)
{
    // A primitive of n vertices gives n - 2 triangles, and one of fewer than three gives none: 4,
    // 3 and 2 vertices make 2 + 1 + 0 = 3. This must agree with the loop in `writeFaces`, since
    // the number is written ahead of the faces.
    GA_Size triangles = 0;
    for (GA_Offset i = 0; i < geometry.getNumPrimitives(); ++i)
        triangles += std::max<GA_Size>(geometry.getGEOPrimitive(i).getVertexCount() - 2, 0);
    return static_cast<std::int32_t>(triangles);
}

/// The value of each point: from the point attribute, or else from the vertex attribute at the first vertex that uses
/// the point, and 0 for an unused one. None when both attributes are invalid.
std::optional<std::vector<Vector3F>> pointValues(const GU_Detail& geometry, GA_ROAttributeRef ofPoints,
                                                 GA_ROAttributeRef ofVertices)
{
    if (!ofPoints.isValid() && !ofVertices.isValid()) return std::nullopt;
    std::vector<Vector3F> values(geometry.getNumPoints());
    // Valid point values win here even when there are vertex values. A caller that wants the
    // opposite passes an invalid reference for the points, as `writeVelocities` does.
    if (ofPoints.isValid()) {
        for (GA_Offset point = 0; point < std::ssize(values); ++point) values[point] = fromHost(ofPoints.getV3(point));
        return values;
    }
    // Backwards, so that the first vertex has the last word.
    for (GA_Offset i = geometry.getNumPrimitives() - 1; i >= 0; --i) {
        // If primitives 0 and 3 share a point, the value from 3 is stored first and the one from 0
        // then replaces it.
        const GEO_Primitive primitive = geometry.getGEOPrimitive(i);
        for (GA_Size k = primitive.getVertexCount() - 1; k >= 0; --k)
            values[primitive.getPointOffset(k)] = fromHost(ofVertices.getV3(primitive.getVertexOffset(k)));
    }
    return values;
}

class ROP_VQ_MESH_EXPORT : public FrameDriver {
public:
    using FrameDriver::FrameDriver;

private:
    void exportFrame(const Frame& frame) override
    {
        // Comes before the opening, which empties the file, so a refused frame leaves an earlier
        // export as it was.
        refuseUnplacedPoints(frame);
        // Local, so that its destructor closes the file when an exception leaves this method.
        Vortana_Mesh_Writer writer;
        openFrameFile(writer, &Vortana_Mesh_Writer::openMeshFile, "Can not open Vortana BIN mesh file", frame.file);
        writeVertices(frame, writer);
        writeFaces(frame, writer);
        FiniteValues finite;
        writeTextures(frame, writer, finite);
        writeVelocities(frame, writer, finite);
        require(writer.writeMeshEofMarker(), kCannotClose);
        require(writer.closeMeshFile(), kCannotClose);
        // Reported only after the close has succeeded, so the warning is about a file that is
        // complete.
        finite.reportTo(*this, "the points of " + frame.source);
    }

    /// A point without a place cannot be left out of a mesh without its faces, and a reader refuses the whole mesh.
    static void refuseUnplacedPoints(const Frame& frame)
    {
        const GU_Detail& geometry = frame.geometry;
        // Counts them all instead of stopping at the first, so that the message can say how many
        // there are.
        GA_Size unplaced = 0;
        for (GA_Offset point = 0; point < geometry.getNumPoints(); ++point)
            unplaced += !isFinite(fromHost(geometry.getPos3(point)));
        if (unplaced > 0)
            throw DriverError(std::to_string(unplaced) + " of the " + std::to_string(geometry.getNumPoints()) +
                              " points of " + frame.source +
                              " have a position that is not a finite number; no mesh is written to " + frame.file);
    }

    static void writeVertices(const Frame& frame, Vortana_Mesh_Writer& writer)
    {
        // The same number goes into the header and bounds the loop, so the vertices written match
        // those announced.
        const auto count = static_cast<std::int32_t>(frame.geometry.getNumPoints());
        require(writer.writeMeshFileHeader(count), "Can not write Vortana BIN mesh file header");
        for (GA_Offset point = 0; point < count; ++point) {
            frame.operation.check();
            require(writer.writeMeshVertex(fromHost(frame.geometry.getPos3(point))),
                    "Can not write Vortana BIN File mesh data");
        }
    }

    /// Every primitive becomes a fan around its first vertex.
    static void writeFaces(const Frame& frame, Vortana_Mesh_Writer& writer)
    {
        require(writer.writeMeshNumberOfFaces(countTriangles(frame.geometry)), "Can not write number of faces section");
        for (GA_Offset i = 0; i < frame.geometry.getNumPrimitives(); ++i) {
            frame.operation.check();
            const GEO_Primitive primitive = frame.geometry.getGEOPrimitive(i);
            // A point's offset serves as its vertex number, because `writeVertices` writes the
            // points from offset 0 upwards without gaps.
            const auto point = [&](GA_Size k) { return static_cast<std::uint32_t>(primitive.getPointOffset(k)); };
            // Vertices a, b, c, d give (a, b, c) and (a, c, d). With fewer than three the loop
            // does not run.
            for (GA_Size k = 2; k < primitive.getVertexCount(); ++k)
                require(writer.writeMeshFace({point(0), point(k - 1), point(k)}), "Can not write faces section");
        }
    }

    static void writeTextures(const Frame& frame, Vortana_Mesh_Writer& writer, FiniteValues& finite)
    {
        const GU_Detail& geometry = frame.geometry;
        const auto textures = pointValues(geometry, geometry.findTextureAttribute(GA_ATTRIB_POINT),
                                          geometry.findTextureAttribute(GA_ATTRIB_VERTEX));
        // Without the attribute the whole chunk is left out, its code included.
        if (!textures) return;
        require(writer.writeMeshTextureChunkCode(), "Can not write texture chunk code section");
        // The last fluid's weight is what the others leave of 1, so a single fluid needs no
        // weights in the calls below.
        require(writer.writeMeshNumberOfFluids(1), "Can not write number of fluids section.");
        // `pointValues` gives one entry for each point, which is the number of entries that the
        // vertex count in the header calls for.
        for (const Vector3F& texture : *textures) {
            frame.operation.check();
            require(writer.writeMeshTextureData(finite(texture)), "Can not write texture data section.");
        }
    }

    static void writeVelocities(const Frame& frame, Vortana_Mesh_Writer& writer, FiniteValues& finite)
    {
        const GU_Detail& geometry = frame.geometry;
        // Unlike texture coordinates, the velocities of the vertices override those of the points.
        const GA_ROAttributeRef ofVertices = geometry.findVelocityAttribute(GA_ATTRIB_VERTEX);
        // The null reference hides the point velocities from `pointValues`, which would otherwise
        // prefer them.
        const auto velocities = pointValues(
            geometry, ofVertices.isValid() ? nullptr : geometry.findVelocityAttribute(GA_ATTRIB_POINT), ofVertices);
        if (!velocities) return;
        require(writer.writeMeshVelocityChunkCode(), "Can not write velocity chunk code.");
        for (const Vector3F& velocity : *velocities) {
            frame.operation.check();
            require(writer.writeMeshVelocity(finite(velocity)), "Can not write velocity data section.");
        }
    }
};

} // namespace
} // namespace cache_export

// The host looks this function up by name when it loads the plugin. The base class keeps "soppath"
// in step with the node's single input, so that parameter name must not change.
void newDriverOperator(OP_OperatorTable* table)
{
    using namespace cache_export;
    table->addOperator(
        new OP_VQ_Export_Operator("vq_mesh_export", "VQ Mesh Export", node::construct<ROP_VQ_MESH_EXPORT>,
                                  {outputFileParameter("def.bin"), nodePathParameter("soppath", "SOP Path")}, 1));
}
