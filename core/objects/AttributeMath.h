#pragma once
// Attributes of the small float math values: plain values of fixed size, saved as
// their float components. A quaternion is kept w, x, y, z but stored x, y, z, w;
// a matrix is stored row after row as it is kept.
#include "core/math/MathTypes.h"
#include "core/objects/Attribute.h"

#include <type_traits>

namespace Ro3 {

// The math attributes' shared behaviour over Components floats.
class AttributeMathValue : public Attribute {
public:
    void CreateValue() override;
    int32_t GetValueDiskSize() const override;
    void LoadValue(Stream& stream, StreamLink& link) override;
    void SaveValue(Stream& stream) override;

protected:
    AttributeMathValue(const char* valueTypeName, int32_t components);
    ~AttributeMathValue() override = default;
    // The component that goes to a file at position i.
    virtual int32_t StoredComponent(int32_t position) const { return position; }
    int32_t mComponents;
};

class AttributeVector2f : public AttributeMathValue {
    RO3_DECLARE_RTTI
public:
    template <class M> static constexpr bool CanBind() { return std::is_same_v<M, Vector2f>; }
    AttributeVector2f();
};

class AttributeVector3f : public AttributeMathValue {
    RO3_DECLARE_RTTI
public:
    template <class M> static constexpr bool CanBind() { return std::is_same_v<M, Vector3f>; }
    AttributeVector3f();
    // The phase-0 entry of "Ro3.Vector3f" in the script type table.
    static void RegisterScriptType();
};

// Takes the address given to SetValue as its value address (it does not copy).
class AttributeQuaternionf : public AttributeMathValue {
    RO3_DECLARE_RTTI
public:
    template <class M> static constexpr bool CanBind() { return std::is_same_v<M, Quaternionf>; }
    AttributeQuaternionf();
    void SetValue(const void* value) override;

protected:
    int32_t StoredComponent(int32_t position) const override { return (position + 1) % 4; }
};

// Takes the address given to SetValue as its value address (it does not copy).
class AttributeMatrix3f : public AttributeMathValue {
    RO3_DECLARE_RTTI
public:
    template <class M> static constexpr bool CanBind() { return std::is_same_v<M, Matrix3f>; }
    AttributeMatrix3f();
    void SetValue(const void* value) override;
};

} // namespace Ro3
