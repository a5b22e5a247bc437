#include "plugins/common/procedural/arguments.h"

#include "core/foundation/paths.h"
#include "core/foundation/text/numbers.h"

#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace procedural {

std::string slotName(std::string_view pattern, int slot)
{
    return std::string(pattern.substr(0, pattern.size() - 1)) + std::to_string(slot);
}

bool isReadableFile(const char* path)
{
    std::error_code ignored;
    return std::filesystem::is_regular_file(path, ignored) && std::ifstream(path).is_open();
}

bool namesReadableFile(const char* path, std::int32_t frame)
{
    return isReadableFile(corvane::frameFileToRead(corvane::expandEnvironment(path), frame).c_str());
}

ArgumentTable::ArgumentTable(std::initializer_list<ArgumentRows> sections)
{
    for (const ArgumentRows rows : sections)
        for (const VRAY_ProceduralArg& row : rows) {
            if (!std::string_view(row.name).ends_with("_N")) {
                records_.push_back(row);
                continue;
            }
            for (int slot = 1; slot <= kSlots; ++slot)
                records_.push_back({names_.emplace_back(slotName(row.name, slot)).c_str(), row.type, row.defaultText});
        }
    records_.emplace_back();
}

const char* ArgumentTable::defaultOf(const std::string& name) const
{
    for (const VRAY_ProceduralArg& record : records_)
        if (record.name && name == record.name) return record.defaultText;
    throw std::logic_error("no argument " + name);
}

std::int32_t Arguments::integer(const std::string& name) const
{
    const int* value = procedural_.getIParm(name.c_str());
    return value ? *value : corvane::parseInt(table_.defaultOf(name));
}

const char* Arguments::text(const std::string& name) const
{
    const char* const* value = procedural_.getSParm(name.c_str());
    return value && *value ? *value : table_.defaultOf(name);
}

float Arguments::component(const std::string& name, int index) const
{
    if (const fpreal* values = procedural_.getFParm(name.c_str())) return static_cast<float>(values[index]);
    std::string_view numbers = table_.defaultOf(name);
    for (int skipped = 0; skipped < index; ++skipped) corvane::scanDouble(numbers);
    return corvane::parseFloat(numbers);
}

} // namespace procedural
