/*
 * Evaluates a curve through keys that `addKey` keeps sorted by time. `evaluate` finds the first
 * key at or after x and passes to `interpolate` between two keys, or to `afterLastKey` beyond the
 * last. The repeating modes fold x back into the keyed span and call `evaluate` again. Slopes are
 * per unit of time, and the tangent helpers multiply them by the segment's length for the Hermite
 * blend.
 */
#include "core/particler/particler_curve.h"

#include <algorithm>
#include <cmath>

namespace corvane {
namespace {

using Key = ParticlerCurve::Key;

/// The Kochanek-Bartels slope at `key`. `side` is 1 for the one that leaves it and -1 for the one that reaches it.
double smoothSlope(const Key& previous, const Key& key, const Key& next, double side)
{
    // With tension, continuity and bias at 0, the result is the slope from the previous key to the
    // next: values 0, 1, 4 at times 0, 1, 2 give (1 + 3) / 2 = 2.
    const double behind = (key.value - previous.value) * (1 + side * key.continuity) * (1 + key.bias);
    const double ahead = (next.value - key.value) * (1 - side * key.continuity) * (1 - key.bias);
    constexpr double kLeastSpan = 1e-16;
    return (behind + ahead) * (1 - key.tension) / std::max(next.time - previous.time, kLeastSpan);
}

} // namespace

void ParticlerCurve::addKey(const Key& key)
{
    keys_.insert(keys_.begin() + static_cast<std::ptrdiff_t>(firstKeyFrom(key.time)), key);
}

void ParticlerCurve::setEndTension(double tension)
{
    if (keys_.empty()) return;
    for (Key* key : {&keys_.front(), &keys_.back()})
        if (key->type == kSmooth) key->tension = tension;
}

double ParticlerCurve::evaluate(double x) const
{
    if (keys_.empty()) return defaultValue;
    const std::size_t right = firstKeyFrom(x);
    if (right == 0) return beforeMode == kZero ? 0 : keys_.front().value;
    return right == keys_.size() ? afterLastKey(x) : interpolate(right, x);
}

std::size_t ParticlerCurve::firstKeyFrom(double x) const
{
    return std::ranges::find_if_not(keys_, [x](const Key& key) { return key.time < x; }) - keys_.begin();
}

double ParticlerCurve::interpolate(std::size_t rightKey, double x) const
{
    const Key& left = keys_[rightKey - 1];
    const Key& right = keys_[rightKey];
    if (right.type == kStep) return left.value;
    // `firstKeyFrom` put x after the left key and not beyond the right one, so the divisor is
    // above 0.
    const double t = (x - left.time) / (right.time - left.time);
    if (right.type == kLinear) return left.value + (right.value - left.value) * t;

    // At either end of the curve a key stands in for its own missing neighbour, which drops that
    // side's share of the slope.
    const double leaving = outgoingTangent(rightKey > 1 ? keys_[rightKey - 2] : left, left, right);
    const double reaching = incomingTangent(left, right, rightKey + 1 < keys_.size() ? keys_[rightKey + 1] : right);
    const double s = ease(t, left.easeFrom, right.easeTo);
    const double s2 = s * s;
    const double s3 = s2 * s;
    return (2 * s3 - 3 * s2 + 1) * left.value + (3 * s2 - 2 * s3) * right.value + (s3 - 2 * s2 + s) * leaving +
           (s3 - s2) * reaching;
}

double ParticlerCurve::afterLastKey(double x) const
{
    const Key& first = keys_.front();
    const Key& last = keys_.back();
    if (afterMode == kZero) return 0;
    if (afterMode == kHold || keys_.size() == 1) return last.value;
    if (afterMode == kExtrapolate) return last.type == kStep ? last.value : last.value + endSlope() * (x - last.time);

    const double span = last.time - first.time;
    if (!(span > 0)) return last.value;
    const double cycles = std::floor((x - first.time) / span);
    // Linear keys of value 1 at time 0 and 5 at time 2 give, for x = 5, two cycles and the value
    // at 1, which is 3; with offset, 3 + 4 * 2 = 11. The `min` stops rounding from passing the
    // last key, which would recurse again.
    const double cycled = evaluate(std::min(x - cycles * span, last.time));
    return afterMode == kCycle ? cycled : cycled + (last.value - first.value) * cycles;
}

double ParticlerCurve::outgoingTangent(const Key& previous, const Key& key, const Key& next)
{
    return (next.time - key.time) * (key.type == kOwnSlopes ? key.outTangent : smoothSlope(previous, key, next, 1));
}

double ParticlerCurve::incomingTangent(const Key& previous, const Key& key, const Key& next)
{
    return (key.time - previous.time) * (key.type == kOwnSlopes ? key.inTangent : smoothSlope(previous, key, next, -1));
}

double ParticlerCurve::endSlope() const
{
    // Needs two keys, which `afterLastKey` has checked.
    const Key& last = keys_.back();
    return last.type == kOwnSlopes ? last.inTangent : smoothSlope(keys_[keys_.size() - 2], last, last, -1);
}

// Speeds up over the first `from` of the segment and slows down over the last `to`: with both at
// 0.25, t = 0.25 becomes about 0.167 and 0.5 stays.
double ParticlerCurve::ease(double t, double from, double to)
{
    constexpr double kLeastEase = 1e-5;
    const double sum = from + to;
    if (sum < kLeastEase || from < 0 || to < 0) return t;
    if (sum > 1) {
        from /= sum;
        to /= sum;
    }
    const double scale = 1 / (2 - std::min(sum, 1.0));
    if (t < from) return scale / (from + kLeastEase) * t * t;
    if (t < 1 - to) return (2 * t - from) * scale;
    // With `to` at 0, t = 1 still comes here, and `kLeastEase` keeps the division from giving NaN.
    return 1 - scale / (to + kLeastEase) * (1 - t) * (1 - t);
}

} // namespace corvane
