/*
 * Checks how a text is cut into tokens, how brackets are counted, how tokens convert to numbers
 * and how `#include` is handled. A plain string source skips a directive together with its name; a
 * source that can open others reads the included text in place.
 */
#include "core/foundation/text/tokenizer.h"

#include <gtest/gtest.h>

namespace corvane {
namespace {

using Tokens = std::vector<std::string>;

// Stops at the first empty token and asks once more, since the end has to stay the end.
Tokens readAll(QV_Tokenizer& tokenizer)
{
    Tokens tokens;
    while (!tokenizer.nextToken().empty()) tokens.emplace_back(tokenizer.token().view());
    EXPECT_TRUE(tokenizer.nextToken().empty());
    return tokens;
}

TEST(Tokenizer, SplitsAtWhiteSpaceOutsideQuotes)
{
    std::string manyDirectives;
    // So many directives in a row would exhaust the stack if each one were handled by a nested
    // call.
    for (int i = 0; i < 100'000; ++i) manyDirectives += "#include ";

    // Quotes are kept in the token, and an unclosed one runs to the end of the text. A token holds
    // at most 4096 characters, so 5000 are split into 4096 and 904.
    const std::pair<std::string, Tokens> cases[] = {
        {"", {}},
        {" \t a\r\n\v\fbc  ", {"a", "bc"}},
        {R"(-file "a b.bin" -x)", {"-file", R"("a b.bin")", "-x"}},
        {R"(a"b c"d)", {R"(a"b)", R"(c"d)"}},
        {R"("a b"c"d e "")", {R"("a b"c"d)", "e", R"("")"}},
        {R"("never closed )", {R"("never closed )"}},
        {"(a b) {c d}", {"(a", "b)", "{c", "d}"}},
        {std::string(5000, 'x'), {std::string(4096, 'x'), std::string(904, 'x')}},
        {R"(a #include "b c" d #include)", {"a", "d"}},
        {"#include #include a b c", {"c"}},
        {manyDirectives, {}},
    };
    for (const auto& [text, tokens] : cases) {
        QV_TokenizerString tokenizer(text.c_str());
        EXPECT_EQ(readAll(tokenizer), tokens) << text.substr(0, 40);
    }
}

TEST(Tokenizer, CountsBracketsUntilItGetsANewText)
{
    QV_TokenizerString tokenizer("{ \"{ )\" ) {}");
    readAll(tokenizer);
    // Brackets within quotes count too, and the depth may fall below zero.
    EXPECT_EQ(tokenizer.braceDepth(), 2);
    EXPECT_EQ(tokenizer.parenthesisDepth(), -2);

    // The token put back belongs to the old text and must not appear after setText.
    tokenizer.putBack();
    tokenizer.setText("a b");
    EXPECT_TRUE(tokenizer.isToken("no_token_readed_yet"));
    EXPECT_EQ(tokenizer.braceDepth(), 0);
    EXPECT_EQ(tokenizer.nextToken().view(), "a");
    // Does not rewind: the unread "b" is dropped as well.
    tokenizer.reset();
    EXPECT_EQ(readAll(tokenizer), Tokens{});
}

TEST(Tokenizer, ExtractsLeadingNumbers)
{
    // Each number takes one token: "word" gives 0 and 7.9 is cut to 7.
    QV_TokenizerString tokenizer("1.5x -2 word 0.1 7.9 -3 1 2 0 true 0.5");
    Vector3F vector{};
    double real = 0;
    uint32_t count = 0;
    int32_t offset = 0;
    tokenizer >> vector >> real >> count >> offset;
    EXPECT_EQ(vector, (Vector3F{1.5, -2, 0}));
    EXPECT_EQ(std::tuple(real, count, offset), std::tuple(0.1, 7u, -3));
    for (const bool expected : {true, true, false, false, false, false}) {
        // Starts as the opposite, so an extraction that leaves the flag alone fails.
        bool flag = !expected;
        tokenizer >> flag;
        EXPECT_EQ(flag, expected) << tokenizer.token().view();
    }
}

/// A source named "scene/main" that can open one file beside it.
class NestingSource : public QV_TokenizerString {
public:
    using QV_TokenizerString::QV_TokenizerString;

    // The text is set even for a wrong name, so the tokenizer has to discard the child when this
    // returns false.
    bool open(const QV_String& name) override { return setText("b c\n") && name == "scene/part"; }
    const QV_String& sourceName() const override { return name_; }
    std::unique_ptr<QV_Tokenizer> createChild() override { return std::make_unique<NestingSource>(""); }

private:
    QV_String name_ = "scene/main";
};

TEST(Tokenizer, ASourceThatNestsReadsIncludedTextInPlace)
{
    NestingSource tokenizer(R"(a #include "part" d #include missing e)");
    EXPECT_EQ(readAll(tokenizer), (Tokens{"a", "b", "c", "d", "e"}));
}

} // namespace
} // namespace corvane
