#pragma once

#include <optional>
#include <string>

/// A text that either refers to characters of the host or, once hardened, holds its own.
class UT_String {
public:
    UT_String() = default;
    /// Refers to `text`, which must outlive the string or its hardening. Null is the empty text.
    UT_String(const char* text) : borrowed_(text ? text : "") {}

    /// Makes the string independent of the characters it refers to.
    void harden() { harden(c_str()); }
    /// Takes a copy of `text`.
    void harden(const char* text) { owned_ = std::string(text ? text : ""); }

    /// Never null.
    const char* c_str() const { return owned_ ? owned_->c_str() : borrowed_; }
    bool empty() const { return *c_str() == '\0'; }

private:
    const char* borrowed_ = "";
    std::optional<std::string> owned_;
};
