#include "core/polygoniser/kernels/averaging_kernels.h"

#include "core/polygoniser/symmetric_eigen.h"

namespace corvane {
namespace {

/// A weighted covariance, in world units, with no larger entry counts as none.
constexpr double kLeastCovariance = 100 * std::numeric_limits<double>::epsilon();
/// The same in cells: rounding leaves up to this much where many particles lie in one place.
constexpr double kRoundingCovariance = 1e-13;
/// No axis of an ellipsoid has less variance than this share of the longest one's.
constexpr double kLeastVarianceShare = 0.1;
/// The distance from the mean, in standard deviations, at which the surface lies.
constexpr double kSurfaceDistance = 0.8;

/// The weighted sums of the particles' deviations from the mean, and of their products, in cells.
struct DeviationGroup {
    Vector3L sum;
    Symmetric3<Lanes> products;

    void add(const Vector3L& deviation, Lanes weight)
    {
        sum += deviation * weight;
        products += Symmetric3<Lanes>::outer(deviation, weight);
    }

    // The deviations would sum to 0 but for the rounding of the mean, which must not pass for a covariance.
    SymmetricMatrix3 weightedCovariance(int lane, double weightSum) const
    {
        const auto& [xx, xy, xz, yy, yz, zz] = products;
        SymmetricMatrix3 covariance{xx[lane], xy[lane], xz[lane], yy[lane], yz[lane], zz[lane]};
        return covariance += SymmetricMatrix3::outer(laneOf(sum, lane).as<double>(), -1 / weightSum);
    }
};

constexpr auto cubicSpline = [](Lanes distanceSq, float inverseReachSq) {
    const Lanes s = 2 * sqrtLanes(distanceSq * inverseReachSq);
    const Lanes outer = maxLanes(2 - s, Lanes{}), inner = maxLanes(1 - s, Lanes{});
    return 0.25f * outer * outer * outer - inner * inner * inner;
};

/// The length of `offset` in standard deviations, once the ellipsoid has been kept from being needle-thin and grown to
/// a deviation of at least one cell.
double mahalanobisLength(const Vector3D& offset, const SymmetricMatrix3& covariance)
{
    const EigenSystem3 ellipsoid = jacobiEigen3(covariance);
    const Vector3D variances = componentMax(ellipsoid.values, Vector3D::all(kLeastVarianceShare * ellipsoid.values.x));
    double lengthSq = 0;
    for (int axis = 0; axis < 3; ++axis) {
        const double along = dot(ellipsoid.vectors[axis], offset);
        lengthSq += along * along / variances[axis];
    }
    return std::sqrt(lengthSq * std::min(variances.z, 1.0));
}

void evaluateGroup(const MeanGroup& mean, const DeviationGroup& deviations, Lanes steadiness, double cellSize,
                   Lanes& values)
{
    for (int lane = 0; lane < kLanes; ++lane) {
        const double weight = mean.weight[lane];
        if (weight == 0) continue;
        const SymmetricMatrix3 covariance = deviations.weightedCovariance(lane, weight);
        // No entry of a covariance exceeds the largest on its diagonal.
        const double largest = std::max({covariance.xx, covariance.yy, covariance.zz});
        if (largest <= kRoundingCovariance || largest * cellSize * cellSize <= kLeastCovariance) continue;
        const double distance = mahalanobisLength(laneOf(mean.offset, lane).as<double>(), covariance * (1 / weight));
        values[lane] = static_cast<float>((1 - steadiness[lane]) + distance - kSurfaceDistance);
    }
}

} // namespace

void anisotropicKernel(std::span<const Footprint> footprints, const Vector3I& firstNode, double cellSize,
                       MeanSweep& sweep, BlockSampleBuffer& samples)
{
    Array<DeviationGroup> deviations(sweep.slotCount(), DeviationGroup{});
    sweep.run(footprints, firstNode, samples, cubicSpline, [&](int i) {
        sweep.visitContributions(cubicSpline, [&](int slot, Lanes weight, const Vector3L& offset, float) {
            deviations[slot].add(offset - sweep.mean(slot).offset, weight);
        });
        forEachGroup(samples.touched(i), [&](int j, int group) {
            const int slot = sweep.slot(j, group);
            evaluateGroup(sweep.mean(slot), std::exchange(deviations[slot], DeviationGroup{}),
                          sweep.steadiness(j, group), cellSize, samples.row(i, j)[group]);
        });
    });
}

} // namespace corvane
