#include "core/foundation/callbacks.h"

#include <algorithm>
#include <clocale>
#include <cstdarg>
#include <cstdio>
#include <string>

namespace corvane {
namespace {

/// Puts the calling thread into the "C" locale for as long as it lives.
class ClassicLocale {
public:
    ClassicLocale() = default;
    ClassicLocale(const ClassicLocale&) = delete;
    ClassicLocale& operator=(const ClassicLocale&) = delete;

    ~ClassicLocale()
    {
        uselocale(previous_);
        if (classic_) freelocale(classic_);
    }

private:
    locale_t classic_ = newlocale(LC_ALL_MASK, "C", nullptr);
    locale_t previous_ = uselocale(classic_);
};

std::string formatted(const char* format, va_list arguments)
{
    const ClassicLocale locale;
    va_list measured;
    va_copy(measured, arguments);
    const int length = std::vsnprintf(nullptr, 0, format, measured);
    va_end(measured);

    std::string text(std::max(length, 0), '\0');
    std::vsnprintf(text.data(), text.size() + 1, format, arguments);
    return text;
}

} // namespace

void logMessage(LogCallback sink, LogLevel level, const char* format, ...)
{
    if (!sink) return;
    va_list arguments;
    va_start(arguments, format);
    const std::string text = formatted(format, arguments);
    va_end(arguments);
    sink(static_cast<int>(level), "%s", text.c_str());
}

} // namespace corvane
