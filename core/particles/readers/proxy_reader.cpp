/*
 * Reads a version and a count, describes the record that follows, and leaves selection, decoding
 * and short files to `readRecords`.
 */
#include "core/particles/readers/proxy_reader.h"

#include "core/particles/readers/records.h"

namespace corvane {

FileContents readProxy(const FileRequest& request)
{
    constexpr float kFirstVersionWithWideIds = 3;

    FileBufferIn file;
    if (file.open(request.path(), kRecordFileBufferSize) != 0) return rejected(request, kCannotBeOpened);
    float version = 0;
    int32_t count = 0;
    if (file.read(&version) != 0 || file.read(&count) != 0) return rejected(request, kIncompleteHeader);

    RecordLayout layout;
    // Sets where the later fields start: records take 4 + 12 + 12 = 28 bytes below version 3, and
    // 32 from there on.
    layout.identity = layout.add(version >= kFirstVersionWithWideIds ? 8 : 4);
    layout.position = layout.add(sizeof(Vector3F));
    layout.velocity = layout.add(sizeof(Vector3F));
    BitSet kept;
    return readRecords(file, count, layout, request, kept);
}

} // namespace corvane
