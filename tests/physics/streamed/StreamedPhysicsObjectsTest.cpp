/*
 * Puts the streamed physics types through their file format and into ODE. Objects are saved with
 * SaveOne and read back with LoadOne; their values, refusals and log lines are checked, and Create
 * turns them into ODE geoms and joints. The largest test runs one simulation twice, through plain
 * ODE calls and through loaded objects, and compares the heights exactly. OdeLibrary::Prepare
 * comes before a test makes a world or space of its own, and a mesh needs its triangles before
 * Create.
 */
#include "core/objects/Ptr.h"
#include "physics/streamed/PhysicsAMotorJoint.h"
#include "physics/streamed/PhysicsContactJoint.h"
#include "physics/streamed/PhysicsGeomTriMesh.h"
#include "physics/streamed/PhysicsMaterial.h"
#include "physics/streamed/PhysicsTriMeshData.h"
#include "physics/streamed/OdeLibrary.h"
#include "support/LogCapture.h"
#include "support/ObjectFileRoundTrip.h"

#include <gtest/gtest.h>

#include <ode/ode.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace StreamedPhysicsObjectsTestLocal {

using namespace Ro3;
using Ro3Test::As;
using Ro3Test::LoadOne;
using Ro3Test::SaveOne;

TEST(StreamedPhysicsObjects, EveryTypeRecordHasItsBaseAndOnlyTheRayHasNoFactory)
{
    struct Row {
        const char* name;
        const char* base;
        bool factory;
    };
    const Row rows[] = {
        {"Physics.Material", "Ro3.Object", true},
        {"Physics.TriMeshData", "Ro3.Object", true},
        {"Physics.BaseObject", "Ro3.Object", true},
        {"Physics.Geometry", "Physics.BaseObject", true},
        {"Physics.GeomTriMesh", "Physics.Geometry", true},
        {"Physics.GeomRay", "Physics.Geometry", false},
        {"Physics.Joint", "Physics.BaseObject", true},
        {"Physics.AMotorJoint", "Physics.Joint", true},
        {"Physics.ContactJoint", "Physics.Joint", true},
    };
    // Each step down to the base is asserted, because the name comparison reads through that
    // pointer.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const Rtti* type = Rtti::Find(row.name);
        ASSERT_NE(nullptr, type);
        ASSERT_NE(nullptr, type->GetBase());
        EXPECT_STREQ(row.base, type->GetBase()->GetName());
        // The comparison works both ways: a factory appearing for the ray fails here just as one
        // lost from another type does.
        EXPECT_EQ(row.factory, Object::FindFactory(*type) != nullptr);
    }
}

// Only the name is set before saving, so the other values are the constructor's defaults. Both
// objects are held to the same literals, which shows a default that changed as well as a value
// altered by the round trip.
TEST(StreamedPhysicsObjects, AMaterialFromAFileAnswersAsOneMadeInCode)
{
    Ptr<PhysicsMaterial> made(new PhysicsMaterial());
    made->SetName("physTrack");
    const std::vector<uint8_t> bytes = SaveOne(made.Get());
    ASSERT_FALSE(bytes.empty());
    Ptr<Object> loaded = LoadOne(bytes);
    PhysicsMaterial* material = As<PhysicsMaterial>(loaded);
    ASSERT_NE(nullptr, material);
    EXPECT_STREQ("physTrack", material->GetName().GetText());
    for (const PhysicsMaterial* each : {static_cast<const PhysicsMaterial*>(made.Get()),
                                        static_cast<const PhysicsMaterial*>(material)}) {
        EXPECT_EQ(0.0f, each->GetBounce());
        EXPECT_EQ(0.0f, each->GetSoftness());
        EXPECT_EQ(0.3f, each->GetFriction());
        EXPECT_EQ(0.0f, each->GetSlip());
        EXPECT_EQ(0.0f, each->GetFrictionDirection().x);
        EXPECT_EQ(1.0f, each->GetFrictionDirection().y);
        EXPECT_EQ(0.0f, each->GetFrictionDirection().z);
    }
}

// A square floor of two triangles, 10 units wide, at y = 0, facing up.
const Vector3f kFloor[4] = {Vector3f(-5, 0, -5), Vector3f(5, 0, -5), Vector3f(5, 0, 5), Vector3f(-5, 0, 5)};
// The winding gives the upward side. For 0, 2, 1 the edges are (10, 0, 10) and (10, 0, 0), whose
// cross product is (0, 100, 0); the order 0, 1, 2 would face down.
const int32_t kFloorIndices[6] = {0, 2, 1, 0, 3, 2};

TEST(StreamedPhysicsObjects, TriangleListsThatWouldMisleadOdeAreRefusedAndTheOldOnesKept)
{
    Ptr<PhysicsTriMeshData> data(new PhysicsTriMeshData());
    ASSERT_NE(nullptr, data->GetHandle());
    // A good list goes in first, so that every refusal below has two triangles and four vertices
    // to leave alone.
    ASSERT_TRUE(data->SetTriangles(kFloor, 4, kFloorIndices, 6));
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Vector3f badVertex[3] = {Vector3f(0, 0, 0), Vector3f(nan, 0, 0), Vector3f(0, 0, 1)};
    // Four vertices allow the indices 0 to 3, so 4 is the first one outside.
    const int32_t outside[3] = {0, 1, 4};
    const int32_t negative[3] = {0, -1, 2};
    const int32_t triangle[3] = {0, 1, 2};
    struct Row {
        const char* what;
        const Vector3f* vertices;
        int32_t vertexCount;
        const int32_t* indices;
        int32_t indexCount;
    };
    // Five indices leave two over after one triangle. The last row claims more vertices than
    // kFloor holds, so the count has to be refused before the vertices are read, or the check
    // itself would run past the array.
    const Row rows[] = {
        {"index past the vertices", kFloor, 4, outside, 3},
        {"negative index", kFloor, 4, negative, 3},
        {"not whole triangles", kFloor, 4, kFloorIndices, 5},
        {"no indices", kFloor, 4, kFloorIndices, 0},
        {"no vertices", kFloor, 0, triangle, 3},
        {"a vertex not finite", badVertex, 3, triangle, 3},
        {"too many vertices", kFloor, PhysicsTriMeshData::kMaxVertices + 1, triangle, 3},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // A new capture for each row, so that a line logged for an earlier row cannot satisfy this
        // one.
        LogCapture log;
        EXPECT_FALSE(data->SetTriangles(row.vertices, row.vertexCount, row.indices, row.indexCount));
        EXPECT_TRUE(log.Contains("PhysicsTriMeshData::SetTriangles"));
        EXPECT_EQ(2, data->GetTriangleCount());
        EXPECT_EQ(4, data->GetVertices().GetQuantity());
    }
}

TEST(StreamedPhysicsObjects, ATriangleMeshWithoutDataIsRefusedWithALine)
{
    ASSERT_TRUE(OdeLibrary::Prepare());
    dSpaceID space = dSimpleSpaceCreate(nullptr);
    Ptr<PhysicsGeomTriMesh> mesh(new PhysicsGeomTriMesh());
    mesh->SetName("floor");
    {
        LogCapture log;
        EXPECT_FALSE(mesh->Create(space));
        EXPECT_TRUE(log.Contains("PhysicsGeomTriMesh::Create: 'floor' has no triangle-mesh data"));
    }
    // Now there is a data object but no triangles in it, which is a separate refusal with its own
    // message.
    mesh->SetData(new PhysicsTriMeshData());
    {
        LogCapture log;
        EXPECT_FALSE(mesh->Create(space));
        EXPECT_TRUE(log.Contains("holds no triangles"));
    }
    // Neither failed Create may leave a geom behind, in the mesh or in the space.
    EXPECT_EQ(nullptr, mesh->GetHandle());
    EXPECT_EQ(0, dSpaceGetNumGeoms(space));
    dSpaceDestroy(space);
}

// A ball dropped on the floor mesh made from a file's objects must come to
// the same place, step for step, as one dropped on a floor and contact made
// in code: what ODE receives from the streamed objects is what code gives it.
struct Drop {
    // Members are initialised in the order they are declared: the library is prepared before the
    // first ODE object, the world exists before its body and the space before its sphere. Keep
    // that order.
    bool ready = OdeLibrary::Prepare();
    dWorldID world = dWorldCreate();
    dSpaceID space = dSimpleSpaceCreate(nullptr);
    dBodyID ball = dBodyCreate(world);
    dGeomID sphere = dCreateSphere(space, 0.5);
    Drop()
    {
        dWorldSetGravity(world, 0, -9.81, 0);
        dMass mass;
        dMassSetSphereTotal(&mass, 2.0, 0.5);
        dBodySetMass(ball, &mass);
        // The centre is 0.45 above the floor and the radius 0.5, so the ball starts 0.05 deep and
        // touches from the first step. The point lies off the diagonal x = z that the two
        // triangles share.
        dBodySetPosition(ball, 0.25, 0.45, -0.5);
        dGeomSetBody(sphere, ball);
    }
    ~Drop()
    {
        // Destroying the space also destroys the geoms in it, and destroying the world takes its
        // bodies.
        dSpaceDestroy(space);
        dWorldDestroy(world);
    }
};

// Steps the ball 30 times and returns its height after each step. Only makeContact differs between
// the runs. Joints are not removed between steps, so both runs must build theirs in the same order
// for the heights to match.
std::vector<double> RunDrop(Drop& drop, dGeomID floor, const std::function<dJointID(const dContact&)>& makeContact)
{
    std::vector<double> heights;
    for (int step = 0; step < 30; ++step) {
        dContactGeom touches[4];
        // The sphere is passed first and the ball is attached as the first body, which agrees with
        // ODE's contact normal pointing into the first geom. Swapping only one of them would push
        // the ball the wrong way.
        const int count = dCollide(drop.sphere, floor, 4, touches, sizeof(dContactGeom));
        for (int i = 0; i < count; ++i) {
            dContact contact{};
            contact.surface.mode = dContactBounce;
            contact.surface.mu = 0.3;
            contact.surface.bounce = 0.2;
            contact.geom = touches[i];
            dJointAttach(makeContact(contact), drop.ball, nullptr);
        }
        dWorldStep(drop.world, 0.01);
        heights.push_back(dBodyGetPosition(drop.ball)[1]);
    }
    return heights;
}

TEST(StreamedPhysicsObjects, OdeObjectsMadeFromFileRecordsBehaveAsThoseMadeInCode)
{
    Drop byCode;
    dTriMeshDataID codeData = dGeomTriMeshDataCreate();
    // ODE keeps pointers to these arrays instead of copying them, so they must outlive the data
    // object. The two sizes are strides: from vertex to vertex, and from one triangle's three
    // indices to the next.
    dGeomTriMeshDataBuildSingle(codeData, &kFloor[0].x, sizeof(Vector3f), 4, kFloorIndices, 6, 3 * sizeof(int32_t));
    dGeomID codeFloor = dCreateTriMesh(byCode.space, codeData, nullptr, nullptr, nullptr);
    dJointGroupID group = dJointGroupCreate(0);
    const std::vector<double> expected = RunDrop(byCode, codeFloor, [&](const dContact& contact) {
        return dJointCreateContact(byCode.world, group, &contact);
    });
    // The group goes while byCode's world, to which its joints belong, still stands.
    dJointGroupDestroy(group);

    Ptr<PhysicsGeomTriMesh> savedMesh(new PhysicsGeomTriMesh());
    savedMesh->SetName("floor");
    Ptr<PhysicsContactJoint> savedJoint(new PhysicsContactJoint());
    savedJoint->SetName("contact");
    Ptr<PhysicsGeomTriMesh> mesh(As<PhysicsGeomTriMesh>(LoadOne(SaveOne(savedMesh.Get()))));
    ASSERT_TRUE(mesh);
    const std::vector<uint8_t> jointBytes = SaveOne(savedJoint.Get());
    Ptr<PhysicsTriMeshData> data(new PhysicsTriMeshData());
    ASSERT_TRUE(data->SetTriangles(kFloor, 4, kFloorIndices, 6));
    // The loaded mesh gets its triangles here, ahead of Create, which refuses a mesh without them.
    mesh->SetData(data.Get());
    Drop fromFile;
    ASSERT_TRUE(mesh->Create(fromFile.space));
    std::vector<Ptr<PhysicsContactJoint>> joints;
    const std::vector<double> heights = RunDrop(fromFile, mesh->GetHandle(), [&](const dContact& contact) {
        Ptr<PhysicsContactJoint> joint(As<PhysicsContactJoint>(LoadOne(jointBytes)));
        // The contact must be filled in before Create, which makes the ODE joint from it.
        joint->GetContact() = contact;
        EXPECT_TRUE(joint->Create(fromFile.world));
        // The local Ptr ends with this callback, before dWorldStep uses the joint; the vector
        // keeps the joint alive through the run.
        joints.push_back(joint);
        return joint->GetHandle();
    });
    ASSERT_EQ(expected.size(), heights.size());
    // Exact equality is meant: the same operations on the same input give the same doubles, so a
    // small difference means ODE was given something else.
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(expected[i], heights[i]) << "step " << i;
    // The ball met the floor: it never sank through it and went up again.
    EXPECT_GT(*std::min_element(heights.begin(), heights.end()), 0.3);
    // The first entry is the height after one step, not the starting 0.45.
    EXPECT_GT(heights.back(), heights.front());
    dGeomTriMeshDataDestroy(codeData);
}

TEST(StreamedPhysicsObjects, AnAngularMotorFromAFileJoinsItsWorld)
{
    Ptr<PhysicsAMotorJoint> saved(new PhysicsAMotorJoint());
    saved->SetName("motor");
    Ptr<PhysicsAMotorJoint> motor(As<PhysicsAMotorJoint>(LoadOne(SaveOne(saved.Get()))));
    ASSERT_TRUE(motor);
    {
        LogCapture log;
        // The refusal must leave the motor usable, since the same object is created successfully
        // below.
        EXPECT_FALSE(motor->Create(nullptr));
        EXPECT_TRUE(log.Contains("PhysicsAMotorJoint::Create: 'motor' has no world"));
    }
    ASSERT_TRUE(OdeLibrary::Prepare());
    dWorldID world = dWorldCreate();
    ASSERT_TRUE(motor->Create(world));
    ASSERT_NE(nullptr, motor->GetHandle());
    EXPECT_EQ(dJointTypeAMotor, dJointGetType(motor->GetHandle()));
    {
        LogCapture log;
        // A second Create on a motor that already has its joint is refused and logged.
        EXPECT_FALSE(motor->Create(world));
        EXPECT_TRUE(log.Contains("was made already"));
    }
    dWorldDestroy(world);
}

} // namespace StreamedPhysicsObjectsTestLocal
