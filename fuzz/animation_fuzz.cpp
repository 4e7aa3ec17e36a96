// Object files of skeletons, clips, skinned meshes, keyframe and procedural
// controllers, inverse-kinematics chains and switch and level-of-detail
// nodes: a file the reader accepts must link, play every clip of every
// mixer, prepare its flip-book controllers and model bounds, run ten frames
// of updates and draws through the null renderer, save again with sizes
// that add up, and leave no object behind.
#include "ObjectFileFuzzing.h"

#include "core/objects/Ptr.h"
#include "core/objects/Stream.h"
#include "render/NullRenderer.h"
#include "scene/CameraProjections.h"
#include "scene/Node.h"
#include "scene/SelectiveUpdateDlodNode.h"
#include "scene/Spatial.h"
#include "scene/animation/Bone.h"
#include "scene/animation/Mixer.h"
#include "scene/animation/SkinningController.h"
#include "scene/animation/VertexAnimationController.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace AnimationFuzzLocal {

namespace {

// Larger inputs are skipped: they only take longer, and they would allow
// trees deep enough to test the stack rather than the code.
const size_t kMaxInputSize = 256u << 10;
const int32_t kFrames = 10;

// Sets every loaded object going the way its owners would.
void Prepare(Ro3::Stream& stream)
{
    for (int32_t i = 0; i < stream.GetOrderedQuantity(); ++i) {
        Ro3::Object* object = stream.GetOrdered(i);
        if (object == nullptr)
            continue;
        if (object->IsDerived(Ro3::Mixer::TYPE)) {
            auto* mixer = static_cast<Ro3::Mixer*>(object);
            for (int32_t clip = 0; clip < mixer->GetAnimationCount() && clip < 8; ++clip) {
                mixer->PlayAnimation(clip, clip % 2 == 0, 0.5f, 0.0f, 1.0f, 0.0f, clip % 3 == 0);
                mixer->PlayAnimationManual(clip, 0.25f, 0.5f);
            }
        } else if (object->IsDerived(Ro3::VertexAnimationController::TYPE)) {
            auto* controller = static_cast<Ro3::VertexAnimationController*>(object);
            if (!controller->IsPrepared())
                controller->Prepare();
            controller->SetPlayback(true, 0.0, 1.0f, 0.0f);
        } else if (object->IsDerived(Ro3::SkinningController::TYPE)) {
            auto* controller = static_cast<Ro3::SkinningController*>(object);
            controller->SetSkinEveryFrame(i % 2 == 0);
        } else if (object->IsDerived(Ro3::SelectiveUpdateDlodNode::TYPE)) {
            static_cast<Ro3::SelectiveUpdateDlodNode*>(object)->InitModelBound();
        }
    }
}

void Run(Ro3::Stream& stream, Ro3::Renderer& renderer)
{
    Prepare(stream);
    std::vector<Ro3::Spatial*> roots;
    for (int32_t i = 0; i < stream.GetTopLevelQuantity(); ++i) {
        Ro3::Object* object = stream.GetTopLevel(i);
        if (object->IsDerived(Ro3::Spatial::TYPE))
            roots.push_back(static_cast<Ro3::Spatial*>(object));
    }
    Ro3::Ptr<Ro3::PerspectiveCamera> camera(new Ro3::PerspectiveCamera());
    camera->SetFrustumFov(60.0f, 4.0f / 3.0f, 0.5f, 1000.0f);
    camera->SetLocation(Ro3::Vector3f(0.0f, 1.0f, 20.0f));
    for (int32_t frame = 0; frame < kFrames; ++frame) {
        const double time = 1.0 + frame / 30.0;
        for (int32_t i = 0; i < stream.GetTopLevelQuantity(); ++i) {
            Ro3::Object* object = stream.GetTopLevel(i);
            if (object->IsDerived(Ro3::Mixer::TYPE))
                static_cast<Ro3::Mixer*>(object)->Update(time);
        }
        for (Ro3::Spatial* root : roots) {
            root->UpdateGS(time);
            if (!root->IsDerived(Ro3::Node::TYPE))
                continue;
            renderer.BeginScene(camera);
            renderer.DrawScene(static_cast<Ro3::Node*>(root));
            renderer.EndScene();
        }
    }
    for (Ro3::Spatial* root : roots)
        root->GetObjectByName("fuzz");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Ro3Fuzz::StartUpOnce();
    static Ro3::NullRenderer* renderer = new Ro3::NullRenderer(nullptr, nullptr);
    Ro3Fuzz::ObjectFileFuzzing how;
    how.maxSize = kMaxInputSize;
    how.linkMustSucceed = true;
    how.saveMustSucceed = true;
    // The loading stream keeps every object alive while they run, as a scene
    // that owns them would.
    how.beforeSave = [](Ro3::Stream& stream) { Run(stream, *renderer); };
    return Ro3Fuzz::FuzzObjectFile(data, size, how);
}

} // namespace AnimationFuzzLocal
