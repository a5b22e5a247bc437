#pragma once

#include "core/foundation/qv_string.h"
#include "core/foundation/vector.h"

#include <memory>
#include <string>

namespace corvane {

/// How a tokenizer splits its text.
struct TokenizerMode {
    bool whitespaceSeparates = true;
    /// Further characters that separate tokens.
    QV_String delimiters;
    /// A double quote at the start of a token keeps everything up to the next one in that token, quotes included.
    bool handlesQuotes = false;
};

/// Splits the characters of a source into tokens. Brackets are counted, but keep nothing together. "#include" and the
/// name after it are replaced by the tokens of that source, or by nothing where the source cannot nest.
class QV_Tokenizer {
public:
    /// A longer run of characters is returned in pieces.
    static constexpr uint32_t kMaxTokenLength = 4096;

    virtual ~QV_Tokenizer() = default;

    virtual bool setText(const QV_String& text) = 0;
    /// Drops the source, which is then at its end.
    virtual void reset() = 0;
    virtual bool open(const QV_String& name) = 0;
    virtual bool atEnd() const = 0;
    virtual const QV_String& sourceName() const = 0;
    /// The source must not be at its end.
    virtual char nextChar() = 0;
    /// An unopened source for an include directive, or none.
    virtual std::unique_ptr<QV_Tokenizer> createChild() = 0;

    /// Makes the next token current. At the end of the text it is empty.
    const QV_String& nextToken();
    /// Has `nextToken` return the current token once more.
    void putBack() { putBack_ = true; }
    const QV_String& token() const { return token_; }
    bool isToken(std::string_view text) const { return token_.view() == text; }

    /// Each reads the leading number of the next token, 0 when it has none; so "true" is false.
    QV_Tokenizer& operator>>(float& value);
    QV_Tokenizer& operator>>(double& value);
    QV_Tokenizer& operator>>(int32_t& value);
    QV_Tokenizer& operator>>(uint32_t& value);
    QV_Tokenizer& operator>>(bool& value);

    template <class T>
    QV_Tokenizer& operator>>(Vector3<T>& value)
    {
        return *this >> value.x >> value.y >> value.z;
    }

    /// Opened minus closed, over every character read so far, quoted or not.
    int32_t parenthesisDepth() const { return parenthesisDepth_; }
    int32_t braceDepth() const { return braceDepth_; }

protected:
    explicit QV_Tokenizer(const TokenizerMode& mode);

    /// Forgets what was read; the modes stay.
    void restart();

private:
    QV_Tokenizer* currentSource();
    void readToken();
    void countBracket(char c);
    bool isSeparator(char c) const;
    bool handleInclude();
    void include(std::string_view fileName);

    QV_String token_;
    bool putBack_ = false;
    int32_t parenthesisDepth_ = 0;
    int32_t braceDepth_ = 0;
    uint32_t directivesAwaitingName_ = 0;
    std::unique_ptr<QV_Tokenizer> child_;
    Array<TokenizerMode> modes_;
};

/// The tokenizer of option strings: it splits a text in memory at white space, handles quotes and includes nothing.
class QV_TokenizerString : public QV_Tokenizer {
public:
    /// A null `text` is empty.
    explicit QV_TokenizerString(const char* text);

    bool setText(const QV_String& text) override;
    void reset() override;
    /// Takes `name` as the text.
    bool open(const QV_String& name) override { return setText(name); }
    bool atEnd() const override { return position_ + 2 >= source_.size(); }
    /// The text, followed by one blank that is never read.
    const QV_String& sourceName() const override { return source_; }
    char nextChar() override { return source_.data()[position_++]; }
    std::unique_ptr<QV_Tokenizer> createChild() override { return nullptr; }

private:
    uint32_t position_ = 0;
    QV_String source_;
};

/// `token` with every double quote removed, which is how a path is read.
std::string withoutQuotes(std::string_view token);

} // namespace corvane
