#include "tests/support/log_recorder.h"

#include "core/foundation/text/numbers.h"

namespace support {
namespace {

LogRecorder* current = nullptr;

std::string prefixOf(int level)
{
    return std::to_string(level) + " ";
}

} // namespace

LogRecorder::LogRecorder()
{
    current = this;
}

LogRecorder::~LogRecorder()
{
    current = nullptr;
}

void LogRecorder::sink(int level, const char* format, ...)
{
    std::va_list arguments;
    va_start(arguments, format);
    if (current) current->lines.push_back(prefixOf(level) + corvane::formatTextFromList(format, arguments));
    va_end(arguments);
}

std::vector<std::string> LogRecorder::at(corvane::LogLevel level) const
{
    const std::string prefix = prefixOf(static_cast<int>(level));
    std::vector<std::string> texts;
    for (const std::string& line : lines)
        if (line.starts_with(prefix)) texts.push_back(line.substr(prefix.size()));
    return texts;
}

} // namespace support
