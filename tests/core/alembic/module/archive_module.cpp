// The archive layer in a module that a test can unload.

#include "core/alembic/archive.h"

extern "C" [[gnu::visibility("default")]] bool opensArchive(const char* path)
{
    try {
        const corvane::alembic::Archive archive(path);
        return true;
    } catch (const corvane::alembic::ArchiveError&) {
        return false;
    }
}
