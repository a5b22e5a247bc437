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

// Each plug-in holds a copy of this state, but the handler of failed allocations is one for the whole process: a copy's
// handler stays in place, under another copy's, until it is on top again.
std::mutex guardsMutex;
unsigned guards = 0;
bool handlerInstalled = false;
std::array<std::atomic<void*>, kPieces> reserve{};
std::atomic<std::new_handler> outerHandler{nullptr};
std::atomic<std::uint64_t> failures{0};

/// A mapping of its own, so that giving it back returns the address space to the system and not to one arena of the
/// allocator. Null when there is no room.
void* takePiece()
{
    // Writable, so that it counts against a limit of committed memory as well as of address space; never touched.
    void* piece = mmap(nullptr, kPieceBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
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

/// Puts back the handler that was there before, when this copy's is on top; otherwise it stays where it is, handing
/// each failure on once its reserve is spent.
void removeHandler()
{
    if (!handlerInstalled || std::get_new_handler() != giveBackReserve) return;
    std::set_new_handler(outerHandler.exchange(nullptr));
    handlerInstalled = false;
}

/// A plug-in that is unloaded takes its handler away with it.
struct HandlerRemoval {
    ~HandlerRemoval()
    {
        const std::lock_guard lock(guardsMutex);
        removeHandler();
    }
} handlerRemoval;

} // namespace

MemoryGuard::MemoryGuard()
{
    const std::lock_guard lock(guardsMutex);
    if (guards++ == 0 && !handlerInstalled) {
        outerHandler = std::set_new_handler(giveBackReserve);
        handlerInstalled = true;
    }
    // Where the reserve cannot be taken, the guard still notes failures.
    for (std::atomic<void*>& piece : reserve)
        if (!piece.load()) piece = takePiece();
    failuresBefore_ = failures.load();
}

MemoryGuard::~MemoryGuard()
{
    const std::lock_guard lock(guardsMutex);
    if (--guards != 0) return;
    for (std::atomic<void*>& piece : reserve) givePiece(piece.exchange(nullptr));
    removeHandler();
}

bool MemoryGuard::ranOut() const
{
    return failures.load() != failuresBefore_;
}

} // namespace corvane
