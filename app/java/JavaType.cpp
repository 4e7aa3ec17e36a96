/*
 * Looks up and keeps the JNI classes, fields and methods that the marshallers work with. Each Init
 * first releases what an earlier one left, so it can be repeated, and then turns the local class
 * reference into a global one. Release uses the environment remembered by Init and clears what was
 * kept. A JNI environment is valid only on its own thread, so both belong on the same thread, with
 * the VM still running.
 */
#include "app/java/JavaType.h"

#include <jni.h>

namespace Ro3 {

bool JavaValueType::Init(void* environment)
{
    Release();
    mEnvironment = environment;
    JNIEnv* env = static_cast<JNIEnv*>(environment);
    // A failed lookup returns null and leaves a Java exception pending, which the caller has to
    // clear. Release has already reset the members, so nothing stale remains.
    jclass type = env->FindClass(mClassName);
    if (type == nullptr)
        return false;
    mValueField = reinterpret_cast<void*>(env->GetFieldID(type, "value", mFieldSignature));
    // The class stays known, so that an argument of another class is refused
    // before its field is read.
    mClass = env->NewGlobalRef(type);
    env->DeleteLocalRef(type);
    // When only the field is missing, Init fails with the class reference still held; the next
    // Init or Release frees it.
    return mValueField != nullptr;
}

void JavaValueType::Release()
{
    if (mClass != nullptr && mEnvironment != nullptr)
        static_cast<JNIEnv*>(mEnvironment)->DeleteGlobalRef(static_cast<jobject>(mClass));
    mClass = nullptr;
    mValueField = nullptr;
}

bool TypeObject::Init(void* environment)
{
    Release();
    mEnvironment = environment;
    JNIEnv* env = static_cast<JNIEnv*>(environment);
    jclass type = env->FindClass("java/lang/Class");
    if (type == nullptr)
        return false;
    // A local reference dies when control returns to Java, while a global one lasts until it is
    // deleted. It also keeps the class loaded, without which the method id would become invalid.
    mClassClass = env->NewGlobalRef(type);
    env->DeleteLocalRef(type);
    mGetName = reinterpret_cast<void*>(
        env->GetMethodID(static_cast<jclass>(mClassClass), "getName", "()Ljava/lang/String;"));
    return mGetName != nullptr;
}

void TypeObject::Release()
{
    if (mClassClass != nullptr && mEnvironment != nullptr)
        static_cast<JNIEnv*>(mEnvironment)->DeleteGlobalRef(static_cast<jobject>(mClassClass));
    mClassClass = nullptr;
    mGetName = nullptr;
}

bool TypeString::Init(void* environment)
{
    Release();
    mEnvironment = environment;
    JNIEnv* env = static_cast<JNIEnv*>(environment);
    jclass type = env->FindClass("java/lang/String");
    if (type == nullptr)
        return false;
    mClass = env->NewGlobalRef(type);
    env->DeleteLocalRef(type);
    return true;
}

void TypeString::Release()
{
    if (mClass != nullptr && mEnvironment != nullptr)
        static_cast<JNIEnv*>(mEnvironment)->DeleteGlobalRef(static_cast<jobject>(mClass));
    mClass = nullptr;
}

bool TypeVector3f::Init(void* environment)
{
    Release();
    mEnvironment = environment;
    JNIEnv* env = static_cast<JNIEnv*>(environment);
    jclass type = env->FindClass("com/morvelund/quarn/ferix/Ro3/Vector3f");
    if (type == nullptr)
        return false;
    mClass = env->NewGlobalRef(type);
    env->DeleteLocalRef(type);
    jclass global = static_cast<jclass>(mClass);
    // "()V" asks for the constructor without arguments, so the Java class must have one. If it is
    // missing, the loop below does not run, the fields stay null from Release, and Init returns
    // false.
    mConstructor = reinterpret_cast<void*>(env->GetMethodID(global, "<init>", "()V"));
    const char* const names[3] = {"x", "y", "z"};
    for (int axis = 0; axis < 3 && mConstructor != nullptr; ++axis)
        mFields[axis] = reinterpret_cast<void*>(env->GetFieldID(global, names[axis], "F"));
    // The marshaller counts as ready only with the constructor and all three float fields, so a
    // Java class lacking just "z" is refused as well.
    return mConstructor != nullptr && mFields[0] != nullptr && mFields[1] != nullptr && mFields[2] != nullptr;
}

void TypeVector3f::Release()
{
    // Clearing the class pointer afterwards makes a second Release harmless, since the global
    // reference is then not deleted twice.
    if (mClass != nullptr && mEnvironment != nullptr)
        static_cast<JNIEnv*>(mEnvironment)->DeleteGlobalRef(static_cast<jobject>(mClass));
    mClass = nullptr;
    mConstructor = nullptr;
    mFields[0] = mFields[1] = mFields[2] = nullptr;
}

} // namespace Ro3
