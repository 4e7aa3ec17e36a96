#pragma once
// A stand-in for the race the gate flags live in: gates whose flag nodes carry
// a small flag mesh three first children down, racers whose bodies the flags
// ask about, and the dynamic-objects node where moving flags are shown, with
// the race's rules for use counts and force-cull flags.
#include "core/containers/Array.h"
#include "core/objects/Ptr.h"
#include "physics/skier/RaceModeP2.h"
#include "render/buffers/VertexAccess.h"
#include "scene/Node.h"
#include "scene/geometry/IndexInterface.h"
#include "scene/geometry/LMesh.h"
#include "scene/geometry/VertexDeclaration.h"
#include "scene/geometry/VertexInterface.h"

#include <cstring>
#include <vector>

namespace Ro3Test {

class FakeAvatar : public Ro3::AvatarP2 {
public:
    bool HasBothStateFlags() const override { return firstFlag && secondFlag; }
    const Ro3::Array<Ro3::RigidBodyP2*>& GetListedBodies() const override { return listed; }
    Ro3::RigidBodyP2* GetMainBody() const override { return mainBody; }

    bool firstFlag = true;
    bool secondFlag = true;
    Ro3::Array<Ro3::RigidBodyP2*> listed;
    Ro3::RigidBodyP2* mainBody = nullptr;
};

class FakeRaceMode : public Ro3::RaceModeP2 {
public:
    FakeRaceMode() : root(new Ro3::Node()), dynamicObjects(new Ro3::Node()) {}

    int32_t GetFlagPairCount() const override { return static_cast<int32_t>(pairs.size()); }
    Ro3::FlagPairP2* GetFlagPair(int32_t index) override
    {
        return index >= 0 && index < GetFlagPairCount() ? &pairs[static_cast<size_t>(index)] : nullptr;
    }
    int32_t GetAvatarCount() const override { return static_cast<int32_t>(avatars.size()); }
    Ro3::AvatarP2* GetAvatar(int32_t index) override
    {
        return index >= 0 && index < GetAvatarCount() ? avatars[static_cast<size_t>(index)] : nullptr;
    }

    // The race's rules: the index clamped into the pairs; side 1 counts and
    // hides the first flag and uses slot index, side 0 the second flag and slot
    // index + pair count.
    void UseDynamicNode(int32_t gateIndex, uint8_t side, Ro3::Spatial* node) override
    {
        ++useCalls;
        Ro3::FlagPairP2& pair = pairs[Clamp(gateIndex)];
        Ro3::Node* flag = side == 1 ? pair.firstFlag.Get() : pair.secondFlag.Get();
        ++(side == 1 ? pair.firstUseCount : pair.secondUseCount);
        flag->SetForceCull(true);
        dynamicObjects->SetChild(Slot(gateIndex, side), node);
        dynamicObjects->UpdateRS();
    }
    void ReleaseDynamicNode(int32_t gateIndex, uint8_t side) override
    {
        ++releaseCalls;
        Ro3::FlagPairP2& pair = pairs[Clamp(gateIndex)];
        int32_t& count = side == 1 ? pair.firstUseCount : pair.secondUseCount;
        if (count <= 0)
            return;
        if (--count == 0) {
            (side == 1 ? pair.firstFlag : pair.secondFlag)->SetForceCull(false);
            dynamicObjects->SetChild(Slot(gateIndex, side), nullptr);
        }
    }
    Ro3::HeightMapPolySoupP2* GetTerrain() override { return terrain; }
    Ro3::Renderer* GetRenderer() override { return renderer; }

    // The flag nodes of a gate at the two positions, each with the flag mesh.
    void AddGate(const Ro3::Vector3f& first, const Ro3::Vector3f& second)
    {
        Ro3::FlagPairP2 pair;
        pair.firstFlag = MakeFlagNode(first);
        pair.secondFlag = MakeFlagNode(second);
        root->AttachChild(pair.firstFlag.Get());
        root->AttachChild(pair.secondFlag.Get());
        root->UpdateGS(0.0);
        pairs.push_back(pair);
    }

    Ro3::Spatial* SlotContent(int32_t gateIndex, uint8_t side) const
    {
        const int32_t slot = Slot(gateIndex, side);
        return slot < dynamicObjects->GetQuantity() ? dynamicObjects->GetChild(slot) : nullptr;
    }

    // Vertices of the flag mesh in its node's space: the pole from below the
    // foot to above the top body, and a cloth corner off to the side.
    static std::vector<Ro3::Vector3f> FlagVertices()
    {
        return {Ro3::Vector3f(0.0f, -0.1f, 0.0f), Ro3::Vector3f(0.0f, 0.2f, 0.0f), Ro3::Vector3f(0.3f, 0.7f, 0.0f),
                Ro3::Vector3f(0.0f, 1.1f, 0.1f),  Ro3::Vector3f(0.3f, 1.3f, 0.0f), Ro3::Vector3f(0.0f, 1.6f, 0.0f)};
    }
    static std::vector<uint32_t> FlagIndices() { return {0, 1, 2, 2, 3, 4, 3, 4, 5}; }

    static Ro3::Ptr<Ro3::Node> MakeFlagNode(const Ro3::Vector3f& position)
    {
        const std::vector<Ro3::Vector3f> vertices = FlagVertices();
        const std::vector<uint32_t> indices = FlagIndices();
        Ro3::Ptr<Ro3::LMesh> mesh(new Ro3::LMesh(static_cast<int32_t>(indices.size()),
                                                 static_cast<int32_t>(vertices.size()), 0, 0, 0));
        Ro3::VertexAccess* positions = mesh->GetVertices()->GetVertexAccess(
            Ro3::VertexInterface::WRITE, Ro3::VertexDeclaration::USAGE_POSITION, 0, true);
        for (size_t i = 0; i < vertices.size(); ++i) {
            const float xyz[3] = {vertices[i].x, vertices[i].y, vertices[i].z};
            std::memcpy(positions->GetElement(static_cast<int32_t>(i)), xyz, sizeof(xyz));
        }
        mesh->GetVertices()->ReleaseVertexAccess(positions);
        Ro3::VertexAccess* access = mesh->GetIndices()->GetIndexAccess(Ro3::IndexInterface::WRITE, true);
        for (size_t i = 0; i < indices.size(); ++i)
            std::memcpy(access->GetElement(static_cast<int32_t>(i)), &indices[i], sizeof(uint32_t));
        mesh->GetIndices()->ReleaseIndexAccess(access);

        Ro3::Ptr<Ro3::Node> flag(new Ro3::Node());
        Ro3::Ptr<Ro3::Node> first(new Ro3::Node());
        Ro3::Ptr<Ro3::Node> second(new Ro3::Node());
        second->AttachChild(mesh.Get());
        first->AttachChild(second.Get());
        flag->AttachChild(first.Get());
        flag->GetLocal().SetTranslate(position);
        return flag;
    }

    std::vector<Ro3::FlagPairP2> pairs;
    std::vector<FakeAvatar*> avatars;
    Ro3::Ptr<Ro3::Node> root;
    Ro3::Ptr<Ro3::Node> dynamicObjects;
    Ro3::HeightMapPolySoupP2* terrain = nullptr;
    Ro3::Renderer* renderer = nullptr;
    int32_t useCalls = 0;
    int32_t releaseCalls = 0;

private:
    size_t Clamp(int32_t gateIndex) const
    {
        const int32_t last = GetFlagPairCount() - 1;
        return static_cast<size_t>(gateIndex < 0 ? 0 : (gateIndex > last ? last : gateIndex));
    }
    int32_t Slot(int32_t gateIndex, uint8_t side) const
    {
        const int32_t index = static_cast<int32_t>(Clamp(gateIndex));
        return side == 1 ? index : index + GetFlagPairCount();
    }
};

} // namespace Ro3Test
