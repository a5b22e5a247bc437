#pragma once

#include "core/foundation/callbacks.h"
#include "core/foundation/vector.h"
#include "host/interface/procedural.h"
#include "plugins/common/procedural/log_sink.h"

#include <deque>
#include <map>
#include <set>
#include <vector>

namespace procedural {

constexpr int kSlots = 10;

using ArgumentRows = std::span<const VRAY_ProceduralArg>;

inline constexpr VRAY_ProceduralArg kBoxArguments[] = {
    {"vmproc_minbound", "real", "-1 -1 -1"},
    {"vmproc_maxbound", "real", "1 1 1"},
    {"vmproc_boxstyle", "integer", "0"},
    {"explicit", "integer", "0"},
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
    const char* defaultOf(const std::string& name) const;

private:
    std::deque<std::string> names_;
    std::vector<VRAY_ProceduralArg> records_;
};

/// Reads a procedural's arguments. One that the renderer does not deliver has its default. The first reading checks
/// every real argument of the table: one that cannot be used as it stands has its default, with a warning that names
/// it (see `settings::refusalOf`), and so has a real reading of an integer argument.
class Arguments {
public:
    /// The warnings go to `log`.
    Arguments(const VRAY_Procedural& procedural, const ArgumentTable& table,
              corvane::LogCallback log = printLogMessage);

    std::int32_t integer(const std::string& name) const;
    /// A negative count is 0; one beyond its bound is the bound, with a warning.
    std::uint32_t count(const std::string& name) const;
    /// Any value but 0 is on.
    bool isOn(const std::string& name) const { return integer(name) != 0; }
    float real(const std::string& name) const { return static_cast<float>(numbers(name)[0]); }
    corvane::Vector3F triple(const std::string& name) const
    {
        const std::vector<double>& values = numbers(name);
        return corvane::Vector3D{values.at(0), values.at(1), values.at(2)}.as<float>();
    }
    const char* text(const std::string& name) const;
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
