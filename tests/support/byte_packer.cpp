/*
 * Appends to one growing buffer and returns the packer so that calls chain; text and the header's
 * numbers all end in `raw`. Two free functions make compressed and pseudo-random data.
 */
#include "tests/support/byte_packer.h"

#include <zlib.h>

#include <random>
#include <stdexcept>

namespace support {

BytePacker& BytePacker::text(std::string_view text)
{
    return raw({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
}

BytePacker& BytePacker::text(std::string_view text, std::size_t width)
{
    // `substr` stops at the text's end, so the subtraction cannot wrap: "water" in 8 bytes gets 3
    // zeros, in 3 bytes it becomes "wat".
    const std::string_view kept = text.substr(0, width);
    return this->text(kept).zeros(width - kept.size());
}

BytePacker& BytePacker::raw(std::span<const std::uint8_t> bytes)
{
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
    return *this;
}

BytePacker& BytePacker::zeros(std::size_t count)
{
    bytes_.resize(size() + count);
    return *this;
}

BytePacker& BytePacker::patch(std::size_t position, const BytePacker& replacement)
{
    // `at` throws past the end, so a patch never grows the buffer.
    for (const std::uint8_t byte : replacement.bytes_) bytes_.at(position++) = byte;
    return *this;
}

BytePacker& BytePacker::order(std::endian order)
{
    order_ = order;
    return *this;
}

Bytes deflated(std::span<const std::uint8_t> bytes, int level)
{
    // zlib reads `size` as the room available and sets it to the length written.
    uLongf size = compressBound(bytes.size());
    Bytes stream(size);
    if (compress2(stream.data(), &size, bytes.data(), bytes.size(), level) != Z_OK)
        throw std::runtime_error("cannot deflate");
    stream.resize(size);
    return stream;
}

Bytes randomBytes(std::size_t count, unsigned seed)
{
    std::mt19937 random(seed);
    Bytes bytes(count);
    for (std::uint8_t& byte : bytes) byte = static_cast<std::uint8_t>(random());
    return bytes;
}

} // namespace support
