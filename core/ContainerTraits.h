#pragma once
// What the reflective container operations say about an element, key or value
// type: the attribute class that holds one (with the attribute-class flag) or the
// script type name (without it), and how many bytes one takes. Types without an
// attribute class answer "void". Other subsystems specialise this for their types.
#include <cstdint>
#include <string>

namespace Ro3 {

class String;
template <class T> class Array;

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

} // namespace Ro3
