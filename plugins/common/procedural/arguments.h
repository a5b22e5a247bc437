#pragma once

#include "core/foundation/callbacks.h"
#include "core/foundation/vector.h"
#include "host/interface/procedural.h"
#include "plugins/common/procedural/log_sink.h"
#include "plugins/common/settings/setting_rules.h"

#include <deque>
#include <map>
#include <set>
#include <vector>

namespace procedural {

constexpr int kSlots = 10;

/// The type word of an argument, and the rule of what it may hold.
struct ArgumentKind {
    const char* type;
    settings::Rule rule{};
};

inline constexpr ArgumentKind kText{"string"};
inline constexpr ArgumentKind kInteger{"integer"};
inline constexpr ArgumentKind kReal{"real"};
/// Another word for a real number, which some tables use.
inline constexpr ArgumentKind kFloat{"float"};
inline constexpr ArgumentKind kSize{"real", settings::kSize};
inline constexpr ArgumentKind kPositiveSize{"real", settings::kPositiveSize};
inline constexpr ArgumentKind kShare{"real", settings::kShare};
inline constexpr ArgumentKind kSteps{"integer", settings::kSteps};
inline constexpr ArgumentKind kThreads{"integer", settings::kThreads};

/// One row of a table: the kind stands where the host's record has its type word, so that no argument is declared
/// without its rule.
struct ArgumentRow {
    const char* name;
    ArgumentKind kind;
    const char* defaultText;
};

using ArgumentRows = std::span<const ArgumentRow>;

inline constexpr ArgumentRow kBoxArguments[] = {
    {"vmproc_minbound", kReal, "-1 -1 -1"},
    {"vmproc_maxbound", kReal, "1 1 1"},
    {"vmproc_boxstyle", kInteger, "0"},
    {"explicit", kInteger, "0"},
};

/// "radius_N" and 3 give "radius_3".
std::string slotName(std::string_view pattern, int slot);

/// The arguments of a procedural, in the form that the renderer takes.
class ArgumentTable {
public:
    /// The rows of all `sections` in order. A name that ends in "_N" stands for a row for each slot.
    ArgumentTable(std::initializer_list<ArgumentRows> sections);

    /// Ended by an empty record.
    const VRAY_ProceduralArg* records() const { return records_.data(); }
    const char* defaultOf(const std::string& name) const { return recordOf(name).defaultText; }
    const settings::Rule& ruleOf(const std::string& name) const;

private:
    const VRAY_ProceduralArg& recordOf(const std::string& name) const;

    std::deque<std::string> names_;
    std::vector<VRAY_ProceduralArg> records_;
    /// Of each record.
    std::vector<settings::Rule> rules_;
};

/// Reads a procedural's arguments. One that the renderer does not deliver has its default. The first reading checks
/// every real argument of the table by its rule: one that cannot be used as it stands has its default, with a warning
/// that names it (see `settings::refusalOf`), and so has a real reading of an integer argument.
class Arguments {
public:
    /// The warnings go to `log`.
    Arguments(const VRAY_Procedural& procedural, const ArgumentTable& table,
              corvane::LogCallback log = printLogMessage);

    std::int32_t integer(const std::string& name) const;
    /// A negative count is 0; one beyond the bound of its rule is the bound, and one that is no number its default,
    /// each with a warning.
    std::uint32_t count(const std::string& name) const;
    /// Any value but 0 is on.
    bool isOn(const std::string& name) const { return integer(name) != 0; }
    float real(const std::string& name) const { return static_cast<float>(numbers(name)[0]); }
    /// In double precision, as the frame must be: a float cannot tell frame 2.4999999 from 2.5.
    double precise(const std::string& name) const { return numbers(name)[0]; }
    corvane::Vector3F triple(const std::string& name) const
    {
        const std::vector<double>& values = numbers(name);
        return corvane::Vector3D{values.at(0), values.at(1), values.at(2)}.as<float>();
    }
    const char* text(const std::string& name) const;
    /// Whether the text argument `name` holds the default of its table, given or not.
    bool hasDefault(const std::string& name) const { return std::string_view(text(name)) == table_.defaultOf(name); }
    /// Whether the real argument `name` was given a value that cannot be used, and so has its default.
    bool isRefused(const std::string& name) const;

private:
    /// The checked numbers of a real argument, or of an integer one read as real.
    const std::vector<double>& numbers(const std::string& name) const;
    const std::vector<double>& check(const std::string& name) const;
    void checkAll() const;
    void warn(const std::string& text) const;

    const VRAY_Procedural& procedural_;
    const ArgumentTable& table_;
    corvane::LogCallback log_;
    mutable bool checkedAll_ = false;
    mutable std::map<std::string, std::vector<double>, std::less<>> checked_;
    mutable std::set<std::string, std::less<>> refused_;
    mutable std::set<std::string, std::less<>> boundedCounts_;
};

} // namespace procedural
