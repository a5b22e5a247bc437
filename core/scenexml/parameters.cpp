/*
 * Formats one field per line for standard output, with each overload choosing the format that
 * suits its value's type.
 */
#include "core/scenexml/parameters.h"

#include "core/foundation/text/numbers.h"

#include <cstdio>

namespace corvane {
namespace {

template <class... Values>
void printLine(std::string_view label, int column, const char* format, Values... values)
{
    // The precision bounds the label, since a string view need not end in a null. A label "fov_"
    // with column 17 and value 35 gives "fov_", 13 blanks and "<35.000000>".
    std::string line = formatText("%-*.*s<", column, static_cast<int>(label.size()), label.data());
    line += formatText(format, values...);
    line += ">\n";
    std::fputs(line.c_str(), stdout);
}

} // namespace

// A plain character pointer would land in this overload, so pass text as a string or view.
void printField(std::string_view label, int column, bool value)
{
    printLine(label, column, "%d", static_cast<int>(value));
}

void printField(std::string_view label, int column, int value)
{
    printLine(label, column, "%d", value);
}

void printField(std::string_view label, int column, float value)
{
    printLine(label, column, "%f", static_cast<double>(value));
}

void printField(std::string_view label, int column, std::string_view value)
{
    printLine(label, column, "%.*s", static_cast<int>(value.size()), value.data());
}

void printField(std::string_view label, int column, const Vector3F& value)
{
    printLine(label, column, "%f %f %f", static_cast<double>(value.x), static_cast<double>(value.y),
              static_cast<double>(value.z));
}

} // namespace corvane
