/*
 * Generates Java source text from the engine's type records and keeps the written files in step
 * with them. A run first takes its own reference out of the existing base files, deleting those
 * nobody else lists, and then writes each type and puts the reference back. What is left without
 * the reference afterwards belongs to other runs. The body of a base class is built from the
 * type's attributes and methods, with the bridge's marshallers deciding the Java types and which
 * accessors and native calls appear. The order of clean-up before writing is essential, since the
 * reverse would strip the files just made.
 */
#include "app/java/JavaStubGenerator.h"

#include "app/java/JavaInterface.h"
#include "app/java/JavaType.h"
#include "core/files/FileRoutines.h"
#include "core/objects/AttributeDeclaration.h"
#include "core/objects/Object.h"
#include "core/objects/Rtti.h"
#include "core/objects/ScriptMethod.h"
#include "core/objects/ScriptTypes.h"
#include "core/system/Log.h"

#include <cctype>

namespace Ro3 {

namespace {

// Both strings are five characters long, and ReadReferences counts on that in its offsets.
const char* const kEntryOpen = "//###";
const char* const kEntryClose = "###//";

bool LoadText(const String& path, String& text)
{
    // LoadFile allocates the buffer and this function frees it. The size is passed on explicitly,
    // so the file needs no terminating zero. A load that yields no buffer counts as a failure.
    uint8_t* buffer = nullptr;
    int32_t size = 0;
    if (!LoadFile(path, buffer, size) || buffer == nullptr)
        return false;
    text = String(size, reinterpret_cast<const char*>(buffer));
    delete[] buffer;
    return true;
}

void SaveText(const String& path, const String& text)
{
    SaveFile(path, text.GetText(), text.GetLength());
}

// The character goes through unsigned char because toupper is undefined for the negative values a
// plain char can hold. An empty text comes back empty.
String Capitalised(const String& text)
{
    String result = text;
    if (!result.IsEmpty()) {
        char* first = const_cast<char*>(result.GetText());
        *first = static_cast<char>(std::toupper(static_cast<unsigned char>(*first)));
    }
    return result;
}

// An alias is an index into the type's alias list, so with two aliases only 0 and 1 are valid; a
// negative alias or an unknown type gives false.
bool HasValidAlias(const ScriptTypeRef& type)
{
    const ScriptType* entry = ScriptTypeTable::At(type.index);
    return entry != nullptr && type.alias >= 0 && type.alias < entry->aliases.GetQuantity();
}

int32_t IndexOf(const Array<String>& list, const String& text)
{
    for (int32_t i = 0; i < list.GetQuantity(); ++i)
        if (*list.At(i) == text)
            return i;
    return -1;
}

} // namespace

JavaStubGenerator::JavaStubGenerator(const JavaInterface& bridge, const String& referenceName,
                                     const String& sourceFolder)
    : mBridge(bridge),
      mBeginMarker("//###beginreferences###//"),
      mEndMarker("//###endreferences###//"),
      mReference(String(kEntryOpen) + referenceName + kEntryClose),
      mSourceFolder(sourceFolder)
{
}

void* JavaStubGenerator::Call(void* /*argument*/)
{
    return Generate() ? this : nullptr;
}

bool JavaStubGenerator::Generate()
{
    // The paths are joined by plain concatenation, so the folder must end in a separator. The
    // change stays in the member, and a second run finds the separator and adds none.
    const int32_t length = mSourceFolder.GetLength();
    if (length == 0 || (mSourceFolder.GetText()[length - 1] != '\\' && mSourceFolder.GetText()[length - 1] != '/'))
        mSourceFolder += "\\";
    CleanUp();
    // Collected first: writing a type must not disturb the walk over the records.
    Array<const Rtti*> types(0, 16);
    // Object itself passes the derivation test and has to be excluded by address. Its peer is the
    // class that the generated base classes extend, so generating it would make it its own
    // ancestor.
    for (const Rtti* type = Rtti::FirstRegistered(); type != nullptr; type = Rtti::NextRegistered())
        if (type->IsDerived(Object::TYPE) && type != &Object::TYPE)
            types.Append(type);
    for (int32_t i = 0; i < types.GetQuantity(); ++i)
        WriteType(**types.At(i));
    return true;
}

bool JavaStubGenerator::ReadReferences(const String& text, Array<String>& references, String& body) const
{
    const int32_t begin = text.FindString(mBeginMarker);
    if (begin < 0)
        return false;
    const int32_t listStart = begin + mBeginMarker.GetLength();
    const int32_t end = text.FindString(mEndMarker, listStart);
    if (end < 0)
        return false;
    // Mid takes the index of the last character wanted, hence end - 1. The list is cut out first
    // because the begin and end markers have the same form as an entry and would otherwise be read
    // as references.
    const String list = text.Mid(listStart, end - 1);
    int32_t position = 0;
    for (;;) {
        const int32_t open = list.FindString(kEntryOpen, position);
        if (open < 0)
            break;
        // The search starts behind the opener so that its own ### cannot be matched as part of a
        // closer. For "//###abc###//" at 0 the closer is found at 8, the entry runs from 0 to 12
        // and the next search starts at 13.
        const int32_t close = list.FindString(kEntryClose, open + 5);
        if (close < 0)
            break;
        references.Append(list.Mid(open, close + 4));
        position = close + 5;
    }
    // The blank lines the block ends with belong to the block, so a file
    // rewritten with its body does not gain a blank line each time.
    int32_t bodyStart = end + mEndMarker.GetLength();
    if (text.FindString("\n\n\n", bodyStart) == bodyStart)
        bodyStart += 3;
    body = text.MidFrom(bodyStart);
    return true;
}

// The three line breaks at the end must match the ones ReadReferences skips, or the body would
// shift with each rewrite.
String JavaStubGenerator::ReferenceBlock(const Array<String>& references) const
{
    String block = mBeginMarker + "\n";
    for (int32_t i = 0; i < references.GetQuantity(); ++i)
        block += *references.At(i) + "\n";
    return block + mEndMarker + "\n\n\n";
}

void JavaStubGenerator::CleanUp()
{
    Array<String> files(0, 16);
    ListFiles(mSourceFolder + "com/morvelund/quarn/ferix/Ro3/", "*.java", files, false);
    for (int32_t i = 0; i < files.GetQuantity(); ++i) {
        const String& path = *files.At(i);
        String text;
        // Files that cannot be read or carry no reference block are left alone. This protects the
        // plain classes, which are written without markers and may hold hand-written code.
        if (!LoadText(path, text))
            continue;
        Array<String> references(0, 1);
        String body;
        if (!ReadReferences(text, references, body))
            continue;
        // A file listing A and B is saved with B alone when A runs, and WriteType appends A again
        // if the type still exists. A file listing only A is deleted, which removes the base
        // classes of types that are gone.
        const int32_t own = IndexOf(references, mReference);
        if (own >= 0)
            references.RemoveAt(own);
        if (references.GetQuantity() == 0)
            DeleteFile(path);
        else
            SaveText(path, ReferenceBlock(references) + body);
    }
}

void JavaStubGenerator::WriteType(const Rtti& type)
{
    // Only the type name's dots become folders; dots of the source folder stay.
    String typePath = type.GetName();
    typePath.ReplaceChar('.', '\\');
    // "Ro3.Node" gives com\morvelund\quarn\ferix\Ro3\NodeFerixbase.java for the base class and
    // Node.java beside it for the plain class.
    const String path = mSourceFolder + "com\\morvelund\\quarn\\ferix\\" + typePath;
    const String basePath = path + "Ferixbase.java";
    const String classPath = path + ".java";

    Array<String> references(0, 1);
    String existing;
    // After the clean-up this finds the references of other runs, which must survive the rewrite.
    // Only the old body is dropped. A missing file or one without markers leaves the list empty.
    if (LoadText(basePath, existing)) {
        String ignoredBody;
        ReadReferences(existing, references, ignoredBody);
    }
    if (IndexOf(references, mReference) < 0)
        references.Append(mReference);
    SaveText(basePath, ReferenceBlock(references) + GenerateBaseBody(type));

    // A negative size is taken to mean that the file does not exist. An existing class is never
    // overwritten, whatever it contains.
    if (GetFileSize(classPath) < 0) {
        const String name = type.GetName();
        const String className = name.MidFrom(name.FindLast('.') + 1);
        String packageLine = "package com.morvelund.quarn.ferix";
        if (name.FindLast('.') > 0)
            packageLine += String(".") + name.Mid(0, name.FindLast('.') - 1);
        packageLine += ";";
        SaveText(classPath, packageLine + "\n\npublic class " + className + " extends " + className + "Ferixbase{\n}\n");
    }
}

String JavaStubGenerator::GenerateBaseBody(const Rtti& type) const
{
    const String name = type.GetName();
    // For "Ro3.Node" the last dot is at 3, so the class name starts at 4 and Mid(0, 2) gives the
    // package part "Ro3". For a name without a dot the code relies on -1, which makes the whole
    // name the class name and adds no package part.
    const int32_t lastDot = name.FindLast('.');
    const String className = name.MidFrom(lastDot + 1);
    String text = "package com.morvelund.quarn.ferix";
    if (lastDot > 0)
        text += String(".") + name.Mid(0, lastDot - 1);
    text += String(";\n\npublic abstract class ") + className +
            "Ferixbase extends com.morvelund.quarn.ferix.Ro3.Object {\n";
    for (int32_t i = 0; i < type.GetClassAttributeQuantity(); ++i)
        text += GenerateAttribute(*type.GetClassAttribute(i));
    for (int32_t i = 0; i < type.GetMethodQuantity(); ++i)
        text += GenerateMethod(*type.GetMethod(i));
    return text + "}";
}

String JavaStubGenerator::JavaTypeOf(const ScriptTypeRef& type) const
{
    const JavaType* marshaller = mBridge.GetMarshaller(type.index);
    if (marshaller == nullptr)
        return String();
    // The alias only matters for object types: a valid one names a more specific peer class than
    // the marshaller's general one, which spares the Java caller a cast.
    if (marshaller->IsValueType() || !HasValidAlias(type))
        return marshaller->GetJavaTypeName();
    return String(kJavaPeerPackage) + ScriptTypeTable::GetName(type);
}

// Writes the id field in every case and then as much access as the type allows. Without a script
// type there is only a getter for the attribute object itself. With a script type but no
// marshaller there is no accessor at all. Otherwise a getter and a setter reach the value through
// the attribute object.
String JavaStubGenerator::GenerateAttribute(const AttributeDeclaration& declaration) const
{
    const String& name = declaration.GetName();
    const String attrClass = String(kJavaPeerPackage) + declaration.GetAttributeType().GetName();
    const String idField = String("mAttributeId_") + name;
    String text = String("\tprivate static int ") + idField + ";\n";
    const ScriptTypeRef* scriptType = declaration.GetScriptType();
    if (scriptType == nullptr) {
        text += String("\t") + attrClass + " get" + name + "() {\n";
        text += String("\t\treturn (") + attrClass + ")getAttribute(" + idField + ");\n";
        text += "\t}\n\n";
        return text;
    }
    if (mBridge.GetMarshaller(scriptType->index) == nullptr) {
        LogInfo("No java impementation found for %s.", name.GetText());
        return text;
    }
    const String javaType = JavaTypeOf(*scriptType);
    const String attrLine = String("\t\t") + attrClass + " attr = (" + attrClass + ") getAttribute(" + idField + ");\n";
    text += String("\t") + javaType + " get" + name + "() {\n";
    text += attrLine;
    text += String("\t\treturn (") + javaType + ")attr.get();\n";
    text += "\t}\n\n";
    text += String("\t void set") + name + "(" + javaType + " val) {\n";
    text += attrLine;
    text += "\t\tattr.set(val);\n";
    text += "\t}\n\n";
    return text;
}

// Builds a Java method that passes its id field and its arguments to a native named after the
// return type. For the static "void nextMessageLoopIteration()" the call is
// callStaticVoid(mMethodId_void_nextMessageLoopIteration, null).
String JavaStubGenerator::GenerateMethod(const ScriptMethod& method) const
{
    const MethodSignature& signature = *method.signature;
    const ScriptTypeRef& returnType = signature.GetReturnType();
    const String staticPart = method.isStatic ? "Static" : "";
    const JavaType* marshaller = mBridge.GetMarshaller(returnType.index);
    String javaType;
    String native;
    bool returnsValue = true;
    // A return type without a marshaller, such as void, gets no return statement, and its script
    // name serves as the Java type.
    if (marshaller == nullptr) {
        javaType = ScriptTypeTable::GetName(returnType);
        native = String("call") + staticPart + Capitalised(javaType);
        returnsValue = false;
    } else if (marshaller->IsValueType()) {
        javaType = marshaller->GetJavaTypeName();
        native = String("call") + staticPart + Capitalised(javaType);
    } else {
        // All object types share one native, so the generated return statement casts its result to
        // the peer class.
        javaType = JavaTypeOf(returnType);
        native = String("call") + staticPart + "Object";
    }
    const String idField = String("mMethodId_") + JavaInterface::GetMethodIdName(method);

    String text = String("\tprivate static int ") + idField + ";" + "\n";
    text += String("\tpublic ") + (method.isStatic ? "static " : "") + javaType + " " + signature.GetName() + "(";
    // The names are gathered while the parameter list is written, because they are needed again in
    // the same order for the argument array.
    String argumentNames;
    for (int32_t i = 0; i < signature.GetArgumentQuantity(); ++i) {
        const MethodArgument& argument = *signature.GetArgument(i);
        if (i > 0) {
            text += ", ";
            argumentNames += ", ";
        }
        text += JavaTypeOf(argument.type) + " " + argument.name;
        argumentNames += argument.name;
    }
    text += ") {\n";
    text += "\t\t/*synchronized( syncObject )*/ {\n";
    text += "\t\t\t";
    if (returnsValue)
        text += String("return (") + javaType + ") ";
    text += native + "(" + idField + ", ";
    // The natives take the arguments as one Object array, into which the Java compiler boxes
    // primitive values. A method without arguments passes null instead of an empty array.
    if (signature.GetArgumentQuantity() > 0)
        text += String("new java.lang.Object[] { ") + argumentNames + " }";
    else
        text += "null";
    text += ");\n";
    text += "\t\t}\n\t}\n\n";
    return text;
}

} // namespace Ro3
