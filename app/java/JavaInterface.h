#pragma once
// The Java bridge: the marshallers of the script types, indexed by script type
// index, and the names under which the Java side finds an engine type's peer
// class and a script method's id field. It also makes the generator of the
// peer classes' Java sources.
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
class ScriptCallback;
class ScriptMethod;

class JavaInterface {
public:
    // Registers the marshallers of "int", "float", "double", "bool",
    // "Ro3.Object", "String" and "Ro3.Vector3f".
    JavaInterface(int32_t interfaceId, const String& classPath);
    JavaInterface(const JavaInterface&) = delete;
    JavaInterface& operator=(const JavaInterface&) = delete;
    ~JavaInterface();

    // Takes the marshaller (the bridge owns it); an unknown script type name is
    // logged and the marshaller dropped.
    void RegisterType(const String& name, JavaType* marshaller);
    // The marshaller of the script type index; null when there is none.
    JavaType* GetMarshaller(int32_t scriptTypeIndex) const;

    // Starts the VM with the class path (binding the VM library on first use),
    // registers the natives of the peer class and takes the sync lock for the
    // calling thread. False, logged, when any step fails. The debugger agent
    // (loopback only) and the VM's JNI checks run only in developer mode.
    bool Initialize();
    void SetDeveloperMode(bool on) { mDeveloperMode = on; }
    // The sync lock: held by the main thread except inside the pause step.
    void Unlock();
    void Lock();
    // Logs and clears a pending Java exception; true when there was one.
    bool CheckJavaException();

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
    JavaHandleTable& GetHandles() { return mHandles; }
    std::recursive_mutex& GetSyncLock() { return mSyncLock; }

    int32_t GetInterfaceId() const { return mInterfaceId; }
    const String& GetClassPath() const { return mClassPath; }

    // A new generator writing under the source folder; the caller deletes it.
    ScriptCallback* CreateStubGenerator(const String& reference, const String& sourceFolder);

    // "com/morvelund/quarn/ferix/" + the type name with '.' as '/'.
    static String GetJavaClassPath(const String& typeName);
    // Return type name, method name and argument type names joined by '_',
    // every '.' as '_': the suffix of the peer class's method-id field.
    static String GetMethodIdName(const ScriptMethod& method);

private:
    void ReleaseVm();
    bool RegisterNatives();
    bool LinkMethods();
    bool InitSyncObject();
    void InitTypes();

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
};

} // namespace Ro3
