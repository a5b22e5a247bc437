#pragma once

#include "core/foundation/io/file_buffer_in.h"
#include "core/foundation/io/file_buffer_out.h"

namespace corvane {

class SurfaceReader {
public:
    virtual ~SurfaceReader() = default;
    /// False unless all the bytes arrive.
    virtual bool read(void* destination, uint64_t byteCount) = 0;
};

class SurfaceWriter {
public:
    virtual ~SurfaceWriter() = default;
    /// False unless all the bytes are taken.
    virtual bool write(const void* source, uint64_t byteCount) = 0;
};

/// Reads from or writes to an open file, which stays the caller's, at its position. The other direction fails.
class SurfaceStream final : public SurfaceReader, public SurfaceWriter {
public:
    explicit SurfaceStream(FileBufferIn& file) : in_(&file) {}
    explicit SurfaceStream(FileBufferOut& file) : out_(&file) {}

    bool read(void* destination, uint64_t byteCount) override
    {
        return in_ && in_->readBytes(destination, static_cast<int64_t>(byteCount)) == 0;
    }

    bool write(const void* source, uint64_t byteCount) override
    {
        return out_ && out_->writeBytes(source, static_cast<int64_t>(byteCount)) == 0;
    }

private:
    FileBufferIn* in_ = nullptr;
    FileBufferOut* out_ = nullptr;
};

} // namespace corvane
