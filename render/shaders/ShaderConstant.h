#pragma once
// A constant of a legacy shader object: a type code, a first register and four
// floats per register. Stored and copied; nothing interprets the codes.
#include "core/containers/Array.h"
#include "core/scene/SceneObject.h"

namespace Ro3 {

class ShaderConstant : public SceneObject {
    RO3_DECLARE_RTTI
public:
    ShaderConstant();
    ~ShaderConstant() override;

    int32_t GetConstantType() const { return mConstantType; }
    void SetConstantType(int32_t type) { mConstantType = type; }
    int32_t GetRegister() const { return mRegister; }
    void SetRegister(int32_t reg) { mRegister = reg; }
    int32_t GetThirdWord() const { return mThirdWord; }
    void SetThirdWord(int32_t word) { mThirdWord = word; }
    int32_t GetRegisterCount() const { return mData.GetQuantity() / 4; }
    // Sizes the data to four floats per register, zeros for new ones; a
    // negative count gives none.
    void SetRegisterCount(int32_t count);
    float* GetData() { return mData.GetElements(); }
    const float* GetData() const { return mData.GetElements(); }

    // Record: the scene object's, type, register, third word, register count,
    // then four floats per register.
    void Load(Stream& stream, StreamLink& link) override;
    void Save(Stream& stream) override;
    int32_t GetMemoryUsed() const override;
    int32_t GetDiskUsed(const Stream& stream) const override;

private:
    int32_t mConstantType;
    int32_t mRegister;
    int32_t mThirdWord;
    Array<float> mData;
};

} // namespace Ro3
