#pragma once

// The plug-ins that carry no core include this header too, so it must need nothing but the standard library.

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>
#include <type_traits>

namespace corvane {

/// A type for which every bit pattern in a file is a valid value.
template <class T>
concept StoredNumber = std::is_arithmetic_v<T> && !std::is_same_v<T, bool>;

/// Decodes values from bytes in memory, which must outlive it, and never reads outside them.
///
/// The first operation that would pass the end fails the reader for good: it and all later ones give zeros or empty
/// views. So a whole record can be read and `ok` asked once, before the values are used.
class ByteReader {
public:
    explicit ByteReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    bool ok() const { return ok_; }
    std::size_t size() const { return bytes_.size(); }
    std::size_t position() const { return position_; }
    std::size_t remaining() const { return size() - position_; }

    /// Whether `count` records of `recordSize` bytes are left. Ask before a count from a file sizes anything.
    bool holds(std::uint64_t count, std::uint64_t recordSize = 1) const
    {
        return ok_ && (recordSize == 0 || count <= remaining() / recordSize);
    }

    template <StoredNumber T>
    T little()
    {
        return next<T, std::endian::little>();
    }

    template <StoredNumber T>
    T big()
    {
        return next<T, std::endian::big>();
    }

    /// Fills all of `values` and answers `ok`.
    template <StoredNumber T>
    bool little(std::span<T> values)
    {
        return fill<std::endian::little>(values);
    }

    template <StoredNumber T>
    bool big(std::span<T> values)
    {
        return fill<std::endian::big>(values);
    }

    /// The next `count` bytes, not copied.
    std::span<const std::uint8_t> bytes(std::uint64_t count)
    {
        if (!skip(count)) return {};
        return bytes_.subspan(position_ - count, count);
    }

    /// Takes a field of `width` bytes and gives the text before its first NUL, or all of it when it has none.
    std::string_view text(std::uint64_t width)
    {
        const auto field = bytes(width);
        const std::string_view whole(reinterpret_cast<const char*>(field.data()), field.size());
        return whole.substr(0, whole.find('\0'));
    }

    bool skip(std::uint64_t count) { return count <= remaining() ? seek(position_ + count) : fail(); }

    /// Goes to `position`, counted from the first byte; the end itself is a valid position.
    bool seek(std::uint64_t position)
    {
        if (!ok_ || position > size()) return fail();
        position_ = position;
        return true;
    }

private:
    bool fail()
    {
        ok_ = false;
        position_ = size();
        return false;
    }

    template <class T, std::endian order>
    static T decode(const std::uint8_t* source)
    {
        std::array<std::uint8_t, sizeof(T)> raw;
        std::memcpy(raw.data(), source, sizeof(T));
        if constexpr (order != std::endian::native) std::reverse(raw.begin(), raw.end());
        // Copied rather than bit_cast, which clang's analyser takes for an unset value.
        T value;
        std::memcpy(&value, raw.data(), sizeof(T));
        return value;
    }

    template <class T, std::endian order>
    T next()
    {
        const auto source = bytes(sizeof(T));
        return source.empty() ? T{} : decode<T, order>(source.data());
    }

    template <std::endian order, class T>
    bool fill(std::span<T> values)
    {
        const auto source = bytes(values.size_bytes());
        if (!ok_) {
            std::fill(values.begin(), values.end(), T{});
            return false;
        }
        for (std::size_t i = 0; i < values.size(); ++i) values[i] = decode<T, order>(source.data() + i * sizeof(T));
        return true;
    }

    std::span<const std::uint8_t> bytes_;
    std::size_t position_ = 0;
    bool ok_ = true;
};

} // namespace corvane
