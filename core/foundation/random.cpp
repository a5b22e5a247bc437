#include "core/foundation/random.h"

#include "core/foundation/thread_slot.h"

#include <cstdint>

namespace corvane {
namespace {

// A thread's generator is its 32-bit state, kept in the slot's pointer with a bit above it, so that a thread that
// never drew (a null slot) starts from the seed 1.
ThreadSlot stateOfThread;

constexpr std::uintptr_t kDrawn = std::uintptr_t{1} << 32;

Random generatorOfThread()
{
    const auto held = reinterpret_cast<std::uintptr_t>(stateOfThread.get());
    return Random(held == 0 ? 1 : static_cast<std::uint32_t>(held));
}

void keep(const Random& random)
{
    stateOfThread.set(reinterpret_cast<void*>(kDrawn | random.state()));
}

} // namespace

void SharedRandom::seed(std::uint32_t value)
{
    keep(Random(value));
}

int SharedRandom::next()
{
    Random random = generatorOfThread();
    const int drawn = random.next();
    keep(random);
    return drawn;
}

} // namespace corvane
