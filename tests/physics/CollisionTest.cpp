// The collision pass: which bodies meet, the contacts they give, the positional
// correction and the triggers.
#include "physics/BoxShapeP2.h"
#include "physics/CollisionSetP2.h"
#include "physics/CollisionTriggerP2.h"
#include "physics/EllipsoidShapeP2.h"
#include "physics/PhysicsWorldP2.h"
#include "physics/TriggerHandlerP2.h"
#include "PhysicsTestHelpers.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <algorithm>
#include <cmath>
#include <map>

namespace CollisionTestLocal {

using namespace Ro3;
using Ro3Test::BuildFlatTerrain;
using Ro3Test::IdentityMatrix;
using Ro3Test::InitWithQuarterMargins;
using Ro3Test::NewBody;

namespace {

// Counts a pair in either order, because the collision pass decides which of the two becomes the
// contact's body and which its other.
int PairContacts(const PhysicsWorldP2& world, const RigidBodyP2* a, const RigidBodyP2* b)
{
    int count = 0;
    for (const ContactP2& contact : world.GetContacts())
        if ((contact.body == a && contact.other == b) || (contact.body == b && contact.other == a))
            ++count;
    return count;
}

// Counts the calls for each body, so a test can tell one report per pass from several.
class CountingHandler : public TriggerHandlerP2 {
public:
    // A body not seen before starts at 0 through the map's operator[]. Reading with [] inserts an
    // entry as well, so the tests ask count() when a body must be absent.
    void OnOverlap(RigidBodyP2* body) override { ++overlaps[body]; }
    std::map<RigidBodyP2*, int> overlaps;
};

// Builds an upward contact by hand, so that correction and sorting can be tested without a
// collision pass. A null other stands for terrain, and body may be null where just the depth
// matters.
ContactP2 TerrainContact(RigidBodyP2* body, RigidBodyP2* other, float depth)
{
    ContactP2 contact{};
    contact.body = body;
    contact.other = other;
    contact.valid = true;
    contact.normal = Vector3f(0, 1, 0);
    contact.depth = depth;
    return contact;
}

} // namespace

TEST(Collision, GroupsDecideWhichMovingBodiesMeet)
{
    struct Case {
        int32_t first;
        int32_t second;
        bool firstNoBodyCollisions;
        bool meet;
    };
    // In this table two moving bodies meet unless both are in group 0 or one is in group 3. One
    // body with mNoBodyCollisions is enough to prevent the contact in groups that would otherwise
    // meet.
    const Case cases[] = {{0, 0, false, false}, {0, 1, false, true},  {0, 2, false, true}, {1, 1, false, true},
                          {1, 2, false, true},  {2, 2, false, true},  {0, 3, false, false}, {1, 3, false, false},
                          {3, 3, false, false}, {0, 1, true, false},  {1, 2, true, false}};
    for (const Case& c : cases) {
        // The shape is declared before the world, so it outlives the world and the bodies that
        // point to it.
        BoxShapeP2 shape(0.5f, 0.5f, 0.5f);
        InitWithQuarterMargins(shape);
        PhysicsWorldP2 world(0.01f, 0.0f, -5.41f, 0.0f);
        RigidBodyP2* first = NewBody(shape, Vector3f(0, 0, 0), c.first);
        // With half sizes of 0.5 and a distance of 0.8 the boxes overlap by 0.2 along x, so a
        // missing contact comes from the groups and not from the geometry.
        RigidBodyP2* second = NewBody(shape, Vector3f(0.8f, 0.1f, 0), c.second);
        first->mNoBodyCollisions = c.firstNoBodyCollisions;
        world.AddBody(first);
        world.AddBody(second);
        world.Collide(false);
        // Moving pairs keep their deepest contact only.
        EXPECT_EQ(PairContacts(world, first, second), c.meet ? 1 : 0)
            << c.first << "/" << c.second << " " << c.firstNoBodyCollisions;
    }
}

TEST(Collision, SleepingBodiesGiveEveryHitAndStaticOnesTheDeepest)
{
    struct Case {
        int32_t group;
        bool sleeping;
        int minimum;
        int maximum;
    };
    // A sleeping body gives many contacts and a static one exactly one, for groups 1 and 2. Group
    // 0 gives none with either, although it does meet an awake moving body of group 1.
    const Case cases[] = {{1, true, 5, 100}, {2, true, 5, 100}, {0, true, 0, 0},
                          {1, false, 1, 1},  {2, false, 1, 1},  {0, false, 0, 0}};
    for (const Case& c : cases) {
        // A wide slab, so that every cell under the small box answers its top face.
        BoxShapeP2 slab(2.0f, 0.5f, 2.0f);
        BoxShapeP2 shape(0.5f, 0.5f, 0.5f);
        InitWithQuarterMargins(slab);
        InitWithQuarterMargins(shape);
        PhysicsWorldP2 world(0.01f, 0.0f, -5.41f, 0.0f);
        // The constructor's second last argument marks a static body, so resting is either static
        // or sleeping here and never both.
        RigidBodyP2* resting =
            new RigidBodyP2(&slab, IdentityMatrix(), 1.0f, Vector3f(0, 0, 0), IdentityMatrix(), !c.sleeping, 1);
        resting->mSleeping = c.sleeping;
        // The small box's bottom sinks 0.1 into the slab's top.
        RigidBodyP2* moving = NewBody(shape, Vector3f(0.1f, 0.9f, 0.05f), c.group);
        world.AddBody(resting);
        world.AddBody(moving);
        world.Collide(false);
        const int contacts = PairContacts(world, moving, resting);
        EXPECT_GE(contacts, c.minimum) << c.group << " " << c.sleeping;
        EXPECT_LE(contacts, c.maximum) << c.group << " " << c.sleeping;
        float deepest = 0.0f;
        for (const ContactP2& contact : world.GetContacts()) {
            // The moving body is the contact's body even though it was added second, and the
            // normal points up at it, out of the slab.
            EXPECT_EQ(contact.body, moving);
            EXPECT_EQ(contact.normal, Vector3f(0, 1, 0));
            EXPECT_GT(contact.depth, 0.0f);
            EXPECT_LE(contact.depth, 0.1f + 1e-6f);
            deepest = std::max(deepest, contact.depth);
        }
        // Group 0 has no contacts and leaves deepest at 0, so the depth is checked just where
        // something was hit.
        if (contacts > 0) {
            EXPECT_NEAR(deepest, 0.1f, 1e-6f);
        }
    }
}

// The collision pass meets only rigid bodies among the body entries it is
// given: a body-kind entry that is no rigid body is passed over, however it
// overlaps, while the static body beside it still gives its contact.
TEST(Collision, BodyEntriesThatAreNoRigidBodiesArePassedOver)
{
    BoxShapeP2 slab(2.0f, 0.5f, 2.0f);
    BoxShapeP2 shape(0.5f, 0.5f, 0.5f);
    InitWithQuarterMargins(slab);
    InitWithQuarterMargins(shape);
    PhysicsWorldP2 world(0.01f, 0.0f, 0.0f, 0.0f);
    CollisionEntryP2* plain = new CollisionEntryP2(CollisionEntryP2::KIND_BODY);
    // The box from -3 to 3 encloses both bodies, so the plain entry is certain to overlap them.
    const float box[6] = {-3.0f, -3.0f, -3.0f, 3.0f, 3.0f, 3.0f};
    for (int i = 0; i < 6; ++i)
        plain->mBounds[i] = box[i];
    EXPECT_EQ(plain->AsRigidBody(), nullptr);
    world.AddStaticBody(plain);
    RigidBodyP2* resting = new RigidBodyP2(&slab, IdentityMatrix(), 1.0f, Vector3f(0, 0, 0), IdentityMatrix(), true, 1);
    RigidBodyP2* moving = NewBody(shape, Vector3f(0.1f, 0.9f, 0.05f), 1);
    EXPECT_EQ(moving->AsRigidBody(), moving);
    world.AddBody(resting);
    world.AddBody(moving);
    world.Collide(false);
    EXPECT_EQ(PairContacts(world, moving, resting), 1);
    // PairContacts would miss a contact with the plain entry, so the total has to be checked too.
    EXPECT_EQ(world.GetContacts().GetQuantity(), 1);
}

TEST(Collision, EdgeSamplesFindAThinBoxThatNoProbeVertexReachesAndFarPairsFindNothing)
{
    // A long bar across a thin sleeping plate: only the samples in the middle
    // of the bar's long edges lie inside the plate.
    BoxShapeP2 bar(1.0f, 0.05f, 0.05f);
    BoxShapeP2 plate(0.05f, 0.5f, 0.5f);
    InitWithQuarterMargins(bar);
    InitWithQuarterMargins(plate);
    struct Case {
        Vector3f barAt;
        int contacts;
    };
    // Beside the plate, the bar's box still overlaps the plate's in the grid.
    const Case cases[] = {{Vector3f(0.0f, 0.0f, 0.0f), 4}, {Vector3f(0.0f, 0.3f, -0.2f), 4},
                          {Vector3f(0.0f, 0.56f, 0.0f), 0}, {Vector3f(1.06f, 0.0f, 0.0f), 0}};
    // Both misses are by 0.01: at y = 0.56 the bar's underside is at 0.51, above the plate's top
    // at 0.5, and at x = 1.06 its near end is at 0.06, past the plate's face at 0.05.
    for (const Case& c : cases) {
        PhysicsWorldP2 world(0.01f, 0.0f, -5.41f, 0.0f);
        RigidBodyP2* resting =
            new RigidBodyP2(&plate, IdentityMatrix(), 1.0f, Vector3f(0, 0, 0), IdentityMatrix(), false, 1);
        // Sleeping keeps every hit. With an awake or static plate just the deepest contact would
        // remain, and the four long edges could not be counted.
        resting->mSleeping = true;
        RigidBodyP2* moving = NewBody(bar, c.barAt, 1);
        world.AddBody(resting);
        world.AddBody(moving);
        world.Collide(false);
        // At least one contact per long edge; the bar's other edges may add more.
        if (c.contacts == 0)
            EXPECT_EQ(PairContacts(world, moving, resting), 0) << c.barAt.x << " " << c.barAt.y;
        else
            EXPECT_GE(PairContacts(world, moving, resting), c.contacts) << c.barAt.x << " " << c.barAt.y;
        for (const ContactP2& contact : world.GetContacts()) {
            EXPECT_GT(contact.depth, 0.0f);
            // The bar reaches 1.0 to both sides, so a point this close to the middle must come
            // from a sample inside the plate and not from a corner of the bar.
            EXPECT_LT(std::fabs(contact.point.x), 0.05f);
        }
    }
}

TEST(Collision, ExcludedPairsNeverCollideHoweverDeep)
{
    BoxShapeP2 shape(0.5f, 0.5f, 0.5f);
    InitWithQuarterMargins(shape);
    PhysicsWorldP2 world(0.01f, 0.0f, -5.41f, 0.0f);
    RigidBodyP2* a = NewBody(shape, Vector3f(0, 0, 0), 1);
    RigidBodyP2* b = NewBody(shape, Vector3f(0.1f, 0.1f, 0), 2);
    RigidBodyP2* c = NewBody(shape, Vector3f(0.2f, 0, 0.1f), 2);
    world.AddBody(a);
    world.AddBody(b);
    world.AddBody(c);
    // The exclusion covers this one pair. Both bodies overlap c as well and still give one contact
    // each with it.
    world.ExcludeCollisionPair(a, b);
    world.Collide(false);
    EXPECT_EQ(PairContacts(world, a, b), 0);
    EXPECT_EQ(PairContacts(world, a, c), 1);
    EXPECT_EQ(PairContacts(world, b, c), 1);
}

TEST(Collision, TerrainContactsComeFromProbeVerticesAndEdgeSamples)
{
    BoxShapeP2 shape(0.5f, 0.5f, 0.5f);
    InitWithQuarterMargins(shape);
    HeightMapPolySoupP2 terrain;
    BuildFlatTerrain(terrain, 0.0f, 10.0f);
    PhysicsWorldP2 world(0.01f, 0.0f, -5.41f, 0.0f);
    world.AddTerrain(&terrain);
    // The centre at 0.45 with a half height of 0.5 puts the bottom 0.05 below the ground at 0.
    RigidBodyP2* body = NewBody(shape, Vector3f(0, 0.45f, 0), 0);
    body->mSlidingFriction = 0.6f;
    body->mRestitution = 0.3f;
    body->mStickSpeed = 0.2f;
    // This box would sink 0.3 into the ground, so any contact from it would show in the count. It
    // stands 3 away from the other, and two bodies of group 0 do not meet anyway.
    RigidBodyP2* floating = NewBody(shape, Vector3f(3, 0.2f, 0), 0);
    floating->mNoTerrain = true;
    world.AddBody(body);
    world.AddBody(floating);
    world.Collide(false);
    // Four bottom corners, and the four bottom edges and two bottom diagonals
    // sampled at a third; the edges up the sides are sampled above the ground.
    ASSERT_EQ(world.GetContacts().GetQuantity(), 10);
    for (const ContactP2& contact : world.GetContacts()) {
        EXPECT_EQ(contact.body, body);
        EXPECT_EQ(contact.other, nullptr);
        EXPECT_EQ(contact.normal, Vector3f(0, 1, 0));
        EXPECT_NEAR(contact.depth, 0.05f, 1e-6f);
        // Terrain halves the body's sliding friction, 0.6 to 0.3, but takes restitution and stick
        // speed unchanged.
        EXPECT_FLOAT_EQ(contact.slidingFriction, 0.3f);
        EXPECT_EQ(contact.restitution, 0.3f);
        EXPECT_EQ(contact.stickSpeed, 0.2f);
    }
}

TEST(Collision, PairContactsTakeTheSmallerContactParameters)
{
    BoxShapeP2 slab(2.0f, 0.5f, 2.0f);
    BoxShapeP2 shape(0.5f, 0.5f, 0.5f);
    InitWithQuarterMargins(slab);
    InitWithQuarterMargins(shape);
    PhysicsWorldP2 world(0.01f, 0.0f, -5.41f, 0.0f);
    RigidBodyP2* a = NewBody(slab, Vector3f(0, 0, 0), 1);
    RigidBodyP2* b = NewBody(shape, Vector3f(0.1f, 0.9f, 0.05f), 1);
    // The smaller values are split between the bodies: friction comes from b, restitution and
    // stick speed from a. Taking all three from one body would therefore fail.
    a->mSlidingFriction = 0.8f;
    b->mSlidingFriction = 0.4f;
    a->mRestitution = 0.1f;
    b->mRestitution = 0.5f;
    a->mStickSpeed = 0.3f;
    b->mStickSpeed = 0.7f;
    world.AddBody(a);
    world.AddBody(b);
    world.Collide(false);
    ASSERT_EQ(world.GetContacts().GetQuantity(), 1);
    const ContactP2& contact = world.GetContacts()[0];
    EXPECT_EQ(contact.body, b);
    // Between bodies the smaller friction is used as it is and not halved as on terrain.
    EXPECT_EQ(contact.slidingFriction, 0.4f);
    EXPECT_EQ(contact.restitution, 0.1f);
    EXPECT_EQ(contact.stickSpeed, 0.3f);
    EXPECT_NEAR(contact.depth, 0.1f, 1e-5f);
    EXPECT_EQ(contact.normal, Vector3f(0, 1, 0));
}

TEST(Collision, PositionalCorrectionMovesAtMostEightMillimetres)
{
    struct Case {
        const char* name;
        float depth;
        int otherKind;
        float bodyMove;
        float otherMove;
    };
    // otherKind: 0 terrain, 1 static, 2 sleeping, 3 dynamic.
    const Case cases[] = {{"terrain deep", 0.02f, 0, 0.008f, 0.0f},     {"terrain shallow", 0.005f, 0, 0.005f, 0.0f},
                          {"static deep", 0.02f, 1, 0.008f, 0.0f},      {"sleeping shallow", 0.005f, 2, 0.005f, 0.0f},
                          {"dynamic deep", 0.02f, 3, 0.008f, -0.008f},  {"dynamic shallow", 0.01f, 3, 0.005f, -0.005f}};
    for (const Case& c : cases) {
        BoxShapeP2 shape(0.5f, 0.5f, 0.5f);
        // The bodies live on the stack and are never given to a world; ResolvePenetration needs
        // nothing but the contact.
        RigidBodyP2 body(&shape, IdentityMatrix(), 1.0f, Vector3f(0, 1, 0), IdentityMatrix(), false, 1);
        RigidBodyP2 other(&shape, IdentityMatrix(), 1.0f, Vector3f(0, 0, 0), IdentityMatrix(), c.otherKind == 1, 1);
        other.mSleeping = c.otherKind == 2;
        ContactP2 contact = TerrainContact(&body, c.otherKind == 0 ? nullptr : &other, c.depth);
        contact.ResolvePenetration();
        EXPECT_NEAR(body.mPosition.y - 1.0f, c.bodyMove, 1e-6f) << c.name;
        EXPECT_NEAR(other.mPosition.y, c.otherMove, 1e-6f) << c.name;
        // The bounds must follow the position, or a later pass would test the body where it was
        // before.
        EXPECT_FLOAT_EQ(body.mBounds[1], body.mPosition.y - 0.5f) << c.name;
        // The correction shifts the position and leaves the momentum alone, so it adds no speed.
        EXPECT_EQ(body.mLinearMomentum, Vector3f(0, 0, 0));
        // A contact that is no longer valid must move nothing, even though its depth is still set.
        contact.valid = false;
        const Vector3f before = body.mPosition;
        contact.ResolvePenetration();
        EXPECT_EQ(body.mPosition, before);
    }
}

TEST(Collision, ImmediatePassCorrectsTheDeepestTerrainContactAndAddsNone)
{
    BoxShapeP2 shape(0.5f, 0.5f, 0.5f);
    InitWithQuarterMargins(shape);
    HeightMapPolySoupP2 terrain;
    BuildFlatTerrain(terrain, 0.0f, 10.0f);
    PhysicsWorldP2 world(0.01f, 0.0f, -5.41f, 0.0f);
    world.AddTerrain(&terrain);
    RigidBodyP2* body = NewBody(shape, Vector3f(0, 0.45f, 0), 1);
    world.AddBody(body);
    // With true, the pass corrects positions at once and stores no contacts. The box is 0.05 deep,
    // so the limit of 0.008 applies: 0.45 becomes 0.458.
    world.Collide(true);
    EXPECT_EQ(world.GetContacts().GetQuantity(), 0);
    EXPECT_FLOAT_EQ(body->mPosition.y, 0.458f);
    // 0.042 deep now: another pass moves it as far again.
    world.Collide(true);
    EXPECT_FLOAT_EQ(body->mPosition.y, 0.466f);
}

TEST(Collision, TriggersReportEveryOverlappingBodyOfGroupsOneAndTwoOncePerPass)
{
    BoxShapeP2 shape(0.5f, 0.5f, 0.5f);
    InitWithQuarterMargins(shape);
    PhysicsWorldP2 world(0.01f, 0.0f, 0.0f, 0.0f);
    CountingHandler handler;
    const float gate[6] = {-2.5f, -2.5f, -2.5f, 2.5f, 2.5f, 2.5f};
    CollisionTriggerP2* trigger = new CollisionTriggerP2(gate, &handler);
    EXPECT_EQ(trigger->GetKind(), CollisionEntryP2::KIND_TRIGGER);
    world.AddStaticBody(trigger);
    RigidBodyP2* one = NewBody(shape, Vector3f(0, 0, 0), 1);
    // Its bottom at 2.3 lies below the gate's top at 2.5, so a body overlaps the gate even with
    // its centre outside.
    RigidBodyP2* two = NewBody(shape, Vector3f(0, 2.8f, 0), 2);
    RigidBodyP2* zero = NewBody(shape, Vector3f(1, 0, 0), 0);
    RigidBodyP2* three = NewBody(shape, Vector3f(-1, 0, 0), 3);
    // It lies wholly inside the gate in a group that is reported, so mNoBodyCollisions alone keeps
    // it out.
    RigidBodyP2* aloof = NewBody(shape, Vector3f(0, -1, 0), 1);
    aloof->mNoBodyCollisions = true;
    RigidBodyP2* outside = NewBody(shape, Vector3f(10, 0, 0), 1);
    for (RigidBodyP2* body : {one, two, zero, three, aloof, outside})
        world.AddBody(body);
    // No body overlaps another: only the trigger is met.
    two->mPosition = Vector3f(0, 2.8f, 1.5f);
    // The position was written directly, so the bounds have to be brought up to date before the
    // pass reads them.
    two->UpdateBounds();
    world.Collide(false);
    EXPECT_EQ(handler.overlaps[one], 1);
    EXPECT_EQ(handler.overlaps[two], 1);
    EXPECT_EQ(handler.overlaps.count(zero), 0u);
    EXPECT_EQ(handler.overlaps.count(three), 0u);
    EXPECT_EQ(handler.overlaps.count(aloof), 0u);
    EXPECT_EQ(handler.overlaps.count(outside), 0u);
    // The immediate pass reports to triggers too, so a handler must cope with more than one call a
    // step.
    world.Collide(true);
    EXPECT_EQ(handler.overlaps[one], 2);
    // A whole step: the collision pass, and at counts that are multiples of 4 the
    // positional pass as well.
    world.SetStepCount(3);
    world.Step(false);
    EXPECT_EQ(handler.overlaps[one], 4);
    world.Step(false);
    EXPECT_EQ(handler.overlaps[one], 5);
    // A trigger without a handler is allowed: the pass still runs and reports nothing.
    trigger->SetHandler(nullptr);
    world.Collide(false);
    EXPECT_EQ(handler.overlaps[one], 5);
}

TEST(Collision, ContactsAreSortedDeepestFirstKeepingTheOrderOfEqualDepths)
{
    PhysicsWorldP2 world(0.01f, 0.0f, 0.0f, 0.0f);
    const float depths[] = {0.1f, 0.3f, 0.1f, 0.2f, 0.3f, 0.05f, 0.1f, 0.3f, 0.2f};
    for (int32_t i = 0; i < 9; ++i) {
        ContactP2 contact = TerrainContact(nullptr, nullptr, depths[i]);
        // The id records where the contact stood before sorting, which is the one way to tell
        // equal depths apart.
        contact.surfaceId = i;
        world.GetContacts().Append(contact);
    }
    world.SortContacts();
    // The three contacts of depth 0.3 were at 1, 4 and 7, the two of 0.2 at 3 and 8, those of 0.1
    // at 0, 2 and 6, and 0.05 at 5. An unstable sort could mix the order within a depth.
    const int32_t order[] = {1, 4, 7, 3, 8, 0, 2, 6, 5};
    for (int32_t i = 0; i < 9; ++i)
        EXPECT_EQ(world.GetContacts()[i].surfaceId, order[i]) << i;
}

TEST(Collision, CourseSetPreparesShapesWithQuarterMarginsAndBuildsTerrain)
{
    CollisionSetP2 set;
    // Shapes and terrain are allocated here, handed to the set and not deleted by the test.
    BoxShapeP2* box = new BoxShapeP2(0.3f, 0.9f, 0.15f);
    EllipsoidShapeP2* ellipsoid = new EllipsoidShapeP2(0.2f, 0.4f, 0.2f);
    HeightMapPolySoupP2* terrain = new HeightMapPolySoupP2();
    set.AddShape(box);
    set.AddShape(ellipsoid);
    set.AddTerrain(terrain);
    // Called after everything has been added; this one call readies both shapes and builds the
    // terrain.
    set.Prepare();
    EXPECT_GE(box->GetTableSize(), 216);
    // The table starts below the box by a margin of a quarter of its full height: 1.8 / 4 = 0.45
    // under the bottom at -0.9.
    EXPECT_FLOAT_EQ(box->GetTableOrigin().y, -0.9f - 0.45f);
    EXPECT_EQ(ellipsoid->GetProbeVertices().GetQuantity(), 17);
    EXPECT_NE(terrain->GetRoot(), nullptr);
}

} // namespace CollisionTestLocal
