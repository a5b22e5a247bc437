#include "plugins/cache_import/mesh_node/mesh_file.h"

#include "core/meshmodel/files/mesh_bin_format.h"
#include "plugins/cache_import/common/input_file.h"

#include <cmath>
#include <iostream>

namespace cache_import {
namespace {

using namespace corvane::mesh_bin;
using node::NodeException;

constexpr const char* kBadHeader = "Can not read Vortana Mesh file header";
constexpr const char* kBadFaceCount = "Can not read Vortana Mesh file number of faces";
constexpr const char* kBadFaces = "Can not read Vortana Mesh file face data";
constexpr const char* kBadChunkCode = "Can not read Vortana Mesh file chunk code";
constexpr const char* kBadFluidCount = "Can not read Vortana Mesh file number of fluids";
constexpr const char* kBadTextures = "Can not read Vortana Mesh file texture data";

void require(bool holds, const char* failure)
{
    if (!holds) throw NodeException{failure};
}

/// A refusal of the file in words of its own.
struct Refusal {
    std::string message;
};

UT_Vector3 readReversed(ByteReader& in)
{
    const float z = in.little<float>(), y = in.little<float>(), x = in.little<float>();
    return {x, y, z};
}

class MeshReader {
public:
    MeshReader(const std::string& path, Vortana_Mesh_File& mesh) : file_(path), mesh_(mesh) {}

    void read()
    {
        require(file_.isOpen(), "Can not open Vortana Mesh file for reading");
        const std::uint32_t vertexCount = readHeader();
        mesh_.vertices =
            readSection<UT_Vector3>(vertexCount, 12, "Can not read Vortana Mesh file vertex data", readReversed);
        refuseUnplacedVertices();
        readFaces();

        std::uint32_t chunk = readWord(kBadChunkCode);
        if (chunk == kTextureChunk) {
            readTextures();
            chunk = readWord(kBadChunkCode);
        }
        if (chunk == kVelocityChunk) {
            mesh_.velocities =
                readSection<UT_Vector3>(vertexCount, 12, "Can not read Vortana Mesh file velocity data", readReversed);
            mendVelocities();
            readWord(kBadChunkCode);
        }
    }

private:
    std::uint32_t readWord(const char* failure)
    {
        ByteReader word = file_.next(4);
        require(word.holds(4), failure);
        return word.little<std::uint32_t>();
    }

    template <class Element, class Decode>
    std::vector<Element> readSection(std::uint64_t count, std::size_t recordSize, const char* failure, Decode decode)
    {
        require(count <= file_.remaining() / recordSize, failure);
        std::vector<Element> elements;
        elements.reserve(count);
        file_.forEachBlock(count, recordSize, recordSize, [&](ByteReader& block, std::size_t records) {
            operation_.check();
            for (std::size_t i = 0; i < records; ++i) elements.push_back(decode(block));
        });
        require(elements.size() == count, failure);
        return elements;
    }

    /// A vertex without a place cannot be left out without its faces, so the whole mesh is refused, as the meshers
    /// refuse it.
    void refuseUnplacedVertices() const
    {
        const auto unplaced = std::ranges::count_if(mesh_.vertices, [](const UT_Vector3& v) {
            return !std::isfinite(v.x) || !std::isfinite(v.y) || !std::isfinite(v.z);
        });
        if (unplaced > 0)
            throw Refusal{"Vortana Mesh file is refused, as " + std::to_string(unplaced) + " of its " +
                          std::to_string(mesh_.vertices.size()) + " vertex positions are not finite numbers"};
    }

    /// A velocity that is not finite is read as 0, as the meshers read it, so that no NaN moves a vertex in the host's
    /// motion blur.
    void mendVelocities() const
    {
        std::uint64_t mended = 0;
        for (UT_Vector3& velocity : mesh_.velocities)
            if (!std::isfinite(velocity.x) || !std::isfinite(velocity.y) || !std::isfinite(velocity.z)) {
                velocity = {};
                ++mended;
            }
        mesh_.noteVelocitiesMended("Mesh", mended);
    }

    /// Returns the vertex count.
    std::uint32_t readHeader()
    {
        if (const std::uint32_t id = readWord(kBadHeader); id != kMagic) {
            std::cerr << "Vortana_Mesh_File::readMeshFileHeader(): Vortana Mesh ID code is incorrect = " << std::hex
                      << id << std::dec << std::endl;
            throw NodeException{"The input is not a Vortana Mesh file"};
        }
        version_ = readWord(kBadHeader);
        readWord(kBadHeader);
        const std::uint32_t count = readWord(kBadHeader);
        require(count >= 1 && count <= INT32_MAX, "Number of vertices in Vortana Mesh file is invalid");
        return count;
    }

    void readFaces()
    {
        const std::uint32_t count = readWord(kBadFaceCount);
        require(count <= INT32_MAX, kBadFaceCount);
        mesh_.faces = readSection<corvane::Tuple3U>(count, 12, kBadFaces, [&](ByteReader& in) {
            corvane::Tuple3U face{};
            for (const int k : {2, 1, 0}) face[k] = in.little<std::uint32_t>();
            require(std::ranges::max(face) < mesh_.vertices.size(), kBadFaces);
            return face;
        });
    }

    void readTextures()
    {
        mesh_.fluidCount = readWord(kBadFluidCount);
        require(mesh_.fluidCount <= kMaxFluids, kBadFluidCount);
        const std::uint32_t stored = storedWeights(version_, mesh_.fluidCount);
        mesh_.textures = readSection<UT_Vector3>(mesh_.vertices.size(), 4 * (stored + 3), kBadTextures,
                                                 [&](ByteReader& in) { return readTextureRecord(in, stored); });
    }

    /// Appends the vertex's weights to the mesh, and returns its texture.
    UT_Vector3 readTextureRecord(ByteReader& in, std::uint32_t storedWeightCount)
    {
        float sum = 0;
        for (std::uint32_t k = 0; k < storedWeightCount; ++k) sum += mesh_.weights.emplace_back(in.little<float>());
        if (storedWeightCount < mesh_.fluidCount) mesh_.weights.push_back(1 - sum);
        const float u = in.little<float>(), w = in.little<float>(), v = in.little<float>();
        return {u, v, w};
    }

    node::Operation operation_{"Importing Vortana Mesh"};
    InputFile file_;
    Vortana_Mesh_File& mesh_;
    std::uint32_t version_ = 0;
};

} // namespace

std::unique_ptr<Vortana_Mesh_File> loadMeshFile(const std::string& path)
{
    auto mesh = std::make_unique<Vortana_Mesh_File>();
    try {
        MeshReader(path, *mesh).read();
    } catch (const NodeException& problem) {
        mesh = std::make_unique<Vortana_Mesh_File>();
        mesh->failure = problem.message;
    } catch (const Refusal& refusal) {
        mesh = std::make_unique<Vortana_Mesh_File>();
        mesh->failure = refusal.message;
    }
    return mesh;
}

} // namespace cache_import
