#pragma once

#include <pthread.h>

namespace corvane {

/// One pointer for each thread, held in a POSIX thread key, in place of `thread_local`. The plug-ins are shared
/// libraries that the host opens at run time, so a `thread_local` of theirs gets its memory on each thread's first use
/// of it, and where the C library cannot find that memory it ends the process. A slot's reads never need memory; a
/// write needs some only where the process already holds many keys, and without it the write is not made.
class ThreadSlot {
public:
    ThreadSlot() noexcept : made_(pthread_key_create(&key_, nullptr) == 0) {}
    ~ThreadSlot()
    {
        if (made_) pthread_key_delete(key_);
    }
    ThreadSlot(const ThreadSlot&) = delete;
    ThreadSlot& operator=(const ThreadSlot&) = delete;

    /// What this thread wrote last; null before it wrote.
    void* get() const noexcept { return made_ ? pthread_getspecific(key_) : nullptr; }

    /// Whether the value was written.
    bool set(void* value) noexcept { return made_ && pthread_setspecific(key_, value) == 0; }

private:
    pthread_key_t key_{};
    bool made_;
};

} // namespace corvane
