#pragma once

#include <exception>
#include <new>

/// What a plug-in says when memory runs out in work that it has begun.
inline constexpr const char* kNotEnoughMemory = "Not enough memory to finish";

/// The words for a failure: those above where memory ran out, the failure's own otherwise.
inline const char* failureWords(const std::exception& failure)
{
    return dynamic_cast<const std::bad_alloc*>(&failure) ? kNotEnoughMemory : failure.what();
}
