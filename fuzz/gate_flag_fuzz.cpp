// Gate flags on whatever a track might hold: flag positions, the flag mesh's
// vertices and indices and the depth of the mesh below the flag node come from
// the input, then up to 300 world steps in which a stranger body and the
// racer's main body move in and out of the triggers and the flag bodies are
// knocked. A refused flag must stay inert; a built one must have its four
// bodies and three joints, and on a course of sane size no body may leave the
// finite numbers; every flag built gives its slot back when the racer goes.
#include "core/objects/StartupPhases.h"
#include "physics/BoxShapeP2.h"
#include "physics/HeightMapPolySoupP2.h"
#include "physics/PhysicsWorldP2.h"
#include "physics/RigidBodyP2.h"
#include "physics/PhysicsTestHelpers.h"
#include "physics/skier/GateCourse.h"
#include "physics/skier/GateFlagP2.h"
#include "physics/skier/StepListenerGroupP2.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace GateFlagFuzzLocal {

namespace {

constexpr size_t kMaxInputSize = 2048;
constexpr int32_t kMaxSteps = 300;
constexpr int32_t kMaxVertices = 48;
constexpr int32_t kMaxIndices = 96;

class Reader {
public:
    Reader(const uint8_t* data, size_t size) : mData(data), mSize(size) {}
    uint8_t Byte()
    {
        return mOffset < mSize ? mData[mOffset++] : 0;
    }
    float Float()
    {
        if (mSize - mOffset < sizeof(float)) {
            mOffset = mSize;
            return 0.0f;
        }
        float value;
        std::memcpy(&value, mData + mOffset, sizeof(value));
        mOffset += sizeof(value);
        return value;
    }
    bool AtEnd() const { return mOffset >= mSize; }

private:
    const uint8_t* mData;
    size_t mSize;
    size_t mOffset = 0;
};

bool IsSane(const Ro3::Vector3f& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z) && std::fabs(v.x) < 1e4f &&
           std::fabs(v.y) < 1e4f && std::fabs(v.z) < 1e4f;
}

// The flag node with the mesh depth levels below it (3 is where it belongs;
// 0 leaves the flag node without children).
Ro3::Ptr<Ro3::Node> MakeFlagNode(const Ro3::Vector3f& position, int32_t depth, Reader& input, int32_t vertexCount,
                                 int32_t indexCount)
{
    Ro3::Ptr<Ro3::LMesh> mesh(new Ro3::LMesh(indexCount, vertexCount, 0, 0, 0));
    Ro3::VertexAccess* positions = mesh->GetVertices()->GetVertexAccess(
        Ro3::VertexInterface::WRITE, Ro3::VertexDeclaration::USAGE_POSITION, 0, true);
    for (int32_t i = 0; positions != nullptr && i < vertexCount; ++i) {
        const float xyz[3] = {input.Float(), input.Float(), input.Float()};
        std::memcpy(positions->GetElement(i), xyz, sizeof(xyz));
    }
    mesh->GetVertices()->ReleaseVertexAccess(positions);
    Ro3::VertexAccess* indices = mesh->GetIndices()->GetIndexAccess(Ro3::IndexInterface::WRITE, true);
    for (int32_t i = 0; indices != nullptr && i < indexCount; ++i) {
        const uint32_t value = input.Byte();
        std::memcpy(indices->GetElement(i), &value, sizeof(value));
    }
    mesh->GetIndices()->ReleaseIndexAccess(indices);

    Ro3::Ptr<Ro3::Spatial> below(mesh.Get());
    for (int32_t level = 1; level < depth; ++level) {
        Ro3::Ptr<Ro3::Node> node(new Ro3::Node());
        node->AttachChild(below.Get());
        below = node.Get();
    }
    Ro3::Ptr<Ro3::Node> flag(new Ro3::Node());
    if (depth >= 1)
        flag->AttachChild(below.Get());
    flag->GetLocal().SetTranslate(position);
    return flag;
}

void CheckFlag(const Ro3::GateFlagP2& flag)
{
    if (!flag.IsLive() && (flag.IsBuilt() || flag.IsEnabled()))
        std::abort();
    if (flag.IsBuilt() != (flag.GetFlagMesh() != nullptr))
        std::abort();
    if (flag.IsBuilt() && (flag.GetBodies().GetQuantity() != 4 || flag.GetJoints().GetQuantity() != 3))
        std::abort();
    if (!flag.IsBuilt() && (flag.GetBodies().GetQuantity() != 0 || flag.GetJoints().GetQuantity() != 0))
        std::abort();
    if (flag.IsBuilt() && IsSane(flag.GetBase()))
        for (const Ro3::RigidBodyP2* body : flag.GetBodies())
            if (!std::isfinite(body->mPosition.x) || !std::isfinite(body->mPosition.y) ||
                !std::isfinite(body->mPosition.z))
                std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool started = (Ro3::RunPreMainInitializers(), true);
    (void)started;
    if (size > kMaxInputSize)
        return 0;
    Reader input(data, size);
    const uint8_t layout = input.Byte();
    // Depth 3 is the track's layout; others must be refused.
    const int32_t depth = (layout & 0x4) != 0 ? 4 : ((layout & 0x3) == 0 ? 3 : (layout & 0x3) - 1);
    const bool withTerrain = (layout & 0x8) == 0;
    const int32_t gateIndex = static_cast<int8_t>(input.Byte()) % 3;
    const Ro3::Vector3f first(input.Float(), input.Float(), input.Float());
    const Ro3::Vector3f second(input.Float(), input.Float(), input.Float());
    // (Read for the layout of older inputs; the terrain is built once.)
    (void)input.Float();
    const int32_t vertexCount = input.Byte() % (kMaxVertices + 1);
    const int32_t indexCount = input.Byte() % (kMaxIndices + 1);

    // Building the terrain's tree costs far more than a run: one for every input.
    static Ro3::HeightMapPolySoupP2* terrain = [] {
        Ro3::HeightMapPolySoupP2* built = new Ro3::HeightMapPolySoupP2();
        Ro3Test::BuildFlatTerrain(*built, 0.0f, 60.0f);
        return built;
    }();
    Ro3Test::FakeRaceMode race;
    race.terrain = withTerrain ? terrain : nullptr;
    Ro3::FlagPairP2 pair;
    pair.firstFlag = MakeFlagNode(first, depth, input, vertexCount, indexCount);
    pair.secondFlag = MakeFlagNode(second, depth, input, vertexCount, indexCount);
    race.root->AttachChild(pair.firstFlag.Get());
    race.root->AttachChild(pair.secondFlag.Get());
    race.root->UpdateGS(0.0);
    race.pairs.push_back(pair);

    Ro3::BoxShapeP2 shape(0.4f, 0.2f, 0.7f);
    Ro3Test::InitWithQuarterMargins(shape);
    Ro3::BoxShapeP2 bodyShape(0.3f, 0.9f, 0.15f);
    Ro3Test::InitWithQuarterMargins(bodyShape);
    Ro3::PhysicsWorldP2* world = new Ro3::PhysicsWorldP2(0.01f, 0.0f, -5.41f, 0.0f);
    Ro3::StepListenerGroupP2* group = new Ro3::StepListenerGroupP2(world);
    Ro3::RigidBodyP2* mainBody = Ro3Test::NewBody(bodyShape, Ro3::Vector3f(0.0f, 0.0f, 100.0f), 1, 40.0f);
    Ro3::RigidBodyP2* stranger = Ro3Test::NewBody(bodyShape, Ro3::Vector3f(0.0f, 0.0f, -100.0f), 2, 10.0f);
    for (Ro3::RigidBodyP2* body : {mainBody, stranger}) {
        body->mNoGravity = true;
        body->mNeverSleeps = true;
        world->AddBody(body);
    }
    Ro3Test::FakeAvatar racer;
    racer.mainBody = mainBody;
    race.avatars.push_back(&racer);
    Ro3::GateFlagP2* flags[2];
    for (uint8_t side = 0; side < 2; ++side) {
        flags[side] = new Ro3::GateFlagP2(&race, group, side, gateIndex, &shape, mainBody);
        group->Add(flags[side]);
    }

    // Where the two bodies may stand: near a flag's foot, beside it, or far off.
    const Ro3::Vector3f foot = IsSane(flags[1]->GetBase()) ? flags[1]->GetBase() : Ro3::Vector3f(0.0f, 0.0f, 0.0f);
    const Ro3::Vector3f places[4] = {foot + Ro3::Vector3f(0.0f, 0.5f, 0.8f), foot + Ro3::Vector3f(1.8f, 1.0f, 0.0f),
                                     foot + Ro3::Vector3f(0.0f, 2.0f, 2.0f), Ro3::Vector3f(0.0f, 0.0f, 100.0f)};
    for (int32_t step = 0; step < kMaxSteps && !input.AtEnd(); ++step) {
        const uint8_t command = input.Byte();
        stranger->mPosition = places[command & 0x3];
        mainBody->mPosition = places[(command >> 2) & 0x3] + Ro3::Vector3f(0.0f, 0.0f, 0.3f);
        stranger->mLinearMomentum = Ro3::Vector3f(0.0f, 0.0f, 0.0f);
        mainBody->mLinearMomentum = Ro3::Vector3f(0.0f, 0.0f, 0.0f);
        racer.secondFlag = (command & 0x10) == 0;
        if ((command & 0x20) != 0)
            for (Ro3::GateFlagP2* flag : flags)
                if (flag->IsBuilt()) {
                    Ro3::RigidBodyP2* top = flag->GetBodies()[3];
                    if (top->mSleeping)
                        world->WakeUp(top);
                    const float push = static_cast<float>(static_cast<int8_t>(input.Byte())) * 0.02f;
                    top->ApplyImpulse(Ro3::Vector3f(push, 0.0f, -push), Ro3::Vector3f(0.0f, 0.2f, 0.0f));
                }
        world->Step(false);
        if ((command & 0x40) != 0)
            group->UpdateAll(0.01 * step);
        for (Ro3::GateFlagP2* flag : flags)
            CheckFlag(*flag);
    }
    delete world;
    delete group;
    // Every built flag gave its slot back.
    if (race.pairs[0].firstUseCount != 0 || race.pairs[0].secondUseCount != 0)
        std::abort();
    return 0;
}

} // namespace GateFlagFuzzLocal
