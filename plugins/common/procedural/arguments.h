#pragma once

#include "core/foundation/vector.h"
#include "host/interface/procedural.h"

#include <deque>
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

bool isReadableFile(const char* path);
/// Whether the cache that a slot names can be read: `path` with its environment references expanded and `frame` in
/// place of its frame token, as the core will open it.
bool namesReadableFile(const char* path, std::int32_t frame);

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

/// Reads a procedural's arguments. One that the renderer does not deliver has its default.
class Arguments {
public:
    Arguments(const VRAY_Procedural& procedural, const ArgumentTable& table) : procedural_(procedural), table_(table) {}

    std::int32_t integer(const std::string& name) const;
    /// A negative count is 0.
    std::uint32_t count(const std::string& name) const { return std::max(integer(name), 0); }
    /// Any value but 0 is on.
    bool isOn(const std::string& name) const { return integer(name) != 0; }
    float real(const std::string& name) const { return component(name, 0); }
    corvane::Vector3F triple(const std::string& name) const
    {
        return {component(name, 0), component(name, 1), component(name, 2)};
    }
    const char* text(const std::string& name) const;

private:
    float component(const std::string& name, int index) const;

    const VRAY_Procedural& procedural_;
    const ArgumentTable& table_;
};

} // namespace procedural
