/*
 * Replaces string contents in an order that lets the source lie in the text being replaced.
 */
#include "core/foundation/qv_string.h"

#include <cstdlib>

namespace corvane {

void QV_String::assign(std::string_view text)
{
    const uint32_t size = checkedCount(text.size() + 1);
    // `size` is at least 1, so an empty `fresh` means that the present storage fits exactly and is
    // reused.
    Array<char> fresh(size == capacity() ? 0 : size);
    Array<char>& target = fresh.empty() ? characters_ : fresh;
    target.resize(size);
    std::char_traits<char>::move(target.data(), text.data(), text.size());
    target.back() = '\0';
    characters_.swap(target);
}

void QV_String::clear()
{
    characters_.resize(1);
    characters_[0] = '\0';
}

void assignOwnedCString(char*& owned, const char* source)
{
    if (!source) return;
    char* copy = strdup(source);
    if (!copy) throw std::bad_alloc();
    // Freed last: `source` may be the old string, and a failed copy leaves `owned` unchanged.
    std::free(std::exchange(owned, copy));
}

} // namespace corvane
