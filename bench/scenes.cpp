/*
 * Builds the benchmark scenes. Each builder seeds its own generator with a constant, so a scene
 * does not depend on what was built before it.
 */
#include "bench/scenes.h"

#include <cmath>
#include <random>

namespace bench {

using corvane::Vector3F;

namespace {

Vector3F randomPoint(std::mt19937& random, float low, float high)
{
    std::uniform_real_distribution<float> coordinate(low, high);
    // The braces fix the order of the draws as x, y, z.
    return {coordinate(random), coordinate(random), coordinate(random)};
}

Scene withRadii(std::vector<Vector3F> positions)
{
    std::vector<float> radii(positions.size(), kParticleRadius);
    return {std::move(positions), std::move(radii)};
}

} // namespace

Scene pool(int timesAsLong)
{
    // As x is the outer loop, a longer pool begins with exactly the particles of a shorter one.
    std::mt19937 random(1);
    std::vector<Vector3F> positions;
    for (int i = 0; i < 320 * timesAsLong; ++i)
        for (int j = 0; j < 20; ++j)
            for (int k = 0; k < 320; ++k) {
                Vector3F position = corvane::Vector3I{i, j, k}.as<float>() * 0.1f;
                position.y += 0.5f * std::sin(position.x) * std::cos(position.z);
                positions.push_back(position + randomPoint(random, -0.02f, 0.02f));
            }
    return withRadii(std::move(positions));
}

Scene spray()
{
    std::mt19937 random(2);
    std::vector<Vector3F> positions(100'000);
    for (Vector3F& position : positions) position = randomPoint(random, 0, 60);
    return withRadii(std::move(positions));
}

} // namespace bench
