/*
 * Stores two independent flags, both off by default, as a global state that can be compared and
 * streamed. Nothing here ties one flag to the other: each of the four combinations is kept, saved
 * and loaded as it is.
 */
#include "render/states/ShadowState.h"

#include "core/objects/Stream.h"

namespace Ro3 {

RO3_IMPLEMENT_RTTI(ShadowState, "Ro3.ShadowState", GlobalState);
RO3_REGISTER_FACTORY(ShadowState);
RO3_REGISTER_INITIALIZER(&ShadowState::InitializeDefault, 2);
RO3_REGISTER_TERMINATOR(&ShadowState::TerminateDefault);

ShadowState::ShadowState() : FirstFlag(false), SecondFlag(false) {}

ShadowState::~ShadowState() = default;

bool ShadowState::IsEqual(const GlobalState* other) const
{
    if (!GlobalState::IsEqual(other))
        return false;
    const ShadowState& state = *static_cast<const ShadowState*>(other);
    return FirstFlag == state.FirstFlag && SecondFlag == state.SecondFlag;
}

void ShadowState::Load(Stream& stream, StreamLink& link)
{
    if (!LoadSceneObjectPart(stream, link))
        return;
    // The flags carry no tag in the record, so position alone tells them apart; Save has to write
    // them in this order.
    stream.ReadBool(FirstFlag);
    stream.ReadBool(SecondFlag);
}

void ShadowState::Save(Stream& stream)
{
    SceneObject::Save(stream);
    stream.WriteBool(FirstFlag);
    stream.WriteBool(SecondFlag);
}

int32_t ShadowState::GetMemoryUsed() const
{
    return SceneObject::GetMemoryUsed() + static_cast<int32_t>(sizeof(ShadowState) - sizeof(GlobalState));
}

// Two flags of one byte each add 2 bytes.
int32_t ShadowState::GetDiskUsed(const Stream& stream) const { return SceneObject::GetDiskUsed(stream) + RECORD_BYTES; }

void ShadowState::InitializeDefault() { SetDefault(SHADOW, new ShadowState()); }

void ShadowState::TerminateDefault() { SetDefault(SHADOW, nullptr); }

} // namespace Ro3
