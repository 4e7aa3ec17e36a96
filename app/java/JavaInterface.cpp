/*
 * Keeps the table that leads from a script type to its Java marshaller, and derives the names
 * shared with the Java side. The constructor fills the table through RegisterType, so the script
 * types must already be in ScriptTypeTable by then. The stub generator later reads the table and
 * takes its method-id field names from here. The script methods for frame stepping are registered
 * separately, by a start-up initializer.
 */
#include "app/java/JavaInterface.h"

#include "app/java/JavaStubGenerator.h"
#include "app/java/JavaType.h"
#include "app/system/System.h"
#include "core/objects/ScriptMethod.h"
#include "core/objects/ScriptTypes.h"
#include "core/objects/StartupPhases.h"
#include "core/system/Log.h"

namespace Ro3 {

// No factory: the start function makes the bridge, never an object file.
RO3_IMPLEMENT_RTTI(JavaInterface, "Ro3.JavaInterface", FerixInterface);

namespace {

// Java code steps the game frame by frame: it pauses the run loop, then lets
// one frame run at a time while it waits in the pause step.
void NextMessageLoopIteration()
{
    if (System* system = GetSystem())
        system->RequestPause();
}

void SetMessageLoopSync()
{
    if (System* system = GetSystem())
        system->SetPaused(true);
}

} // namespace

void JavaInterface::RegisterScriptMethods()
{
    TYPE.RegisterStaticMethod(&NextMessageLoopIteration, "void nextMessageLoopIteration()");
    TYPE.RegisterStaticMethod(&SetMessageLoopSync, "void setMessageLoopSync()");
}
RO3_REGISTER_INITIALIZER(&JavaInterface::RegisterScriptMethods, 2);

JavaInterface::JavaInterface(int32_t interfaceId, const String& classPath)
    : mInterfaceId(interfaceId), mClassPath(classPath), mMarshallers(0, 1), mOwned(0, 1), mLinkedMethods(0, 1),
      mFactoryTypes(0, 1)
{
    RegisterType("int", new TypeInt);
    RegisterType("float", new TypeFloat);
    RegisterType("double", new TypeDouble);
    RegisterType("bool", new TypeBool);
    RegisterType("Ro3.Object", new TypeObject);
    RegisterType("String", new TypeString);
    RegisterType("Ro3.Vector3f", new TypeVector3f);
}

// The links go first because they hold a reference to this bridge. The marshallers go last, and
// from mOwned instead of the lookup table, so that replaced ones are deleted too and gaps need no
// check.
JavaInterface::~JavaInterface()
{
    ReleaseLinks();
    ReleaseVm();
    for (int32_t i = 0; i < mOwned.GetQuantity(); ++i)
        delete *mOwned.At(i);
}

void JavaInterface::RegisterType(const String& name, JavaType* marshaller)
{
    const ScriptTypeRef type = ScriptTypeTable::FindByName(name);
    if (type.index < 0) {
        LogError("JavaInterface::RegisterType failed, type '%s' unknown", name.GetText());
        delete marshaller;
        return;
    }
    // The table is indexed directly by type index and grows with null gaps: index 7 on an empty
    // table appends eight entries, 0 to 7. GetMarshaller returns those nulls for types without a
    // marshaller.
    while (mMarshallers.GetQuantity() <= type.index)
        mMarshallers.Append(nullptr);
    *mMarshallers.At(type.index) = marshaller;
    marshaller->SetScriptTypeIndex(type.index);
    mOwned.Append(marshaller);
}

JavaType* JavaInterface::GetMarshaller(int32_t scriptTypeIndex) const
{
    if (scriptTypeIndex < 0 || scriptTypeIndex >= mMarshallers.GetQuantity())
        return nullptr;
    return *mMarshallers.At(scriptTypeIndex);
}

ScriptCallback* JavaInterface::CreateStubGenerator(const String& reference, const String& sourceFolder)
{
    return new JavaStubGenerator(*this, reference, sourceFolder);
}

String JavaInterface::GetJavaClassPath(const String& typeName)
{
    String path = typeName;
    path.ReplaceChar('.', '/');
    return String("com/morvelund/quarn/ferix/") + path;
}

// The argument types are part of the name so that overloads get different fields. A method "int
// f(Ro3.Vector3f v, float w)" gives "int_f_Ro3_Vector3f_float". The generated sources use this
// name, so a change here also calls for generating them again.
String JavaInterface::GetMethodIdName(const ScriptMethod& method)
{
    const MethodSignature& signature = *method.signature;
    String name = ScriptTypeTable::GetName(signature.GetReturnType()) + "_" + signature.GetName();
    for (int32_t i = 0; i < signature.GetArgumentQuantity(); ++i)
        name += String("_") + ScriptTypeTable::GetName(signature.GetArgument(i)->type);
    name.ReplaceChar('.', '_');
    return name;
}

} // namespace Ro3
