/*
 * Tries the slots' files for one frame and collects the reasons of those that fail. The caller
 * asks admits for its slots first and calls report afterwards, when it knows whether any cache is
 * left.
 */
#include "plugins/common/procedural/cache_slots.h"

#include "core/foundation/paths.h"

#include <filesystem>

namespace procedural {

bool CacheSlots::admits(int slot)
{
    const std::string name = slotName("file_path_N", slot);
    const char* given = arguments_.text(name);
    if (corvane::readableFile(given, frame_)) return true;
    // Tested after readability, so a default file that does exist is still admitted.
    if (*given == '\0' || arguments_.hasDefault(name)) return false;
    const std::string file = corvane::frameFileToRead(corvane::expandEnvironment(given), frame_);
    std::error_code ignored;
    // The overload with an error code does not throw; a failed query counts as not there.
    const bool isThere = std::filesystem::exists(file, ignored);
    skipped_.push_back({name + ' ' + file + (isThere ? " is no regular file" : " cannot be read"), isThere});
    return false;
}

void CacheSlots::report(bool anyLeft, const char* noneLeft, bool always) const
{
    const int warning = static_cast<int>(corvane::LogLevel::Warning);
    if (anyLeft) {
        for (const Skipped& slot : skipped_)
            if (slot.isThere) printLogMessage(warning, "Particle cache refused: %s", slot.words.c_str());
        return;
    }
    if (skipped_.empty() && !always) return;
    std::string line = noneLeft;
    // Comparing addresses finds the first entry, which gives "noneLeft: a; b".
    for (const Skipped& slot : skipped_) line += (&slot == &skipped_.front() ? ": " : "; ") + slot.words;
    printLogMessage(warning, "%s", line.c_str());
}

} // namespace procedural
