#pragma once

#include "core/foundation/array.h"

#include <string_view>

namespace corvane {

/// The core's string: a character array whose size counts the terminating NUL.
class QV_String {
public:
    QV_String() : QV_String("") {}
    QV_String(const char* text) { assign(text); }
    explicit QV_String(std::string_view text) { assign(text); }

    /// `text` may be part of this string. The capacity becomes its length + 1.
    void assign(std::string_view text);
    /// Becomes empty and keeps its storage.
    void clear();

    /// NUL-terminated, also after the string was moved from.
    const char* data() const { return characters_.empty() ? "" : characters_.data(); }
    std::string_view view() const { return data(); }
    uint32_t size() const { return characters_.size(); }
    uint32_t capacity() const { return characters_.capacity(); }
    bool empty() const { return size() <= 1; }

    friend bool operator==(const QV_String& a, const QV_String& b) { return a.view() == b.view(); }

private:
    Array<char> characters_;
};

/// Replaces the string that a record of the product interface owns (`malloc` and `free`) by a copy of `source`, which
/// may be that string itself. A null `source` changes nothing.
void assignOwnedCString(char*& owned, const char* source);

} // namespace corvane
