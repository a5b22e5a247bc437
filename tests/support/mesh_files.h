#pragma once

// Mesh BIN and SD files packed by hand. Every value goes into the file as it is given: nothing is reordered.

#include "core/foundation/vector.h"
#include "tests/support/temp_dir.h"

#include <string>
#include <vector>

namespace support {

struct MeshBinFile {
    std::vector<corvane::Vector3F> positions{};
    std::vector<corvane::Tuple3U> triangles{};
    /// A chunk is packed when it has values.
    std::vector<corvane::Vector3F> textures{};
    std::vector<corvane::Vector3F> velocities{};
    std::int32_t fluids = 1;
    /// The same number for each vertex in turn.
    std::vector<float> weights{};
    std::int32_t version = 4;

    Bytes bytes() const;
};

struct SdObject {
    std::vector<corvane::Vector3F> vertices{};
    std::vector<corvane::Tuple3U> triangles{};
    bool vertexAnimated = false;
    std::string name = "object";
};

struct SdPose {
    corvane::Vector3F translation{};
    corvane::Vector3F degrees{};
    corvane::Vector3F scale{1, 1, 1};
    /// For a vertex-animated object only.
    std::vector<corvane::Vector3F> vertices{};
};

struct SdFrame {
    std::int32_t number = 0;
    /// One for each object.
    std::vector<SdPose> poses{};
};

/// The header's range runs from the first frame's number to the last one's, and is empty without frames. Fields that
/// only need skipping are filled with bytes that make no sensible count or coordinate.
struct SdFile {
    std::vector<SdObject> objects{};
    std::vector<SdFrame> frames{};
    float version = 6;
    /// Ignored below version 2.
    bool camera = false;

    Bytes bytes() const;
};

} // namespace support
