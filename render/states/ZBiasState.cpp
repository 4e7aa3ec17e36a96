/*
 * Pairs a constant bias with a slope factor as a global state; both start at zero. Save and Load
 * handle the two floats in the same order, and two states count as equal only when both numbers
 * match.
 */
#include "render/states/ZBiasState.h"

#include "core/objects/Stream.h"

namespace Ro3 {

RO3_IMPLEMENT_RTTI(ZBiasState, "Ro3.ZBiasState", GlobalState);
RO3_REGISTER_FACTORY(ZBiasState);
RO3_REGISTER_INITIALIZER(&ZBiasState::InitializeDefault, 2);
RO3_REGISTER_TERMINATOR(&ZBiasState::TerminateDefault);

ZBiasState::ZBiasState() : Bias(0.0f), SlopeFactor(0.0f) {}

ZBiasState::~ZBiasState() = default;

bool ZBiasState::IsEqual(const GlobalState* other) const
{
    if (!GlobalState::IsEqual(other))
        return false;
    const ZBiasState& state = *static_cast<const ZBiasState*>(other);
    // The floats are compared exactly, without a tolerance, so a NaN in either field makes a state
    // unequal even to itself.
    return Bias == state.Bias && SlopeFactor == state.SlopeFactor;
}

void ZBiasState::Load(Stream& stream, StreamLink& link)
{
    if (!LoadSceneObjectPart(stream, link))
        return;
    stream.Read4(Bias);
    stream.Read4(SlopeFactor);
}

void ZBiasState::Save(Stream& stream)
{
    SceneObject::Save(stream);
    stream.Write4(Bias);
    stream.Write4(SlopeFactor);
}

int32_t ZBiasState::GetMemoryUsed() const
{
    return SceneObject::GetMemoryUsed() + static_cast<int32_t>(sizeof(ZBiasState) - sizeof(GlobalState));
}

// Two four-byte floats add 8 bytes.
int32_t ZBiasState::GetDiskUsed(const Stream& stream) const { return SceneObject::GetDiskUsed(stream) + RECORD_BYTES; }

void ZBiasState::InitializeDefault() { SetDefault(ZBIAS, new ZBiasState()); }

void ZBiasState::TerminateDefault() { SetDefault(ZBIAS, nullptr); }

} // namespace Ro3
