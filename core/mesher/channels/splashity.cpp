/*
 * Measures how unevenly the particles around each vertex are spread. A job object sorts the
 * particle positions into a grid once; each vertex then sums weighted second moments of its
 * neighbours' offsets, and the ratio of the smallest to the largest eigenvalue becomes the result.
 * The job is only read after its construction, so the vertices can share it across threads.
 */
#include "core/mesher/channels/splashity.h"

#include "core/foundation/threads.h"
#include "core/polygoniser/point_hash_grid.h"
#include "core/polygoniser/symmetric_eigen.h"

namespace corvane {
namespace {

constexpr double kSupportInRadii = 4;
/// Bounds the work for a vertex in a very dense region.
constexpr uint32_t kMostContributors = 2'000'000;
constexpr float kFlat = 1e-7F;

/// The smallest spread over the largest.
float evenness(const SymmetricMatrix3& covariance)
{
    const Vector3D spread = jacobiEigen3(covariance).values;
    // A spread of about zero along an axis means a sheet, a thread or a single particle. Returning
    // kFlat puts the splashity just below 1 and avoids a division by a vanishing value.
    if (std::abs(spread.x) < kFlat || std::abs(spread.y) < kFlat || std::abs(spread.z) < kFlat) return kFlat;
    // Spreads of 4, 2 and 1 give 0.25, hence a splashity of 0.75; values that are not finite count
    // as even and give 0.
    return isFinite(spread) ? static_cast<float>(spread.z) / static_cast<float>(spread.x) : 1;
}

class SplashityJob {
public:
    SplashityJob(const ParticleArrays& particles, uint32_t threads)
        : support_(kSupportInRadii * particles.getMaxRadius()),
          grid_(particles.position_, particles.radius_, support_ / 2, threads),
          sorted_(checkedCount(grid_.order().size()))
    {
        runParallelJobs(sorted_.size(), threads,
                        [&](uint32_t i) { sorted_[i] = particles.position_[grid_.order()[i]]; });
    }

    float splashityAt(const Vector3D& position) const
    {
        const Vector3F centre = position.as<float>();
        const Vector3D reach = Vector3D::all(support_);
        const double inverseSupportSq = 1 / (support_ * support_);
        SymmetricMatrix3 moments{};
        double weightSum = 0;
        uint32_t contributors = 0;
        grid_.forEachRange(grid_.cellOf(position - reach), grid_.cellOf(position + reach),
                           [&](uint32_t first, uint32_t end) {
                               // The count runs on across the ranges of one vertex, so past the
                               // limit the remaining ranges add nothing.
                               for (uint32_t i = first; i < end && contributors <= kMostContributors; ++i) {
                                   const Vector3D offset = (sorted_[i] - centre).as<double>();
                                   const double distanceSq = offset.lengthSq() * inverseSupportSq;
                                   // Written as a negation so that NaN is rejected too, which
                                   // arises when the support is 0 and a particle lies exactly on
                                   // the vertex.
                                   if (!(distanceSq < 1)) continue;
                                   const double falloff = 1 - distanceSq * distanceSq;
                                   // The weight falls smoothly from 1 at the vertex to 0 at the
                                   // support's rim, so a particle crossing the rim causes no jump.
                                   // At half the support distanceSq is 0.25, falloff 0.9375 and
                                   // the weight about 0.82.
                                   const double weight = falloff * falloff * falloff;
                                   // Offsets are taken from the vertex, not from the particles'
                                   // mean, so one lone particle still gives a spread along its own
                                   // direction.
                                   moments += SymmetricMatrix3::outer(offset, weight);
                                   weightSum += weight;
                                   ++contributors;
                               }
                           });
        return weightSum > 0 ? 1 - evenness(moments * (1 / weightSum)) : 0;
    }

private:
    // The order of these members matters: support_ sizes the grid's cells, and the grid's order
    // sizes sorted_.
    double support_;
    PointHashGrid grid_;
    Array<Vector3F> sorted_; ///< The positions in the grid's order, so that a search reads them in runs.
};

} // namespace

void computeSplashity(const MesherStages& stages, MeshChannelSet& set, const ParticleArrays& particles)
{
    const SplashityJob job(particles, stages.threads_);
    const auto positions = set.mesh().positions();
    Array<float>& splashity = set[MeshChannel::Splashity];
    splashity.resize(set.mesh().numVertices());
    runParallelJobs(splashity.size(), stages.threads_,
                    [&](uint32_t vertex) { splashity[vertex] = job.splashityAt(positions[vertex]); });
}

} // namespace corvane
