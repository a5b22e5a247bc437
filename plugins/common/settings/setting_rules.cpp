#include "plugins/common/settings/setting_rules.h"

#include "core/foundation/saturate.h"
#include "core/foundation/text/numbers.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace settings {
namespace {

struct RealRule {
    std::string_view name;
    RealKind kind;
};

// Every real setting that is not listed may be any finite number. The shares are those by which a smoothing step moves
// a vertex of the way to its neighbours' mean: past 1, or below 0, each step overshoots and the mesh ripples ever more,
// until its positions are no longer numbers. The mesh thinning moves each vertex once, so any number serves: one of 0
// or below thins nothing. The splash thinning is a distance, in radii.
constexpr RealRule kRealRules[] = {
    {"radius_N", RealKind::NonNegative},
    {"max_velocity_N", RealKind::NonNegative},
    {"qz_radius", RealKind::NonNegative},
    {"qz_polygon_size", RealKind::NonNegative},
    {"splash_thinning_size", RealKind::NonNegative},
    {"thinning_size", RealKind::NonNegative},
    {"cell_size_N", RealKind::Positive},
    {"radius_scale_N", RealKind::Positive},
    {"relax", RealKind::Fraction},
    {"tension", RealKind::Fraction},
};

struct CountRule {
    std::string_view name;
    std::int64_t most;
};

// Each step of these runs over the whole mesh or level set; a production frame takes of the order of a second a step.
constexpr CountRule kCountRules[] = {
    {"steps", 1000},
    {"core_smoothing_steps", 1000},
    {"smoothing_steps", 1000},
    {"volumefilter_iterations_N", 100},
};

/// Whether `name` is `pattern`, or, for a pattern that ends in "_N", its stem and a slot number, with or without the
/// "_" before it.
bool matches(std::string_view pattern, std::string_view name)
{
    if (!pattern.ends_with("_N")) return name == pattern;
    const std::string_view stem = pattern.substr(0, pattern.size() - 2);
    if (!name.starts_with(stem)) return false;
    std::string_view number = name.substr(stem.size());
    if (number.starts_with('_')) number.remove_prefix(1);
    return !number.empty() && std::ranges::all_of(number, corvane::isDigit);
}

/// Empty when `value` fits `kind`, otherwise what is wrong with it.
const char* faultOf(double value, RealKind kind)
{
    if (!std::isfinite(value)) return "is not a finite number";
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

RealKind realKindOf(std::string_view name)
{
    for (const RealRule& rule : kRealRules)
        if (matches(rule.name, name)) return rule.kind;
    return RealKind::Finite;
}

std::int64_t boundOf(std::string_view name)
{
    for (const CountRule& rule : kCountRules)
        if (matches(rule.name, name)) return rule.most;
    return 0;
}

std::string refusalOf(std::string_view name, std::span<const double> values, std::span<const double> defaults)
{
    const RealKind kind = realKindOf(name);
    for (const double value : values)
        if (const std::string_view fault = faultOf(value, kind); !fault.empty())
            return corvane::formatText("Setting %.*s=%s %.*s; its default %s is used", static_cast<int>(name.size()),
                                       name.data(), listed(values).c_str(), static_cast<int>(fault.size()),
                                       fault.data(), listed(defaults).c_str());
    return {};
}

BoundedCount boundedCount(std::string_view name, double value)
{
    const std::int64_t most = boundOf(name);
    const auto count = corvane::saturate<std::uint32_t>(value);
    if (most == 0 || count <= most) return {count, {}};
    return {static_cast<std::uint32_t>(most),
            corvane::formatText("Setting %.*s=%s is more than the %lld that a render can finish; %lld is used",
                                static_cast<int>(name.size()), name.data(), shown(value).c_str(),
                                static_cast<long long>(most), static_cast<long long>(most))};
}

} // namespace settings
