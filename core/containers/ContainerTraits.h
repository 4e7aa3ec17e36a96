#pragma once
// What the reflective container operations say about an element, key or value
// type: the attribute class that holds one (with the attribute-class flag) or the
// script type name (without it), and how many bytes one takes. Types without an
// attribute class answer "void". Other subsystems specialise this for their types.
#include <cstdint>
#include <string>

namespace Ro3 {

class String;
class Rtti;
template <class T> class Array;
template <class Real> struct Vector2;
template <class Real> struct Vector3;

template <class T> struct ContainerTraits {
    static const char* TypeName(bool /*attributeClass*/) { return "void"; }
};

template <> struct ContainerTraits<String> {
    static const char* TypeName(bool attributeClass) { return attributeClass ? "Ro3.AttributeString" : "String"; }
};
template <> struct ContainerTraits<int32_t> {
    static const char* TypeName(bool attributeClass) { return attributeClass ? "Ro3.AttributeInt" : "Int"; }
};
template <> struct ContainerTraits<uint32_t> {
    static const char* TypeName(bool attributeClass) { return attributeClass ? "Ro3.AttributeInt" : "Int"; }
};
template <> struct ContainerTraits<float> {
    static const char* TypeName(bool attributeClass) { return attributeClass ? "Ro3.AttributeFloat" : "Float"; }
};
template <> struct ContainerTraits<char> {
    static const char* TypeName(bool attributeClass) { return attributeClass ? "Ro3.AttributeChar" : "Char"; }
};
template <> struct ContainerTraits<uint8_t> {
    static const char* TypeName(bool attributeClass) { return attributeClass ? "Ro3.AttributeChar" : "Char"; }
};
// Plain pointers are stored like 4-byte numbers on the original platform.
template <class T> struct ContainerTraits<T*> {
    static const char* TypeName(bool attributeClass) { return attributeClass ? "Ro3.AttributeInt" : "Int"; }
};
template <class T> struct ContainerTraits<Array<T>> {
    static const char* TypeName(bool attributeClass) { return attributeClass ? "Ro3.AttributeArray" : "Array"; }
};

// Arrays of the float vectors present their elements through the math attributes.
inline const char* GetVector2fTypeName(bool qualified) { return qualified ? "Ro3.AttributeVector2f" : "Vector2f"; }
inline const char* GetVector3fTypeName(bool qualified) { return qualified ? "Ro3.AttributeVector3f" : "Vector3f"; }
template <> struct ContainerTraits<Vector2<float>> {
    static const char* TypeName(bool attributeClass) { return GetVector2fTypeName(attributeClass); }
};
template <> struct ContainerTraits<Vector3<float>> {
    static const char* TypeName(bool attributeClass) { return GetVector3fTypeName(attributeClass); }
};

// For elements that are counted object pointers: the type record the pointee must
// derive from (ContainerTraits<Ptr<T>> says so); null for every other element type.
template <class T> const Rtti* ElementObjectType()
{
    if constexpr (requires { ContainerTraits<T>::ObjectType(); })
        return ContainerTraits<T>::ObjectType();
    else
        return nullptr;
}

} // namespace Ro3
