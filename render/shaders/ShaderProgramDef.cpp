/*
 * Pairs a vertex and a pixel program file in one shader definition, compares such pairs for
 * batching and streams the two names. The programs themselves arrive later through the setters and
 * take no part in comparison, cloning or the record.
 */
#include "render/shaders/ShaderProgramDef.h"

#include "core/objects/Stream.h"

namespace Ro3 {

RO3_IMPLEMENT_RTTI(ShaderProgramDef, "Ro3.ShaderProgramDef", ShaderDef);
RO3_REGISTER_FACTORY(ShaderProgramDef);

ShaderProgramDef::ShaderProgramDef() : ShaderProgramDef("", "", "", false, "")
{
}

ShaderProgramDef::ShaderProgramDef(const String& vertexFileName, const String& pixelFileName,
                                   const String& parameterFileName, bool flag, const String& identifier)
    : ShaderDef(parameterFileName, flag, identifier), mVertexFileName(vertexFileName), mPixelFileName(pixelFileName)
{
}

ShaderProgramDef::~ShaderProgramDef() = default;

void ShaderProgramDef::SetVertexProgram(CgProgram* program)
{
    mVertexProgram = program;
}

void ShaderProgramDef::SetPixelProgram(CgProgram* program)
{
    mPixelProgram = program;
}

bool ShaderProgramDef::IsEqual(const ShaderDef* other) const
{
    // The base comparison goes first; the file names are consulted only for definitions it already
    // accepts.
    if (!ShaderDef::IsEqual(other))
        return false;
    // A shared non-empty identifier settles it, even when the two definitions name different
    // files.
    if (!GetIdentifier().IsEmpty())
        return true;
    // Loaded definitions carry no identifier: without the file names every one
    // of them would batch with every other.
    if (!other->IsDerived(ShaderProgramDef::TYPE))
        return false;
    // The cast is valid only because of the type check above.
    const auto* program = static_cast<const ShaderProgramDef*>(other);
    return mVertexFileName == program->mVertexFileName && mPixelFileName == program->mPixelFileName;
}

ShaderDef* ShaderProgramDef::Clone() const
{
    // Only names, flag and identifier are passed on, so the clone does not receive this
    // definition's programs.
    return new ShaderProgramDef(mVertexFileName, mPixelFileName, GetParameterFileName(), GetFlag(), GetIdentifier());
}

void ShaderProgramDef::Load(Stream& stream, StreamLink& link)
{
    LoadObjectPart(stream, link);
    if (stream.GetEnd() == 0 || stream.HasLoadFailed())
        return;
    // Same order as in Save: vertex name first, or the two files would swap roles.
    stream.ReadString(mVertexFileName);
    stream.ReadString(mPixelFileName);
}

void ShaderProgramDef::Save(Stream& stream)
{
    SaveObjectPart(stream);
    stream.WriteString(mVertexFileName);
    stream.WriteString(mPixelFileName);
}

int32_t ShaderProgramDef::GetMemoryUsed() const
{
    // The size difference adds just this class's own members, as the base counts its own.
    return ShaderDef::GetMemoryUsed() + static_cast<int32_t>(sizeof(ShaderProgramDef) - sizeof(ShaderDef)) +
           mVertexFileName.GetLength() + mPixelFileName.GetLength();
}

int32_t ShaderProgramDef::GetDiskUsed(const Stream& stream) const
{
    // Names of 10 and 12 characters add 8 + 10 + 12 = 30 bytes to the object part.
    return GetObjectPartDiskUsed(stream) + 8 + mVertexFileName.GetLength() + mPixelFileName.GetLength();
}

} // namespace Ro3
