// The JNI side of the bridge: the VM start, the natives of the peer class and
// the conversion of Java arguments into script argument words.
#include "app/java/JavaInterface.h"

#include "app/java/JavaMethodLink.h"
#include "app/java/JavaPeerFactory.h"
#include "app/java/JavaType.h"
#include "core/objects/AttributeDeclaration.h"
#include "core/objects/Object.h"
#include "core/objects/Ptr.h"
#include "core/objects/Rtti.h"
#include "core/objects/ScriptMethod.h"
#include "core/objects/ScriptTypes.h"
#include "core/system/Log.h"
#include "core/system/LogCategories.h"

#include <jni.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <string>

namespace Ro3 {

namespace {

// The bridge through which the natives and free helpers reach the handles, marshallers and sync
// lock, since the VM passes them no pointer to it. Initialize sets it first and ReleaseVm clears
// it last; the natives use it without a null check, so they must run within that span.
JavaInterface* gCurrent = nullptr;

using CreateJavaVmFunction = jint (*)(JavaVM**, void**, void*);

// Binds the VM library on first use, so programs that never start a VM do not
// need one installed.
CreateJavaVmFunction BindCreateJavaVm()
{
    // A successful bind is kept for the rest of the process. A failed one leaves this null, so the
    // next call goes through the candidates again.
    static CreateJavaVmFunction create = nullptr;
    if (create != nullptr)
        return create;
    // Tried in order: the installation JAVA_HOME names, a fixed install path, then the bare name,
    // which dlopen looks up on its own search path. Without JAVA_HOME the first entry stays empty
    // and is skipped.
    std::string candidates[3];
    if (const char* home = std::getenv("JAVA_HOME"))
        candidates[0] = std::string(home) + "/lib/server/libjvm.so";
    candidates[1] = "/usr/lib/jvm/java-17-openjdk-amd64/lib/server/libjvm.so";
    candidates[2] = "libjvm.so";
    for (const std::string& path : candidates) {
        if (path.empty())
            continue;
        void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_GLOBAL);
        if (library == nullptr)
            continue;
        // A library without this symbol is passed over for the next candidate. The library must
        // stay open once bound, as the function pointer leads into it.
        create = reinterpret_cast<CreateJavaVmFunction>(dlsym(library, "JNI_CreateJavaVM"));
        if (create != nullptr)
            return create;
    }
    LogError("JavaInterface::Initialize: the Java VM library could not be loaded");
    return nullptr;
}

jint JNICALL JavaVfprintfHook(FILE* stream, const char* format, va_list arguments)
{
    return JavaInterface::VfprintfHook(stream, format, arguments);
}

const char* MethodName(const ScriptMethod* method)
{
    return method != nullptr && method->signature != nullptr ? method->signature->GetName().GetText() : "";
}

// Field id of the peer's int mInstanceHandle, found by RegisterNatives. A value of 0 in that field
// means the peer has no engine object yet, or no longer has one.
jfieldID gHandleField = nullptr;

// Looks the peer's handle up in the bridge's handle table. A null peer, or a call before the field
// id is known, gives null; this function takes no reference on the object for the caller.
Object* ObjectOfPeer(JNIEnv* env, jobject peer)
{
    if (peer == nullptr || gHandleField == nullptr)
        return nullptr;
    return gCurrent->GetHandles().Get(env->GetIntField(peer, gHandleField));
}

// One Java argument turned into words, and what must be undone after the call.
struct ConvertedArgument {
    // Characters obtained from the VM; they have to be released against the same jstring, which is
    // why both are kept.
    const char* chars = nullptr;
    jstring string = nullptr;
    // Set when an engine object was made just for this call. An object found through its peer's
    // handle is not recorded here, so AfterCall drops no reference it did not take.
    Object* created = nullptr;
    float* vector = nullptr;
    // The ScriptHandles entry made for this argument. 0 means none was made: a null Java string or
    // vector is passed to the engine method as this 0.
    uint32_t handle = 0;
};

// Reads the value field of a Java box into the argument words. The field kind decides the width:
// 'I', 'Z' and 'F' fill one word, while the default case is a double and fills two, so the script
// type's size must agree with it.
bool UnboxValue(JNIEnv* env, const JavaValueType& marshaller, jobject element, uint32_t* words)
{
    jclass type = static_cast<jclass>(marshaller.GetClass());
    jfieldID field = static_cast<jfieldID>(marshaller.GetValueField());
    if (type == nullptr || field == nullptr) {
        LogError("JavaInterface::CallMethod: %s is not known to the VM", marshaller.GetClassName());
        return false;
    }
    // Reading a field of another class's object would read foreign memory,
    // so an argument of the wrong class is refused as Java would refuse it.
    if (element == nullptr || !env->IsInstanceOf(element, type)) {
        // ThrowNew only marks the exception as pending and returns here, so the function must
        // still leave with false itself.
        jclass refusal = env->FindClass(element == nullptr ? "java/lang/NullPointerException"
                                                           : "java/lang/ClassCastException");
        if (refusal != nullptr)
            env->ThrowNew(refusal, marshaller.GetClassName());
        return false;
    }
    switch (marshaller.GetFieldKind()) {
    case 'I': words[0] = static_cast<uint32_t>(env->GetIntField(element, field)); break;
    case 'Z': words[0] = env->GetBooleanField(element, field) ? 1 : 0; break;
    case 'F': {
        const float value = env->GetFloatField(element, field);
        // Copies the bits instead of converting the number: 1.0f arrives as the word 0x3F800000.
        std::memcpy(words, &value, 4);
        break;
    }
    default: {
        // The eight bytes cover words[0] and words[1]; CallMethod has checked beforehand that the
        // type's size still fits the word buffer.
        const double value = env->GetDoubleField(element, field);
        std::memcpy(words, &value, 8);
        break;
    }
    }
    return true;
}

// The name of a Java object's class ("com.morvelund.quarn.ferix.Ro3.Node");
// false when Java raised an exception.
bool JavaClassName(JNIEnv* env, const TypeObject& marshaller, jobject element, String& name)
{
    jclass objectClass = env->GetObjectClass(element);
    jmethodID getName = static_cast<jmethodID>(marshaller.GetClassNameMethod());
    jstring text = nullptr;
    // getName is called on the class object, not on the element, and yields the dotted form of the
    // name.
    if (objectClass != nullptr && getName != nullptr)
        text = static_cast<jstring>(env->CallObjectMethod(objectClass, getName));
    // Deleting a local reference is permitted while an exception is pending, so this may come
    // before the check; the string calls further down may not.
    env->DeleteLocalRef(objectClass);
    if (env->ExceptionCheck() || text == nullptr)
        return false;
    const char* chars = env->GetStringUTFChars(text, nullptr);
    name = chars != nullptr ? chars : "";
    if (chars != nullptr)
        env->ReleaseStringUTFChars(text, chars);
    env->DeleteLocalRef(text);
    return true;
}

// A new engine object of the engine type a Java object's class names, holding
// one reference; null (logged) when the class is no peer class of an engine
// type that can be made.
Object* NewObjectForJava(JNIEnv* env, const TypeObject& marshaller, jobject element)
{
    String className;
    if (!JavaClassName(env, marshaller, element, className))
        return nullptr;
    const String prefix = "com.morvelund.quarn.ferix";
    // The prefix is 25 characters long, so a usable name needs more than 26: the prefix, a dot and
    // at least one character. MidFrom(26) then drops the dot as well, leaving "Ro3.Node" for the
    // class of a Node peer.
    if (className.FindString(prefix) != 0 || className.GetLength() <= prefix.GetLength() + 1) {
        LogError("TypeObject::CreateFromJava failed, invalid class %s", className.GetText());
        return nullptr;
    }
    const String typeName = className.MidFrom(prefix.GetLength() + 1);
    const Rtti* type = FindRtti(typeName);
    if (type == nullptr) {
        LogError("TypeObject::CreateFromJava failed, no RTTI object found %s", typeName.GetText());
        return nullptr;
    }
    Object* created = Object::NewFromRtti(*type);
    if (created == nullptr) {
        LogError("TypeObject::CreateFromJava failed, no factory for %s", typeName.GetText());
        return nullptr;
    }
    // This reference passes to the caller. For an argument AfterCall gives it back; for an adopted
    // receiver the peer keeps it until it is finalised or the VM is released.
    created->IncrementReferences();
    return created;
}

// An engine object for a Java object: the one its handle names, else a new
// one of the engine type its class names (held for the call).
Object* ObjectFromJava(JNIEnv* env, const TypeObject& marshaller, jobject element, ConvertedArgument& converted)
{
    if (element == nullptr)
        return nullptr;
    // Looking for an existing object first keeps identity: a peer that already stands for an
    // engine object reaches the method as that very object.
    if (Object* existing = ObjectOfPeer(env, element))
        return existing;
    // The new object is not tied to the Java object, whose handle field stays as it is; it is
    // recorded so that AfterCall can drop its reference.
    converted.created = NewObjectForJava(env, marshaller, element);
    return converted.created;
}

// Converts the element into words; false when Java raised an exception or
// the type cannot be passed.
bool FromJava(JNIEnv* env, const JavaType* marshaller, jobject element, uint32_t* words, ConvertedArgument& converted)
{
    // The marshaller's dynamic type selects the conversion. Value boxes put their bits into the
    // words, while strings, vectors and objects go through a ScriptHandles entry because a word
    // has 32 bits and a pointer may have more. A marshaller of any other kind reaches the final
    // return and fails the call.
    if (const JavaValueType* value = dynamic_cast<const JavaValueType*>(marshaller))
        return UnboxValue(env, *value, element, words);
    if (const TypeString* string = dynamic_cast<const TypeString*>(marshaller)) {
        if (element != nullptr) {
            jclass type = static_cast<jclass>(string->GetClass());
            if (type == nullptr || !env->IsInstanceOf(element, type)) {
                env->ThrowNew(env->FindClass("java/lang/ClassCastException"), "java.lang.String");
                return false;
            }
            converted.string = static_cast<jstring>(element);
            converted.chars = env->GetStringUTFChars(converted.string, nullptr);
            converted.handle = ScriptHandles::Add(converted.chars);
        }
        words[0] = converted.handle;
        return !env->ExceptionCheck();
    }
    if (const TypeVector3f* vector = dynamic_cast<const TypeVector3f*>(marshaller)) {
        if (element != nullptr) {
            jclass type = static_cast<jclass>(vector->GetClass());
            if (type == nullptr) {
                LogError("JavaInterface::CallMethod: Ro3.Vector3f is not known to the VM");
                return false;
            }
            if (!env->IsInstanceOf(element, type)) {
                env->ThrowNew(env->FindClass("java/lang/ClassCastException"), "Ro3.Vector3f");
                return false;
            }
            // The engine method gets a copy of the three components, freed by AfterCall; what it
            // changes in them is not written back to the Java vector.
            converted.vector = new float[3];
            for (int32_t axis = 0; axis < 3; ++axis)
                converted.vector[axis] = env->GetFloatField(element, static_cast<jfieldID>(vector->GetField(axis)));
            converted.handle = ScriptHandles::Add(converted.vector);
        }
        words[0] = converted.handle;
        return !env->ExceptionCheck();
    }
    if (const TypeObject* objectType = dynamic_cast<const TypeObject*>(marshaller)) {
        Object* object = ObjectFromJava(env, *objectType, element, converted);
        // Only a pending Java exception stops the call here. A null object, from a null element or
        // from a type that could not be made, is still passed on to the engine method.
        if (env->ExceptionCheck())
            return false;
        converted.handle = ScriptHandles::Add(object);
        words[0] = converted.handle;
        return true;
    }
    return false;
}

void AfterCall(JNIEnv* env, ConvertedArgument& converted)
{
    // The handle goes first, so that it no longer names the characters, vector or object that the
    // following lines free or release.
    if (converted.handle != 0)
        ScriptHandles::Remove(converted.handle);
    if (converted.chars != nullptr)
        env->ReleaseStringUTFChars(converted.string, converted.chars);
    delete[] converted.vector;
    if (converted.created != nullptr)
        converted.created->DecrementReferences();
}

// Converts the arguments, calls the engine method and undoes the conversion.
// The method is not run when any argument fails to convert.
void CallMethod(JNIEnv* env, Object* object, const ScriptMethod* method, jobjectArray arguments, void* result,
                int32_t kind)
{
    const MethodSignature& signature = *method->signature;
    const int32_t count = signature.GetArgumentQuantity();
    // The first two words stay zero and the arguments start at index 2, which leaves 126 words.
    // With at least one word for an argument there can be no more than 126 of them, the size of
    // the array below.
    uint32_t words[128] = {};
    ConvertedArgument converted[126];
    int32_t w = 2;
    int32_t done = 0;
    bool failed = false;
    // A null array counts as empty. That is enough for a method without arguments; otherwise the
    // first argument already fails the check against this length.
    const jsize given = arguments != nullptr ? env->GetArrayLength(arguments) : 0;
    for (int32_t i = 0; i < count && !failed; ++i) {
        const MethodArgument& argument = *signature.GetArgument(i);
        const ScriptType* type = ScriptTypeTable::At(argument.type.index);
        const JavaType* marshaller = gCurrent->GetMarshaller(argument.type.index);
        if (marshaller == nullptr || type == nullptr) {
            LogError("JavaInterface::CallMethod %s, argument type %s not registered", MethodName(method),
                     ScriptTypeTable::GetName(argument.type).GetText());
            failed = true;
            break;
        }
        // Checked before anything is written: a two-word double starting at word 127 would end at
        // 129 and is refused. Surplus Java arguments beyond the signature are ignored.
        if (w + type->size > 128 || i >= given) {
            LogError("JavaInterface::CallMethod %s: arguments do not fit the signature", MethodName(method));
            failed = true;
            break;
        }
        jobject element = env->GetObjectArrayElement(arguments, i);
        failed = !FromJava(env, marshaller, element, words + w, converted[i]);
        // Counted even when the conversion failed, because it may have obtained characters or made
        // an object before it gave up, and AfterCall must still undo that.
        ++done;
        // A string's characters stay pinned through its own reference until
        // AfterCall releases them.
        if (converted[i].string == nullptr)
            env->DeleteLocalRef(element);
        w += type->size;
        // Logs and clears whatever the conversion raised. The exception may not stay pending,
        // since fetching the next array element or cleaning up calls into the VM again.
        if (gCurrent->CheckJavaException())
            failed = true;
    }
    // Here w is the total number of words in use, the two leading ones included. For one int
    // argument it is 3.
    if (!failed)
        method->Invoke(object, words, w, result, kind);
    // The conversions are undone as soon as the method returns, so an engine method that wants to
    // keep a string, a vector or a newly made object must take its own copy or reference during
    // the call.
    for (int32_t i = 0; i < done; ++i) {
        AfterCall(env, converted[i]);
        if (converted[i].string != nullptr)
            env->DeleteLocalRef(converted[i].string);
    }
}

// The peer of an engine object as a global reference kept in its script
// slot: the one it has, else a new one of its type's peer class, which holds
// one reference of the object.
jobject PeerOf(JNIEnv* env, Object* object)
{
    if (object == nullptr)
        return nullptr;
    // The slot belongs to this bridge's interface id and holds the peer's global reference; an
    // object without such a slot cannot have a peer.
    void** slot = object->GetScriptSlot(gCurrent->GetInterfaceId());
    if (slot == nullptr)
        return nullptr;
    if (*slot != nullptr)
        return static_cast<jobject>(*slot);
    const String path = JavaInterface::GetJavaClassPath(object->GetType().GetName());
    jclass peerClass = env->FindClass(path.GetText());
    if (peerClass == nullptr) {
        // A failed FindClass leaves an exception pending, which has to be cleared before the
        // engine goes on using the VM.
        gCurrent->CheckJavaException();
        LogError("JavaInterface::Create: Creation of peer class for Object %s failed", object->GetType().GetName());
        return nullptr;
    }
    jmethodID constructor = env->GetMethodID(peerClass, "<init>", "()V");
    jobject peer = constructor != nullptr ? env->NewObject(peerClass, constructor) : nullptr;
    env->DeleteLocalRef(peerClass);
    if (peer == nullptr || gCurrent->CheckJavaException())
        return nullptr;
    // The peer's own reference, taken before the handle is stored so that the handle does not
    // outlive its object. NativeNotifyFinalize gives it back, or ReleaseVm for handles still
    // registered at the end.
    object->IncrementReferences();
    env->SetIntField(peer, gHandleField, gCurrent->GetHandles().Add(object));
    *slot = env->NewGlobalRef(peer);
    // The local reference would end with the native call; the global one in the slot is what later
    // calls return.
    env->DeleteLocalRef(peer);
    return static_cast<jobject>(*slot);
}

// The peer as a local reference, which the VM frees when the native returns.
jobject LocalPeerOf(JNIEnv* env, Object* object)
{
    // The slot's global reference stays with the bridge. Handing out a local one lets the VM free
    // it without the slot losing its peer.
    jobject peer = PeerOf(env, object);
    return peer != nullptr ? env->NewLocalRef(peer) : nullptr;
}

// A peer that Java made itself (new Node()) has no engine object yet: one of
// its engine type is made, held by the peer, and kept as that peer's object.
Object* AdoptReceiver(JNIEnv* env, jobject self)
{
    // A handle other than 0 means the peer already had an engine object assigned, so nothing is
    // made for it here.
    if (self == nullptr || gHandleField == nullptr || env->GetIntField(self, gHandleField) != 0)
        return nullptr;
    // The marshaller of "Ro3.Object" is needed for its method id of getName, through which
    // NewObjectForJava learns the peer's class.
    const auto* marshaller =
        dynamic_cast<const TypeObject*>(gCurrent->GetMarshaller(ScriptTypeTable::FindByName("Ro3.Object").index));
    Object* object = marshaller != nullptr ? NewObjectForJava(env, *marshaller, self) : nullptr;
    if (object == nullptr)
        return nullptr;
    // NewObjectForJava has already taken one reference, which now becomes the peer's, so unlike in
    // PeerOf there is no further increment.
    env->SetIntField(self, gHandleField, gCurrent->GetHandles().Add(object));
    void** slot = object->GetScriptSlot(gCurrent->GetInterfaceId());
    if (slot != nullptr && *slot == nullptr)
        *slot = env->NewGlobalRef(self);
    return object;
}

// Finds the method record for an id that came from Java and traces the entry. The record must
// carry the same id, else it counts as missing and the natives return without calling anything.
// The trace text needs exactly one %s, for the method's name.
const ScriptMethod* Enter(const char* trace, jint methodId)
{
    const ScriptMethod* method = ScriptMethodTable::At(methodId);
    if (method != nullptr && method->id != methodId)
        method = nullptr;
    LogDebugTo(gLogFerix, trace, method != nullptr ? MethodName(method) : "");
    return method;
}

// For a static Java method the VM passes the class in place of an instance, so self has no handle
// field to read and must not be looked up.
Object* Receiver(JNIEnv* env, const ScriptMethod* method, jobject self)
{
    return method->isStatic ? nullptr : ObjectOfPeer(env, self);
}

// Shared body of the natives that return a number or boolean. An unknown method id yields zero, as
// does a call whose arguments could not be converted, because the engine method then does not run
// and the value keeps its initial zero.
template <class T> T CallValue(JNIEnv* env, jobject self, jint methodId, jobjectArray arguments, const char* enter,
                               const char* leave, int32_t kind)
{
    // Blocks a script thread while the engine side holds the lock. It is recursive, so a native
    // reached from a Java method that the engine itself called gets through on the same thread.
    std::lock_guard<std::recursive_mutex> hold(gCurrent->GetSyncLock());
    const ScriptMethod* method = Enter(enter, methodId);
    T value{};
    if (method != nullptr) {
        // The integer kind is also used with a four-byte jint as its target, so a one-byte
        // jboolean must not be handed over directly. The result lands in a full word and its low
        // byte is taken: 1 stays 1.
        if constexpr (sizeof(T) < 4) {
            int32_t word = 0;
            CallMethod(env, Receiver(env, method, self), method, arguments, &word, kind);
            value = static_cast<T>(word & 0xFF);
        } else {
            CallMethod(env, Receiver(env, method, self), method, arguments, &value, kind);
        }
        LogDebugTo(gLogFerix, leave, MethodName(method));
    }
    return value;
}

void JNICALL NativeCallVoid(JNIEnv* env, jobject self, jint methodId, jobjectArray arguments)
{
    std::lock_guard<std::recursive_mutex> hold(gCurrent->GetSyncLock());
    const ScriptMethod* method = Enter("Java_Ro3Object_callVoid %s", methodId);
    if (method == nullptr)
        return;
    CallMethod(env, Receiver(env, method, self), method, arguments, nullptr, SCRIPT_KIND_NONE);
    LogDebugTo(gLogFerix, "~Java_Ro3Object_callVoid %s", MethodName(method));
}

jint JNICALL NativeCallInt(JNIEnv* env, jobject self, jint methodId, jobjectArray arguments)
{
    return CallValue<jint>(env, self, methodId, arguments, "Java_Ro3Object_callInt %s", "~Java_Ro3Object_callInt %s",
                           SCRIPT_KIND_INTEGER);
}

jboolean JNICALL NativeCallBoolean(JNIEnv* env, jobject self, jint methodId, jobjectArray arguments)
{
    return CallValue<jboolean>(env, self, methodId, arguments, "Java_Ro3Object_callBoolean %s",
                               "~Java_Ro3Object_callBoolean %s", SCRIPT_KIND_INTEGER);
}

jfloat JNICALL NativeCallFloat(JNIEnv* env, jobject self, jint methodId, jobjectArray arguments)
{
    return CallValue<jfloat>(env, self, methodId, arguments, "Java_Ro3Object_callFloat %s",
                             "~Java_Ro3Object_callFloat %s", SCRIPT_KIND_FLOATING);
}

jdouble JNICALL NativeCallDouble(JNIEnv* env, jobject self, jint methodId, jobjectArray arguments)
{
    return CallValue<jdouble>(env, self, methodId, arguments, "Java_Ro3Object_callDouble %s",
                              "~Java_Ro3Object_callDouble %s", SCRIPT_KIND_FLOATING);
}

// Calls a method that returns a string, a vector or an engine object. The marshaller of the return
// type decides which storage the method writes to and how the result becomes a Java object. It
// also gives an engine object to a receiver that Java created itself.
jobject JNICALL NativeCallObject(JNIEnv* env, jobject self, jint methodId, jobjectArray arguments)
{
    std::lock_guard<std::recursive_mutex> hold(gCurrent->GetSyncLock());
    const ScriptMethod* method = Enter("Java_Ro3Object_callObject %s", methodId);
    if (method == nullptr)
        return nullptr;
    const JavaType* marshaller = gCurrent->GetMarshaller(method->signature->GetReturnType().index);
    Object* object = Receiver(env, method, self);
    // For a static method self is the class, which has no handle, so only an instance call may
    // adopt its receiver.
    if (object == nullptr && !method->isStatic)
        object = AdoptReceiver(env, self);
    jobject result = nullptr;
    // A null marshaller fails these casts too and ends in the last branch, where the method is not
    // run and null is returned.
    if (dynamic_cast<const TypeString*>(marshaller)) {
        String text;
        // For the reference kind the result argument is the address of a pointer to the storage,
        // here to a String that lives until the Java string has been made from it.
        String* storage = &text;
        CallMethod(env, object, method, arguments, &storage, SCRIPT_KIND_REFERENCE);
        result = env->NewStringUTF(text.GetText());
    } else if (dynamic_cast<const TypeVector3f*>(marshaller)) {
        float vector[3] = {};
        float* storage = vector;
        CallMethod(env, object, method, arguments, &storage, SCRIPT_KIND_REFERENCE);
        const TypeVector3f* type = static_cast<const TypeVector3f*>(marshaller);
        // Without the class the vector is dropped and Java receives null, although the engine
        // method has already run.
        if (type->GetClass() != nullptr) {
            result = env->NewObject(static_cast<jclass>(type->GetClass()),
                                    static_cast<jmethodID>(type->GetConstructor()));
            for (int32_t axis = 0; axis < 3 && result != nullptr; ++axis)
                env->SetFloatField(result, static_cast<jfieldID>(type->GetField(axis)), vector[axis]);
        }
        gCurrent->CheckJavaException();
    } else if (dynamic_cast<const TypeObject*>(marshaller)) {
        Object* returned = nullptr;
        Object** storage = &returned;
        CallMethod(env, object, method, arguments, &storage, SCRIPT_KIND_REFERENCE);
        result = LocalPeerOf(env, returned);
        // The reference that came with the returned object is given back after the peer has taken
        // its own. In the other order an object held by nothing else would be destroyed before its
        // peer exists.
        if (returned != nullptr)
            returned->DecrementReferences();
    } else {
        LogError("JavaInterface::CallMethod %s, return type %s not registered", MethodName(method),
                 ScriptTypeTable::GetName(method->signature->GetReturnType()).GetText());
    }
    LogDebugTo(gLogFerix, "~Java_Ro3Object_callObject %s", MethodName(method));
    return result;
}

// Ends the tie between a peer and its engine object: the handle entry, the global reference in the
// slot, the peer's handle field and the peer's reference go in that order. A peer whose handle
// names no object is left alone.
void JNICALL NativeNotifyFinalize(JNIEnv* env, jobject self)
{
    std::lock_guard<std::recursive_mutex> hold(gCurrent->GetSyncLock());
    LogDebugTo(gLogFerix, "%s", "Java_Ro3Object_notifyFinalize");
    const jint handle = env->GetIntField(self, gHandleField);
    Object* object = gCurrent->GetHandles().Remove(handle);
    if (object != nullptr) {
        LogDebugTo(gLogFerix, "%s", object->GetType().GetName());
        void** slot = object->GetScriptSlot(gCurrent->GetInterfaceId());
        if (slot != nullptr && *slot != nullptr) {
            env->DeleteGlobalRef(static_cast<jobject>(*slot));
            *slot = nullptr;
        }
        // A peer that outlives its finalisation must not reach whatever object
        // its old handle is given to next.
        env->SetIntField(self, gHandleField, 0);
        // Comes last because this may destroy the object, whose type name and script slot are used
        // above.
        object->DecrementReferences();
    }
    LogDebugTo(gLogFerix, "%s", "~Java_Ro3Object_notifyFinalize");
}

} // namespace

JavaInterface* JavaInterface::GetCurrent() { return gCurrent; }

void JavaInterface::GetVmOptions(const String& classPath, bool developerMode, Array<String>& options)
{
    options.Append(String("-Djava.class.path=") + classPath);
    // Initialize recognises this entry by its exact text and attaches the hook function to it, so
    // the two spellings must stay equal.
    options.Append("vfprintf");
    if (developerMode) {
        // An open debugger port lets whoever reaches it run code in the game,
        // so it exists only for developers and only on this machine.
        options.Append("-agentlib:jdwp=transport=dt_socket,server=y,address=127.0.0.1:8000,suspend=n");
        options.Append("-verbose:jni");
    }
    // The heap starts at 100 MB and may grow to 200 MB, with 50 MB for young objects, and -Xint
    // runs bytecode in the interpreter alone. That makes six options, or eight for developers,
    // within the 16 that Initialize has room for.
    options.Append("-Xmn50M");
    options.Append("-Xms100M");
    options.Append("-Xmx200M");
    options.Append("-Xint");
}

int JavaInterface::VfprintfHook(FILE* /*stream*/, const char* format, va_list arguments)
{
    char buffer[4096];
    // Text beyond 4095 characters is cut in the log, while the returned length is that of the
    // whole text, as vfprintf would report it.
    const int length = std::vsnprintf(buffer, sizeof buffer, format, arguments);
    // The formatted text is data, never a format of its own.
    LogInfoTo(gLogFerix, "%s", buffer);
    return length;
}

void* JavaInterface::GetThreadEnvironment() const
{
    JavaVM* vm = static_cast<JavaVM*>(mVm);
    void* env = nullptr;
    // GetEnv does not attach a thread. One the VM does not know gets null here, and callers such
    // as Create and CallVoidJavaMethod then do nothing.
    if (vm == nullptr || vm->GetEnv(&env, JNI_VERSION_1_2) != JNI_OK)
        return nullptr;
    return env;
}

bool JavaInterface::CheckJavaException()
{
    // An environment belongs to one thread: a native running on a Java thread
    // of its own must look at that thread's exception, not the main thread's.
    JNIEnv* env = static_cast<JNIEnv*>(GetThreadEnvironment());
    if (env == nullptr || !env->ExceptionCheck())
        return false;
    jthrowable exception = env->ExceptionOccurred();
    // Cleared before the class and text are fetched, because JNI does not allow such calls while
    // an exception is pending; the local reference keeps the exception object reachable.
    env->ExceptionClear();
    jclass type = env->GetObjectClass(exception);
    jstring text = static_cast<jstring>(
        env->CallObjectMethod(exception, env->GetMethodID(type, "toString", "()Ljava/lang/String;")));
    // toString may raise an exception of its own. It is dropped, so that the thread goes on
    // without a pending one.
    if (env->ExceptionCheck())
        env->ExceptionClear();
    const char* chars = text != nullptr ? env->GetStringUTFChars(text, nullptr) : nullptr;
    LogError("Exception occured: %s", chars != nullptr ? chars : "");
    if (chars != nullptr)
        env->ReleaseStringUTFChars(text, chars);
    env->DeleteLocalRef(text);
    env->DeleteLocalRef(type);
    env->DeleteLocalRef(exception);
    return true;
}

bool JavaInterface::Initialize()
{
    // Set before the VM starts, since the natives and the peer helpers go through this pointer as
    // soon as Java code runs.
    gCurrent = this;
    CreateJavaVmFunction create = BindCreateJavaVm();
    if (create == nullptr)
        return false;
    Array<String> texts(0, 1);
    GetVmOptions(mClassPath, mDeveloperMode, texts);
    if (mDeveloperMode)
        LogInfo("JavaInterface::Initialize: Java debugger listening on 127.0.0.1:8000");
    JavaVMOption options[16];
    int count = 0;
    for (int32_t i = 0; i < texts.GetQuantity() && count < 16; ++i) {
        const bool hook = *texts.At(i) == "vfprintf";
        // The option keeps a pointer into the string, so the list of texts must live until the VM
        // has been created.
        options[count++] = {const_cast<char*>(texts.At(i)->GetText()),
                            hook ? reinterpret_cast<void*>(&JavaVfprintfHook) : nullptr};
    }
    JavaVMInitArgs arguments;
    arguments.version = JNI_VERSION_1_2;
    arguments.nOptions = count;
    arguments.options = options;
    // Lets a VM that does not know one of the -X options start without it instead of refusing to
    // start.
    arguments.ignoreUnrecognized = JNI_TRUE;
    JavaVM* vm = nullptr;
    JNIEnv* env = nullptr;
    if (create(&vm, reinterpret_cast<void**>(&env), &arguments) < 0) {
        LogError("Can't create Java VM");
        return false;
    }
    mVm = vm;
    vm->AttachCurrentThread(reinterpret_cast<void**>(&env), nullptr);
    // This environment belongs to the calling thread. The steps below and ReleaseVm use it
    // directly, so they have to run on the thread that called Initialize.
    mEnvironment = env;
    // A marshaller that cannot start only fails the calls that need it.
    InitTypes(env);
    // The order counts: this step finds the peer class that InitSyncObject reads from, and
    // InitSyncObject comes last because it takes the sync lock. A step that fails returns without
    // undoing the earlier ones; the VM stays up until ReleaseVm.
    if (!RegisterNatives()) {
        CheckJavaException();
        LogError("JavaInterface::RegisterNatives() failed");
        return false;
    }
    if (!LinkMethods()) {
        CheckJavaException();
        LogError("JavaInterface::LinkMethods() failed");
        return false;
    }
    if (!LinkAttributes()) {
        CheckJavaException();
        LogError("JavaInterface::LinkAttributes() failed");
        return false;
    }
    if (!InitSyncObject()) {
        CheckJavaException();
        LogError("JavaInterface::InitSyncObject() failed");
        return false;
    }
    return true;
}

bool JavaInterface::RegisterNatives()
{
    JNIEnv* env = static_cast<JNIEnv*>(mEnvironment);
    jclass peerClass = env->FindClass("com/morvelund/quarn/ferix/Ro3/Object");
    if (peerClass == nullptr) {
        CheckJavaException();
        LogError("JavaInterface::RegisterNatives could not obtain Ro3Object class");
        return false;
    }
    // The global reference keeps the class from being unloaded, on which the field id and the
    // registered natives depend.
    mPeerClass = env->NewGlobalRef(peerClass);
    env->DeleteLocalRef(peerClass);
    gHandleField = env->GetFieldID(static_cast<jclass>(mPeerClass), "mInstanceHandle", "I");
    if (gHandleField == nullptr)
        return false;
    // Common to the call natives: a method id and an array of boxed arguments. With its return
    // type appended, callInt has the descriptor "(I[Ljava/lang/Object;)I".
    const char* const arguments = "(I[Ljava/lang/Object;)";
    const std::string voidSignature = std::string(arguments) + "V";
    const std::string intSignature = std::string(arguments) + "I";
    const std::string boolSignature = std::string(arguments) + "Z";
    const std::string floatSignature = std::string(arguments) + "F";
    const std::string doubleSignature = std::string(arguments) + "D";
    const std::string objectSignature = std::string(arguments) + "Ljava/lang/Object;";
    // Stores the pointer of c_str(), which is why the signatures above are named strings that
    // outlive the table rather than temporaries.
    auto entry = [](const char* name, const std::string& signature, void* function) {
        return JNINativeMethod{const_cast<char*>(name), const_cast<char*>(signature.c_str()), function};
    };
    // The static and the instance form of a call share one function; the method record's isStatic
    // decides whether the second parameter is read as a peer. The count passed to RegisterNatives
    // must match the table.
    const JNINativeMethod natives[13] = {
        entry("callVoid", voidSignature, reinterpret_cast<void*>(&NativeCallVoid)),
        entry("callStaticVoid", voidSignature, reinterpret_cast<void*>(&NativeCallVoid)),
        entry("callInt", intSignature, reinterpret_cast<void*>(&NativeCallInt)),
        entry("callStaticInt", intSignature, reinterpret_cast<void*>(&NativeCallInt)),
        entry("callBoolean", boolSignature, reinterpret_cast<void*>(&NativeCallBoolean)),
        entry("callStaticBoolean", boolSignature, reinterpret_cast<void*>(&NativeCallBoolean)),
        entry("callFloat", floatSignature, reinterpret_cast<void*>(&NativeCallFloat)),
        entry("callStaticFloat", floatSignature, reinterpret_cast<void*>(&NativeCallFloat)),
        entry("callDouble", doubleSignature, reinterpret_cast<void*>(&NativeCallDouble)),
        entry("callStaticDouble", doubleSignature, reinterpret_cast<void*>(&NativeCallDouble)),
        entry("callObject", objectSignature, reinterpret_cast<void*>(&NativeCallObject)),
        entry("callStaticObject", objectSignature, reinterpret_cast<void*>(&NativeCallObject)),
        {const_cast<char*>("notifyFinalize"), const_cast<char*>("()V"), reinterpret_cast<void*>(&NativeNotifyFinalize)},
    };
    if (env->RegisterNatives(static_cast<jclass>(mPeerClass), natives, 13) < 0) {
        LogError("JavaInterface::RegisterNatives failed");
        return false;
    }
    return true;
}

bool JavaInterface::InitTypes(void* environment)
{
    JNIEnv* env = static_cast<JNIEnv*>(environment);
    for (int32_t i = 0; i < mMarshallers.GetQuantity(); ++i) {
        JavaType* marshaller = *mMarshallers.At(i);
        if (marshaller == nullptr)
            continue;
        // A failure can show itself as a false result or as a pending exception, and both are
        // treated alike; the loop ends at the first one.
        const bool started = marshaller->Init(environment);
        const bool raised = env != nullptr && env->ExceptionCheck();
        if (!started || raised) {
            // Logged when the environment is this bridge's own thread's.
            if (raised && !CheckJavaException())
                env->ExceptionClear();
            const ScriptType* type = ScriptTypeTable::At(marshaller->GetScriptTypeIndex());
            LogError("InitTypes failed, type %s", type != nullptr ? type->name.GetText() : "null");
            return false;
        }
    }
    return true;
}

namespace {

// The registered type records, collected first: the walk over the record map
// keeps its state in the map, and the steps below look records up by name.
void CollectTypes(Array<const Rtti*>& types)
{
    for (const Rtti* type = Rtti::FirstRegistered(); type != nullptr; type = Rtti::NextRegistered())
        types.Append(type);
}

template <class T> bool Contains(const Array<T*>& list, const T* item)
{
    for (int32_t i = 0; i < list.GetQuantity(); ++i)
        if (*list.At(i) == item)
            return true;
    return false;
}

// The peer class of the type; null when the class path has none, in which
// case the type is simply not reachable from Java.
jclass FindPeerClass(JNIEnv* env, const Rtti& type, const char* step)
{
    jclass peerClass = env->FindClass(JavaInterface::GetJavaClassPath(type.GetName()).GetText());
    if (peerClass == nullptr) {
        // Clears the error FindClass raised for the absent class, so that the next lookup starts
        // without a pending exception.
        env->ExceptionClear();
        LogDebugTo(gLogFerix, "JavaInterface::%s(): no peer class for %s", step, type.GetName());
    }
    return peerClass;
}

} // namespace

bool JavaInterface::LinkMethods()
{
    JNIEnv* env = static_cast<JNIEnv*>(mEnvironment);
    Array<const Rtti*> types(0, 16);
    CollectTypes(types);
    for (int32_t t = 0; t < types.GetQuantity(); ++t) {
        const Rtti& type = **types.At(t);
        if (type.GetMethodQuantity() == 0)
            continue;
        jclass peerClass = FindPeerClass(env, type, "LinkMethods");
        if (peerClass == nullptr)
            continue;
        bool javaImplemented = false;
        for (int32_t i = 0; i < type.GetMethodQuantity(); ++i) {
            ScriptMethod* method = type.GetMethod(i);
            method->interfaceId = mInterfaceId;
            // The two directions are linked differently. A method implemented in Java gets a
            // callback object through which the engine calls it; a method of the engine has its id
            // written into a static field of the peer class, from where Java passes it to the
            // natives.
            if (method->scriptImplemented) {
                jmethodID javaMethod = nullptr;
                if (!method->isStatic) {
                    // Java implementations are looked up as methods without arguments or result. A
                    // missing one is logged and linked with a null id, which CallVoidJavaMethod
                    // ignores, so it does not stop the start.
                    javaMethod = env->GetMethodID(peerClass, MethodName(method), "()V");
                    if (javaMethod == nullptr) {
                        LogError("JavaInterface::LinkMethods(): method '%s', signature '%s' not found",
                                 MethodName(method), "()V");
                        CheckJavaException();
                    }
                }
                // Replaces the link an earlier run may have left; deleting null does nothing.
                delete static_cast<ScriptCallback*>(method->bridgeData);
                method->bridgeData = new JavaMethodLink(*this, reinterpret_cast<void*>(javaMethod));
                // Listed once even when the method is linked again, so ReleaseLinks meets it a
                // single time.
                if (!Contains(mLinkedMethods, method))
                    mLinkedMethods.Append(method);
                javaImplemented = true;
                continue;
            }
            const String fieldName = String("mMethodId_") + GetMethodIdName(*method);
            jfieldID field = env->GetStaticFieldID(peerClass, fieldName.GetText(), "I");
            // Unlike a missing Java implementation this ends the start with false, because the
            // peer class would have no id to call the method with.
            if (field == nullptr) {
                CheckJavaException();
                LogError("JavaInterface::LinkMethods(): RTTI class '%s': methodidfield %s not found (method name "
                         "'%s', return type '%s')",
                         type.GetName(), fieldName.GetText(), MethodName(method),
                         ScriptTypeTable::GetName(method->signature->GetReturnType()).GetText());
                env->DeleteLocalRef(peerClass);
                return false;
            }
            // The value Java later hands to the call natives, where Enter looks it up in the
            // method table.
            env->SetStaticIntField(peerClass, field, method->id);
        }
        if (javaImplemented) {
            // The walk delivers const records, but the factory is stored in the record itself. One
            // factory is made for a type, however many of its methods Java implements.
            Rtti& record = const_cast<Rtti&>(type);
            delete record.GetJavaFactory();
            record.SetJavaFactory(new JavaPeerFactory(*this));
            if (!Contains(mFactoryTypes, &record))
                mFactoryTypes.Append(&record);
        }
        env->DeleteLocalRef(peerClass);
    }
    return true;
}

bool JavaInterface::LinkAttributes()
{
    JNIEnv* env = static_cast<JNIEnv*>(mEnvironment);
    Array<const Rtti*> types(0, 16);
    CollectTypes(types);
    for (int32_t t = 0; t < types.GetQuantity(); ++t) {
        const Rtti& type = **types.At(t);
        if (type.GetClassAttributeQuantity() == 0)
            continue;
        jclass peerClass = FindPeerClass(env, type, "LinkAttributes");
        if (peerClass == nullptr)
            continue;
        // The id is the declaration's position on the record itself; bases
        // link their own declarations in their own peer classes.
        for (int32_t i = 0; i < type.GetClassAttributeQuantity(); ++i) {
            const String fieldName = String("mAttributeId_") + type.GetClassAttribute(i)->GetName();
            jfieldID field = env->GetStaticFieldID(peerClass, fieldName.GetText(), "I");
            if (field == nullptr) {
                CheckJavaException();
                LogError("JavaInterface::LinkAttributes failed, field %s.%s not found", type.GetName(),
                         fieldName.GetText());
                env->DeleteLocalRef(peerClass);
                return false;
            }
            // The third declaration of a type gets the value 2, whatever its bases declare.
            env->SetStaticIntField(peerClass, field, i);
        }
        env->DeleteLocalRef(peerClass);
    }
    return true;
}

void* JavaInterface::Create(Object* object)
{
    JNIEnv* env = static_cast<JNIEnv*>(GetThreadEnvironment());
    // PeerOf works through gCurrent, so a bridge that is not the current one must not create
    // peers. The result is the global reference kept in the object's slot and stays the bridge's
    // to delete.
    if (env == nullptr || object == nullptr || gCurrent != this)
        return nullptr;
    std::lock_guard<std::recursive_mutex> hold(mSyncLock);
    return PeerOf(env, object);
}

void JavaInterface::CallVoidJavaMethod(void* javaObject, void* methodId)
{
    JNIEnv* env = static_cast<JNIEnv*>(GetThreadEnvironment());
    if (env == nullptr || javaObject == nullptr || methodId == nullptr)
        return;
    // Natives the Java method reaches re-enter the lock on this thread.
    std::lock_guard<std::recursive_mutex> hold(mSyncLock);
    env->CallVoidMethod(static_cast<jobject>(javaObject), static_cast<jmethodID>(methodId));
    // Java exceptions do not unwind C++ code; one left pending would disturb the next JNI call on
    // this thread.
    CheckJavaException();
}

// Takes the bridge's callbacks and factories off the method and type records, which the bridge
// does not own. The pointers are set to null and the lists emptied, so the records keep nothing
// dangling and a second call finds nothing to do.
void JavaInterface::ReleaseLinks()
{
    for (int32_t i = 0; i < mLinkedMethods.GetQuantity(); ++i) {
        ScriptMethod* method = *mLinkedMethods.At(i);
        delete static_cast<ScriptCallback*>(method->bridgeData);
        method->bridgeData = nullptr;
    }
    mLinkedMethods.SetQuantity(0);
    for (int32_t i = 0; i < mFactoryTypes.GetQuantity(); ++i) {
        Rtti* type = *mFactoryTypes.At(i);
        delete type->GetJavaFactory();
        type->SetJavaFactory(nullptr);
    }
    mFactoryTypes.SetQuantity(0);
}

bool JavaInterface::InitSyncObject()
{
    JNIEnv* env = static_cast<JNIEnv*>(mEnvironment);
    jclass peerClass = static_cast<jclass>(mPeerClass);
    jfieldID field = env->GetStaticFieldID(peerClass, "syncObject", "Ljava/lang/Object;");
    if (field == nullptr)
        return false;
    jobject sync = env->GetStaticObjectField(peerClass, field);
    if (sync == nullptr)
        return false;
    jclass objectClass = env->FindClass("java/lang/Object");
    jmethodID notifyAll = objectClass != nullptr ? env->GetMethodID(objectClass, "notifyAll", "()V") : nullptr;
    if (notifyAll == nullptr)
        return false;
    mSyncObject = env->NewGlobalRef(sync);
    mNotifyAll = reinterpret_cast<void*>(notifyAll);
    // The starting thread leaves Initialize holding the lock, so natives on other threads wait
    // until Unlock is called.
    mSyncLock.lock();
    // A recursive mutex cannot be asked for its owner, so the holder is recorded for Lock, Unlock
    // and ReleaseVm to compare with.
    mHolder = std::this_thread::get_id();
    return true;
}

bool JavaInterface::RunStaticJavaMethod(const String& classPath, const String& name)
{
    JNIEnv* env = static_cast<JNIEnv*>(GetThreadEnvironment());
    if (env == nullptr)
        return false;
    // FindClass expects the name with slashes between its parts, not dots. The method must be
    // static, without arguments or result.
    jclass type = env->FindClass(classPath.GetText());
    jmethodID method = type != nullptr ? env->GetStaticMethodID(type, name.GetText(), "()V") : nullptr;
    if (method == nullptr) {
        CheckJavaException();
        LogError("JavaInterface::RunStaticJavaMethod: %s.%s not found", classPath.GetText(), name.GetText());
        env->DeleteLocalRef(type);
        return false;
    }
    env->CallStaticVoidMethod(type, method);
    env->DeleteLocalRef(type);
    // False also when the method ran but ended in an exception, which is logged and cleared here.
    return !CheckJavaException();
}

void JavaInterface::ReleaseVm()
{
    JNIEnv* env = static_cast<JNIEnv*>(mEnvironment);
    if (env != nullptr) {
        if (mPeerClass != nullptr)
            env->DeleteGlobalRef(static_cast<jobject>(mPeerClass));
        if (mSyncObject != nullptr)
            env->DeleteGlobalRef(static_cast<jobject>(mSyncObject));
        // The marshallers give up what they hold while the VM still exists; the same goes for the
        // global references above.
        for (int32_t i = 0; i < mOwned.GetQuantity(); ++i)
            (*mOwned.At(i))->Release();
        // The peers die with the VM: the engine objects they held are given
        // back, so they do not outlive the run as leaks.
        Array<Object*> held(0, 16);
        mHandles.RemoveAll(held);
        // The slots are emptied in a pass of their own before any reference is dropped, so an
        // object destroyed in the second pass meets no peer in its own slot or in that of another
        // held object.
        for (int32_t i = 0; i < held.GetQuantity(); ++i) {
            Object* object = *held.At(i);
            void** slot = object->GetScriptSlot(mInterfaceId);
            if (slot != nullptr && *slot != nullptr) {
                env->DeleteGlobalRef(static_cast<jobject>(*slot));
                *slot = nullptr;
            }
        }
        for (int32_t i = 0; i < held.GetQuantity(); ++i)
            (*held.At(i))->DecrementReferences();
        if (env->ExceptionCheck())
            env->ExceptionDescribe();
    }
    // Given up before the VM is destroyed: DestroyJavaVM waits for the remaining non-daemon Java
    // threads, and one of them blocked in a native on this lock would keep it waiting forever.
    if (mHolder == std::this_thread::get_id()) {
        mHolder = std::thread::id();
        mSyncLock.unlock();
    }
    if (mVm != nullptr)
        static_cast<JavaVM*>(mVm)->DestroyJavaVM();
    mEnvironment = nullptr;
    mVm = nullptr;
    // Cleared after the wait in DestroyJavaVM, during which a Java thread may still enter a native
    // that uses it. A bridge that is not the current one leaves the pointer alone.
    if (gCurrent == this)
        gCurrent = nullptr;
}

// Only the thread that holds the lock may give it up: a pause step on another
// thread must not release the main thread's lock.
void JavaInterface::Unlock()
{
    if (mHolder == std::this_thread::get_id()) {
        // Cleared while the lock is still held, so it cannot wipe out the entry of a thread that
        // takes the lock next.
        mHolder = std::thread::id();
        mSyncLock.unlock();
    }
    CheckJavaException();
}

void JavaInterface::Lock()
{
    CheckJavaException();
    // Does nothing before the VM is up or while a holder is recorded, so repeated calls do not
    // stack on the recursive mutex: after Lock, Lock, Unlock the lock is free. Otherwise the call
    // waits until natives on script threads have left.
    if (mEnvironment != nullptr && mHolder == std::thread::id()) {
        mSyncLock.lock();
        mHolder = std::this_thread::get_id();
    }
}

} // namespace Ro3
