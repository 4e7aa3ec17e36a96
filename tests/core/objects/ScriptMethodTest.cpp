/*
 * Checks the path of a script call into native code: type names resolve through ScriptTypeTable,
 * MethodSignature parses a declaration with them, and ScriptMethod::Invoke unpacks 32-bit words,
 * calls the native function and stores its result. In the calls made here the arguments start at
 * the third word and the object is passed separately. Strings and objects travel as handles from
 * ScriptHandles, which the caller adds before the call and removes after it. The type and method
 * tables are process-wide, so the tests look methods up on the type records or count from an
 * earlier quantity.
 */
#include "core/objects/ScriptMethod.h"

#include "core/objects/AttributeValues.h"
#include "core/objects/ScriptTypes.h"
#include "support/LogCapture.h"
#include "support/ObjectFileSamples.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace ScriptMethodTestLocal {

using namespace Ro3;
using namespace Ro3Test;

namespace {

// The record's method whose signature has the name.
const ScriptMethod* MethodNamed(const Rtti& type, const char* name)
{
    // Takes the first method with that name and ignores its arguments, so of two overloads only
    // the one registered earlier would be found.
    for (int32_t i = 0; i < type.GetMethodQuantity(); ++i)
        if (type.GetMethod(i)->signature->GetName() == name)
            return type.GetMethod(i);
    return nullptr;
}

int32_t gNativeCalls = 0;
// The self parameter is the object of the call and has no place in the script signature, which is
// why this is declared as "int count()".
int32_t CountingNative(Object* /*self*/) { return ++gNativeCalls; }

Rtti gFirstOwner("Test.ScriptOwnerA", &Object::TYPE);
Rtti gSecondOwner("Test.ScriptOwnerB", &Object::TYPE);

} // namespace

TEST(ScriptTypeTable, BuiltInEntriesInOrder)
{
    struct Entry {
        const char* name;
        int32_t size;
        int32_t kind;
        const char* attributeType;
    };
    // The size is counted in 32-bit words, so double takes 2 and void 0. A string or object takes
    // 1, since it is passed as a handle.
    const Entry entries[] = {
        {"void", 0, 0, nullptr},
        {"bool", 1, 1, "Ro3.AttributeBool"},
        {"int", 1, 1, "Ro3.AttributeInt"},
        {"float", 1, 2, "Ro3.AttributeFloat"},
        {"double", 2, 2, "Ro3.AttributeDouble"},
        {"String", 1, 3, "Ro3.AttributeString"},
        {"Ro3.Object", 1, 3, "Ro3.AttributeObject"},
        {"Ro3.Vector3f", 1, 3, "Ro3.AttributeVector3f"},
    };
    // More types may follow the built-in ones, but the first eight positions are fixed: other
    // tests here compare against these indices.
    ASSERT_GE(ScriptTypeTable::GetQuantity(), 8);
    for (int32_t i = 0; i < 8; ++i) {
        const ScriptType* type = ScriptTypeTable::At(i);
        ASSERT_NE(type, nullptr);
        EXPECT_EQ(type->index, i);
        EXPECT_EQ(type->name, entries[i].name);
        EXPECT_EQ(type->size, entries[i].size) << entries[i].name;
        EXPECT_EQ(type->kind, entries[i].kind) << entries[i].name;
        if (entries[i].attributeType == nullptr)
            EXPECT_EQ(type->attributeType, nullptr);
        else
            EXPECT_STREQ(type->attributeType->GetName(), entries[i].attributeType);
    }
    EXPECT_EQ(ScriptTypeTable::FindByAttributeType(AttributeDouble::TYPE)->index, 4);
}

TEST(ScriptTypeTable, ClassNamesAreAliasesOfObject)
{
    const ScriptTypeRef attribute = ScriptTypeTable::FindByName("Ro3.Attribute");
    // A class name has no entry of its own. It resolves to the entry of Ro3.Object at 6, and the
    // alias remembers which class was written, so GetName can give that name back.
    EXPECT_EQ(attribute.index, 6);
    EXPECT_GE(attribute.alias, 0);
    EXPECT_EQ(ScriptTypeTable::GetName(attribute), "Ro3.Attribute");
    const ScriptTypeRef own = ScriptTypeTable::FindByName("Ro3.Object");
    EXPECT_EQ(own.index, 6);
    EXPECT_EQ(own.alias, -1);
    // The table knows this type only by its full name, "Ro3.Vector3f"; a miss is reported as index
    // -1.
    EXPECT_EQ(ScriptTypeTable::FindByName("Vector3f").index, -1);
    EXPECT_EQ(ScriptTypeTable::FindByName("Test.Node").index, 6);
}

TEST(MethodSignature, ParsesNameReturnTypeAndArguments)
{
    MethodSignature logInfo("void logInfo(String s)");
    EXPECT_TRUE(logInfo.IsValid());
    EXPECT_EQ(logInfo.GetName(), "logInfo");
    EXPECT_EQ(logInfo.GetReturnType().index, 0);
    EXPECT_EQ(logInfo.GetReturnType().alias, -1);
    ASSERT_EQ(logInfo.GetArgumentQuantity(), 1);
    EXPECT_EQ(logInfo.GetArgument(0)->type.index, 5);
    EXPECT_EQ(logInfo.GetArgument(0)->type.alias, -1);
    EXPECT_EQ(logInfo.GetArgument(0)->name, "s");
    EXPECT_EQ(logInfo.GetArgumentWords(), 1);

    MethodSignature byId("Ro3.Attribute getAttributeById(int id)");
    EXPECT_TRUE(byId.IsValid());
    EXPECT_EQ(byId.GetReturnType().index, 6);
    EXPECT_EQ(ScriptTypeTable::GetName(byId.GetReturnType()), "Ro3.Attribute");

    MethodSignature spaced("double mix(  int a ,   double   b  , bool c)");
    EXPECT_TRUE(spaced.IsValid());
    ASSERT_EQ(spaced.GetArgumentQuantity(), 3);
    EXPECT_EQ(spaced.GetArgument(1)->name, "b");
    // The int takes 1 word, the double 2 and the bool 1. The two words in front of the arguments
    // in a call are not included.
    EXPECT_EQ(spaced.GetArgumentWords(), 4);
}

TEST(MethodSignature, FailuresReportWhatWentWrong)
{
    struct Case {
        const char* text;
        const wchar_t* detail;
    };
    // A null detail marks texts whose overall shape is wrong: no brackets, a space before the
    // bracket, a leading space, or brackets in reverse order. These log only the general failure;
    // the others also name the part that could not be resolved.
    const Case cases[] = {
        {"void f(int a,,int b)", L"Could not parse argument ''"},
        {"void noBrackets", nullptr},
        {"void f (int a)", nullptr},
        {" void f()", nullptr},
        {"void f)(", nullptr},
        {"Vector3f get()", L"Return type Vector3f unknown"},
        {"void f(Bogus x)", L"Argument type 'Bogus' unknown"},
        {"void f(int)", L"Could not parse argument 'int'"},
    };
    for (const Case& c : cases) {
        // A fresh capture for each case, so the line counts below start from zero.
        LogCapture log;
        MethodSignature signature(c.text);
        EXPECT_FALSE(signature.IsValid()) << c.text;
        // Widens the text character by character, which is enough because the cases are plain
        // ASCII.
        const std::wstring failed = L"parsing signature " + std::wstring(c.text, c.text + std::strlen(c.text)) +
                                    L" failed";
        EXPECT_EQ(log.Count(failed), 1) << c.text;
        EXPECT_EQ(log.Lines().size(), c.detail != nullptr ? 2u : 1u) << c.text;
        if (c.detail != nullptr) {
            EXPECT_EQ(log.Count(c.detail), 1) << c.text;
        }
    }
}

TEST(ScriptMethod, DoubleSetterTakesTwoWordsAndGetterStoresEightBytes)
{
    const ScriptMethod* set = MethodNamed(AttributeDouble::TYPE, "set");
    const ScriptMethod* get = MethodNamed(AttributeDouble::TYPE, "get");
    ASSERT_NE(set, nullptr);
    ASSERT_NE(get, nullptr);
    EXPECT_FALSE(set->isStatic);
    EXPECT_EQ(set->interfaceId, -1);
    EXPECT_FALSE(set->scriptImplemented);
    AttributeDouble attribute;
    attribute.CreateValue();
    const double value = -3.75;
    uint32_t words[4] = {0, 0, 0, 0};
    // Copying the bytes fills words 2 and 3 without needing the word array to be aligned for a
    // double.
    std::memcpy(words + 2, &value, 8);
    // Four words are the two leading ones plus two for the double. A void method is called with no
    // result storage and the kind NONE.
    EXPECT_TRUE(set->Invoke(&attribute, words, 4, nullptr, SCRIPT_KIND_NONE));
    EXPECT_EQ(attribute.Get(), -3.75);
    double result = 0.0;
    // A getter has no arguments, so it is given just the two leading words.
    EXPECT_TRUE(get->Invoke(&attribute, words, 2, &result, SCRIPT_KIND_FLOATING));
    EXPECT_EQ(result, -3.75);
}

TEST(ScriptMethod, IntegerFloatAndBoolResults)
{
    AttributeInt integer;
    integer.Set(-9);
    int32_t intResult = 0;
    uint32_t words[3] = {0, 0, 0};
    ASSERT_TRUE(MethodNamed(AttributeInt::TYPE, "get")->Invoke(&integer, words, 2, &intResult, SCRIPT_KIND_INTEGER));
    EXPECT_EQ(intResult, -9);

    AttributeFloat real;
    const float half = 0.5f;
    std::memcpy(words + 2, &half, 4);
    ASSERT_TRUE(MethodNamed(AttributeFloat::TYPE, "set")->Invoke(&real, words, 3, nullptr, SCRIPT_KIND_NONE));
    float floatResult = 0.0f;
    // The setter's argument is still in words[2], but a count of 2 keeps it out of this call.
    ASSERT_TRUE(MethodNamed(AttributeFloat::TYPE, "get")->Invoke(&real, words, 2, &floatResult, SCRIPT_KIND_FLOATING));
    EXPECT_EQ(floatResult, 0.5f);

    AttributeBool flag;
    // Any nonzero word means true, and the getter answers with a plain 1 instead of the 7 that
    // went in.
    words[2] = 7;
    ASSERT_TRUE(MethodNamed(AttributeBool::TYPE, "set")->Invoke(&flag, words, 3, nullptr, SCRIPT_KIND_NONE));
    // A bool result is stored as a whole int32_t, the same way as an int, so the storage must be
    // four bytes wide.
    int32_t boolResult = 0;
    ASSERT_TRUE(MethodNamed(AttributeBool::TYPE, "get")->Invoke(&flag, words, 2, &boolResult, SCRIPT_KIND_INTEGER));
    EXPECT_EQ(boolResult, 1);
}

TEST(ScriptMethod, ReferenceResultsGoIntoTheCallersStorage)
{
    AttributeString text;
    const char* newText = "slalom";
    // A pointer does not fit into a 32-bit word on a 64-bit platform, so a handle stands for it.
    uint32_t words[3] = {0, 0, ScriptHandles::Add(newText)};
    ASSERT_TRUE(MethodNamed(AttributeString::TYPE, "set")->Invoke(&text, words, 3, nullptr, SCRIPT_KIND_NONE));
    ScriptHandles::Remove(words[2]);
    EXPECT_EQ(text.Get(), "slalom");
    String copy;
    // For a reference result the caller passes the address of a pointer to its storage; the
    // returned string is assigned to the String found there.
    String* storage = &copy;
    ASSERT_TRUE(MethodNamed(AttributeString::TYPE, "get")->Invoke(&text, words, 2, &storage, SCRIPT_KIND_REFERENCE));
    EXPECT_EQ(copy, "slalom");

    AttributeObject pointer;
    Ptr<Object> target(new Object());
    words[2] = ScriptHandles::Add(target.Get());
    ASSERT_TRUE(MethodNamed(AttributeObject::TYPE, "set")->Invoke(&pointer, words, 3, nullptr, SCRIPT_KIND_NONE));
    ScriptHandles::Remove(words[2]);
    EXPECT_EQ(pointer.GetObject(), target.Get());
    Object* held = nullptr;
    Object** heldStorage = &held;
    ASSERT_TRUE(
        MethodNamed(AttributeObject::TYPE, "get")->Invoke(&pointer, words, 2, &heldStorage, SCRIPT_KIND_REFERENCE));
    EXPECT_EQ(held, target.Get());
    // One reference each for target, the attribute and the result.
    EXPECT_EQ(target->GetReferenceCount(), 3) << "the caller releases the result's reference";
    // held is a raw pointer, so nothing else would give the result's reference back.
    held->DecrementReferences();
}

TEST(ScriptMethod, GetAttributeByIdWalksTheRecordsAndLogInfoIsNoFormat)
{
    SampleLeaf leaf;
    leaf.count = 4;
    const ScriptMethod* byId = MethodNamed(Object::TYPE, "getAttributeById");
    ASSERT_NE(byId, nullptr);
    for (int32_t id : {0, 1, 5}) {
        uint32_t words[3] = {0, 0, static_cast<uint32_t>(id)};
        Object* found = nullptr;
        Object** storage = &found;
        ASSERT_TRUE(byId->Invoke(&leaf, words, 3, &storage, SCRIPT_KIND_REFERENCE));
        // An id without an attribute is not a failed call: Invoke still returns true and the
        // result is null.
        if (id == 5) {
            EXPECT_EQ(found, nullptr);
            continue;
        }
        ASSERT_NE(found, nullptr);
        // Index 0 is the leaf's own "weight" before the node's "count".
        EXPECT_EQ(found->GetName(), id == 0 ? "weight" : "next");
        // The attribute came back with a reference for the caller, as object results do.
        found->DecrementReferences();
    }

    const ScriptMethod* logInfo = MethodNamed(Object::TYPE, "logInfo");
    ASSERT_NE(logInfo, nullptr);
    EXPECT_TRUE(logInfo->isStatic);
    // Used as a format, %s would read an argument that was never passed and %n would write to
    // memory, so the text has to reach the log unchanged.
    const char* text = "100%s done %n";
    uint32_t words[3] = {0, 0, ScriptHandles::Add(text)};
    LogCapture log;
    // A static method accepts a null object, yet its argument still starts at the third word.
    EXPECT_TRUE(logInfo->Invoke(nullptr, words, 3, nullptr, SCRIPT_KIND_NONE));
    ScriptHandles::Remove(words[2]);
    EXPECT_EQ(log.Count(L"100%s done %n"), 1);
}

TEST(ScriptMethod, InvokeRefusesWrongKindsShortWordsAndMissingObjects)
{
    const ScriptMethod* set = MethodNamed(AttributeDouble::TYPE, "set");
    AttributeDouble attribute;
    attribute.Set(1.0);
    uint32_t words[4] = {0, 0, 0, 0};
    LogCapture log;
    // The double needs words 2 and 3, so with three words its second half would be missing.
    EXPECT_FALSE(set->Invoke(&attribute, words, 3, nullptr, SCRIPT_KIND_NONE));
    EXPECT_FALSE(set->Invoke(&attribute, words, 4, nullptr, SCRIPT_KIND_INTEGER));
    EXPECT_FALSE(set->Invoke(nullptr, words, 4, nullptr, SCRIPT_KIND_NONE));
    AttributeInt wrongObject;
    // The object is checked against the type the method belongs to: an AttributeInt is not an
    // AttributeDouble.
    EXPECT_FALSE(set->Invoke(&wrongObject, words, 4, nullptr, SCRIPT_KIND_NONE));
    EXPECT_FALSE(set->Invoke(&attribute, words, 4, nullptr, 9));
    // The words are all zero, so a call that got through would have changed the value to 0.0.
    EXPECT_EQ(attribute.Get(), 1.0);
    // Five calls are refused but four lines are logged: one kind of refusal is silent.
    EXPECT_EQ(log.Lines().size(), 4u);
}

TEST(ScriptMethod, DeclaringOneFunctionTwiceDeclaresItOnce)
{
    const int32_t before = ScriptMethodTable::GetQuantity();
    gFirstOwner.RegisterMethod(&CountingNative, "int count()");
    gSecondOwner.RegisterMethod(&CountingNative, "int count()");
    // The function pointer identifies the method, so the second declaration adds nothing and the
    // method stays with its first owner.
    EXPECT_EQ(ScriptMethodTable::GetQuantity(), before + 1);
    EXPECT_EQ(gFirstOwner.GetMethodQuantity(), 1);
    EXPECT_EQ(gSecondOwner.GetMethodQuantity(), 0);
    const ScriptMethod* method = ScriptMethodTable::At(before);
    // Ids are positions in the table, so the new method gets the quantity from before it was
    // added.
    EXPECT_EQ(method->id, before);
    // The cast only gives the pointer the common type used for the lookup; the function is not
    // called through it.
    EXPECT_EQ(ScriptMethodTable::FindByFunction(reinterpret_cast<void (*)()>(&CountingNative)), method);
}

TEST(ScriptMethod, SignatureThatDisagreesWithTheNativeIsReported)
{
    LogCapture log;
    Rtti owner("Test.ScriptMismatch", &Object::TYPE);
    // The unary plus turns the lambda into a plain function pointer. It takes one word where the
    // signature's double needs two, and the message quotes the native side: 1 word, and kind 0 for
    // void.
    owner.RegisterStaticMethod(+[](int32_t) {}, "void take(double d)");
    EXPECT_EQ(log.Count(L"signature void take(double d) does not match its native function (1 words, kind 0)"), 1);
}

} // namespace ScriptMethodTestLocal
