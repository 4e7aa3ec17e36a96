// Object files of particle systems, emitters, forces and billboard meshes, as
// track content brings them: a file the reader accepts must link, run 100 steps of every
// system it holds (each on a quad mesh of its own, over flat ground, with a
// target for the static ones; loose emitters and forces in a system of their
// own; billboards built in every mode), save again with sizes that add up, and leave no object behind.
#include "ObjectFileFuzzing.h"

#include "core/objects/Ptr.h"
#include "core/objects/Stream.h"
#include "effects/particles/ParticleEmitter.h"
#include "effects/particles/ParticleForce.h"
#include "effects/particles/ParticleQuadMesh.h"
#include "effects/particles/ParticleSystem.h"
#include "effects/particles/Particles.h"
#include "effects/particles/StaticParticleSystem.h"
#include "physics/RayQueryP2.h"
#include "scene/CameraProjections.h"
#include "scene/Node.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace ParticleRecordsFuzzLocal {

namespace {

const size_t kMaxInputSize = 64u << 10;
const int32_t kSteps = 100;
const int32_t kPool = 256;

class Ground : public Ro3::RayQueryP2 {
public:
    bool CastRay(Ro3::RayHitP2& out, const Ro3::Vector3f& origin, const Ro3::Vector3f&, float, int32_t) const override
    {
        // Half the ground is missing, so both answers are taken.
        if (origin.x < 0.0f)
            return false;
        out.point = Ro3::Vector3f(origin.x, 0.0f, origin.z);
        out.normal = Ro3::Vector3f(0.0f, 1.0f, 0.0f);
        return true;
    }
};

void RunSystem(Ro3::ParticleSystem& system, Ro3::Node& target, const Ground& ground)
{
    Ro3::Ptr<Ro3::ParticleQuadMesh> mesh(new Ro3::ParticleQuadMesh(kPool));
    mesh->AttachController(&system);
    system.AddCollider(&ground);
    system.SetEmitterTarget(&target);
    for (int32_t step = 0; step <= kSteps; ++step) {
        target.GetWorld().SetTranslate(Ro3::Vector3f(step * 0.7f, 0.0f, step * 1.3f));
        system.Update(1.0 + step * 0.02);
    }
    system.SetEmitterTarget(nullptr);
    mesh->DetachController(&system);
}

// Billboards of every mode for a camera that moves between builds.
void BuildEveryMode(Ro3::Particles& particles)
{
    Ro3::Ptr<Ro3::PerspectiveCamera> camera(new Ro3::PerspectiveCamera());
    camera->SetFrustumFov(60.0f, 1.0f, 0.5f, 500.0f);
    particles.SetSecondPoints(particles.GetPositions());
    for (int32_t mode = 0; mode <= 4; ++mode) {
        camera->SetFrame(Ro3::Vector3f(mode * 3.0f, 1.0f, 20.0f), Ro3::Vector3f(1, 0, 0), Ro3::Vector3f(0, 1, 0),
                         Ro3::Vector3f(0, 0, -1));
        camera->UpdateGS(0.0);
        particles.SetMode(mode);
        particles.SetFrameLayout(4, 0.25f, 0.25f);
        particles.GenerateQuads(*camera);
    }
    particles.SetSecondPoints(nullptr);
}

void Run(Ro3::Stream& stream)
{
    static const Ground ground;
    Ro3::Ptr<Ro3::Node> target(new Ro3::Node());
    Ro3::Ptr<Ro3::DynamicParticleSystem> loose(new Ro3::DynamicParticleSystem());
    std::vector<Ro3::Ptr<Ro3::ParticleSystem>> systems;
    for (int32_t i = 0; i < stream.GetOrderedQuantity(); ++i) {
        Ro3::Object* object = stream.GetOrdered(i);
        if (object == nullptr)
            continue;
        if (object->IsDerived(Ro3::ParticleSystem::TYPE))
            systems.emplace_back(static_cast<Ro3::ParticleSystem*>(object));
        else if (object->IsDerived(Ro3::ParticleEmitter::TYPE) &&
                 static_cast<Ro3::ParticleEmitter*>(object)->GetParticleSystem() == nullptr)
            loose->AddEmitter(static_cast<Ro3::ParticleEmitter*>(object));
        else if (object->IsDerived(Ro3::ParticleForce::TYPE))
            loose->AddForce(static_cast<Ro3::ParticleForce*>(object));
        else if (object->IsDerived(Ro3::Particles::TYPE))
            BuildEveryMode(*static_cast<Ro3::Particles*>(object));
    }
    for (auto& system : systems)
        RunSystem(*system, *target, ground);
    RunSystem(*loose, *target, ground);
    for (int32_t i = 0; i < loose->GetEmitterSlotCount(); ++i)
        if (Ro3::ParticleEmitter* emitter = loose->GetEmitter(i))
            emitter->SetParticleSystem(nullptr);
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

} // namespace ParticleRecordsFuzzLocal
