/*
 * Checks how paths are expanded and split, how frame numbers are written into and read from file
 * names, and how files are probed and awaited. Most tests are tables whose rows go through
 * written(), which gives the function a marked buffer and returns what it left there. Tests of
 * waiting share the globals `messages`, `awaited` and `questions` with their callbacks, so these
 * are set anew before use. Variables put into the environment outlast their test, which is why
 * each test sets or unsets those it depends on.
 */
#include "core/foundation/tavo_common.h"

#include "core/foundation/paths.h"
#include "tests/support/temp_dir.h"

#include <gmock/gmock.h>

#include <cstdarg>
#include <filesystem>
#include <fstream>
#include <thread>

#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

namespace TAVO::v5_0::tavo_common {
namespace {

/// What `function` leaves in a buffer that held "untouched"; it must answer false exactly when it leaves that.
template <class Result, class... Parameters>
std::string written(Result (*function)(Parameters...), auto... arguments)
{
    // The marker tells a function that wrote an empty string from one that wrote nothing. Callers
    // that pass a size of 512 rely on this capacity.
    char out[512] = "untouched";
    if constexpr (std::is_void_v<Result>) {
        function(arguments..., out);
    } else {
        const bool answer = function(arguments..., out);
        EXPECT_EQ(answer, std::string_view(out) != "untouched");
    }
    return out;
}

TEST(Paths, EnvironmentReferencesExpandAndOneFrameTokenSurvives)
{
    // T_AB beside T_A shows that an unbraced reference takes the longest name, not T_A followed by
    // "B". T_one is reached through a nested reference: `${T_$(T_A)}` becomes `${T_one}` and then
    // "three".
    setenv("T_A", "one", 1);
    setenv("T_AB", "two", 1);
    setenv("T_one", "three", 1);
    setenv("T_NESTED", "$(T_A)/x", 1);
    // These could be taken for variables in the cases below, and an inherited value would change
    // the results.
    for (const char* name : {"T_UNSET", "F", "F2", "F4", "Fx"}) unsetenv(name);
    // Unset variables expand to nothing. Of several frame tokens one is kept and the others vanish
    // like unset variables: `$F4/$F2/$F2` keeps the first `$F2`, and `$F4/$f4` keeps `$f4`. `$Fx`
    // is a variable and no token. An unclosed bracket stays as it is, while references after it
    // still expand.
    const std::pair<const char*, const char*> cases[] = {
        {"relative/a.bin", "relative/a.bin"},
        {"${T_A}/$(T_AB)/$T_A", "one/two/one"},
        {"a$(T_UNSET)b${T_UNSET}c$T_UNSET.d", "abc.d"},
        {"$T_A/$T_AB", "one/two"},
        {"$T_A$(T_AB)", "onetwo"},
        {"$/$T_A$", "/one"},
        {"$T_NESTED/y", "one/x/y"},
        {"${T_$(T_A)}", "three"},
        {"$T_A/$(open", "one/$(open"},
        {"${open/$T_A", "${open/one"},
        {"$T_A$F4.$T_AB", "one$F4.two"},
        {"#@!/a.$F4.bin", "#@!/a.$F4.bin"},
        {"$F4/$F2/$F2", "/$F2/"},
        {"$F4/$f4", "/$f4"},
        {"a.$F.bin", "a.$F.bin"},
        {"a.$Fx.bin", "a..bin"},
        {nullptr, ""},
    };
    for (const auto& [path, expected] : cases) EXPECT_EQ(written(toAbsPath, path, 512), expected);
}

TEST(Paths, RunawayExpansionsEndAndLongResultsAreCut)
{
    setenv("T_SELF", "$T_SELF", 1);
    // Each expansion leaves four more references, so the text would grow without end. The check
    // looks at the start alone and leaves open where the expansion stops.
    setenv("T_MANY", "x$T_MANY$T_MANY$T_MANY$T_MANY", 1);
    setenv("T_LONG", std::string(2000, 'a').c_str(), 1);
    EXPECT_EQ(written(toAbsPath, "$T_SELF/a", 512), "$T_SELF/a");
    EXPECT_THAT(written(toAbsPath, "$T_MANY", 512), testing::StartsWith("xx"));
    // A buffer of 512 holds 511 characters and the terminator; by the same rule a size of 1 leaves
    // just the terminator.
    EXPECT_EQ(written(toAbsPath, "$T_LONG", 512), std::string(511, 'a'));
    EXPECT_EQ(written(toAbsPath, "abc", 1), "");
    EXPECT_EQ(corvane::expandEnvironment("$T_LONG").size(), 2000u);
}

TEST(Paths, SplitAtTheLastSeparatorAndTheLastDot)
{
    // Either slash separates, and the last one wins. The dot is sought in the whole path, so a
    // dotted folder before a name without a dot gives "2/a_long_file_name". With no separator, or
    // no dot, the buffer stays untouched; a separator at the start gives an empty folder instead.
    const std::array<const char*, 3> cases[] = {
        {"a/b\\c.d.BIN", "a/b", "BIN"},
        {"a\\b/c.", "a\\b", ""},
        {"/name", "", "untouched"},
        {"name.bin", "untouched", "bin"},
        {"v1.2/a_long_file_name", "v1.2", "2/a_long_file_name"},
    };
    for (const auto& [path, folder, extension] : cases) {
        EXPECT_EQ(written(getFilePath, path), folder);
        EXPECT_EQ(written(getExtensionFile, path), extension);
    }
}

TEST(Paths, FormatIsTheExtensionBeforeATrailingFrameNumber)
{
    // One trailing number is dropped before the last dot is sought, so "Fluid.12.00012" gives
    // "12". A lone "-" and "12a" are no numbers and count as extensions. An empty extension
    // differs from none: "x..00012" gives "", while "x.00012" has no dot left once its frame is
    // gone.
    const std::pair<const char*, std::optional<std::string_view>> cases[] = {
        {"a/Fluid.00012.bin", "bin"},
        {"a/Fluid.bin.00012", "bin"},
        {"a/Fluid00012.bin", "bin"},
        {"a/Fluid_00012.bin", "bin"},
        {"Fluid.bin.-0003", "bin"},
        {"Fluid.bin.7", "bin"},
        {"Fluid.12.00012", "12"},
        {"x.v2", "v2"},
        {"x.12a", "12a"},
        {"x.bin.-", "-"},
        {"x.bin.", ""},
        {"x..00012", ""},
        {"a.b/00012", "b/00012"},
        {"a.b/x.00012", "b/x"},
        {"x.00012", std::nullopt},
        {"x", std::nullopt},
    };
    for (const auto& [path, format] : cases) EXPECT_EQ(corvane::formatExtensionOf(path), format) << path;
}

TEST(FrameNames, TheNarrowestTokenBecomesThePaddedFrame)
{
    // The width counts the sign, so -3 in `$F4` is "-003", and a number too long for it is written
    // whole. A width is a single digit: `$F12` is `$F1` followed by "2". The narrowest token wins,
    // in `$F3.$f2` the second; at equal width `$F2` goes before `$f2`, and the first of two equal
    // tokens is taken. `$F0` and `$F_1` are no tokens.
    const std::tuple<const char*, int, const char*> cases[] = {
        {"a.$F4.bin", 12, "a.0012.bin"},
        {"a.$f2.bin", 123, "a.123.bin"},
        {"$F4", -3, "-003"},
        {"$F12", 7, "72"},
        {"$F3.$f2", 7, "$F3.07"},
        {"$f2.$F2.$F2", 7, "$f2.07.$F2"},
        {"$F.$F0", 7, "7.$F0"},
        {"a.$F.bin", -10001, "a.-10001.bin"},
        {"$F_1", 7, "untouched"},
    };
    for (const auto& [path, frame, expected] : cases)
        EXPECT_EQ(written(resolvePaddingFormat, path, frame, 512), expected);

    // Input and output are the same buffer, so the path has to be read before it is overwritten.
    // The full result "a.000000001.b" is cut to the seven characters that fit.
    char inPlace[8] = "a.$F9.b";
    resolvePaddingFormat(inPlace, 1, sizeof inPlace, inPlace);
    EXPECT_STREQ(inPlace, "a.00000");
}

TEST(FrameNames, PatternsAreReplacedOnceAndOffsetsAppended)
{
    EXPECT_EQ(written(replacePaddingPatternString, "a#b#", "#", "xy"), "axyb#");
    EXPECT_EQ(written(replacePaddingPatternString, "ab", "#", "xy"), "untouched");
    // An empty pattern matches at the start, so the number goes before "ab". The width of 100
    // shows that padding is not held to one digit here.
    EXPECT_EQ(written(replacePaddingPattern, "ab", "", 100, 7, 512), std::string(99, '0') + "7ab");
    EXPECT_TRUE(matchPattern("", ""));
    EXPECT_FALSE(matchPattern("abc", "B"));

    char path[16] = "a";
    // A negative offset is written as "00000". The next call appends 2000000001, whose last digit
    // is lost because sixteen bytes hold fifteen characters.
    appendOffset(path, 9, -4, sizeof path);
    appendOffset(path, 9, 2'000'000'001, sizeof path);
    EXPECT_STREQ(path, "a00000200000000");
}

TEST(FrameNames, TheFrameFieldIsTheNumberATokenWrote)
{
    using Field = std::optional<std::tuple<std::size_t, std::size_t, std::uint32_t, bool, std::int64_t>>;
    // The columns are position, length, width, sign and frame. The width is that of a token which
    // would write the field: a padded "-0012" counts its minus and has width 5, but an unpadded
    // "-12" has length 3 and width 2. A number in a folder name, a name that is nothing but digits
    // and a number of nineteen digits give no field.
    const std::pair<const char*, Field> cases[] = {
        {"a.00012.bin", {{2, 5, 5, false, 12}}},
        {"a.12.bin", {{2, 2, 2, false, 12}}},
        {"a.000000012.bin", {{2, 9, 9, false, 12}}},
        {"a.-0012.bin", {{2, 5, 5, true, -12}}},
        {"a.-12.bin", {{2, 3, 2, true, -12}}},
        {"a.-10000.bin", {{2, 6, 5, true, -10000}}},
        {"a.0.bin", {{2, 1, 1, false, 0}}},
        {"a.bin.-0003", {{6, 5, 5, true, -3}}},
        {"R/-003.bin", {{2, 4, 4, true, -3}}},
        // A dash in a name is no sign.
        {"smoke-0012.bin", {{6, 4, 4, false, 12}}},
        {"ab00003.bin", {{2, 5, 5, false, 3}}},
        {"d12.x/a.bin", std::nullopt},
        {"R/box.bin", std::nullopt},
        {"longname_box.bin", std::nullopt},
        {"a.-.bin", std::nullopt},
        {"00012", std::nullopt},
        {"a.1234567890123456789.bin", std::nullopt},
        // The width of a token is no frame.
        {"a.$F5.bin", std::nullopt},
        {"a.$f12.bin", std::nullopt},
    };
    for (const auto& [name, expected] : cases) {
        const auto field = corvane::frameFieldOf(name);
        // Flattened to a tuple, so that one comparison covers the five values and a missing field
        // equals nullopt.
        const Field actual =
            field ? Field(std::tuple(field->position, field->length, field->width, field->negative, field->frame))
                  : std::nullopt;
        EXPECT_EQ(actual, expected) << name;
    }
}

TEST(FrameNames, TheFrameFieldIsRewrittenAndANameWithoutOneKept)
{
    // getFrameFile pads to the width it is given, so "0001" becomes "00042", whereas the other two
    // keep the width found in the name: "m.0003" leads to "m.0004". Offsets are subtracted, and
    // results below zero become zero in getFrameFile and getOffsetFile, while getNextFrameFile
    // steps through negative frames. Subtracting INT32_MIN from 10 gives 2147483658, which needs
    // more than 32 bits. A name without a field is still copied to the output.
    const std::pair<std::string, const char*> cases[] = {
        {written(getFrameFile, "a.00001.bin", 5, 42, 512), "a.00042.bin"},
        {written(getFrameFile, "a.00001.bin", 5, -1, 512), "a.00000.bin"},
        {written(getFrameFile, "a.00001.bin", 5, 100000, 512), "a.100000.bin"},
        {written(getFrameFile, "00001.bin", 5, 42, 7), "00042."},
        {written(getFrameFile, "0001.bin", 5, 42, 512), "00042.bin"},
        {written(getFrameFile, "a_00001", 5, 42, 512), "a_00001"},
        {written(getFrameFile, "R/box.bin", 5, 3, 512), "R/box.bin"},
        {written(getFrameFile, "longname_box.bin", 5, 3, 512), "longname_box.bin"},
        {written(getNextFrameFile, "a.00041.bin", 5, 512), "a.00042.bin"},
        {written(getNextFrameFile, "a.99999.bin", 5, 512), "a.100000.bin"},
        {written(getNextFrameFile, "a.-0003.bin", 5, 512), "a.-0002.bin"},
        {written(getNextFrameFile, "a.-12345.bin", 5, 512), "a.-12344.bin"},
        {written(getNextFrameFile, "a.-10000.bin", 5, 512), "a.-9999.bin"},
        {written(getNextFrameFile, "a.-1.bin", 5, 512), "a.0.bin"},
        {written(getNextFrameFile, "m.0003.bin", 5, 512), "m.0004.bin"},
        {written(getNextFrameFile, "smoke-0012.bin", 5, 512), "smoke-0013.bin"},
        {written(getNextFrameFile, "a.   41.bin", 5, 512), "a.   42.bin"},
        {written(getNextFrameFile, "a_water.bin", 5, 512), "a_water.bin"},
        {written(getOffsetFile, "a.00010.bin", 5, 3, 512), "a.00007.bin"},
        {written(getOffsetFile, "a.00010.bin", 5, 30, 512), "a.00000.bin"},
        {written(getOffsetFile, "a.00010.bin", 5, INT32_MIN, 512), "a.2147483658.bin"},
        {written(getOffsetFile, "a.0010.bin", 5, 3, 512), "a.0007.bin"},
        // The width of a token is no frame.
        {written(getNextFrameFile, "a.$F5.bin", 5, 512), "a.$F5.bin"},
        {written(getOffsetFile, "a.$F5.bin", 5, 1, 512), "a.$F5.bin"},
        {written(getOffsetFile, "a.$f2.bin", 5, -1, 512), "a.$f2.bin"},
    };
    for (const auto& [actual, expected] : cases) EXPECT_EQ(actual, expected);
}

TEST(FrameNames, AnotherFramesNamesAreThoseOfEveryWidthThatWritesTheHostsFrameAsTheNameHoldsIt)
{
    using Names = std::vector<std::string>;
    // Each row holds a name, the host's frame, the frame wanted and the names expected, widest
    // first. "-100" comes out of width 4 as well as narrower ones, and these part at -99: "-099"
    // and "-99". "-0100" can come from width 5 alone, hence one name. Widths that write the same
    // text give one entry, as "-5" does for "v3_-3.bin". Where the field differs from the host's
    // frame, 5 at frame 7 moves to 6 at frame 8.
    const std::tuple<const char*, int, int, Names> cases[] = {
        {"x.-100.bin", -100, -99, {"x.-099.bin", "x.-99.bin"}},
        {"x.-0100.bin", -100, -99, {"x.-0099.bin"}},
        {"x.-1.bin", -1, 0, {"x.00.bin", "x.0.bin"}},
        {"x.10.bin", 10, 9, {"x.09.bin", "x.9.bin"}},
        {"x.10000.bin", 10000, 9999, {"x.09999.bin", "x.9999.bin"}},
        {"x.bin.-10", -10, -9, {"x.bin.-09", "x.bin.-9"}},
        // After "_", a letter or "-", a minus is the sign of the host's frame only.
        {"x_-0002.bin", -2, -1, {"x_-0001.bin"}},
        {"x-0002.bin", -2, -3, {"x-0003.bin"}},
        {"x-0002.bin", 2, 3, {"x-0003.bin"}},
        {"x--0001.bin", -1, 0, {"x-00000.bin"}},
        {"v3_-3.bin", -3, -5, {"v3_-5.bin"}},
        // At frame 0 or later no minus is the frame's: no token writes "-0".
        {"x-00000.bin", 0, 1, {"x-00001.bin"}},
        {"x-0.bin", 0, -1, {"x--1.bin"}},
        {"x.-0.bin", 0, 1, {"x.-1.bin"}},
        {"x.-5.bin", 5, 6, {"x.-6.bin"}},
        // A field that holds another frame moves by the difference.
        {"a.00005.bin", 7, 8, {"a.00006.bin"}},
        {"box.bin", 3, 4, {}},
        {"a.$F5.bin", 3, 4, {}},
    };
    for (const auto& [name, frame, other, expected] : cases)
        EXPECT_EQ(corvane::sequenceNames(name, frame, other), expected) << name << " at " << frame;
}

TEST(FileProbes, AnswerWithoutTouchingAnything)
{
    const support::TempDir dir;
    const std::string file = dir.write("file", "text");
    // The columns after the path say whether it exists, is a folder and can be written. A new file
    // counts as writable when its folder exists; a file used as a folder does not help.
    const std::tuple<std::string, bool, bool, bool> cases[] = {
        {file, true, false, true},
        {dir.path(), true, true, false},
        {dir.file("new"), false, false, true},
        {dir.file("missing/new"), false, false, false},
        {file + "/new", false, false, false},
        {"", false, false, false},
    };
    for (const auto& [path, exists, folder, writable] : cases) {
        // Asked first, so that a probe which created the file would be caught by fileExists two
        // lines on.
        EXPECT_EQ(fileToWrite(path.c_str()), writable) << path;
        EXPECT_EQ(isDirectory(path.c_str()), folder) << path;
        EXPECT_EQ(fileExists(path.c_str()), exists) << path;
    }
    // Opening the file for writing could have truncated it; its four bytes must still be there.
    EXPECT_EQ(support::readFile(file).size(), 4u);
}

TEST(Processors, AreThoseThatTheProcessMayRunOn)
{
    cpu_set_t all;
    ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
    EXPECT_EQ(getNumberOfProcs(), static_cast<unsigned>(CPU_COUNT(&all)));
    // Narrowed to the first one or two of them, as a pinned slot of a farm runs, in a child so that this process
    // keeps its own.
    for (const int wanted : {1, 2}) {
        cpu_set_t narrowed;
        CPU_ZERO(&narrowed);
        // Takes the lowest processors of the allowed set. Where just one is allowed, the second
        // round also ends with one, so the expected count is read back from the set.
        for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < wanted; ++cpu)
            if (CPU_ISSET(cpu, &all)) {
                CPU_SET(cpu, &narrowed);
                ++taken;
            }
        const int count = CPU_COUNT(&narrowed);
        const pid_t child = fork();
        // The child leaves through _exit, since returning would run the rest of the tests a second
        // time. Its exit status carries the verdict to the parent.
        if (child == 0)
            _exit(sched_setaffinity(0, sizeof narrowed, &narrowed) == 0 &&
                          getNumberOfProcs() == static_cast<unsigned>(count)
                      ? 0
                      : 1);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << count;
    }
}

TEST(FileProbes, HomeIsTheDriveAndPathWhenTheyNameAFolder)
{
    const support::TempDir dir;
    // The plus turns the lambda into a plain function pointer, which written() needs to deduce the
    // result and parameters.
    const auto home = +[](char* out) { getUserHomeDir(out, nullptr); };
    setenv("HOMEDRIVE", dir.path().c_str(), 1);
    setenv("HOMEPATH", "/.", 1);
    // Drive and path are simply joined. A joined path that is no folder gives an empty string, and
    // a missing variable leaves the buffer as it was.
    EXPECT_EQ(written(home), dir.path() + "/.");
    setenv("HOMEPATH", "/missing", 1);
    EXPECT_EQ(written(home), "");
    unsetenv("HOMEPATH");
    EXPECT_EQ(written(home), "untouched");
}

// Kept outside the tests because the callbacks receive no argument through which a test could hand
// them its state.
std::vector<std::pair<int, std::string>> messages;
std::string awaited;

void recordLine(int level, const char* format, va_list arguments)
{
    // The text is formatted at once, as the arguments are valid only during the callback.
    char text[512];
    std::vsnprintf(text, sizeof text, format, arguments);
    messages.emplace_back(level, text);
}

/// Records the message.
void record(int level, const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    recordLine(level, format, arguments);
    va_end(arguments);
}

/// Records the message and lets the awaited file appear.
void recordAndDeliver(int level, const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    recordLine(level, format, arguments);
    va_end(arguments);
    // Creates an empty file and closes it at once. The braces matter: with parentheses this would
    // declare a stream named `awaited` and create nothing.
    std::ofstream{awaited};
}

/// Waits for the frame after `name`, the file of `frame`, which appears at the first look, and checks that `next` was
/// the file awaited.
void expectNextFrameAwaited(const std::string& name, std::int64_t frame, const std::string& next)
{
    // Set before the wait starts, because the callback creates whatever file this names. Were the
    // wait for another file, the logged name would differ from `next`.
    awaited = next;
    messages.clear();
    corvane::waitForNextFrame(name, frame, recordAndDeliver);
    EXPECT_THAT(messages, testing::ElementsAre(std::pair(1, "Next frame " + next + " doesn't exist waiting 3 secs...")))
        << name;
}

TEST(FileProbes, WaitingLogsUntilTheFileAppears)
{
    const support::TempDir dir;
    // The percent sign in the name shows that the path reaches the log as an argument; used as a
    // format, "%s" would be expanded.
    awaited = dir.file("100%s.bin");
    messages.clear();
    // Declared after the folder, so it is joined before the folder is removed, and its check still
    // finds the file.
    const std::jthread withoutLog([] {
        waitToFileExists(awaited.c_str(), nullptr);
        EXPECT_TRUE(fileExists(awaited.c_str()));
    });
    // Lets that thread find the file missing.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    waitToFileExists(awaited.c_str(), recordAndDeliver);
    // The file is there by now, so this call adds no second line to `messages`.
    waitToFileExists(awaited.c_str(), recordAndDeliver);
    EXPECT_THAT(messages,
                testing::ElementsAre(std::pair(1, "Next frame " + awaited + " doesn't exist waiting 3 secs...")));
}

// Counts the calls of the interrupt; a test resets it before a wait, because the stop comes at
// exactly the third call.
int questions = 0;

/// The host's interrupt, as a user who asks to stop at the third question.
int stopAtTheThirdQuestion()
{
    return ++questions == 3 ? 1 : 0;
}

TEST(FileProbes, AWaitAsksTheInterruptBetweenItsLooksAndEndsWhenItSaysStop)
{
    const support::TempDir dir;
    awaited = dir.file("never.00002.bin");
    messages.clear();
    questions = 0;
    // The plain `record` creates no file, so the interrupt is the way out of this wait, and the
    // result is false.
    EXPECT_FALSE(corvane::waitForFile(awaited, record, stopAtTheThirdQuestion));
    EXPECT_EQ(questions, 3);
    EXPECT_THAT(messages,
                testing::ElementsAre(std::pair(1, "Next frame " + awaited + " doesn't exist waiting 3 secs..."),
                                     std::pair(1, "Stopped waiting for " + awaited)));

    // A file that is there ends the wait before any question or line.
    messages.clear();
    questions = 0;
    const std::string there = dir.write("there.00002.bin", "");
    EXPECT_TRUE(corvane::waitForFile(there, record, stopAtTheThirdQuestion));
    EXPECT_TRUE(corvane::waitForNextFrame(dir.file("there.00001.bin"), 1, record, stopAtTheThirdQuestion));
    // No frame comes after the largest.
    EXPECT_TRUE(corvane::waitForNextFrame(dir.file("last.2147483647.bin"), INT32_MAX, record, stopAtTheThirdQuestion));
    EXPECT_EQ(questions, 0);
    EXPECT_THAT(messages, testing::IsEmpty());

    // The wait for a next frame goes by the same interrupt.
    EXPECT_FALSE(corvane::waitForNextFrame(dir.file("never.00001.bin"), 1, record, stopAtTheThirdQuestion));
    // The count was still zero after the waits above, so it needs no reset to reach three here.
    EXPECT_EQ(questions, 3);
}

TEST(FrameNames, AFrameAfterTheExtensionIsTheOneRewrittenAndAwaited)
{
    // A dot in the folder does not disturb the search, and of two numbers in "a.12.00010" the last
    // one is the frame.
    const std::pair<std::string, const char*> cases[] = {
        {written(getFrameFile, "a.bin.00001", 5, 42, 512), "a.bin.00042"},
        {written(getFrameFile, "d.1/a.00001", 5, 42, 512), "d.1/a.00042"},
        {written(getNextFrameFile, "a.bin.00041", 5, 512), "a.bin.00042"},
        {written(getNextFrameFile, "a.bin.99999", 5, 512), "a.bin.100000"},
        {written(getNextFrameFile, "a.bin.-0003", 5, 512), "a.bin.-0002"},
        {written(getOffsetFile, "a.12.00010", 5, 3, 512), "a.12.00007"},
        {written(getOffsetFile, "a.bin.00010", 5, 30, 512), "a.bin.00000"},
    };
    for (const auto& [actual, expected] : cases) EXPECT_EQ(actual, expected);

    const support::TempDir dir;
    expectNextFrameAwaited(dir.file("a.bin.00012"), 12, dir.file("a.bin.00013"));
}

TEST(FrameNames, ANegativeFrameReadsItsOwnFileWhereItExistsAndFrameZerosOtherwise)
{
    const support::TempDir dir;
    for (const char* name : {"a.-0002.bin", "a.00000.bin", "t.-2.bin", "u.0.bin"}) dir.write(name, "");
    // A positive frame keeps its own name even when the file is missing; falling back to frame 0
    // is for negative ones. The replacement keeps the width, sign included: "-003" has width 4 and
    // becomes "0000". "-3" may come from width 2 or 1, so "u" finds its existing "u.0.bin", while
    // "v" has neither file and gets the wider "v.00.bin".
    const std::tuple<std::string, int, std::string> cases[] = {
        {"a.$F5.bin", -2, "a.-0002.bin"},
        {"a.$F5.bin", -3, "a.00000.bin"},
        {"a.$F5.bin", 3, "a.00003.bin"},
        {"t.$F1.bin", -2, "t.-2.bin"},
        {"t.$F1.bin", -3, "t.0.bin"},
        // Named for the frame already, as the host expands the token.
        {"a.-0003.bin", -3, "a.00000.bin"},
        {"m.-0003.bin", -3, "m.00000.bin"},
        // In any width; one without padding may be of any narrower width, and takes the first whose file exists.
        {"b.-003.bin", -3, "b.0000.bin"},
        {"c.bin.-0003", -3, "c.bin.00000"},
        {"u.-3.bin", -3, "u.0.bin"},
        {"v.-3.bin", -3, "v.00.bin"},
        // A minus after a name is the sign of the frame that it holds, as "shot12$F5.bin" names frame -3.
        {"shot12-0003.bin", -3, "shot1200000.bin"},
        {"x_-0003.bin", -3, "x_00000.bin"},
        // Names that do not hold the frame stay as they are.
        {"shot12-0003.bin", 3, "shot12-0003.bin"},
        {"a.-0003.bin", -4, "a.-0003.bin"},
        {"w.00001.bin", -3, "w.00001.bin"},
        {"fluid.bin", -3, "fluid.bin"},
    };
    for (const auto& [name, frame, expected] : cases)
        EXPECT_EQ(corvane::frameFileToRead(dir.file(name), frame), dir.file(expected)) << name << " " << frame;

    // The frame after -1 is 0.
    expectNextFrameAwaited(dir.file("n.-0001.bin"), -1, dir.file("n.00000.bin"));
}

TEST(FrameNames, AReadableFileIsTheExpandedFileToReadWhereOneOpens)
{
    const support::TempDir dir;
    for (const char* name : {"a.-0002.bin", "a.00000.bin", "a.$F5.bin"}) dir.write(name, "");
    std::filesystem::create_directory(dir.file("folder.bin"));
    setenv("T_READABLE", dir.path().c_str(), 1);
    // Frame -5 has no file in either spelling and falls back to frame 0, but frame 3 yields
    // nothing. A folder is no readable file, with or without a frame.
    const std::tuple<std::string, std::optional<int>, std::optional<std::string>> cases[] = {
        {"$(T_READABLE)/a.$F5.bin", -2, dir.file("a.-0002.bin")},
        {"$(T_READABLE)/a.$F5.bin", -5, dir.file("a.00000.bin")},
        {"$(T_READABLE)/a.-0005.bin", -5, dir.file("a.00000.bin")},
        {"$(T_READABLE)/a.$F5.bin", 3, std::nullopt},
        // Without a frame, a token is part of the name.
        {"$(T_READABLE)/a.$F5.bin", std::nullopt, dir.file("a.$F5.bin")},
        {"$(T_READABLE)/a.-0005.bin", std::nullopt, std::nullopt},
        {"$(T_READABLE)/folder.bin", std::nullopt, std::nullopt},
        {"$(T_READABLE)/folder.bin", 0, std::nullopt},
        {"", std::nullopt, std::nullopt},
    };
    // The 9999 merely marks a missing frame in the failure text.
    for (const auto& [path, frame, expected] : cases)
        EXPECT_EQ(corvane::readableFile(path, frame), expected) << path << " " << frame.value_or(9999);
}

} // namespace
} // namespace TAVO::v5_0::tavo_common
