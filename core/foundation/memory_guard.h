#pragma once

// Work that a library spreads over threads of its own cannot always unwind once an allocation throws: a destructor
// that allocates in turn ends the process. A guard keeps a reserve of memory, whose pages it never touches, for as long
// as it lives. An allocation in the process that fails then gives a piece of the reserve back and is tried again,
// instead of throwing, and every guard notes that memory ran out. The work asks `ranOut` where it can stop in order,
// and ends in the room that the reserve leaves. Each plug-in has its own guards; where those of two plug-ins overlap,
// the later one's handler serves first, and the earlier one notes a failure once the later one's reserve is spent.

#include <cstdint>

namespace corvane {

class MemoryGuard {
public:
    MemoryGuard();
    /// Each guard counts once among those that keep the reserve.
    MemoryGuard(const MemoryGuard&) = delete;
    ~MemoryGuard();

    /// Whether an allocation failed anywhere in the process since the guard was made.
    bool ranOut() const;

private:
    std::uint64_t failuresBefore_;
};

} // namespace corvane
