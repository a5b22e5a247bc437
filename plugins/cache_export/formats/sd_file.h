#pragma once

#include "core/foundation/geometry/matrix4.h"
#include "plugins/cache_export/formats/output_file.h"

#include <array>
#include <cstdint>
#include <ctime>
#include <span>
#include <string>

// Vectors and matrices are all given in the host's order; the writer rearranges them.

namespace cache_export {

struct SDHeader {
    std::tm localTime{}; ///< When the export starts.
    bool hasCamera = false;
    std::int32_t startFrame = 0;
    std::int32_t endFrame = 0;
};

struct SDObject {
    bool vertexMode = false; ///< Whether every frame repeats the positions of the corners.
    Vector3F colour{};
    std::string name;
    std::string textureFile;
    std::int32_t faceCount = 0;
};

struct SDCamera {
    float fieldOfView = 0; ///< In radians.
    float nearClip = 0;
    float farClip = 0;
};

struct SDObjectFrame {
    corvane::Matrix4F transform = corvane::Matrix4F::identity();
    Vector3F translation{};
    /// In degrees. Readers take it in stored order, (a, b, c) = (z, y, x), and turn the stored positions by
    /// Y(b) * X(a) * Z(c), so these are not the host's own angles.
    Vector3F rotation{};
    Vector3F scale{1, 1, 1};
    Vector3D cgPosition{};
    Vector3D cgVelocity{};
    Vector3D cgRotation{};
};

struct SDCameraFrame {
    corvane::Matrix4F transform = corvane::Matrix4F::identity();
    Vector3F position{};
    Vector3F target{};
};

/// Writes SD scene files of version 6. Each operation answers `kSuccess` or `kFailure`, by the rules of `OutputFile`.
///
/// A file is the header; for each object its header, three vertices for each face and the face records; the camera; and
/// the frames. A face record is three corner numbers, the textures, the visibility and a material number. A frame is
/// its number; for each object its frame header and, in vertex mode, its vertices; and the camera's frame.
class Vortana_SD_File {
public:
    int openSDFile(const char* name) { return file_.open(name); }
    bool isOpen() const { return file_.isOpen(); }

    /// `objects` are all that will follow: the header holds their number and the sizes of the sections.
    int writeSDHeader(const SDHeader& header, std::span<const SDObject> objects);
    int writeSDObjectHeader(const SDObject& object);
    int writeSDVertex(const Vector3F& position) { return file_.write(zyx(position)); }
    int writeSDInt(std::int32_t value) { return file_.write(value); }
    int writeSDFaceTextures(const std::array<Vector3F, 3>& corners) { return file_.write(corners); }
    int writeSDFaceVisibility(std::int32_t visible) { return file_.write(visible, visible, visible); }
    /// Writes nothing when the header announced no camera; nor does `writeSDCameraFrame`.
    int writeSDCameraPosition(const SDCamera& camera);

    int writeSDFrameNumber(std::int32_t frame) { return file_.write(frame); }
    int writeSDObjectFrameHeader(std::string_view name, const SDObjectFrame& frame);
    int writeSDCameraFrame(const SDCameraFrame& frame);
    /// Puts `frame` in the header in place of the last frame that it announced.
    int writeSDLastFrame(std::int32_t frame);

    /// Also prints the reason for a failure to the standard error stream.
    int closeSDFile();
    /// Why the last operation failed, when the system said.
    std::error_code error() const { return file_.error(); }

private:
    OutputFile file_;
    bool hasCamera_ = false;
};

} // namespace cache_export
