#include "scene/animation/Slerp.h"

#include <gtest/gtest.h>

#include <cmath>

namespace SlerpTestLocal {

using namespace Ro3;

// A turn about z by that angle.
Quaternionf TurnZ(float angle) { return Quaternionf(std::cos(angle / 2.0f), 0.0f, 0.0f, std::sin(angle / 2.0f)); }

TEST(Slerp, KeysOfEitherSignAreJoinedAlongTheShorterArc)
{
    const float quarter = 0.5f * 3.14159265f;
    struct Case {
        const char* name;
        Quaternionf q;
    };
    // The same quarter turn, once as q and once as -q (dot product with the identity negative).
    const Case cases[] = {{"positive", TurnZ(quarter)}, {"negative", -TurnZ(quarter)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (float u : {0.25f, 0.5f, 0.75f}) {
            SCOPED_TRACE(u);
            const Quaternionf result = SlerpQuaternion(Quaternionf(1, 0, 0, 0), c.q, u);
            const Quaternionf expected = TurnZ(u * quarter);
            EXPECT_NEAR(result.w, expected.w, 1e-5f);
            EXPECT_NEAR(result.x, 0.0f, 1e-6f);
            EXPECT_NEAR(result.y, 0.0f, 1e-6f);
            EXPECT_NEAR(result.z, expected.z, 1e-5f);
            EXPECT_NEAR(result.Length(), 1.0f, 1e-5f);
        }
    }
}

TEST(Slerp, NearlyEqualKeysGiveTheFirst)
{
    const Quaternionf p = TurnZ(0.3f);
    const Quaternionf result = SlerpQuaternion(p, -p, 0.5f);
    EXPECT_EQ(result, p);
}

} // namespace SlerpTestLocal
