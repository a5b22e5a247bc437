/*
 * Looks up base types by their stored code and metadata values by their key.
 */
#include "core/alembic/archive_types.h"

#include <algorithm>

namespace corvane::alembic {

const BaseTypeInfo& infoOf(BaseType type)
{
    // Rows must follow the order of `BaseType`: code 9, `Float16`, selects the tenth.
    static constexpr BaseTypeInfo kInfos[] = {
        {"bool_t", 1},    {"uint8_t", 1},   {"int8_t", 1},   {"uint16_t", 2}, {"int16_t", 2},
        {"uint32_t", 4},  {"int32_t", 4},   {"uint64_t", 8}, {"int64_t", 8},  {"float16_t", 2},
        {"float32_t", 4}, {"float64_t", 8}, {"string", 1},   {"wstring", 4},
    };
    const auto code = static_cast<std::size_t>(type);
    require(code < std::size(kInfos), "unknown base type");
    return kInfos[code];
}

std::string_view Metadata::operator[](std::string_view key) const
{
    for (std::string_view rest = text; !rest.empty();) {
        const std::string_view pair = rest.substr(0, rest.find(';'));
        // Requiring '=' straight after the key keeps "a" from matching "ab=1". The result points
        // into `text` and lasts no longer than it.
        if (pair.starts_with(key) && pair.substr(key.size()).starts_with('=')) return pair.substr(key.size() + 1);
        rest.remove_prefix(std::min(pair.size() + 1, rest.size()));
    }
    return {};
}

} // namespace corvane::alembic
