#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

struct z_stream_s;

namespace corvane {

/// Inflates zlib streams from an open file, which stays the caller's.
class Z_file {
public:
    explicit Z_file(std::FILE* file);
    virtual ~Z_file();
    Z_file(const Z_file&) = delete;
    Z_file& operator=(const Z_file&) = delete;

    /// Starts a stream at the file's position, dropping an earlier one. The file is read ahead in blocks, so the caller
    /// positions it before every call.
    bool openRead();

    /// True when all `count` bytes were delivered without an error. The read that takes the stream's last bytes also
    /// verifies its checksum. That read, and any that fails, closes the stream.
    bool read(void* destination, std::uint64_t count);

    /// Whether the stream was read to its end and its checksum held. Damage can make a stream longer, and then shows
    /// only here: a caller that expects to have read everything asks this too. A read of 0 bytes looks at nothing,
    /// so it does not verify an empty stream.
    bool verified() const { return verified_; }

    /// False when no stream was open.
    bool close();

private:
    bool fillInput();
    bool inflateInto(std::uint8_t* destination, std::uint64_t count);

    std::FILE* file_;
    std::unique_ptr<z_stream_s> stream_;
    std::vector<std::uint8_t> input_;
    bool reading_ = false;
    bool verified_ = false;
};

} // namespace corvane
