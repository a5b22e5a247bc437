/*
 * Inflates a zlib stream piece by piece, refilling an input block from the file whenever zlib has
 * used it up. A read that fails or reaches the verified end closes the stream, after which further
 * reads fail until openRead.
 */
#include "core/foundation/io/z_file.h"

#include <zlib.h>

#include <algorithm>
#include <limits>

namespace corvane {
namespace {

constexpr std::size_t kInputSize = 0x40000;

} // namespace

Z_file::Z_file(std::FILE* file) : file_(file), stream_(std::make_unique<z_stream>()) {}

Z_file::~Z_file()
{
    close();
}

bool Z_file::openRead()
{
    close();
    input_.resize(kInputSize);
    *stream_ = {};
    verified_ = false;
    reading_ = file_ && inflateInit(stream_.get()) == Z_OK;
    return reading_;
}

bool Z_file::read(void* destination, std::uint64_t count)
{
    if (!reading_) return false;
    if (count == 0) return true;
    const bool delivered = inflateInto(static_cast<std::uint8_t*>(destination), count);
    if (!delivered || verified_) close();
    return delivered;
}

// Leaves verified_ as it is, so the outcome can still be asked for after the last read has closed
// the stream.
bool Z_file::close()
{
    if (!reading_) return false;
    inflateEnd(stream_.get());
    reading_ = false;
    return true;
}

bool Z_file::fillInput()
{
    stream_->next_in = input_.data();
    stream_->avail_in = static_cast<uInt>(std::fread(input_.data(), 1, input_.size(), file_));
    return stream_->avail_in > 0;
}

bool Z_file::inflateInto(std::uint8_t* destination, std::uint64_t count)
{
    stream_->next_out = destination;
    // Inflating goes on with no room left, in case only the trailer follows. Input left unused shows that more data
    // does.
    do {
        // A file that ends before the trailer fails here, even when all the requested bytes have
        // been delivered.
        if (stream_->avail_in == 0 && !fillInput()) return false;
        // zlib counts room in a uInt, so a request for 5 GiB is offered 4294967295 bytes at first.
        const auto room = static_cast<uInt>(std::min<std::uint64_t>(count, std::numeric_limits<uInt>::max()));
        stream_->avail_out = room;
        const int status = inflate(stream_.get(), Z_SYNC_FLUSH);
        count -= room - stream_->avail_out;

        if (status == Z_STREAM_END) {
            // A stream that ends with bytes still owed is a failed read, although its checksum
            // held.
            verified_ = count == 0;
            return verified_;
        }
        const bool waitsForRoom = status == Z_BUF_ERROR && room == 0;
        if (status != Z_OK && !waitsForRoom) return false;
    } while (count > 0 || stream_->avail_in == 0);
    return true;
}

} // namespace corvane
