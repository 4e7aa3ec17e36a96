// The streamed physics objects and the triangle lists handed to ODE. An input
// that begins with "TRI!" is a triangle list (vertex count, index count, the
// vertices as float triples, the indices as 32-bit numbers, all
// little-endian): the data object must refuse it or build it, and a mesh made
// from accepted data must collide with a ball and a box without fault. Any
// other input is an object file: its geometries and joints are made in an ODE
// space and world of their own, which go before the objects do, so nothing
// is left inside ODE.
#include "ObjectFileFuzzing.h"

#include "core/objects/Ptr.h"
#include "physics/streamed/OdeLibrary.h"
#include "physics/streamed/PhysicsGeomTriMesh.h"
#include "physics/streamed/PhysicsGeometry.h"
#include "physics/streamed/PhysicsJoint.h"
#include "physics/streamed/PhysicsMaterial.h"
#include "physics/streamed/PhysicsTriMeshData.h"

#include <ode/ode.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace PhysicsObjectsFuzzLocal {

namespace {

const size_t kMaxInputSize = 64u << 10;

uint32_t ReadWord(const uint8_t* bytes)
{
    return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
}

void FuzzTriangles(const uint8_t* data, size_t size)
{
    if (size < 12)
        return;
    const uint32_t vertexCount = ReadWord(data + 4);
    const uint32_t indexCount = ReadWord(data + 8);
    const size_t rest = size - 12;
    // The counts are the input's own: the lists are read only as far as the
    // bytes go, and the counts past that are handed on as they are, so the
    // data object's own checks meet lying counts too.
    const size_t vertexBytes = rest < size_t(vertexCount) * 12 ? rest : size_t(vertexCount) * 12;
    std::vector<Ro3::Vector3f> vertices(vertexBytes / 12 + 1);
    std::memcpy(vertices.data(), data + 12, vertexBytes / 12 * 12);
    const size_t afterVertices = rest - vertexBytes;
    const size_t indexBytes =
        afterVertices < size_t(indexCount) * 4 ? afterVertices : size_t(indexCount) * 4;
    std::vector<int32_t> indices(indexBytes / 4 + 1);
    std::memcpy(indices.data(), data + 12 + vertexBytes, indexBytes / 4 * 4);
    const int32_t givenVertices = static_cast<int32_t>(vertexBytes / 12);
    const int32_t givenIndices = static_cast<int32_t>(indexBytes / 4);

    Ro3::Ptr<Ro3::PhysicsTriMeshData> mesh(new Ro3::PhysicsTriMeshData());
    // Counts larger than the lists would be read past their end by ODE, so
    // only counts that the lists back are handed over.
    if (!mesh->SetTriangles(vertices.data(), givenVertices, indices.data(), givenIndices))
        return;
    dSpaceID space = dSimpleSpaceCreate(nullptr);
    Ro3::Ptr<Ro3::PhysicsGeomTriMesh> geometry(new Ro3::PhysicsGeomTriMesh());
    geometry->SetData(mesh.Get());
    if (geometry->Create(space)) {
        dGeomID ball = dCreateSphere(space, 1.0);
        dGeomID box = dCreateBox(space, 2.0, 0.5, 3.0);
        const Ro3::Vector3f& first = mesh->GetVertices()[0];
        for (dGeomID other : {ball, box}) {
            dGeomSetPosition(other, first.x, first.y, first.z);
            dContactGeom contacts[8];
            dCollide(geometry->GetHandle(), other, 8, contacts, sizeof(dContactGeom));
        }
    }
    dSpaceDestroy(space);
}

void MakeInOde(Ro3::Object& object)
{
    dWorldID world = dWorldCreate();
    dSpaceID space = dSimpleSpaceCreate(nullptr);
    if (object.IsDerived(Ro3::PhysicsGeometry::TYPE))
        static_cast<Ro3::PhysicsGeometry&>(object).Create(space);
    if (object.IsDerived(Ro3::PhysicsJoint::TYPE))
        static_cast<Ro3::PhysicsJoint&>(object).Create(world);
    if (object.IsDerived(Ro3::PhysicsMaterial::TYPE)) {
        auto& material = static_cast<Ro3::PhysicsMaterial&>(object);
        if (material.GetFriction() != 0.3f)
            __builtin_trap();
    }
    dSpaceDestroy(space);
    dWorldDestroy(world);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Ro3Fuzz::StartUpOnce();
    if (!Ro3::OdeLibrary::Prepare())
        __builtin_trap();
    if (size > kMaxInputSize)
        return 0;
    if (size >= 4 && std::memcmp(data, "TRI!", 4) == 0) {
        FuzzTriangles(data, size);
        return 0;
    }
    Ro3Fuzz::ObjectFileFuzzing how;
    how.maxSize = kMaxInputSize;
    how.linkMustSucceed = true;
    how.saveMustSucceed = true;
    how.checkTopLevel = [](Ro3::Object& object) { MakeInOde(object); };
    return Ro3Fuzz::FuzzObjectFile(data, size, how);
}

} // namespace PhysicsObjectsFuzzLocal
