#pragma once

#include "tests/support/temp_dir.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <span>
#include <string_view>

namespace support {

/// Packs a file by hand: `BytePacker().u32(0xFABADA).text("water", 250).f32(1, 2, 3).bytes()`.
/// Every number is converted to the type that the operation names.
class BytePacker {
public:
    /// The byte order of the numbers that follow; little-endian at first.
    BytePacker& littleEndian() { return order(std::endian::little); }
    BytePacker& bigEndian() { return order(std::endian::big); }

    BytePacker& u8(auto... values) { return numbers<std::uint8_t>(values...); }
    BytePacker& u16(auto... values) { return numbers<std::uint16_t>(values...); }
    BytePacker& u32(auto... values) { return numbers<std::uint32_t>(values...); }
    BytePacker& u64(auto... values) { return numbers<std::uint64_t>(values...); }
    BytePacker& i16(auto... values) { return numbers<std::int16_t>(values...); }
    BytePacker& i32(auto... values) { return numbers<std::int32_t>(values...); }
    BytePacker& i64(auto... values) { return numbers<std::int64_t>(values...); }
    BytePacker& f32(auto... values) { return numbers<float>(values...); }
    BytePacker& f64(auto... values) { return numbers<double>(values...); }

    /// The characters alone, with no NUL.
    BytePacker& text(std::string_view text);
    /// A field of `width` bytes: the text, cut or padded with NULs.
    BytePacker& text(std::string_view text, std::size_t width);
    BytePacker& raw(std::span<const std::uint8_t> bytes);
    BytePacker& zeros(std::size_t count);

    /// Overwrites bytes that were packed earlier, such as an offset that was not known then.
    BytePacker& patch(std::size_t position, const BytePacker& replacement);

    std::size_t size() const { return bytes_.size(); }
    /// A copy, so that it outlives a chain on a temporary.
    Bytes bytes() const { return bytes_; }

private:
    BytePacker& order(std::endian order);

    template <class T>
    BytePacker& numbers(auto... values)
    {
        for (const T value : {static_cast<T>(values)...}) {
            auto stored = std::bit_cast<std::array<std::uint8_t, sizeof(T)>>(value);
            if (order_ != std::endian::native) std::ranges::reverse(stored);
            raw(stored);
        }
        return *this;
    }

    Bytes bytes_;
    std::endian order_ = std::endian::little;
};

/// `bytes` as one zlib stream: header, deflate data and checksum. Level 0 stores them uncompressed.
Bytes deflated(std::span<const std::uint8_t> bytes, int level = 6);

/// `count` bytes that do not compress and depend only on `seed`.
Bytes randomBytes(std::size_t count, unsigned seed = 1);

} // namespace support
