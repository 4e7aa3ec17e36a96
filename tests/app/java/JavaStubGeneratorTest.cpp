/*
 * Checks the Java source text produced for engine types, and the names and marshallers the bridge
 * hands out for it. DeclareSample puts one sample type into the engine's type tables, then a
 * JavaStubGenerator built over a JavaInterface returns a class body as text or writes a tree of
 * files below a TempFolder. Block builds the reference header expected at the top of a base class
 * file, and Text and Exists read the result back. Generated text is compared as a whole, so a
 * changed blank is enough to fail a test.
 */
#include "app/java/JavaStubGenerator.h"

#include "app/java/JavaInterface.h"
#include "app/java/JavaType.h"
#include "core/math/MathTypes.h"
#include "core/objects/AttributeCollections.h"
#include "core/objects/AttributeDeclaration.h"
#include "core/objects/AttributeMath.h"
#include "core/objects/AttributeValues.h"
#include "core/objects/Object.h"
#include "core/objects/Ptr.h"
#include "core/objects/ScriptMethod.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace JavaStubGeneratorTestLocal {

using namespace Ro3;

namespace {

// A small engine type with one attribute of each kind the generator tells
// apart and methods for each way of calling and returning.
class StubSample : public Object {
    RO3_DECLARE_RTTI
public:
    int32_t count = 0;
    Ptr<StubSample> next;
    Array<int32_t> marks;
    Vector2f spot;
};
RO3_IMPLEMENT_RTTI(StubSample, "Test.StubSample", Object);

// These functions give the registrations a native signature to go with the script one, and no test
// here calls them. Plain results such as int and bool come back directly, while objects, strings
// and vectors go through a result pointer that stands right after the object, ahead of the script
// arguments, as in SampleNext.
int32_t SampleCount() { return 0; }
void SampleReset(int32_t, double, const char*) {}
void SampleNext(StubSample*, Object** result, int32_t) { *result = nullptr; }
bool SampleIsFast(StubSample*, float) { return false; }
void SampleWhere(StubSample*, float* result) { result[0] = result[1] = result[2] = 0.0f; }
void SampleLabel(StubSample*, String* result) { *result = "x"; }

// Each test that looks at StubSample calls this first, so it also works when run alone or in
// another order. The type belongs to the whole process, and without the flag a second call would
// register its attributes and methods again.
void DeclareSample()
{
    static bool declared = false;
    if (declared)
        return;
    declared = true;
    // The order of these calls is the order of the members in kSampleBody: Count, Next, Marks and
    // Spot first, then the methods from count to label. Moving or adding a line here means
    // changing that text too.
    DeclareClassAttribute<AttributeInt>(StubSample::TYPE, "Count", 0, &StubSample::count);
    DeclareClassAttribute<AttributeObject>(StubSample::TYPE, "Next", 1, &StubSample::next, 2, "Test.StubSample");
    DeclareClassAttribute<AttributeArray>(StubSample::TYPE, "Marks", 2, &StubSample::marks);
    DeclareClassAttribute<AttributeVector2f>(StubSample::TYPE, "Spot", 3, &StubSample::spot);
    StubSample::TYPE.RegisterStaticMethod(&SampleCount, "int count()");
    StubSample::TYPE.RegisterStaticMethod(&SampleReset, "void reset(int level, double weight, String label)");
    StubSample::TYPE.RegisterMethod(&SampleNext, "Test.StubSample next(int i)");
    StubSample::TYPE.RegisterMethod(&SampleIsFast, "bool isFast(float limit)");
    StubSample::TYPE.RegisterMethod(&SampleWhere, "Ro3.Vector3f where()");
    StubSample::TYPE.RegisterMethod(&SampleLabel, "String label()");
}

// Count and Next are unwrapped: their getters return the value itself and a setter follows. Marks
// and Spot hand out the attribute object instead and get no setter. A method id field is named
// after the script signature without its parameter names, so "void reset(int level, double weight,
// String label)" becomes mMethodId_void_reset_int_double_String. It keeps script names such as
// bool and String where the Java signature beside it says boolean and java.lang.String. There is
// no line break after the last brace.
const char* const kSampleBody =
    "package com.morvelund.quarn.ferix.Test;\n"
    "\n"
    "public abstract class StubSampleFerixbase extends com.morvelund.quarn.ferix.Ro3.Object {\n"
    "\tprivate static int mAttributeId_Count;\n"
    "\tint getCount() {\n"
    "\t\tcom.morvelund.quarn.ferix.Ro3.AttributeInt attr = (com.morvelund.quarn.ferix.Ro3.AttributeInt) "
    "getAttribute(mAttributeId_Count);\n"
    "\t\treturn (int)attr.get();\n"
    "\t}\n"
    "\n"
    "\t void setCount(int val) {\n"
    "\t\tcom.morvelund.quarn.ferix.Ro3.AttributeInt attr = (com.morvelund.quarn.ferix.Ro3.AttributeInt) "
    "getAttribute(mAttributeId_Count);\n"
    "\t\tattr.set(val);\n"
    "\t}\n"
    "\n"
    "\tprivate static int mAttributeId_Next;\n"
    "\tcom.morvelund.quarn.ferix.Test.StubSample getNext() {\n"
    "\t\tcom.morvelund.quarn.ferix.Ro3.AttributeObject attr = (com.morvelund.quarn.ferix.Ro3.AttributeObject) "
    "getAttribute(mAttributeId_Next);\n"
    "\t\treturn (com.morvelund.quarn.ferix.Test.StubSample)attr.get();\n"
    "\t}\n"
    "\n"
    "\t void setNext(com.morvelund.quarn.ferix.Test.StubSample val) {\n"
    "\t\tcom.morvelund.quarn.ferix.Ro3.AttributeObject attr = (com.morvelund.quarn.ferix.Ro3.AttributeObject) "
    "getAttribute(mAttributeId_Next);\n"
    "\t\tattr.set(val);\n"
    "\t}\n"
    "\n"
    "\tprivate static int mAttributeId_Marks;\n"
    "\tcom.morvelund.quarn.ferix.Ro3.AttributeArray getMarks() {\n"
    "\t\treturn (com.morvelund.quarn.ferix.Ro3.AttributeArray)getAttribute(mAttributeId_Marks);\n"
    "\t}\n"
    "\n"
    "\tprivate static int mAttributeId_Spot;\n"
    "\tcom.morvelund.quarn.ferix.Ro3.AttributeVector2f getSpot() {\n"
    "\t\treturn (com.morvelund.quarn.ferix.Ro3.AttributeVector2f)getAttribute(mAttributeId_Spot);\n"
    "\t}\n"
    "\n"
    "\tprivate static int mMethodId_int_count;\n"
    "\tpublic static int count() {\n"
    "\t\t/*synchronized( syncObject )*/ {\n"
    "\t\t\treturn (int) callStaticInt(mMethodId_int_count, null);\n"
    "\t\t}\n"
    "\t}\n"
    "\n"
    "\tprivate static int mMethodId_void_reset_int_double_String;\n"
    "\tpublic static void reset(int level, double weight, java.lang.String label) {\n"
    "\t\t/*synchronized( syncObject )*/ {\n"
    "\t\t\tcallStaticVoid(mMethodId_void_reset_int_double_String, new java.lang.Object[] { level, weight, label "
    "});\n"
    "\t\t}\n"
    "\t}\n"
    "\n"
    "\tprivate static int mMethodId_Test_StubSample_next_int;\n"
    "\tpublic com.morvelund.quarn.ferix.Test.StubSample next(int i) {\n"
    "\t\t/*synchronized( syncObject )*/ {\n"
    "\t\t\treturn (com.morvelund.quarn.ferix.Test.StubSample) callObject(mMethodId_Test_StubSample_next_int, new "
    "java.lang.Object[] { i });\n"
    "\t\t}\n"
    "\t}\n"
    "\n"
    "\tprivate static int mMethodId_bool_isFast_float;\n"
    "\tpublic boolean isFast(float limit) {\n"
    "\t\t/*synchronized( syncObject )*/ {\n"
    "\t\t\treturn (boolean) callBoolean(mMethodId_bool_isFast_float, new java.lang.Object[] { limit });\n"
    "\t\t}\n"
    "\t}\n"
    "\n"
    "\tprivate static int mMethodId_Ro3_Vector3f_where;\n"
    "\tpublic com.morvelund.quarn.ferix.Ro3.Vector3f where() {\n"
    "\t\t/*synchronized( syncObject )*/ {\n"
    "\t\t\treturn (com.morvelund.quarn.ferix.Ro3.Vector3f) callObject(mMethodId_Ro3_Vector3f_where, null);\n"
    "\t\t}\n"
    "\t}\n"
    "\n"
    "\tprivate static int mMethodId_String_label;\n"
    "\tpublic java.lang.String label() {\n"
    "\t\t/*synchronized( syncObject )*/ {\n"
    "\t\t\treturn (java.lang.String) callObject(mMethodId_String_label, null);\n"
    "\t\t}\n"
    "\t}\n"
    "\n"
    "}";

// The class meant for hand edits starts out empty on top of the generated base. It carries no
// reference block, so a file is compared with this string alone, and unlike the base body it ends
// with a line break.
const char* const kSampleClass = "package com.morvelund.quarn.ferix.Test;\n"
                                 "\n"
                                 "public class StubSample extends StubSampleFerixbase{\n"
                                 "}\n";

std::string Text(const TempFolder& folder, const std::string& relative)
{
    const std::vector<uint8_t> bytes = folder.Read(relative);
    return std::string(bytes.begin(), bytes.end());
}

// Block({"core"}) gives the begin marker, one line with core between hash marks, the end marker
// and two blank lines, ready for the class body to be appended. Names keep the order given, which
// lets a test check their order in the file.
std::string Block(std::initializer_list<const char*> references)
{
    std::string block = "//###beginreferences###//\n";
    for (const char* reference : references)
        block += std::string("//###") + reference + "###//\n";
    return block + "//###endreferences###//\n\n\n";
}

// Path() is joined to the relative name without a separator, so it has to end with one itself.
bool Exists(const TempFolder& folder, const std::string& relative)
{
    return std::filesystem::exists(folder.Path() + relative);
}

const char* const kSampleBase = "com/morvelund/quarn/ferix/Test/StubSampleFerixbase.java";
const char* const kSampleFile = "com/morvelund/quarn/ferix/Test/StubSample.java";

} // namespace

TEST(JavaStubGenerator, BaseClassOfSampleType)
{
    DeclareSample();
    JavaInterface bridge(0, "");
    JavaStubGenerator generator(bridge, "core", "/unused");
    // With a std::string on one side EXPECT_EQ compares characters, where two plain char pointers
    // would be compared by address. The body comes without the reference block, which appears only
    // in the written file.
    EXPECT_EQ(std::string(generator.GenerateBaseBody(StubSample::TYPE).GetText()), kSampleBody);
}

TEST(JavaStubGenerator, WritesBaseAndClassFilesOfEveryType)
{
    DeclareSample();
    TempFolder folder;
    JavaInterface bridge(0, "");
    JavaStubGenerator generator(bridge, "core", folder.Path().c_str());
    EXPECT_TRUE(generator.Generate());
    EXPECT_EQ(Text(folder, kSampleBase), Block({"core"}) + kSampleBody);
    EXPECT_EQ(Text(folder, kSampleFile), kSampleClass);
    // Types of the engine are written too, but never the hand-written root.
    EXPECT_TRUE(Exists(folder, "com/morvelund/quarn/ferix/Ro3/AttributeIntFerixbase.java"));
    EXPECT_FALSE(Exists(folder, "com/morvelund/quarn/ferix/Ro3/ObjectFerixbase.java"));
    EXPECT_FALSE(Exists(folder, "com/morvelund/quarn/ferix/Ro3/Object.java"));
}

TEST(JavaStubGenerator, SecondRunKeepsReferencesAndHandWrittenClass)
{
    DeclareSample();
    TempFolder folder;
    JavaInterface bridge(0, "");
    // The base file already names core and holds an outdated body. The run has to replace the body
    // and keep the name once, while the class file, which has no markers, must come through
    // untouched.
    folder.Write(kSampleBase, Block({"core"}) + "stale body");
    folder.Write(kSampleFile, "// hand-written\n");
    JavaStubGenerator first(bridge, "core", folder.Path().c_str());
    first.Generate();
    // A new generator object starts with no memory of the first run, so what it knows about
    // earlier references comes from the file.
    JavaStubGenerator second(bridge, "core", folder.Path().c_str());
    second.Generate();
    EXPECT_EQ(Text(folder, kSampleBase), Block({"core"}) + kSampleBody);
    EXPECT_EQ(Text(folder, kSampleFile), "// hand-written\n");
}

TEST(JavaStubGenerator, RunsOfTwoModulesShareFiles)
{
    DeclareSample();
    TempFolder folder;
    JavaInterface bridge(0, "");
    // Each generator is a temporary that is gone at the end of its statement, so the runs share
    // just the bridge and the files. Names are listed in the order the modules first came, and the
    // repeated run of race further down must not add its name again.
    JavaStubGenerator(bridge, "core", folder.Path().c_str()).Generate();
    JavaStubGenerator(bridge, "race", folder.Path().c_str()).Generate();
    EXPECT_EQ(Text(folder, kSampleBase), Block({"core", "race"}) + kSampleBody);
    JavaStubGenerator(bridge, "race", folder.Path().c_str()).Generate();
    EXPECT_EQ(Text(folder, kSampleBase), Block({"core", "race"}) + kSampleBody);
}

TEST(JavaStubGenerator, CleanUpOfFilesOfTypesNoLongerMade)
{
    DeclareSample();
    struct Case {
        const char* file;
        std::string before;
        bool kept;
        std::string after;
    };
    // The cases with a complete reference block share this body, whatever their file is called, so
    // what differs between them is the path and the names in the block.
    const std::string body = "package com.morvelund.quarn.ferix.Ro3;\n\npublic abstract class GoneFerixbase {}";
    const Case cases[] = {
        // Only this run made it: the type is gone, so is the file.
        {"com/morvelund/quarn/ferix/Ro3/GoneFerixbase.java", Block({"core"}) + body, false, ""},
        // Another run still makes it: only this run's name goes.
        {"com/morvelund/quarn/ferix/Ro3/SharedFerixbase.java", Block({"race", "core"}) + body, true,
         Block({"race"}) + body},
        {"com/morvelund/quarn/ferix/Ro3/OtherFerixbase.java", Block({"race"}) + body, true, Block({"race"}) + body},
        // Without both markers a file is hand-written and left alone.
        {"com/morvelund/quarn/ferix/Ro3/Gone.java", "//###core###//\nclass Gone {}\n", true,
         "//###core###//\nclass Gone {}\n"},
        {"com/morvelund/quarn/ferix/Ro3/Half.java", "//###beginreferences###//\n//###core###//\n", true,
         "//###beginreferences###//\n//###core###//\n"},
        // Other namespaces are never cleaned up.
        {"com/morvelund/quarn/ferix/Other/GoneFerixbase.java", Block({"core"}) + body, true, Block({"core"}) + body},
    };
    TempFolder folder;
    for (const Case& c : cases)
        folder.Write(c.file, c.before);
    JavaInterface bridge(0, "");
    JavaStubGenerator(bridge, "core", folder.Path().c_str()).Generate();
    for (const Case& c : cases) {
        EXPECT_EQ(Exists(folder, c.file), c.kept) << c.file;
        if (c.kept) {
            EXPECT_EQ(Text(folder, c.file), c.after) << c.file;
        }
    }
}

TEST(JavaStubGenerator, ReadsReferenceEntries)
{
    JavaInterface bridge(0, "");
    JavaStubGenerator generator(bridge, "core", "/unused");
    struct Case {
        const char* text;
        bool found;
        int entries;
        const char* body;
    };
    // The line breaks after the end marker belong to the block and are dropped from the body, but
    // they may also be missing, as in the third case. That case also has an entry without its
    // closing marks, which is skipped, leaving one. Markers in the wrong order count as no block.
    const Case cases[] = {
        {"//###beginreferences###//\n//###a###//\n//###b###//\n//###endreferences###//\n\n\nbody", true, 2, "body"},
        {"//###beginreferences###//\n//###endreferences###//\n\n\nbody", true, 0, "body"},
        {"//###beginreferences###//\n//###a###//\n//###broken\n//###endreferences###//tail", true, 1, "tail"},
        {"//###endreferences###//\n//###beginreferences###//\n", false, 0, ""},
        {"no markers", false, 0, ""},
    };
    for (const Case& c : cases) {
        Array<String> references(0, 1);
        String body;
        EXPECT_EQ(generator.ReadReferences(c.text, references, body), c.found) << c.text;
        EXPECT_EQ(references.GetQuantity(), c.entries) << c.text;
        if (c.found) {
            EXPECT_STREQ(body.GetText(), c.body) << c.text;
        }
    }
}

TEST(JavaInterface, NamesOfPeerClassesAndMethodIdFields)
{
    DeclareSample();
    EXPECT_STREQ(JavaInterface::GetJavaClassPath("Ro3.Node").GetText(), "com/morvelund/quarn/ferix/Ro3/Node");
    const ScriptMethod* next = nullptr;
    for (int32_t i = 0; i < StubSample::TYPE.GetMethodQuantity(); ++i)
        if (StubSample::TYPE.GetMethod(i)->signature->GetName() == "next")
            next = StubSample::TYPE.GetMethod(i);
    ASSERT_NE(next, nullptr);
    // This is the field name in kSampleBody without its mMethodId_ prefix: return type, method
    // name, then argument types, with the dot of Test.StubSample turned into an underscore.
    EXPECT_STREQ(JavaInterface::GetMethodIdName(*next).GetText(), "Test_StubSample_next_int");
}

TEST(JavaInterface, UnknownScriptTypeIsRefused)
{
    LogCapture log;
    JavaInterface bridge(0, "");
    bridge.RegisterType("NoSuchType", new TypeInt);
    EXPECT_TRUE(log.Contains("JavaInterface::RegisterType failed, type 'NoSuchType' unknown"));
    EXPECT_EQ(bridge.GetMarshaller(-1), nullptr);
    EXPECT_EQ(bridge.GetMarshaller(0), nullptr); // "void" has none
    // The index is looked up by name instead of being written as a number. The ASSERT comes first
    // because the next line uses the marshaller to show that script bool is named boolean in Java.
    ASSERT_NE(bridge.GetMarshaller(ScriptTypeTable::FindByName("bool").index), nullptr);
    EXPECT_STREQ(bridge.GetMarshaller(ScriptTypeTable::FindByName("bool").index)->GetJavaTypeName().GetText(),
                 "boolean");
}

} // namespace JavaStubGeneratorTestLocal
