/*
 * Holds the checks that the image reader tests share: comparing a loaded Image with a generated
 * Picture, and feeding a loader shortened or overstated files. Sample comparison stops at the
 * first difference to keep failures readable. The truncation check takes the loader as a function,
 * so one loop serves several formats, and it measures cut files against the whole file's own load.
 * The memory check runs in a child process.
 */
#include "tests/core/images/picture.h"

#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include <sys/resource.h>

namespace corvane::testing {

namespace {

/// Names the first sample that differs, which says more than thousands of listed values.
template <class T>
void expectSamples(const Array<T>& plane, const std::vector<T>& expected, const char* name)
{
    // This has to stop the comparison on a mismatch, because std::mismatch gets only the beginning
    // of the expected samples and would run past their end if the plane were longer.
    ASSERT_EQ(plane.size(), expected.size()) << name;
    const auto [actual, wanted] = std::mismatch(plane.begin(), plane.end(), expected.begin());
    if (actual == plane.end()) return;
    const auto at = actual - plane.begin();
    // The unary plus turns an 8-bit sample into an int, which prints as a number and not as a
    // character. The position counts samples, not pixels: in a 5-wide RGB picture, sample 17 is
    // row 1, column 0, channel 2.
    ADD_FAILURE() << name << " sample " << at << " is " << +*actual << ", not " << +*wanted << "; "
                  << std::count_if(plane.begin(), plane.end(),
                                   [&, i = std::size_t(0)](const T& value) mutable { return value != expected[i++]; })
                  << " differ";
}

/// The most memory that the process has held so far, in kilobytes.
long peakKilobytes()
{
    // The value is a high-water mark that never falls, so two readings differ only by growth
    // beyond the earlier peak.
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

} // namespace

void expectFailsInLittleMemory(const std::string& path, long kilobytes)
{
    // The child exits with 0 only if the load failed and its peak grew by less than the limit; a
    // successful load, excess memory or a crash all miss that code.
    EXPECT_EXIT(
        {
            const long before = peakKilobytes();
            Image image;
            const bool loaded = image.load(path.c_str());
            std::exit(!loaded && peakKilobytes() - before < kilobytes ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "")
        << path;
}

void expectPicture(const Image& image, const Picture& picture, int32_t bits)
{
    ASSERT_EQ(image.width_, picture.width);
    ASSERT_EQ(image.height_, picture.height);
    ASSERT_EQ(image.bitsPerChannel_, bits);
    ASSERT_EQ(image.bitsPerPixel_, bits * picture.channels);
    expectSamples(image.data8_, picture.bytes(), "the 8-bit plane");
    if (bits == 16) expectSamples(image.data16_, picture.words(), "the 16-bit plane");
    if (bits == 32) expectSamples(image.data32_, picture.reals(), "the float plane");
}

int loadTruncations(const std::string& path, const std::function<bool(Image&, const char*)>& load, int steps)
{
    const support::Bytes whole = support::readFile(path);
    Image reference;
    EXPECT_TRUE(load(reference, path.c_str()));
    const support::TempDir folder;
    const std::string cut = folder.file("cut" + std::filesystem::path(path).extension().string());
    // At least 1, or the loop would never advance: a 150-byte file with 200 steps divides to 0,
    // and is then cut at each length from 0 to 149.
    const std::size_t stride = std::max<std::size_t>(1, whole.size() / steps);
    int failures = 0;
    for (std::size_t length = 0; length < whole.size(); length += stride) {
        folder.write(std::filesystem::path(cut).filename().string(), std::span(whole.data(), length));
        Image image;
        if (!load(image, cut.c_str())) {
            ++failures;
            EXPECT_TRUE(image.data8_.empty() && image.data16_.empty() && image.data32_.empty()) << length;
            continue;
        }
        // A cut may drop bytes that the loader can do without, so success is accepted, but only
        // with the size and samples of the uncut file.
        EXPECT_EQ(image.width_, reference.width_) << length;
        EXPECT_EQ(image.height_, reference.height_) << length;
        EXPECT_TRUE(image.data8_ == reference.data8_ && image.data16_ == reference.data16_ &&
                    image.data32_ == reference.data32_)
            << "a file cut to " << length << " of " << whole.size() << " bytes reads as another picture";
    }
    return failures;
}

} // namespace corvane::testing
