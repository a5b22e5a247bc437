#include "tests/support/mesh_files.h"

#include "tests/support/byte_packer.h"

namespace support {
namespace {

void packVectors(BytePacker& out, const std::vector<corvane::Vector3F>& vectors)
{
    for (const auto& v : vectors) out.f32(v.x, v.y, v.z);
}

void packString(BytePacker& out, std::string_view text)
{
    out.i32(text.size()).text(text);
}

Bytes filler(std::size_t words)
{
    return Bytes(4 * words, 0x77);
}

void packRest(BytePacker& out, const SdObject& object, float version)
{
    out.u8(object.vertexAnimated).raw(filler(3));
    packString(out, object.name);
    if (version >= 3) packString(out, "wood.tga");
    out.i32(object.vertices.size(), object.triangles.size());
    packVectors(out, object.vertices);
    for (const auto& t : object.triangles) out.u32(t[0], t[1], t[2]).raw(filler(version >= 3 ? 13 : 4));
}

void packPose(BytePacker& out, const SdPose& pose, std::string_view name, float version)
{
    if (version >= 5) packString(out, name);
    out.raw(filler(12));
    packVectors(out, {pose.translation, pose.degrees, pose.scale});
    out.raw(filler(version >= 4 ? 21 : 3));
    packVectors(out, pose.vertices);
}

} // namespace

Bytes MeshBinFile::bytes() const
{
    BytePacker out;
    out.u32(0xDADADADA, version, 0xCCCCCCCC, positions.size());
    packVectors(out, positions);
    out.i32(triangles.size());
    for (const auto& t : triangles) out.u32(t[0], t[1], t[2]);

    if (!textures.empty()) out.u32(0xCCCCCC00, fluids);
    auto weight = weights.begin();
    for (const auto& texture : textures) {
        for (std::size_t k = 0; k < weights.size() / textures.size(); ++k) out.f32(*weight++);
        packVectors(out, {texture});
    }
    if (!velocities.empty()) out.u32(0xCCCCCC11);
    packVectors(out, velocities);
    return out.u32(0xDEDEDEDE).bytes();
}

Bytes SdFile::bytes() const
{
    const bool hasCamera = camera && version >= 2;
    BytePacker out;
    out.text("QVT v1.00.0.0  310203-14:05:06").f32(version);
    if (version >= 5) out.raw(filler(2));
    if (version >= 2) out.u8(hasCamera);
    out.i32(5, 666).zeros(20).i32(objects.size());
    if (frames.empty())
        out.i32(0, -1);
    else
        out.i32(frames.front().number, frames.back().number);

    for (const SdObject& object : objects) packRest(out, object, version);
    if (hasCamera) out.raw(filler(version >= 6 ? 6 : 3));
    for (const SdFrame& frame : frames) {
        out.i32(frame.number);
        for (std::size_t i = 0; i < objects.size(); ++i) packPose(out, frame.poses.at(i), objects[i].name, version);
        if (hasCamera) out.raw(filler(version >= 6 ? 26 : 25));
    }
    return out.bytes();
}

} // namespace support
