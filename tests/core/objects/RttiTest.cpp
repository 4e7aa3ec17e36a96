/*
 * Checks how type records answer questions of depth and derivation, how they are found by name,
 * and how factories turn a name into an object. The records at namespace scope register themselves
 * during static initialisation and share one process-wide map with the library's own, so record
 * counts are compared with an earlier count instead of a fixed number. Derivation follows the base
 * given to a record, which need not be the C++ base class. Records built inside a test leave the
 * map again when they are destroyed.
 */
#include "core/objects/Rtti.h"

#include "core/objects/Object.h"
#include "core/objects/Ptr.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <new>
#include <set>
#include <string>

namespace RttiTestLocal {

using Ro3::FindRtti;
using Ro3::Object;
using Ro3::Ptr;
using Ro3::Rtti;
using Ro3::String;

namespace {

class Gate : public Object {
    RO3_DECLARE_RTTI
};
RO3_IMPLEMENT_RTTI(Gate, "Test.Gate", Object);
RO3_REGISTER_FACTORY(Gate);

// A record with aliases: its factory answers to the old names too.
class Flag : public Object {
    RO3_DECLARE_RTTI
};
// Written out because it passes aliases. The base is Gate's record although the class derives from
// Object directly, so the record chain runs Flag, Gate, Object, root.
Rtti Flag::TYPE("Test.Flag", &Gate::TYPE, {"Test.OldFlag", "Test.Banner"});
RO3_REGISTER_FACTORY(Flag);

// Built on Object but typed under the root, as event classes are.
class Signal : public Object {
    RO3_DECLARE_RTTI
};
RO3_IMPLEMENT_RTTI(Signal, "Test.Signal", Ro3::RttiObject);

// A type record without factory.
class Plain : public Object {
    RO3_DECLARE_RTTI
};
RO3_IMPLEMENT_RTTI(Plain, "Test.Plain", Object);

// Makes an object whose type differs from Gate's, so a test that registers it for Gate can tell
// which factory ran.
Object* MakePlainObject() { return new Object(); }

// Index of the first captured line that contains the text, or -1.
int FindLine(const LogCapture& log, const std::wstring& text)
{
    for (size_t i = 0; i < log.Lines().size(); ++i)
        if (log.Lines()[i].find(text) != std::wstring::npos)
            return static_cast<int>(i);
    return -1;
}

int CountRegistered()
{
    int count = 0;
    // NextRegistered takes no argument, so the position of the walk is kept inside Rtti: a second
    // walk started within this loop would disturb the first.
    for (const Rtti* record = Rtti::FirstRegistered(); record != nullptr; record = Rtti::NextRegistered())
        ++count;
    return count;
}

} // namespace

TEST(Rtti, RootRecordsAndDepth)
{
    EXPECT_STREQ(Ro3::RttiObject::TYPE.GetName(), "Ro3.RttiObject");
    EXPECT_EQ(Ro3::RttiObject::TYPE.GetBase(), nullptr);
    EXPECT_EQ(Ro3::RttiObject::TYPE.GetDepth(), 0);
    EXPECT_EQ(Object::TYPE.GetDepth(), 1);
    EXPECT_EQ(Gate::TYPE.GetDepth(), 2);
    // One more than Gate, because the record's base is Gate::TYPE; the C++ class alone would
    // suggest 2.
    EXPECT_EQ(Flag::TYPE.GetDepth(), 3);
    EXPECT_EQ(Signal::TYPE.GetDepth(), 1);
}

TEST(Rtti, IsDerivedFollowsTheRecordChain)
{
    struct Case {
        const Rtti* record;
        const Rtti* other;
        bool derived;
    };
    const Case cases[] = {
        {&Gate::TYPE, &Gate::TYPE, true},
        {&Flag::TYPE, &Gate::TYPE, true},
        {&Flag::TYPE, &Object::TYPE, true},
        {&Flag::TYPE, &Ro3::RttiObject::TYPE, true},
        {&Gate::TYPE, &Flag::TYPE, false},
        {&Gate::TYPE, &Plain::TYPE, false},
        {&Plain::TYPE, &Gate::TYPE, false},
        {&Object::TYPE, &Gate::TYPE, false},
        // The record's base is the root although the class is an Object.
        {&Signal::TYPE, &Object::TYPE, false},
        {&Signal::TYPE, &Ro3::RttiObject::TYPE, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.record->IsDerived(*c.other), c.derived) << c.record->GetName() << " / " << c.other->GetName();
    Signal signal;
    // The object answers through its record as well, so the C++ base class Object does not count
    // here.
    EXPECT_FALSE(signal.IsDerived(Object::TYPE));
}

TEST(Rtti, IsDerivedWithSubclassRecordBuiltBeforeItsBase)
{
    // Static initialisers run in link order, so a subclass record can be built
    // while its base record's storage is still untouched (zero) memory.
    alignas(Rtti) unsigned char baseStorage[sizeof(Rtti)] = {};
    // Only the address is needed at this point; no Rtti has been constructed there yet.
    const Rtti* base = reinterpret_cast<const Rtti*>(baseStorage);
    Rtti child("Test.EarlyChild", base);
    Rtti grandChild("Test.EarlyGrandChild", &child);
    // Asked while the base is still zero memory: the answer must not depend on the unbuilt part of
    // the chain.
    EXPECT_TRUE(grandChild.IsDerived(child));

    // Builds the base at the very address the child already holds, which completes the chain
    // without touching the child.
    Rtti* built = new (baseStorage) Rtti("Test.LateBase", &Object::TYPE);
    EXPECT_EQ(built, base);
    EXPECT_TRUE(child.IsDerived(*built));
    EXPECT_TRUE(grandChild.IsDerived(*built));
    EXPECT_TRUE(grandChild.IsDerived(Object::TYPE));
    EXPECT_FALSE(built->IsDerived(child));
    EXPECT_EQ(built->GetDepth(), 2);
    // Object is 1, Test.LateBase 2, Test.EarlyChild 3 and this one 4, although the last two were
    // built before their base.
    EXPECT_EQ(grandChild.GetDepth(), 4);

    // A record added after the numbering was made is numbered in as well.
    Rtti sibling("Test.LateSibling", built);
    EXPECT_TRUE(sibling.IsDerived(*built));
    EXPECT_FALSE(sibling.IsDerived(child));
    EXPECT_FALSE(grandChild.IsDerived(sibling));
    // Storage filled by placement new gets no automatic destructor call. Without this one the map
    // would keep a record in stack memory that is gone after the test.
    built->~Rtti();
}

TEST(Rtti, FirstRegisteredNameWins)
{
    Rtti duplicate("Test.Gate", &Object::TYPE);
    EXPECT_EQ(FindRtti("Test.Gate"), &Gate::TYPE);
    // The duplicate is a record of its own all the same.
    EXPECT_TRUE(duplicate.IsDerived(Object::TYPE));
    // Derivation compares records, not names: sharing the name "Test.Gate" does not make the
    // duplicate a Gate.
    EXPECT_FALSE(duplicate.IsDerived(Gate::TYPE));
}

TEST(Rtti, DestroyingDuplicateKeepsFirstRecordRegistered)
{
    {
        // It never owned the map entry for its name, so its destructor must leave Gate's entry in
        // place.
        Rtti duplicate("Test.Gate", &Object::TYPE);
    }
    EXPECT_EQ(FindRtti("Test.Gate"), &Gate::TYPE);
}

TEST(Rtti, LocalRecordLeavesTheMapWhenDestroyed)
{
    const int before = CountRegistered();
    {
        Rtti local("Test.Local", &Object::TYPE);
        EXPECT_EQ(FindRtti("Test.Local"), &local);
        EXPECT_EQ(CountRegistered(), before + 1);
    }
    EXPECT_EQ(CountRegistered(), before);
}

TEST(Rtti, FirstAndNextRegisteredVisitEveryNameOnce)
{
    std::set<std::string> names;
    int visits = 0;
    for (const Rtti* record = Rtti::FirstRegistered(); record != nullptr; record = Rtti::NextRegistered()) {
        names.insert(record->GetName());
        ++visits;
    }
    // The set drops repeated names, so the two numbers agree only if no name was visited twice.
    EXPECT_EQ(static_cast<int>(names.size()), visits);
    for (const char* name : {"Ro3.RttiObject", "Ro3.Object", "Test.Gate", "Test.Flag", "Test.Signal"})
        EXPECT_EQ(names.count(name), 1u) << name;
}

TEST(Rtti, FindRttiMissLogsOneErrorAndEveryKnownName)
{
    const int known = CountRegistered();
    LogCapture log;
    EXPECT_EQ(FindRtti("Test.Nowhere"), nullptr);
    EXPECT_EQ(log.Count(L"FindRtti: rtti Test.Nowhere not found"), 1);
    // One error line, then one line for each registered name; the count was taken before the
    // failed lookup.
    ASSERT_EQ(static_cast<int>(log.Lines().size()), 1 + known);
    EXPECT_EQ(FindLine(log, L"FindRtti: rtti Test.Nowhere not found"), 0);
    EXPECT_EQ(log.Count(L"   Ro3.Object "), 1);
    EXPECT_EQ(log.Count(L"   Test.Gate "), 1);
}

TEST(Rtti, FindRttiHitLogsNothing)
{
    LogCapture log;
    EXPECT_EQ(FindRtti("Ro3.Object"), &Object::TYPE);
    EXPECT_TRUE(log.Lines().empty());
}

TEST(ObjectFactory, NewCreatesByTypeNameWithCountZero)
{
    Object* created = Object::New("Test.Gate");
    ASSERT_NE(created, nullptr);
    EXPECT_EQ(&created->GetType(), &Gate::TYPE);
    EXPECT_EQ(created->GetReferenceCount(), 0);
    // New hands out an object nobody holds yet; the Ptr takes the count to 1 and deletes the
    // object at the end of the test.
    Ptr<Object> owner(created);

    Ptr<Object> plain(Object::New("Ro3.Object"));
    ASSERT_TRUE(plain);
    EXPECT_EQ(&plain->GetType(), &Object::TYPE);
}

TEST(ObjectFactory, AliasesCreateTheSameClass)
{
    EXPECT_EQ(FindRtti("Test.OldFlag"), nullptr) << "aliases are factory names, not record names";
    // A temporary record that carries only the alias as its name is enough, so the factory is
    // found by name and not by the record's address.
    Ptr<Object> byAlias(Object::NewFromRtti(Rtti("Test.OldFlag", nullptr)));
    ASSERT_TRUE(byAlias);
    EXPECT_EQ(&byAlias->GetType(), &Flag::TYPE);
    EXPECT_EQ(Flag::TYPE.GetAliasQuantity(), 2);
    EXPECT_STREQ(Flag::TYPE.GetAlias(1), "Test.Banner");
    // An index past the end gives the last alias: with two aliases, 7 is answered like 1.
    EXPECT_STREQ(Flag::TYPE.GetAlias(7), "Test.Banner");
}

TEST(ObjectFactory, FirstRegisteredFactoryWins)
{
    // The second factory for the same type is ignored, so this call leaves later tests with the
    // factory they had.
    Object::AddFactory(Gate::TYPE, &MakePlainObject);
    Ptr<Object> created(Object::New("Test.Gate"));
    ASSERT_TRUE(created);
    EXPECT_EQ(&created->GetType(), &Gate::TYPE);
    EXPECT_NE(Object::FindFactory(Gate::TYPE), &MakePlainObject);
}

TEST(ObjectFactory, NewOfUnknownNameLogsFindRttiThenFailure)
{
    LogCapture log;
    EXPECT_EQ(Object::New("Test.Unknown"), nullptr);
    const int notFound = FindLine(log, L"FindRtti: rtti Test.Unknown not found");
    const int failed = FindLine(log, L"Object::New failed, typestring=Test.Unknown");
    ASSERT_GE(notFound, 0);
    ASSERT_GE(failed, 0);
    EXPECT_LT(notFound, failed);
    // FindRtti writes its error and the list of known names first, which leaves the failure of New
    // as the very last line.
    EXPECT_EQ(failed, static_cast<int>(log.Lines().size()) - 1);
}

TEST(ObjectFactory, KnownTypeWithoutFactoryGivesNullSilently)
{
    LogCapture log;
    EXPECT_EQ(Object::NewFromRtti(Plain::TYPE), nullptr);
    // The name is found, so FindRtti has nothing to report, and a missing factory is not logged
    // either.
    EXPECT_EQ(Object::New("Test.Plain"), nullptr);
    EXPECT_TRUE(log.Lines().empty());
}

} // namespace RttiTestLocal
