/*
 * Describes depth buffering as a global state: whether it is enabled, whether depth may be
 * written, and which comparison is used. Enabled and Writable are separate flags, so a state can
 * ask for the test without the writes. The default instance set at start-up has both on and
 * compares with CF_LEQUAL.
 */
#include "render/states/ZBufferState.h"

#include "core/objects/Stream.h"

namespace Ro3 {

RO3_IMPLEMENT_RTTI(ZBufferState, "Ro3.ZBufferState", GlobalState);
RO3_REGISTER_FACTORY(ZBufferState);
RO3_REGISTER_INITIALIZER(&ZBufferState::InitializeDefault, 2);
RO3_REGISTER_TERMINATOR(&ZBufferState::TerminateDefault);

ZBufferState::ZBufferState() : Enabled(true), Writable(true), Compare(CF_LEQUAL) {}

// The comparison is stored as given, so callers pass one of the CF_ values.
ZBufferState::ZBufferState(bool enabled, bool writable, int32_t compare)
    : Enabled(enabled), Writable(writable), Compare(compare)
{
}

ZBufferState::~ZBufferState() = default;

bool ZBufferState::IsEqual(const GlobalState* other) const
{
    if (!GlobalState::IsEqual(other))
        return false;
    const ZBufferState& state = *static_cast<const ZBufferState*>(other);
    return Enabled == state.Enabled && Writable == state.Writable && Compare == state.Compare;
}

void ZBufferState::Load(Stream& stream, StreamLink& link)
{
    if (!LoadSceneObjectPart(stream, link))
        return;
    stream.ReadBool(Enabled);
    stream.ReadBool(Writable);
    stream.Read4(Compare);
}

void ZBufferState::Save(Stream& stream)
{
    SceneObject::Save(stream);
    stream.WriteBool(Enabled);
    stream.WriteBool(Writable);
    stream.Write4(Compare);
}

int32_t ZBufferState::GetMemoryUsed() const
{
    return SceneObject::GetMemoryUsed() + static_cast<int32_t>(sizeof(ZBufferState) - sizeof(GlobalState));
}

int32_t ZBufferState::GetDiskUsed(const Stream& stream) const
{
    // Save writes two one-byte flags and one four-byte word after the scene-object part, 6 bytes
    // in all.
    return SceneObject::GetDiskUsed(stream) + RECORD_BYTES;
}

void ZBufferState::InitializeDefault() { SetDefault(ZBUFFER, new ZBufferState()); }

void ZBufferState::TerminateDefault() { SetDefault(ZBUFFER, nullptr); }

} // namespace Ro3
