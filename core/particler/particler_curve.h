#pragma once

#include <cstddef>
#include <vector>

namespace corvane {

/// A keyed curve of linear, step and Kochanek-Bartels segments.
class ParticlerCurve {
public:
    /// The type of a key decides the segment that reaches it. Any unlisted type counts as `kSmooth`.
    enum KeyType { kLinear = 0, kOwnSlopes = 1, kSmooth = 2, kStep = 3 };
    /// What lies beyond the keys. Before them any mode but `kZero` holds; after them any unlisted one counts as
    /// `kCycleWithOffset`.
    enum Mode { kZero = 0, kHold = 1, kCycle = 2, kCycleWithOffset = 3, kExtrapolate = 4 };

    struct Key {
        double time = 0;
        double value = 0;
        int type = kLinear;
        /// The slopes of a key of `kOwnSlopes`.
        double inTangent = 0, outTangent = 0;
        double tension = 0, continuity = 0, bias = 0;
        /// The ease of the segment that leaves the key, and of the one that reaches it.
        double easeFrom = 0, easeTo = 0;
    };

    /// Among keys of one time the newest comes first.
    void addKey(const Key& key);
    void clear() { keys_.clear(); }
    /// Gives the first and the last key this tension, if they are `kSmooth`.
    void setEndTension(double tension);

    double evaluate(double x) const;

    int beforeMode = kHold;
    int afterMode = kHold;
    /// The value of a curve without keys.
    double defaultValue = 0;

private:
    static double outgoingTangent(const Key& previous, const Key& key, const Key& next);
    static double incomingTangent(const Key& previous, const Key& key, const Key& next);
    static double ease(double t, double from, double to);
    double endSlope() const;
    std::size_t firstKeyFrom(double x) const;
    double interpolate(std::size_t rightKey, double x) const;
    double afterLastKey(double x) const;

    std::vector<Key> keys_;
};

} // namespace corvane
