// Object files of instanced meshes, decals and decal meshes, as content
// brings them: a file the reader accepts must link, rebuild every instanced
// mesh in every billboard mode for a moving camera, rebuild every decal mesh
// from its decals, save again with sizes that add up and leave no object
// behind.
#include "ObjectFileFuzzing.h"

#include "core/objects/Ptr.h"
#include "scene/CameraProjections.h"
#include "scene/generated/DecalInstanceMesh.h"
#include "scene/generated/DecalLMesh.h"
#include "scene/generated/DecalMesh.h"
#include "scene/generated/GeomInstanceMesh.h"

#include <cstddef>
#include <cstdint>

namespace InstanceRecordsFuzzLocal {

namespace {

const size_t kMaxInputSize = 64u << 10;

void Run(Ro3::Stream& stream)
{
    Ro3::Ptr<Ro3::PerspectiveCamera> camera(new Ro3::PerspectiveCamera());
    camera->SetFrustumFov(60.0f, 1.0f, 0.5f, 500.0f);
    for (int32_t i = 0; i < stream.GetOrderedQuantity(); ++i) {
        Ro3::Object* object = stream.GetOrdered(i);
        if (object == nullptr)
            continue;
        for (int32_t step = 0; step < 4; ++step) {
            camera->SetFrame(Ro3::Vector3f(step * 2.0f, 1.0f, 10.0f), Ro3::Vector3f(1, 0, 0), Ro3::Vector3f(0, 1, 0),
                             Ro3::Vector3f(0, 0, -1));
            if (object->IsDerived(Ro3::DecalInstanceMesh::TYPE)) {
                auto* mesh = static_cast<Ro3::DecalInstanceMesh*>(object);
                mesh->SetBillboardMode(step);
                mesh->SetSortMode(step & 1);
                mesh->SetInverseFrameTime(60.0);
                mesh->UpdateInstances(camera.Get());
            } else if (object->IsDerived(Ro3::InstanceMesh::TYPE)) {
                static_cast<Ro3::InstanceMesh*>(object)->UpdateInstances(camera.Get());
            } else if (object->IsDerived(Ro3::DecalLMesh::TYPE)) {
                static_cast<Ro3::DecalLMesh*>(object)->UpdateBuffers(camera.Get());
            } else if (object->IsDerived(Ro3::DecalMesh::TYPE)) {
                Ro3::Ptr<Ro3::DecalMeshController> controller(new Ro3::DecalMeshController());
                auto* mesh = static_cast<Ro3::DecalMesh*>(object);
                mesh->AttachController(controller.Get());
                controller->PreDraw(camera.Get());
                mesh->DetachController(controller.Get());
            }
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Ro3Fuzz::ObjectFileFuzzing how;
    how.maxSize = kMaxInputSize;
    how.linkMustSucceed = true;
    how.saveMustSucceed = true;
    how.beforeSave = [](Ro3::Stream& stream) { Run(stream); };
    return Ro3Fuzz::FuzzObjectFile(data, size, how);
}

} // namespace InstanceRecordsFuzzLocal
