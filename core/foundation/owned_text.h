#pragma once

#include "core/foundation/paths.h"

namespace corvane {

/// A text that may be absent, as the parameter groups keep their paths and names. It reads as a `const char*`, which is
/// null for an absent text.
class OwnedText {
public:
    OwnedText() = default;
    OwnedText(const char* text)
    {
        if (text) text_ = text;
    }

    operator const char*() const { return text_ ? text_->c_str() : nullptr; }
    /// For a log line: "(null)" when absent.
    const char* printable() const { return text_ ? text_->c_str() : "(null)"; }

    /// Becomes `path` with its environment references expanded and its frame token kept. Null changes nothing.
    void setPath(const char* path)
    {
        if (path) text_ = expandEnvironment(path);
    }

    /// Becomes the file to read at `frame`, taken as signed (`frameFileToRead`).
    void resolveFrame(std::uint32_t frame)
    {
        if (text_) text_ = frameFileToRead(*text_, static_cast<std::int32_t>(frame));
    }

private:
    std::optional<std::string> text_;
};

} // namespace corvane
