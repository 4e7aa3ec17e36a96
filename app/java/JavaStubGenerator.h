#pragma once
// Writes the Java peer classes of the engine types as sources: for each type
// an abstract base class ("<Name>Ferixbase") that every run rewrites, with the
// id fields the bridge sets at link time and the methods calling its natives,
// and a class with the plain name, created once and then left to hand-written
// code. Runs for different modules can share one source tree: each base file
// lists, between marker lines, the reference names of the runs that made it,
// and a run takes its name off the files it no longer makes.
#include "app/java/ScriptCallback.h"
#include "core/containers/Array.h"
#include "core/text/String.h"

namespace Ro3 {

class AttributeDeclaration;
class JavaInterface;
class Rtti;
class ScriptMethod;
struct ScriptTypeRef;

class JavaStubGenerator : public ScriptCallback {
public:
    JavaStubGenerator(const JavaInterface& bridge, const String& referenceName, const String& sourceFolder);

    // Generate; the argument is not used. The generator itself when it
    // succeeded, null when it failed.
    void* Call(void* argument) override;
    // Cleans up and writes the files of every engine type; always true.
    bool Generate();

    // The reference entries of a file's text; false when it lacks either
    // marker. The body is what follows the reference block.
    bool ReadReferences(const String& text, Array<String>& references, String& body) const;
    // The base class's text after the reference block.
    String GenerateBaseBody(const Rtti& type) const;
    String GenerateAttribute(const AttributeDeclaration& declaration) const;
    String GenerateMethod(const ScriptMethod& method) const;

private:
    void CleanUp();
    void WriteType(const Rtti& type);
    String ReferenceBlock(const Array<String>& references) const;
    // The Java type of a script type: the marshaller's name for value types,
    // the peer class of a valid alias, else the marshaller's name; empty
    // without a marshaller.
    String JavaTypeOf(const ScriptTypeRef& type) const;

    const JavaInterface& mBridge;
    String mBeginMarker;
    String mEndMarker;
    String mReference;
    String mSourceFolder;
};

} // namespace Ro3
