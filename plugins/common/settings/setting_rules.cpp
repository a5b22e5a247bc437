/*
 * Checks setting values against their rules and words the warnings. Real values are taken or
 * refused as a whole in favour of their defaults, while a count is kept and cut to its bound.
 * Neither path logs anything: the caller gets the text, and an empty one means that the value
 * stands.
 */
#include "plugins/common/settings/setting_rules.h"

#include "core/foundation/saturate.h"
#include "core/foundation/text/numbers.h"

#include <cmath>
#include <limits>

namespace settings {
namespace {

/// Empty when `value` fits `kind`, otherwise what is wrong with it.
const char* faultOf(double value, RealKind kind)
{
    if (!std::isfinite(value)) return "is not a finite number";
    // A double such as 1e39 is finite here but has no finite float.
    if (std::abs(value) > std::numeric_limits<float>::max()) return "is beyond single precision";
    switch (kind) {
    case RealKind::Finite: break;
    case RealKind::NonNegative:
        if (value < 0) return "is negative, where a size is meant";
        break;
    case RealKind::Positive:
        if (!(value > 0)) return "is not above 0, where a size is meant";
        break;
    case RealKind::Fraction:
        if (value < 0 || value > 1) return "lies outside 0 to 1";
        break;
    }
    return "";
}

/// As it was most likely written: a whole number in full, any other to the precision of a float.
std::string shown(double value)
{
    constexpr double kWholeDigits = 1e15;
    // Whole numbers below 1e15 are exact in a double, so 100000 prints in full.
    if (std::abs(value) < kWholeDigits && value == std::trunc(value)) return corvane::formatText("%.0f", value);
    return corvane::formatText("%.9g", value);
}

std::string listed(std::span<const double> values)
{
    std::string text;
    for (const double value : values) {
        if (!text.empty()) text += ' ';
        text += shown(value);
    }
    return text;
}

} // namespace

std::string refusalOf(std::string_view name, const Rule& rule, std::span<const double> values,
                      std::span<const double> defaults)
{
    // The first fault ends the check, but the warning lists all the values, since one bad
    // component gives up the whole tuple.
    for (const double value : values)
        if (const std::string_view fault = faultOf(value, rule.kind); !fault.empty())
            return corvane::formatText("Setting %.*s=%s %.*s; its default %s is used", static_cast<int>(name.size()),
                                       name.data(), listed(values).c_str(), static_cast<int>(fault.size()),
                                       fault.data(), listed(defaults).c_str());
    return {};
}

BoundedCount boundedCount(std::string_view name, const Rule& rule, double value, double fallback)
{
    if (std::isnan(value)) {
        // The default goes through the same bound. The inner call has a fallback of 0, so even a
        // default that is nan ends there.
        const BoundedCount kept = boundedCount(name, rule, fallback);
        return {kept.count, corvane::formatText("Setting %.*s=nan is not a number; its default %s is used",
                                                static_cast<int>(name.size()), name.data(), shown(fallback).c_str())};
    }
    const auto count = corvane::saturate<std::uint32_t>(value);
    if (!rule.bound.most) return {count, {}};
    // Asked for at each check, as the bound may depend on the machine. With a bound of 1000, 5000
    // gives 1000 and a warning.
    const std::uint32_t most = rule.bound.most();
    if (count <= most) return {count, {}};
    return {most,
            corvane::formatText("Setting %.*s=%s is more than the %u %s; %u is used", static_cast<int>(name.size()),
                                name.data(), shown(value).c_str(), most, rule.bound.meaning, most)};
}

} // namespace settings
