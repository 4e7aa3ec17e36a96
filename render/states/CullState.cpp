/*
 * Records whether faces are culled, which winding is the front and which side is dropped, and
 * registers a default instance that geometry without a cull state of its own receives.
 */
#include "render/states/CullState.h"

#include "core/objects/Stream.h"

namespace Ro3 {

RO3_IMPLEMENT_RTTI(CullState, "Ro3.CullState", GlobalState);
RO3_REGISTER_FACTORY(CullState);
RO3_REGISTER_INITIALIZER(&CullState::InitializeDefault, 2);
RO3_REGISTER_TERMINATOR(&CullState::TerminateDefault);

// Counterclockwise faces are the front and back faces are culled, so clockwise triangles disappear
// by default.
CullState::CullState() : Enabled(true), FrontFace(FT_CCW), CullFace(CT_BACK) {}

CullState::CullState(bool enabled, int32_t frontFace, int32_t cullFace)
    : Enabled(enabled), FrontFace(frontFace), CullFace(cullFace)
{
}

CullState::~CullState() = default;

bool CullState::IsEqual(const GlobalState* other) const
{
    if (!GlobalState::IsEqual(other))
        return false;
    const CullState& state = *static_cast<const CullState*>(other);
    // Fields are compared, not their effect: FT_CCW with CT_BACK and FT_CW with CT_FRONT cull the
    // same triangles yet are unequal.
    return Enabled == state.Enabled && FrontFace == state.FrontFace && CullFace == state.CullFace;
}

void CullState::Load(Stream& stream, StreamLink& link)
{
    if (!LoadSceneObjectPart(stream, link))
        return;
    // One byte and two four-byte numbers, 9 in all; a change here needs the same change in Save
    // and RECORD_BYTES.
    stream.ReadBool(Enabled);
    stream.Read4(FrontFace);
    stream.Read4(CullFace);
}

void CullState::Save(Stream& stream)
{
    SceneObject::Save(stream);
    stream.WriteBool(Enabled);
    stream.Write4(FrontFace);
    stream.Write4(CullFace);
}

int32_t CullState::GetMemoryUsed() const
{
    return SceneObject::GetMemoryUsed() + static_cast<int32_t>(sizeof(CullState) - sizeof(GlobalState));
}

int32_t CullState::GetDiskUsed(const Stream& stream) const { return SceneObject::GetDiskUsed(stream) + RECORD_BYTES; }

void CullState::InitializeDefault() { SetDefault(CULL, new CullState()); }

void CullState::TerminateDefault() { SetDefault(CULL, nullptr); }

} // namespace Ro3
