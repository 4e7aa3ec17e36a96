// The contact passes: normal impulses through the listeners, the opposite
// impulse on the other body, waking, restitution, sliding friction and sticking.
#include "physics/BoxShapeP2.h"
#include "physics/ContactListenerP2.h"
#include "physics/PhysicsWorldP2.h"
#include "PhysicsTestHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace ContactSolverTestLocal {

using namespace Ro3;
using Ro3Test::IdentityMatrix;
using Ro3Test::NewBody;

namespace {

// Applies the normal impulse with a factor, as the skier does for its course body.
class ApplyingListener : public ContactListenerP2 {
public:
    explicit ApplyingListener(float factor) : mFactor(factor) {}
    void OnContact(RigidBodyP2* body, RigidBodyP2*, const Vector3f&, const Vector3f& impulse, int32_t) override
    {
        // Keeps the impulse as the solver reports it, before mFactor, so a test can tell what was
        // reported from what was applied.
        told.push_back(impulse);
        bodies.push_back(body);
    }
    void ApplyContactImpulse(RigidBodyP2* body, RigidBodyP2*, int32_t, const Vector3f& impulse,
                             const Vector3f& offset) override
    {
        body->ApplyImpulse(impulse * mFactor, offset);
        ++applied;
    }
    std::vector<Vector3f> told;
    std::vector<RigidBodyP2*> bodies;
    int applied = 0;

private:
    float mFactor;
};

// One contact at the body's centre (no lever arm), normal +y, the other body
// (if any) below.
struct SolverFixture {
    // Without the other body, other stays null and the contact has one mass to deal with: stopping
    // a closing speed of 1 then takes an impulse of 1, where two unit masses need 0.5.
    explicit SolverFixture(bool withOther = false)
        : world(0.01f, 0.0f, 0.0f, 0.0f), shape(0.5f, 0.5f, 0.5f)
    {
        body = NewBody(shape, Vector3f(0, 1, 0), 1);
        world.AddBody(body);
        if (withOther) {
            other = NewBody(shape, Vector3f(0, 0, 0), 1);
            world.AddBody(other);
        }
    }

    // The point is the body's own centre, so its offset is zero and no impulse here makes it spin.
    // The other body, 1 below, gets the offset (0, 1, 0): no lever for the normal impulse, but a
    // lever of 1 for friction along x.
    ContactP2& AddContact(float restitution, float slidingFriction, float stickSpeed)
    {
        ContactP2 contact{};
        contact.body = body;
        contact.other = other;
        contact.valid = true;
        contact.normal = Vector3f(0, 1, 0);
        contact.point = body->mPosition;
        contact.depth = 0.01f;
        contact.restitution = restitution;
        contact.slidingFriction = slidingFriction;
        contact.stickSpeed = stickSpeed;
        world.GetContacts().Append(contact);
        // Preparing works from the masses, positions and sleep state of this moment. A test that
        // changes one of them afterwards has to call Prepare again, while momentum may be set
        // before or after.
        world.PrepareContacts();
        // The reference points into the world's contact array, so it should not be kept across
        // another append.
        return world.GetContacts()[world.GetContacts().GetQuantity() - 1];
    }

    PhysicsWorldP2 world;
    BoxShapeP2 shape;
    RigidBodyP2* body = nullptr;
    RigidBodyP2* other = nullptr;
};

} // namespace

TEST(ContactSolver, PrepareFillsOffsetsAndTheEffectiveMass)
{
    SolverFixture f(true);
    // Unequal masses keep the two bodies' terms apart, 1.5 against 2, so mixing them up would fail
    // the check on bodyTerm.
    f.body->mInverseMass = 0.5f;
    ContactP2& contact = f.AddContact(0, 0, 0);
    contact.point = Vector3f(1, 0.5f, 0);
    contact.Prepare();
    EXPECT_EQ(contact.bodyOffset, Vector3f(1, -0.5f, 0));
    EXPECT_EQ(contact.otherOffset, Vector3f(1, 0.5f, 0));
    // Body: 0.5 + 1 (lever 1 across the normal); other: 1 + 1.
    EXPECT_FLOAT_EQ(contact.bodyTerm, 1.5f);
    EXPECT_FLOAT_EQ(contact.effectiveMass, 1.0f / 3.5f);
    // A sleeping body counts as immovable: its term of 2 drops out of the sum, leaving 1 / 1.5
    // instead of 1 / 3.5.
    f.other->mSleeping = true;
    contact.Prepare();
    EXPECT_FLOAT_EQ(contact.effectiveMass, 1.0f / 1.5f);
}

TEST(ContactSolver, NormalImpulseGoesToTheListenersAndTheOppositeToTheOtherBody)
{
    struct Case {
        const char* name;
        bool listener;
        float factor;
        float bodyMomentum;
    };
    // Closing at 1 m/s, equal masses: the impulse that stops the closing is 0.5.
    const Case cases[] = {{"no listener", false, 1.0f, -1.0f},
                          {"factor 1", true, 1.0f, -0.5f},
                          {"factor 0.1", true, 0.1f, -0.95f}};
    for (const Case& c : cases) {
        SolverFixture f(true);
        ApplyingListener listener(c.factor);
        if (c.listener)
            f.body->AddContactListener(&listener);
        ApplyingListener otherListener(1.0f);
        f.other->AddContactListener(&otherListener);
        f.body->mLinearMomentum = Vector3f(0, -1, 0);
        f.AddContact(0, 0, 0);
        f.world.SolveContacts(1);
        // The factor changes what the body takes, not what the solver computes: 0.1 of the impulse
        // 0.5 turns -1 into -0.95. Without a listener the body keeps -1, yet the other body still
        // gets its full -0.5.
        EXPECT_FLOAT_EQ(f.body->mLinearMomentum.y, c.bodyMomentum) << c.name;
        EXPECT_FLOAT_EQ(f.other->mLinearMomentum.y, -0.5f) << c.name;
        // The other body is told of the opposite impulse but never asked to apply it.
        ASSERT_EQ(otherListener.told.size(), 1u) << c.name;
        EXPECT_FLOAT_EQ(otherListener.told[0].y, -0.5f);
        EXPECT_EQ(otherListener.applied, 0);
        EXPECT_EQ(listener.applied, c.listener ? 1 : 0) << c.name;
        // The expected maximum equals the closing speed of 1 rather than the impulse of 0.5, and
        // it is the same for each factor.
        EXPECT_FLOAT_EQ(f.world.GetPassMaximum(), 1.0f);
    }
}

TEST(ContactSolver, SeparatingOrRestingContactsGetNothing)
{
    struct Case {
        float velocity;
        int32_t mode;
    };
    // Zero velocity is the boundary: a contact at rest does not count as closing, in either mode.
    const Case cases[] = {{0.0f, 0}, {0.0f, 1}, {0.5f, 0}, {2.0f, 1}};
    for (const Case& c : cases) {
        SolverFixture f;
        ApplyingListener listener(1.0f);
        f.body->AddContactListener(&listener);
        f.body->mLinearMomentum = Vector3f(0.7f, c.velocity, 0);
        // Restitution, friction and stick speed are all set high enough to show. If the contact
        // were handled at all, the sideways 0.7 would be lost, to friction in mode 0 or to
        // sticking in mode 1.
        f.AddContact(0.5f, 1.0f, 10.0f);
        f.world.SolveContacts(c.mode);
        EXPECT_EQ(f.body->mLinearMomentum, Vector3f(0.7f, c.velocity, 0)) << c.velocity << " " << c.mode;
        EXPECT_TRUE(listener.told.empty());
    }
}

TEST(ContactSolver, RestitutionOnlyInTheFirstPasses)
{
    struct Case {
        int32_t mode;
        float momentumAfter;
    };
    // In mode 0 the impulse is (1 + 0.5) times the closing speed of 1, so -1 becomes 0.5. In mode
    // 1 restitution is left out and an impulse of 1 brings the body to rest.
    const Case cases[] = {{0, 0.5f}, {1, 0.0f}};
    for (const Case& c : cases) {
        SolverFixture f;
        ApplyingListener listener(1.0f);
        f.body->AddContactListener(&listener);
        f.body->mLinearMomentum = Vector3f(0, -1, 0);
        f.AddContact(0.5f, 0.0f, 0.0f);
        f.world.SolveContacts(c.mode);
        EXPECT_FLOAT_EQ(f.body->mLinearMomentum.y, c.momentumAfter) << c.mode;
    }
}

TEST(ContactSolver, SlidingFrictionRemovesItsShareOfTheSlidingSpeed)
{
    struct Case {
        float friction;
        float slidingAfter;
    };
    // The coefficient is the fraction of sliding speed removed and does not scale with the normal
    // impulse: 0.25 of 2 is 0.5, which leaves 1.5.
    const Case cases[] = {{1.0f, 0.0f}, {0.0f, 2.0f}, {0.25f, 1.5f}};
    for (const Case& c : cases) {
        SolverFixture f;
        ApplyingListener listener(1.0f);
        f.body->AddContactListener(&listener);
        f.body->mLinearMomentum = Vector3f(2, -1, 0);
        f.AddContact(0.0f, c.friction, 0.0f);
        f.world.SolveContacts(0);
        EXPECT_NEAR(f.body->GetPointVelocity(Vector3f(0, 0, 0)).x, c.slidingAfter, 1e-6f) << c.friction;
        EXPECT_NEAR(f.body->mLinearMomentum.y, 0.0f, 1e-6f);
    }
}

TEST(ContactSolver, FinalPassesStopSlidingUpToTheStickSpeed)
{
    struct Case {
        float sliding;
        float stickSpeed;
        bool stopped;
    };
    // The limit is inclusive: sliding at exactly 0.3 stops, and the next larger float does not. A
    // stick speed of 0 turns sticking off for a sliding body.
    const Case cases[] = {{0.3f, 0.3f, true}, {std::nextafter(0.3f, 1.0f), 0.3f, false}, {0.1f, 0.3f, true},
                          {0.1f, 0.0f, false}};
    for (const Case& c : cases) {
        SolverFixture f;
        f.body->mLinearMomentum = Vector3f(c.sliding, -1, 0);
        // Sliding friction is ignored in the final passes.
        f.AddContact(0.0f, 0.5f, c.stickSpeed);
        f.world.SolveContacts(1);
        // Exact comparison is intended, since sliding is either removed completely or left
        // untouched. If the friction of 0.5 applied here, the last case would end near 0.05
        // instead of 0.1.
        EXPECT_EQ(f.body->mLinearMomentum.x, c.stopped ? 0.0f : c.sliding) << c.sliding << " " << c.stickSpeed;
    }
}

TEST(ContactSolver, WithoutListenersOnlyFrictionMovesTheBodyAndTheOtherTakesTheRest)
{
    SolverFixture f(true);
    f.body->mLinearMomentum = Vector3f(2, -1, 0);
    f.AddContact(0.0f, 1.0f, 0.0f);
    f.world.SolveContacts(0);
    // No normal impulse on the body: it still closes at 1.
    EXPECT_FLOAT_EQ(f.body->mLinearMomentum.y, -1.0f);
    // Friction removes the sliding speed 2 over the two bodies' terms along x:
    // 1 for the body (no lever), 2 for the other (unit mass, lever 1).
    EXPECT_FLOAT_EQ(f.body->mLinearMomentum.x, 2.0f - 2.0f / 3.0f);
    EXPECT_FLOAT_EQ(f.other->mLinearMomentum.x, 2.0f / 3.0f);
    // The normal impulse is 1 / (1 + 1) = 0.5, as there is no lever across the normal, and
    // friction along x adds nothing to y.
    EXPECT_FLOAT_EQ(f.other->mLinearMomentum.y, -0.5f);
}

TEST(ContactSolver, SleepingBodiesHitHarderThanThreeTenthsWakeAndTakeTheImpulse)
{
    struct Case {
        float closing;
        bool wakes;
    };
    // Waking needs a closing speed strictly above 0.3, so exactly 0.3 leaves the body asleep and
    // the next float up wakes it.
    const Case cases[] = {{0.3f, false}, {std::nextafter(0.3f, 1.0f), true}, {0.1f, false}, {2.0f, true}};
    for (const Case& c : cases) {
        SolverFixture f(true);
        f.world.PutToSleep(f.other, 1);
        ASSERT_TRUE(f.other->mSleeping);
        ApplyingListener listener(1.0f);
        f.body->AddContactListener(&listener);
        f.body->mLinearMomentum = Vector3f(0, -c.closing, 0);
        // The contact is prepared while the other body sleeps, so its effective mass starts as
        // that of the first body alone. Waking has to bring the second mass in: at a closing speed
        // of 2 each body then ends at -1, whereas the old value would stop the first body at 0.
        f.AddContact(0.0f, 0.0f, 0.0f);
        f.world.SolveContacts(1);
        EXPECT_EQ(f.other->mSleeping, !c.wakes) << c.closing;
        if (c.wakes) {
            // Woken, it shares the closing speed: both masses count.
            EXPECT_FLOAT_EQ(f.other->mLinearMomentum.y, -c.closing * 0.5f) << c.closing;
            EXPECT_FLOAT_EQ(f.body->mLinearMomentum.y, -c.closing * 0.5f) << c.closing;
            EXPECT_EQ(f.world.GetGroup(1).GetQuantity(), 2);
        } else {
            EXPECT_EQ(f.other->mLinearMomentum, Vector3f(0, 0, 0)) << c.closing;
            // Against a body that stays asleep the first body takes the whole impulse and stops,
            // as it would against a wall.
            EXPECT_FLOAT_EQ(f.body->mLinearMomentum.y, 0.0f) << c.closing;
        }
    }
}

TEST(ContactSolver, StaticOtherBodiesNeverMoveButCountForFriction)
{
    BoxShapeP2 shape(0.5f, 0.5f, 0.5f);
    PhysicsWorldP2 world(0.01f, 0.0f, 0.0f, 0.0f);
    RigidBodyP2* body = NewBody(shape, Vector3f(0, 1, 0), 1);
    // The sixth argument makes the body static. Its mass and inertia are still given as 1, and the
    // friction term below depends on them.
    RigidBodyP2* fixed = new RigidBodyP2(&shape, IdentityMatrix(), 1.0f, Vector3f(0, 0, 0), IdentityMatrix(), true, 1);
    world.AddBody(body);
    world.AddBody(fixed);
    body->mLinearMomentum = Vector3f(2, -1, 0);
    // The braces zero the remaining fields, so restitution and stick speed are 0 and friction is
    // the one effect left on the body, which has no listener to pass it a normal impulse.
    ContactP2 contact{};
    contact.body = body;
    contact.other = fixed;
    contact.valid = true;
    contact.normal = Vector3f(0, 1, 0);
    contact.point = body->mPosition;
    contact.slidingFriction = 1.0f;
    world.GetContacts().Append(contact);
    world.PrepareContacts();
    world.SolveContacts(0);
    // If the static body's term were left out, friction would be 2 / 1 and stop the sliding
    // completely; with it the impulse is 2 / (1 + 2).
    EXPECT_EQ(fixed->mLinearMomentum, Vector3f(0, 0, 0));
    // The static body's term (2: unit mass, lever 1) enters the friction term.
    EXPECT_FLOAT_EQ(body->mLinearMomentum.x, 2.0f - 2.0f / 3.0f);
}

} // namespace ContactSolverTestLocal
