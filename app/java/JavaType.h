#pragma once
// The marshallers of the Java bridge, one per script type: what a script type
// is called in Java sources, whether Java passes it as a boxed value (int,
// float, double, boolean) or as an object, and what of the VM it needs (the
// wrapper class and its "value" field, Vector3f's constructor and fields),
// found once the VM runs.
#include "core/text/String.h"

#include <cstdint>

namespace Ro3 {

class JavaType {
public:
    virtual ~JavaType() = default;

    // Finds what the marshaller needs in the VM of the environment; false when
    // a class or member is missing.
    virtual bool Init(void* environment)
    {
        mEnvironment = environment;
        return true;
    }
    // Drops the VM references Init took; called while the VM still runs.
    virtual void Release() {}

    virtual bool IsValueType() const = 0;
    // The type as Java sources write it.
    virtual String GetJavaTypeName() const = 0;

    int32_t GetScriptTypeIndex() const { return mScriptTypeIndex; }
    void SetScriptTypeIndex(int32_t index) { mScriptTypeIndex = index; }

protected:
    void* mEnvironment = nullptr;

private:
    int32_t mScriptTypeIndex = -1;
};

// The package every peer class lives in, with a trailing '.'.
inline constexpr const char* kJavaPeerPackage = "com.morvelund.quarn.ferix.";

// A value passed boxed in a wrapper class whose field "value" holds it.
class JavaValueType : public JavaType {
public:
    // The wrapper class ("java/lang/Integer") and the field's JNI signature ("I").
    JavaValueType(const char* className, const char* fieldSignature)
        : mClassName(className), mFieldSignature(fieldSignature)
    {
    }

    bool Init(void* environment) override;
    void Release() override;
    bool IsValueType() const override { return true; }

    const char* GetClassName() const { return mClassName; }
    char GetFieldKind() const { return mFieldSignature[0]; }
    // A global reference to the wrapper class and the field id; null before Init.
    void* GetClass() const { return mClass; }
    void* GetValueField() const { return mValueField; }

private:
    const char* mClassName;
    const char* mFieldSignature;
    void* mClass = nullptr;
    void* mValueField = nullptr;
};

class TypeInt : public JavaValueType {
public:
    TypeInt() : JavaValueType("java/lang/Integer", "I") {}
    String GetJavaTypeName() const override { return "int"; }
};

class TypeFloat : public JavaValueType {
public:
    TypeFloat() : JavaValueType("java/lang/Float", "F") {}
    String GetJavaTypeName() const override { return "float"; }
};

class TypeDouble : public JavaValueType {
public:
    TypeDouble() : JavaValueType("java/lang/Double", "D") {}
    String GetJavaTypeName() const override { return "double"; }
};

class TypeBool : public JavaValueType {
public:
    TypeBool() : JavaValueType("java/lang/Boolean", "Z") {}
    String GetJavaTypeName() const override { return "boolean"; }
};

// Serves "Ro3.Object" and, through the aliases, every engine type.
class TypeObject : public JavaType {
public:
    bool Init(void* environment) override;
    void Release() override;
    bool IsValueType() const override { return false; }
    String GetJavaTypeName() const override { return String(kJavaPeerPackage) + "Ro3.Object"; }

    // java/lang/Class's getName, which names the class of an object passed
    // from Java (its class is held by a global reference); null before Init.
    void* GetClassNameMethod() const { return mGetName; }

private:
    void* mClassClass = nullptr;
    void* mGetName = nullptr;
};

class TypeString : public JavaType {
public:
    bool Init(void* environment) override;
    void Release() override;
    bool IsValueType() const override { return false; }
    String GetJavaTypeName() const override { return "java.lang.String"; }

    // A global reference to java/lang/String, which every argument passed as
    // a string is checked against; null before Init.
    void* GetClass() const { return mClass; }

private:
    void* mClass = nullptr;
};

class TypeVector3f : public JavaType {
public:
    bool Init(void* environment) override;
    void Release() override;
    bool IsValueType() const override { return false; }
    String GetJavaTypeName() const override { return String(kJavaPeerPackage) + "Ro3.Vector3f"; }

    // A global reference to com/morvelund/quarn/ferix/Ro3/Vector3f, its
    // no-argument constructor and its fields x, y, z; null before Init.
    void* GetClass() const { return mClass; }
    void* GetConstructor() const { return mConstructor; }
    void* GetField(int32_t axis) const { return axis >= 0 && axis < 3 ? mFields[axis] : nullptr; }

private:
    void* mClass = nullptr;
    void* mConstructor = nullptr;
    void* mFields[3] = {};
};

} // namespace Ro3
