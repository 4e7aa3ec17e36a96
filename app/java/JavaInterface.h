#pragma once
// The Java bridge: the marshallers of the script types, indexed by script type
// index, and the names under which the Java side finds an engine type's peer
// class and a script method's id field. It also makes the generator of the
// peer classes' Java sources.
#include "core/containers/Array.h"
#include "core/text/String.h"

#include <cstdint>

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
    int32_t mInterfaceId;
    String mClassPath;
    Array<JavaType*> mMarshallers;
    // Every marshaller registered, also those a later one replaced.
    Array<JavaType*> mOwned;
};

} // namespace Ro3
