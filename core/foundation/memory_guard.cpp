#include "core/foundation/memory_guard.h"

#include <sys/mman.h>

#include <array>
#include <atomic>
#include <mutex>
#include <new>

namespace corvane {
namespace {

// Enough for the threads of a library to reach the question whether to stop, and then to end their tasks and free what
// they hold, which takes lists of its blocks. It is given back a piece at each failure, so that threads that keep
// allocating before they ask are served too.
constexpr std::size_t kPieceBytes = std::size_t{4} << 20;
constexpr std::size_t kPieces = 16;

std::mutex guardsMutex;
unsigned guards = 0;
std::array<std::atomic<void*>, kPieces> reserve{};
std::atomic<std::new_handler> outerHandler{nullptr};
std::atomic<std::uint64_t> failures{0};

/// A mapping of its own, so that giving it back returns the address space to the system and not to one arena of the
/// allocator. Null when there is no room.
void* takePiece()
{
    void* piece = mmap(nullptr, kPieceBytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    return piece == MAP_FAILED ? nullptr : piece;
}

void givePiece(void* piece)
{
    if (piece) munmap(piece, kPieceBytes);
}

/// Called by the allocation functions when an allocation fails: the retry runs in the room of a piece of the reserve.
/// Without a piece left, the failure goes on to the handler that was there before, or throws.
void giveBackReserve()
{
    failures.fetch_add(1);
    for (std::atomic<void*>& piece : reserve)
        if (void* block = piece.exchange(nullptr)) {
            givePiece(block);
            return;
        }
    if (const std::new_handler outer = outerHandler.load()) return outer();
    throw std::bad_alloc();
}

} // namespace

MemoryGuard::MemoryGuard()
{
    const std::lock_guard lock(guardsMutex);
    if (guards++ == 0) outerHandler = std::set_new_handler(giveBackReserve);
    // Only address space is taken: the pages cannot even be touched. Where that fails, the guard still notes failures.
    for (std::atomic<void*>& piece : reserve)
        if (!piece.load()) piece = takePiece();
    failuresBefore_ = failures.load();
}

MemoryGuard::~MemoryGuard()
{
    const std::lock_guard lock(guardsMutex);
    if (--guards != 0) return;
    std::set_new_handler(outerHandler.exchange(nullptr));
    for (std::atomic<void*>& piece : reserve) givePiece(piece.exchange(nullptr));
}

bool MemoryGuard::ranOut() const
{
    return failures.load() != failuresBefore_;
}

} // namespace corvane
