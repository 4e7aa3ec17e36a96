#include "render/states/GlobalState.h"

#include "core/objects/Stream.h"

namespace Ro3 {

RO3_IMPLEMENT_RTTI(GlobalState, "Ro3.GlobalState", SceneObject);

namespace {
// Constant-initialised, so that start-up callbacks of any file may use it; the
// entries are held by hand (one reference each) rather than by counted
// pointers, which would release them after the reference lock is gone.
GlobalState* gDefaults[GlobalState::MAX_STATE_TYPE] = {};
} // namespace

GlobalState::GlobalState() = default;

GlobalState::~GlobalState() = default;

bool GlobalState::IsEqual(const GlobalState* other) const
{
    return other != nullptr && other->GetStateType() == GetStateType();
}

GlobalState* GlobalState::GetDefault(int32_t type)
{
    if (type < 0 || type >= MAX_STATE_TYPE)
        return nullptr;
    return gDefaults[type];
}

void GlobalState::SetDefault(int32_t type, GlobalState* state)
{
    if (type < 0 || type >= MAX_STATE_TYPE)
        return;
    if (state == gDefaults[type])
        return;
    if (state != nullptr)
        state->IncrementReferences();
    GlobalState* old = gDefaults[type];
    gDefaults[type] = state;
    if (old != nullptr)
        old->DecrementReferences();
}

bool GlobalState::LoadSceneObjectPart(Stream& stream, StreamLink& link)
{
    if (stream.GetEnd() == 0)
        return false;
    SceneObject::Load(stream, link);
    return !stream.HasLoadFailed();
}

} // namespace Ro3
