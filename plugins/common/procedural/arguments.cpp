/*
 * Builds the host's argument records from the declared rows and reads a procedural's values back
 * under the rules of those rows. Records and rules are pushed in step, so a record's position also
 * finds its rule. The first reading through integer, text or numbers checks the real arguments in
 * one pass and keeps the results for later readings. These go into mutable members without a lock,
 * so one Arguments object is to be read by one thread at a time.
 */
#include "plugins/common/procedural/arguments.h"

#include "core/foundation/text/numbers.h"

#include <stdexcept>
#include <utility>

namespace procedural {

std::string slotName(std::string_view pattern, int slot)
{
    return std::string(pattern.substr(0, pattern.size() - 1)) + std::to_string(slot);
}

ArgumentTable::ArgumentTable(std::initializer_list<ArgumentRows> sections)
{
    for (const ArgumentRows rows : sections)
        for (const auto& [name, kind, defaultText] : rows) {
            if (!std::string_view(name).ends_with("_N")) {
                records_.push_back({name, kind.type, defaultText});
                rules_.push_back(kind.rule);
                continue;
            }
            for (int slot = 1; slot <= kSlots; ++slot) {
                // The record holds a bare pointer to the name, which stays good because a deque
                // does not move its elements when it grows at the end.
                records_.push_back({names_.emplace_back(slotName(name, slot)).c_str(), kind.type, defaultText});
                rules_.push_back(kind.rule);
            }
        }
    // Its null name ends the loop in checkAll. It has no rule, so rules_ is one shorter than
    // records_.
    records_.emplace_back();
}

const VRAY_ProceduralArg& ArgumentTable::recordOf(const std::string& name) const
{
    for (const VRAY_ProceduralArg& record : records_)
        if (record.name && name == record.name) return record;
    throw std::logic_error("no argument " + name);
}

const settings::Rule& ArgumentTable::ruleOf(const std::string& name) const
{
    return rules_[static_cast<std::size_t>(&recordOf(name) - records_.data())];
}

Arguments::Arguments(const VRAY_Procedural& procedural, const ArgumentTable& table, corvane::LogCallback log)
    : procedural_(procedural), table_(table), log_(log)
{}

std::int32_t Arguments::integer(const std::string& name) const
{
    checkAll();
    const int* value = procedural_.getIParm(name.c_str());
    return value ? *value : corvane::parseInt(table_.defaultOf(name));
}

std::uint32_t Arguments::count(const std::string& name) const
{
    // The host hands a number over as a real too, in which a value that is no number can still be seen.
    const fpreal* given = procedural_.getFParm(name.c_str());
    const double value = given ? *given : integer(name);
    const auto [count, warning] =
        settings::boundedCount(name, table_.ruleOf(name), value, corvane::parseInt(table_.defaultOf(name)));
    // The value is bounded at each call, but insert succeeds once for a name, so the warning is
    // not repeated.
    if (!warning.empty() && boundedCounts_.insert(name).second) warn(warning);
    return count;
}

const char* Arguments::text(const std::string& name) const
{
    checkAll();
    const char* const* value = procedural_.getSParm(name.c_str());
    // An empty string from the host counts as given and is returned; a null falls back to the
    // default.
    return value && *value ? *value : table_.defaultOf(name);
}

const std::vector<double>& Arguments::numbers(const std::string& name) const
{
    checkAll();
    const auto found = checked_.find(name);
    // The reference survives later checks of other names, as a map does not move its entries.
    return found != checked_.end() ? found->second : check(name);
}

const std::vector<double>& Arguments::check(const std::string& name) const
{
    std::vector<double> defaults;
    // The default text sets how many values are taken from the host: "-1 -1 -1" gives three.
    for (std::string_view text = table_.defaultOf(name); const auto number = corvane::scanDouble(text);)
        defaults.push_back(*number);
    // real and precise take element 0, so there must be one even where the default text holds no
    // number.
    if (defaults.empty()) defaults.push_back(0);

    std::vector<double>& values = checked_[name];
    const fpreal* given = procedural_.getFParm(name.c_str());
    if (!given) return values = defaults;
    values.assign(given, given + defaults.size());
    if (const std::string refusal = settings::refusalOf(name, table_.ruleOf(name), values, defaults);
        !refusal.empty()) {
        warn(refusal);
        refused_.insert(name);
        values = defaults;
    }
    return values;
}

bool Arguments::isRefused(const std::string& name) const
{
    // Makes sure that the check has run, as refused_ says nothing about a name before it.
    numbers(name);
    return refused_.contains(name);
}

void Arguments::checkAll() const
{
    // The flag is set before the loop, so a check that throws does not restart the pass; numbers
    // then checks what is left as it is read.
    if (std::exchange(checkedAll_, true)) return;
    for (const VRAY_ProceduralArg* row = table_.records(); row->name; ++row)
        if (const std::string_view type = row->type; type == "real" || type == "float") check(row->name);
}

void Arguments::warn(const std::string& text) const
{
    corvane::logMessage(log_, corvane::LogLevel::Warning, "%s", text.c_str());
}

} // namespace procedural
