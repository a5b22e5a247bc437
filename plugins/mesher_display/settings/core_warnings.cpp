/*
 * Routes warning and error lines to the collector made last on the calling thread, and hands that
 * role back to the one before it when the collector ends.
 */
#include "plugins/mesher_display/settings/core_warnings.h"

#include "core/foundation/callbacks.h"
#include "core/foundation/text/numbers.h"
#include "plugins/common/node/node_support.h"

#include <cstdarg>
#include <utility>

namespace display {
namespace {

using corvane::LogLevel;

thread_local CoreWarnings* current = nullptr;

} // namespace

CoreWarnings::CoreWarnings() : outer_(std::exchange(current, this)) {}

CoreWarnings::~CoreWarnings()
{
    // Right only if collectors end in the reverse order of their making, as locals in nested
    // scopes do.
    current = outer_;
}

void CoreWarnings::sink(int level, const char* format, ...)
{
    const auto kind = static_cast<LogLevel>(level);
    if (!current || (kind != LogLevel::Warning && kind != LogLevel::Error)) return;
    std::va_list arguments;
    va_start(arguments, format);
    current->texts_.push_back(corvane::formatTextFromList(format, arguments));
    va_end(arguments);
}

void CoreWarnings::reportTo(OP_Node& node) const
{
    for (const std::string& text : texts_) node.addWarning(node::kOwnMessage, text.c_str());
}

} // namespace display
