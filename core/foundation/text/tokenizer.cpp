#include "core/foundation/text/tokenizer.h"

#include "core/foundation/text/numbers.h"

namespace corvane {

QV_Tokenizer::QV_Tokenizer(const TokenizerMode& mode) : modes_{mode}
{
    restart();
}

void QV_Tokenizer::restart()
{
    token_.assign("no_token_readed_yet");
    putBack_ = false;
    parenthesisDepth_ = braceDepth_ = 0;
}

const QV_String& QV_Tokenizer::nextToken()
{
    if (std::exchange(putBack_, false)) return token_;
    readToken();
    while (handleInclude()) readToken();
    return token_;
}

/// The innermost source that has characters left; exhausted ones are closed on the way.
QV_Tokenizer* QV_Tokenizer::currentSource()
{
    if (child_) {
        if (QV_Tokenizer* source = child_->currentSource()) return source;
        child_->reset();
        child_ = nullptr;
    }
    return atEnd() ? nullptr : this;
}

void QV_Tokenizer::readToken()
{
    std::string text;
    bool quoteOpen = false;
    while (text.size() < kMaxTokenLength) {
        QV_Tokenizer* source = currentSource();
        if (!source) break;
        const char c = source->nextChar();
        countBracket(c);
        if (isSeparator(c)) {
            if (text.empty()) continue;
            break;
        }
        text += c;
        if (c != '"' || !modes_.back().handlesQuotes) continue;
        if (text.size() == 1) {
            modes_.pushBack({.whitespaceSeparates = false, .delimiters = "", .handlesQuotes = true});
            quoteOpen = true;
        } else if (std::exchange(quoteOpen, false)) {
            modes_.popBack();
        }
    }
    token_.assign(text);
}

void QV_Tokenizer::countBracket(char c)
{
    parenthesisDepth_ += (c == '(') - (c == ')');
    braceDepth_ += (c == '{') - (c == '}');
}

bool QV_Tokenizer::isSeparator(char c) const
{
    const TokenizerMode& mode = modes_.back();
    return (mode.whitespaceSeparates && isWhiteSpace(c)) || mode.delimiters.view().find(c) != std::string_view::npos;
}

/// Consumes the current token if it is a directive or the name that one waits for. Waiting directives are counted, not
/// recursed into, so that no text can exhaust the stack.
bool QV_Tokenizer::handleInclude()
{
    if (isToken("#include")) {
        ++directivesAwaitingName_;
        return true;
    }
    if (directivesAwaitingName_ == 0) return false;
    --directivesAwaitingName_;
    include(token_.view());
    return true;
}

void QV_Tokenizer::include(std::string_view fileName)
{
    child_ = createChild();
    if (!child_) return;
    const std::string_view ownName = sourceName().view();
    const std::string folder(ownName.substr(0, ownName.rfind('/') + 1));
    if (!child_->open(QV_String(folder + withoutQuotes(fileName)))) child_ = nullptr;
}

QV_Tokenizer& QV_Tokenizer::operator>>(float& value)
{
    value = parseFloat(nextToken().view());
    return *this;
}

QV_Tokenizer& QV_Tokenizer::operator>>(double& value)
{
    value = parseDouble(nextToken().view());
    return *this;
}

QV_Tokenizer& QV_Tokenizer::operator>>(int32_t& value)
{
    value = parseInt(nextToken().view());
    return *this;
}

QV_Tokenizer& QV_Tokenizer::operator>>(uint32_t& value)
{
    value = parseUnsigned(nextToken().view());
    return *this;
}

QV_Tokenizer& QV_Tokenizer::operator>>(bool& value)
{
    value = parseInt(nextToken().view()) != 0;
    return *this;
}

QV_TokenizerString::QV_TokenizerString(const char* text)
    : QV_Tokenizer({.whitespaceSeparates = true, .delimiters = "", .handlesQuotes = true})
{
    QV_TokenizerString::setText(text ? text : "");
}

bool QV_TokenizerString::setText(const QV_String& text)
{
    source_.assign(std::string(text.view()) + ' ');
    position_ = 0;
    restart();
    return true;
}

void QV_TokenizerString::reset()
{
    source_.clear();
    position_ = 0;
}

std::string withoutQuotes(std::string_view token)
{
    std::string text(token);
    std::erase(text, '"');
    return text;
}

} // namespace corvane
