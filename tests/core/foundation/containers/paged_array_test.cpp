/*
 * Checks that appended records keep their addresses while pages are added, that walking the pages
 * meets them in order of index, and that clearing destroys them.
 */
#include "core/foundation/containers/paged_array.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace corvane {
namespace {

TEST(PagedArray, RecordsStayPutAsPagesAreAdded)
{
    PagedArray<uint32_t> records(4);
    std::vector<uint32_t*> addresses;
    for (uint32_t i = 0; i < 401; ++i) addresses.push_back(records.append(i));

    // 401 records at 4 a page fill 100 pages and put one record in the last.
    ASSERT_EQ(records.pageCount(), 101u);
    uint32_t next = 0;
    for (uint32_t page = 0; page < records.pageCount(); ++page)
        for (const uint32_t value : records.page(page)) {
            ASSERT_EQ(value, next);
            ASSERT_EQ(&records[next], addresses[next]);
            ++next;
        }
    EXPECT_EQ(next, 401u);
}

TEST(PagedArray, ClearDestroysTheRecordsAndAppendingStartsAfresh)
{
    const auto owned = std::make_shared<int>();
    PagedArray<std::shared_ptr<int>> records(2);
    for (int i = 0; i < 5; ++i) records.append(owned);
    records.clear();
    // The five stored copies are gone, so only the local pointer still counts.
    EXPECT_EQ(owned.use_count(), 1);
    EXPECT_EQ(records.pageCount(), 0u);
    // An append without a value gives a fresh null pointer, not what the place held before.
    EXPECT_EQ(*records.append(), nullptr);
    EXPECT_EQ(records.size(), 1u);
}

} // namespace
} // namespace corvane
