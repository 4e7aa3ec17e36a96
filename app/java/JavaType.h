#pragma once
// The marshallers of the Java bridge, one per script type: what a script type
// is called in Java sources and whether Java passes it as a boxed value (int,
// float, double, boolean) or as an object.
#include "core/text/String.h"

#include <cstdint>

namespace Ro3 {

class JavaType {
public:
    virtual ~JavaType() = default;

    virtual bool IsValueType() const = 0;
    // The type as Java sources write it.
    virtual String GetJavaTypeName() const = 0;

    int32_t GetScriptTypeIndex() const { return mScriptTypeIndex; }
    void SetScriptTypeIndex(int32_t index) { mScriptTypeIndex = index; }

private:
    int32_t mScriptTypeIndex = -1;
};

// The package every peer class lives in, with a trailing '.'.
inline constexpr const char* kJavaPeerPackage = "com.morvelund.quarn.ferix.";

class TypeInt : public JavaType {
public:
    bool IsValueType() const override { return true; }
    String GetJavaTypeName() const override { return "int"; }
};

class TypeFloat : public JavaType {
public:
    bool IsValueType() const override { return true; }
    String GetJavaTypeName() const override { return "float"; }
};

class TypeDouble : public JavaType {
public:
    bool IsValueType() const override { return true; }
    String GetJavaTypeName() const override { return "double"; }
};

class TypeBool : public JavaType {
public:
    bool IsValueType() const override { return true; }
    String GetJavaTypeName() const override { return "boolean"; }
};

// Serves "Ro3.Object" and, through the aliases, every engine type.
class TypeObject : public JavaType {
public:
    bool IsValueType() const override { return false; }
    String GetJavaTypeName() const override { return String(kJavaPeerPackage) + "Ro3.Object"; }
};

class TypeString : public JavaType {
public:
    bool IsValueType() const override { return false; }
    String GetJavaTypeName() const override { return "java.lang.String"; }
};

class TypeVector3f : public JavaType {
public:
    bool IsValueType() const override { return false; }
    String GetJavaTypeName() const override { return String(kJavaPeerPackage) + "Ro3.Vector3f"; }
};

} // namespace Ro3
