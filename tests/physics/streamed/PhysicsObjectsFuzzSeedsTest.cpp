// The seeds of the physics objects fuzz target: a file of every streamed
// physics type our writer makes, and triangle lists (a floor, a list with an
// index past its vertices, one whose counts claim more than it holds). This
// test checks that the committed seeds are still what the writers make, and
// rewrites them when RO3_WRITE_FUZZ_SEEDS is set.
#include "core/objects/Ptr.h"
#include "physics/streamed/PhysicsAMotorJoint.h"
#include "physics/streamed/PhysicsBaseObject.h"
#include "physics/streamed/PhysicsContactJoint.h"
#include "physics/streamed/PhysicsGeomTriMesh.h"
#include "physics/streamed/PhysicsMaterial.h"
#include "physics/streamed/PhysicsTriMeshData.h"
#include "support/ObjectFileRoundTrip.h"
#include "support/SeedFiles.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace PhysicsObjectsFuzzSeedsTestLocal {

using namespace Ro3;

void PutWord(std::vector<uint8_t>& bytes, uint32_t word)
{
    for (int shift = 0; shift < 32; shift += 8)
        bytes.push_back(static_cast<uint8_t>(word >> shift));
}

void PutFloat(std::vector<uint8_t>& bytes, float value)
{
    uint32_t word;
    std::memcpy(&word, &value, 4);
    PutWord(bytes, word);
}

std::vector<uint8_t> Triangles(uint32_t claimedVertices, uint32_t claimedIndices, const std::vector<float>& xyz,
                               const std::vector<uint32_t>& indices)
{
    std::vector<uint8_t> bytes = {'T', 'R', 'I', '!'};
    PutWord(bytes, claimedVertices);
    PutWord(bytes, claimedIndices);
    for (float value : xyz)
        PutFloat(bytes, value);
    for (uint32_t index : indices)
        PutWord(bytes, index);
    return bytes;
}

TEST(PhysicsObjectsFuzzSeeds, TheCommittedSeedsAreWhatTheWritersMake)
{
    std::vector<Object*> objects;
    Ptr<PhysicsMaterial> material(new PhysicsMaterial());
    material->SetName("physTrack");
    Ptr<PhysicsTriMeshData> data(new PhysicsTriMeshData());
    data->SetName("floorData");
    Ptr<PhysicsGeomTriMesh> mesh(new PhysicsGeomTriMesh());
    mesh->SetName("floor");
    Ptr<PhysicsBaseObject> base(new PhysicsBaseObject());
    Ptr<PhysicsAMotorJoint> motor(new PhysicsAMotorJoint());
    motor->SetName("motor");
    Ptr<PhysicsContactJoint> contact(new PhysicsContactJoint());
    contact->SetName("contact");
    const std::vector<uint8_t> family = Ro3Test::SaveObjects(
        {material.Get(), data.Get(), mesh.Get(), base.Get(), motor.Get(), contact.Get()});
    ASSERT_FALSE(family.empty());
    Ro3Test::ExpectSeedLoadsAndLinks("family.wmof", family);
    Ro3Test::CompareOrRewriteSeed("physics_objects_fuzz", "family.wmof", family);

    const std::vector<float> floor = {-5, 0, -5, 5, 0, -5, 5, 0, 5, -5, 0, 5};
    Ro3Test::CompareOrRewriteSeed("physics_objects_fuzz", "floor.tri", Triangles(4, 6, floor, {0, 2, 1, 0, 3, 2}));
    Ro3Test::CompareOrRewriteSeed("physics_objects_fuzz", "outside.tri", Triangles(4, 3, floor, {0, 1, 9}));
    Ro3Test::CompareOrRewriteSeed("physics_objects_fuzz", "claims.tri",
                                  Triangles(100000, 300000, floor, {0, 2, 1}));
}

} // namespace PhysicsObjectsFuzzSeedsTestLocal
