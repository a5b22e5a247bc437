#include "core/images/image.h"
#include "core/images/reader_support.h"
#include "core/images/sample_conversion.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string>

namespace corvane {
namespace {

constexpr std::size_t kMaxToken = 79;

struct PnmKind {
    const char* magic;
    int32_t channels;
    bool isFloat;
};

constexpr PnmKind kKinds[] = {{"P5", 1, false}, {"P6", 3, false}, {"PF", 3, true}, {"Pf", 1, true}};

/// Reads the whitespace-separated tokens of a header, skipping comments, and counts the line breaks between them.
class HeaderTokens {
public:
    explicit HeaderTokens(std::FILE* file) : file_(file) {}

    /// The next token, or empty at the end of the file or for one longer than `kMaxToken`.
    std::string next()
    {
        lineBreaks_ = lastEnd_ == '\n' ? 1 : 0;
        skipSpaceAndComments();
        std::string token;
        for (int c = getc(); c != EOF && !isSpace(c); c = getc()) {
            if (token.size() == kMaxToken) return {};
            token.push_back(static_cast<char>(c));
        }
        // The one whitespace character that ends a token is taken with it; a line break counts before the next.
        lastEnd_ = lastTaken_;
        return token;
    }

    /// Line breaks before the token that `next` returned last.
    int lineBreaks() const { return lineBreaks_; }
    /// The character that ended the last token: whitespace, or EOF.
    int lastEnd() const { return lastEnd_; }

    /// Takes the rest of the line.
    void skipLine()
    {
        int c = lastEnd_;
        while (c != '\n' && c != EOF) c = std::getc(file_);
    }

private:
    static bool isSpace(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

    void skipSpaceAndComments()
    {
        for (;;) {
            const int c = std::getc(file_);
            if (c == '#') {
                int skipped = c;
                while (skipped != '\n' && skipped != EOF) skipped = std::getc(file_);
                ++lineBreaks_;
            } else if (c == '\n') {
                ++lineBreaks_;
            } else if (!isSpace(c)) {
                if (c != EOF) std::ungetc(c, file_);
                break;
            }
        }
        lastTaken_ = EOF;
    }

    int getc()
    {
        lastTaken_ = std::getc(file_);
        return lastTaken_;
    }

    std::FILE* file_;
    int lineBreaks_ = 0;
    int lastTaken_ = EOF;
    int lastEnd_ = EOF;
};

template <class T>
bool parseNumber(const std::string& token, T& value)
{
    const char* end = token.data() + token.size();
    const auto [stop, error] = std::from_chars(token.data(), end, value);
    return error == std::errc() && stop == end;
}

void swapBytes(std::span<float> values)
{
    for (float& value : values) value = std::bit_cast<float>(__builtin_bswap32(std::bit_cast<uint32_t>(value)));
}

} // namespace

bool Image::loadPNM(const char* path)
{
    return runReader(*this, [&] {
        const FileHandle file = openFile(path, "rb");
        if (!file) return false;
        HeaderTokens tokens(file.get());
        const std::string magic = tokens.next();
        const PnmKind* kind = nullptr;
        for (const PnmKind& candidate : kKinds)
            if (magic == candidate.magic) kind = &candidate;
        if (!kind) return false;
        int32_t width = 0, height = 0;
        if (!parseNumber(tokens.next(), width)) return false;
        if (!parseNumber(tokens.next(), height)) return false;
        // A header of four lines, with width and height apart, comes from writers that ignore the byte order.
        const bool fourLines = tokens.lineBreaks() > 0;
        const std::string limit = tokens.next();
        bool swap = false;
        if (kind->isFloat) {
            float scale = 0;
            if (!parseNumber(limit, scale) || !std::isfinite(scale)) return false;
            const auto order = std::signbit(scale) ? std::endian::little : std::endian::big;
            swap = !fourLines && order != std::endian::native;
        } else {
            int maximum = 0;
            if (!parseNumber(limit, maximum) || maximum < 1 || maximum > 255) return false;
        }
        if (fourLines)
            tokens.skipLine();
        else if (tokens.lastEnd() == EOF)
            return false;

        const auto count = planeSamples(width, height, kind->channels);
        const uint64_t sampleBytes = kind->isFloat ? sizeof(float) : 1;
        const int64_t available = remainingBytes(file.get());
        if (!count || available < 0 || uint64_t(available) / sampleBytes < *count) return false;

        data8_.resize(*count);
        if (kind->isFloat) {
            data32_.resize(*count);
            if (std::fread(data32_.data(), sizeof(float), *count, file.get()) != *count) return false;
            if (swap) swapBytes(data32_);
            for (uint32_t i = 0; i < *count; ++i) data8_[i] = floatToByte(data32_[i]);
        } else if (std::fread(data8_.data(), 1, *count, file.get()) != *count) {
            return false;
        }
        width_ = width;
        height_ = height;
        bitsPerChannel_ = kind->isFloat ? 32 : 8;
        bitsPerPixel_ = bitsPerChannel_ * kind->channels;
        // A float file stores its bottom row first, an 8-bit one its top row.
        if (kind->isFloat) flipVertical();
        return true;
    });
}

} // namespace corvane
