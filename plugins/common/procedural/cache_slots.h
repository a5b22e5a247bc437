#pragma once

#include "plugins/common/procedural/arguments.h"

#include <string>
#include <vector>

namespace procedural {

/// Sorts the cache slots of a procedural into those whose file can be read and those left out, and says why a slot
/// that was given a file gives none. A file that is there and is no regular file, such as a folder, a device or a
/// FIFO, would be read without end or wait for a writer, so it is refused by name. A missing file is left out without a
/// word, as the default file of an unused slot is, unless no cache is left at all.
class CacheSlots {
public:
    /// `frame` chooses the file of a numbered cache.
    CacheSlots(const Arguments& arguments, std::int32_t frame) : arguments_(arguments), frame_(frame) {}

    /// Whether the file of `slot`'s "file_path_N" can be read; when it cannot, the slot is kept for `report`.
    bool admits(int slot);

    /// One warning for each slot whose file is there and is refused; or, when `anyLeft` is false, one line of
    /// `noneLeft` followed by why each slot that was given a file gives none. When no slot was given one, that line is
    /// `noneLeft` alone if `always` is set, and nothing otherwise.
    void report(bool anyLeft, const char* noneLeft, bool always) const;

private:
    struct Skipped {
        std::string words;
        bool isThere;
    };

    const Arguments& arguments_;
    std::int32_t frame_;
    std::vector<Skipped> skipped_;
};

} // namespace procedural
