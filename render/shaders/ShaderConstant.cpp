/*
 * Keeps a shader constant's three codes and its register data, and reads and writes them as one
 * record. SetRegisterCount and Load size the float array in whole registers of four floats, and
 * the register count is derived from its length. Load and Save must keep the same field order.
 */
#include "render/shaders/ShaderConstant.h"

#include "core/objects/Stream.h"

namespace Ro3 {

RO3_IMPLEMENT_RTTI(ShaderConstant, "Ro3.ShaderConstant", SceneObject);
RO3_REGISTER_FACTORY(ShaderConstant);

namespace {

constexpr int32_t kRegisterBytes = 16;

} // namespace

ShaderConstant::ShaderConstant() : mConstantType(23), mRegister(-1), mThirdWord(0)
{
}

ShaderConstant::~ShaderConstant() = default;

void ShaderConstant::SetRegisterCount(int32_t count)
{
    const int32_t old = mData.GetQuantity();
    const int32_t floats = count > 0 ? 4 * count : 0;
    mData.SetQuantity(floats);
    // Going from one register to three gives old = 4 and floats = 12, so entries 4 to 11 become
    // zero; when shrinking, the loop does not run.
    for (int32_t i = old; i < floats; ++i)
        mData[i] = 0.0f;
}

void ShaderConstant::Load(Stream& stream, StreamLink& link)
{
    SceneObject::Load(stream, link);
    if (stream.GetEnd() == 0 || stream.HasLoadFailed())
        return;
    stream.Read4(mConstantType);
    stream.Read4(mRegister);
    stream.Read4(mThirdWord);
    // Emptied before the count is read, so a refused count leaves no registers from an earlier
    // state.
    mData.SetQuantity(0);
    int32_t registers = 0;
    if (!stream.ReadCount(registers, kRegisterBytes, "ShaderConstant register"))
        return;
    mData.SetQuantity(4 * registers);
    stream.Read4Array(4 * registers, mData.GetElements());
}

void ShaderConstant::Save(Stream& stream)
{
    SceneObject::Save(stream);
    stream.Write4(mConstantType);
    stream.Write4(mRegister);
    stream.Write4(mThirdWord);
    stream.Write4(GetRegisterCount());
    stream.Write4Array(mData.GetQuantity(), mData.GetElements());
}

int32_t ShaderConstant::GetMemoryUsed() const
{
    return SceneObject::GetMemoryUsed() + static_cast<int32_t>(sizeof(ShaderConstant) - sizeof(SceneObject)) +
           4 * mData.GetQuantity();
}

int32_t ShaderConstant::GetDiskUsed(const Stream& stream) const
{
    // The 16 is four four-byte words: type, register, third word and count. Three registers add
    // 48, giving 64.
    return SceneObject::GetDiskUsed(stream) + 16 + kRegisterBytes * GetRegisterCount();
}

} // namespace Ro3
