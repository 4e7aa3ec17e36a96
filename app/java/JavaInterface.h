#pragma once
// The Java bridge: the marshallers of the script types, indexed by script type
// index, and the names under which the Java side finds an engine type's peer
// class and a script method's id field. It also makes the generator of the
// peer classes' Java sources.
#include "app/java/FerixInterface.h"
#include "app/java/JavaHandleTable.h"
#include "core/containers/Array.h"
#include "core/text/String.h"

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <thread>

namespace Ro3 {

class JavaType;
class Rtti;
class ScriptCallback;
class ScriptMethod;

class JavaInterface : public FerixInterface {
    RO3_DECLARE_RTTI
public:
    // Registers the marshallers of "int", "float", "double", "bool",
    // "Ro3.Object", "String" and "Ro3.Vector3f".
    JavaInterface(int32_t interfaceId, const String& classPath);
    ~JavaInterface() override;

    // Takes the marshaller (the bridge owns it); an unknown script type name is
    // logged and the marshaller dropped.
    void RegisterType(const String& name, JavaType* marshaller);
    // The marshaller of the script type index; null when there is none.
    JavaType* GetMarshaller(int32_t scriptTypeIndex) const;

    // Starts the VM with the class path (binding the VM library on first use),
    // starts the marshallers, registers the natives of the peer class, links
    // script methods and class attributes to the peer classes' id fields (and
    // Java-implemented methods to their Java methods) and takes the sync lock
    // for the calling thread. False, logged, when any step fails. The debugger agent
    // (loopback only) and the VM's JNI checks run only in developer mode.
    bool Initialize() override;
    void SetDeveloperMode(bool on) { mDeveloperMode = on; }
    // The sync lock: held by the main thread except inside the pause step.
    void Unlock() override;
    void Lock() override;
    // Logs and clears a Java exception pending on the calling thread; true
    // when there was one.
    bool CheckJavaException();

    // Runs Init of every marshaller with the environment; the first that fails
    // (or leaves a Java exception) is logged and ends the loop. False then.
    bool InitTypes(void* environment);

    // The Java peer of the engine object (a global reference the object's
    // script slot keeps): the one it has, else a new one of its type's peer
    // class holding one reference of the object. Null for null or when the
    // peer class is missing.
    void* Create(Object* object);
    // Calls a void, argument-less Java method on the Java object; an exception
    // it throws is logged and cleared.
    void CallVoidJavaMethod(void* javaObject, void* methodId);

    // Calls a static void, argument-less Java method of the class (a path such
    // as "com/morvelund/quarn/ferix/Ro3/Node"); false when it is missing or
    // throws (the exception is logged and cleared).
    bool RunStaticJavaMethod(const String& classPath, const String& name);

    // The VM's start options in order; "vfprintf" stands for the output hook.
    static void GetVmOptions(const String& classPath, bool developerMode, Array<String>& options);

    // The VM's output: formats into 4096 bytes (cut beyond) and logs the text
    // at info level on "ferix"; the formatted length.
    static int VfprintfHook(FILE* stream, const char* format, va_list arguments);

    // The bridge the natives reach; null when none exists.
    static JavaInterface* GetCurrent();
    // The JNI environment of the thread that started the VM (null before).
    void* GetEnvironment() const { return mEnvironment; }
    // The JNI environment of the calling thread; null when it is not attached
    // to the VM or no VM runs.
    void* GetThreadEnvironment() const;
    JavaHandleTable& GetHandles() { return mHandles; }
    std::recursive_mutex& GetSyncLock() { return mSyncLock; }

    int32_t GetInterfaceId() const { return mInterfaceId; }
    const String& GetClassPath() const { return mClassPath; }

    // A new generator writing under the source folder; the caller deletes it.
    ScriptCallback* CreateStubGenerator(const String& reference, const String& sourceFolder) override;

    // "com/morvelund/quarn/ferix/" + the type name with '.' as '/'.
    static String GetJavaClassPath(const String& typeName);
    // Return type name, method name and argument type names joined by '_',
    // every '.' as '_': the suffix of the peer class's method-id field.
    static String GetMethodIdName(const ScriptMethod& method);

    // The bridge's own script methods: Java steps the run loop frame by frame.
    static void RegisterScriptMethods();

private:
    void ReleaseVm();
    void ReleaseLinks();
    bool RegisterNatives();
    bool LinkMethods();
    bool LinkAttributes();
    bool InitSyncObject();

    void* mEnvironment = nullptr;
    void* mVm = nullptr;
    void* mPeerClass = nullptr;
    void* mSyncObject = nullptr;
    void* mNotifyAll = nullptr;
    bool mDeveloperMode = false;
    // The thread holding the sync lock between pause steps (none: no thread).
    std::thread::id mHolder;
    std::recursive_mutex mSyncLock;
    JavaHandleTable mHandles;
    int32_t mInterfaceId;
    String mClassPath;
    Array<JavaType*> mMarshallers;
    // Every marshaller registered, also those a later one replaced.
    Array<JavaType*> mOwned;
    // The links of Java-implemented methods and the peer factories this bridge
    // hung on methods and type records; taken off again when it goes.
    Array<ScriptMethod*> mLinkedMethods;
    Array<Rtti*> mFactoryTypes;
};

} // namespace Ro3
