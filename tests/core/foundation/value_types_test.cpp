/*
 * Checks the vector, index and box types on small values worked out by hand, and the oriented box
 * also against a separate calculation of its rotation. The box tests read the result through
 * record(), where an axis keeps a direction in xyz and a factor in w; halfAxis multiplies them
 * back together and expectNear absorbs the rounding.
 */
#include "core/foundation/value_types.h"

#include <gtest/gtest.h>

namespace TAVO::v5_0 {
namespace {

const VectorZQ kZero{};
const VectorZQ kOne(1, 1, 1);

void expectNear(const VectorZQ& actual, const VectorZQ& expected)
{
    EXPECT_LT((actual - expected).length(), 1e-12) << actual.x << " " << actual.y << " " << actual.z;
}

VectorZQ halfAxis(const ObbZQ& box, unsigned i)
{
    const auto& axis = box.record().axes[i];
    return axis.xyz() * axis.w;
}

TEST(ValueTypes, IndexNormaliseAndJoin)
{
    VectorZQ v(3, 0, 4);
    // Index 7 must give the last component instead of reading past the three.
    EXPECT_EQ(v[7], 4);
    EXPECT_EQ(Tuple3_UINT(1, 2, 3)[7], 3u);
    // (3, 0, 4) has length 5 and becomes (0.6, 0, 0.8); adding 2 to each component gives the
    // expected values.
    v.normalize();
    v += kOne * 2;
    expectNear(v, {2.6, 2, 2.8});

    BoxZQ box;
    box.reset({2, 5, -3});
    box.join({4, 3, -1});
    EXPECT_EQ(box, BoxZQ({2, 3, -3}, {4, 5, -1}));
}

TEST(ObbZQ, HoldsThePointsUpToItsFaces)
{
    // The centre comes first, then three half edges, so x runs from -1 to 3, y from -1 to 5 and z
    // from -1 to 7. The corner (-1, -1, -1) counts as inside, a NaN as outside.
    const ObbZQ box({1, 2, 3}, {2, 0, 0}, {0, 3, 0}, {0, 0, 4});
    const std::pair<VectorZQ, bool> cases[] = {{{3, 2, 3}, true},     {{-1, -1, -1}, true}, {{3.0001, 2, 3}, false},
                                               {{1, -1.1, 3}, false}, {{1, 2, 7.1}, false}, {{NAN, 2, 3}, false}};
    for (const auto& [point, inside] : cases) {
        EXPECT_EQ(box.isInside(point), inside) << point.x << " " << point.y << " " << point.z;
        EXPECT_EQ(box.record().as<float>().contains(corvane::Vector3D(point).as<float>()), inside);
    }
    EXPECT_EQ(ObbZQ().record().center, corvane::Vector3D{});
}

TEST(ObbZQ, FollowsAnObjectTransform)
{
    // The edges are full lengths of a unit cube after the transform. In "pivot" the centre lies at
    // -1 on x, is scaled to -2 and then turned by 90 degrees about y, which takes it to +2 on z.
    const struct {
        const char* name;
        ObbZQ box;
        VectorZQ center, edges[3];
    } cases[] = {
        {"moved", {{1, 2, 3}, kZero, kOne, kZero, kZero, 0}, {1, 2, 3}, {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}},
        {"x and z exchanged",
         {{1, 2, 3}, kZero, {2, 1, 1}, kZero, kZero, 2},
         {3, 2, 1},
         {{1, 0, 0}, {0, 1, 0}, {0, 0, 2}}},
        {"pivot", {kZero, {0, 90, 0}, {2, 1, 1}, kZero, {1, 0, 0}, 0}, {0, 0, 2}, {{0, 0, -2}, {0, 1, 0}, {1, 0, 0}}},
        {"y and z exchanged", {kZero, {0, 90, 0}, kOne, kZero, kZero, 1}, kZero, {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}}},
        {"sheared", {kZero, kZero, {1, 1, 10}, {2, 3, 4}, kZero, 0}, kZero, {{1, 0, 0}, {2, 1, 0}, {40, 30, 10}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        expectNear(c.box.record().center, c.center);
        for (unsigned i = 0; i < 3; ++i) expectNear(halfAxis(c.box, i) * 2, c.edges[i]);
    }
}

TEST(ObbZQ, EachAxisSetupHasItsRotationOrder)
{
    const std::pair<unsigned, std::string_view> orders[] = {{0, "yxz"}, {1, "zxy"}, {2, "yzx"}, {3, "zyx"},
                                                            {4, "xzy"}, {5, "yxz"}, {99, "yzx"}};
    const corvane::Vector3D degrees{20, 50, 110};
    for (const auto& [setup, order] : orders) {
        SCOPED_TRACE(setup);
        const corvane::Vector3D angles = inAxisOrder(degrees, setup) * (setup == 0 ? M_PI : -M_PI) / 180.0;
        corvane::Vector3D corner{0.5, 1, 1.5};
        const ObbZQ box(kZero, degrees, inAxisOrder(corner * 2.0, setup), kZero, kZero, setup);
        for (const char name : order) {
            corvane::Vector3D axis{};
            axis[name - 'x'] = 1;
            // Rodrigues' rotation about one axis: the part along the axis stays and the rest
            // turns. Applying it letter by letter gives the expected corner without the box's own
            // matrices.
            const double angle = dot(angles, axis);
            const corvane::Vector3D along = axis * dot(axis, corner);
            corner = along + (corner - along) * std::cos(angle) + cross(axis, corner) * std::sin(angle);
        }
        expectNear(halfAxis(box, 0) + halfAxis(box, 1) + halfAxis(box, 2), corner);
    }
}

} // namespace
} // namespace TAVO::v5_0
