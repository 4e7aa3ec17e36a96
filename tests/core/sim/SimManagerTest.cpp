/*
 * Checks how a SimManager stores named objects and ordered components, runs their hooks and passes
 * failed lookups to its owner, then tests SimObject and ComponentInterface on their own. Storing
 * an entry makes references in both directions, so further managers that a test fills must be
 * emptied as the fixture's is, or the live count in TearDown will not match. The recording types
 * append hook calls to one static list, whose order shows the order in which the manager ran them.
 * The reference counts checked throughout include the test's own Ptr locals.
 */
#include "core/sim/SimManager.h"

#include "core/codecs/Crc32.h"
#include "core/objects/Ptr.h"
#include "core/sim/ComponentInterface.h"
#include "core/sim/SimGameObject.h"
#include "core/sim/SimObject.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace SimManagerTestLocal {

using namespace Ro3;

namespace {

std::vector<std::string>& Calls()
{
    // Lives across tests, so SetUp empties it and tests clear it between two hook runs.
    static std::vector<std::string> calls;
    return calls;
}

// Records every hook it runs as "<name>:<hook>".
class RecordingSimObject : public SimObject {
    RO3_DECLARE_RTTI
public:
    bool FirstHook() override
    {
        Calls().push_back(std::string(mName.GetText()) + ":first");
        return true;
    }
    bool SecondHook() override
    {
        Calls().push_back(std::string(mName.GetText()) + ":second");
        return true;
    }
};
RO3_IMPLEMENT_RTTI(RecordingSimObject, "Test.RecordingSimObject", SimObject);
RO3_REGISTER_FACTORY(RecordingSimObject);

// Logs a short tag per hook, so FlaggedHook2 on a component named "c1" gives "c1:flag2". Creating
// and adding it logs nothing, so tests need no clearing before the first run.
class RecordingComponent : public ComponentInterface {
    RO3_DECLARE_RTTI
public:
    void FirstHook() override { Record("first"); }
    void SecondHook() override { Record("second"); }
    void FlaggedHook1() override { Record("flag1"); }
    void FlaggedHook2() override { Record("flag2"); }
    void FlaggedHook3() override { Record("flag3"); }
    void FlaggedHook4() override { Record("flag4"); }

private:
    void Record(const char* hook) { Calls().push_back(std::string(mName.GetText()) + ":" + hook); }
};
RO3_IMPLEMENT_RTTI(RecordingComponent, "Test.RecordingComponent", ComponentInterface);
RO3_REGISTER_FACTORY(RecordingComponent);

// A parent manager that answers its children's lookups from its own objects and
// remembers who asked.
class ParentManager : public SimManager {
    RO3_DECLARE_RTTI
public:
    SimObject* FindForChild(const String& name, SimManager* child) override
    {
        // Noted before the lookup, so the asking manager is known even when the name is not found.
        askedBy = child;
        // A miss here goes on to this manager's own owner, if it has one.
        return FindSimObject(name);
    }
    // A plain pointer, so remembering the child does not add a reference that would keep it alive.
    SimManager* askedBy = nullptr;
};
// There is a type record but no factory, so this type is made with new and not by type string.
RO3_IMPLEMENT_RTTI(ParentManager, "Test.ParentManager", SimManager);

class SimManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Calls().clear();
        // Read before the manager exists, so the manager counts among what must be gone at the
        // end.
        liveBefore = Object::GetLiveObjectCount();
        manager = new SimManager();
    }
    void TearDown() override
    {
        // Objects and components hold the manager as owner; RemoveAll breaks that
        // cycle, after which nothing of the test may be left alive.
        manager->RemoveAll();
        manager = nullptr;
        EXPECT_EQ(Object::GetLiveObjectCount(), liveBefore);
    }

    int32_t liveBefore = 0;
    Ptr<SimManager> manager;
};

} // namespace

TEST_F(SimManagerTest, AddSimObjectNamesItAndBecomesItsOwner)
{
    Ptr<SimObject> object(new SimObject());
    ASSERT_TRUE(manager->AddSimObject(object, "skier"));
    EXPECT_STREQ(object->GetName().GetText(), "skier");
    EXPECT_EQ(object->GetOwner(), manager.Get());
    // The local Ptr and the manager's store each hold the object.
    EXPECT_EQ(object->GetReferenceCount(), 2);
    // The fixture's Ptr is one reference; the object's owner reference is the second.
    EXPECT_EQ(manager->GetReferenceCount(), 2);
    EXPECT_EQ(manager->FindSimObject("skier"), object.Get());
    EXPECT_EQ(manager->GetSimObjectQuantity(), 1);
}

TEST_F(SimManagerTest, SecondObjectUnderTakenNameIsRefusedAndFirstKept)
{
    Ptr<SimObject> first(new SimObject());
    Ptr<SimObject> second(new SimObject());
    ASSERT_TRUE(manager->AddSimObject(first, "gate"));
    EXPECT_FALSE(manager->AddSimObject(second, "gate"));
    EXPECT_EQ(manager->FindSimObject("gate"), first.Get());
    // A refused object must not keep the manager as owner, or it would hold a reference to a
    // manager that does not store it.
    EXPECT_EQ(second->GetOwner(), nullptr);
    EXPECT_EQ(second->GetReferenceCount(), 1);
    EXPECT_EQ(manager->GetSimObjectQuantity(), 1);
}

TEST_F(SimManagerTest, NamesWithEqualCrcCountAsOneName)
{
    // A known CRC-32 collision.
    ASSERT_EQ(Crc32::Instance.Compute("plumless", 8), Crc32::Instance.Compute("buckeroo", 8));
    Ptr<SimObject> first(new SimObject());
    Ptr<SimObject> second(new SimObject());
    ASSERT_TRUE(manager->AddSimObject(first, "plumless"));
    // Entries are keyed by the CRC of the name, so these two different texts clash just as equal
    // names would.
    EXPECT_FALSE(manager->AddSimObject(second, "buckeroo"));
    // The lookup returns the object named "plumless" for "buckeroo", since the text itself is not
    // compared.
    EXPECT_EQ(manager->FindSimObject("buckeroo"), first.Get());
}

TEST_F(SimManagerTest, MissingNameWithoutOwnerFindsNothing)
{
    // With no entry and no owner to ask, the search ends in null.
    EXPECT_EQ(manager->FindSimObject("nobody"), nullptr);
}

TEST_F(SimManagerTest, MissingNameIsAskedOfTheOwningManager)
{
    Ptr<ParentManager> parent(new ParentManager());
    Ptr<SimObject> object(new SimObject());
    ASSERT_TRUE(parent->AddSimObject(object, "finish"));
    // The manager's owner is another manager here, which is what lets a failed lookup travel
    // upwards through FindForChild.
    manager->SetOwner(parent);
    EXPECT_EQ(manager->FindSimObject("finish"), object.Get());
    EXPECT_EQ(parent->askedBy, manager.Get());
    // Missed by the manager and then by the parent, which has no owner of its own, so the result
    // is null.
    EXPECT_EQ(manager->FindSimObject("start"), nullptr);
    manager->ClearOwner();
    // The parent and "finish" hold each other; without this call both would outlive the test and
    // fail the live count.
    parent->RemoveAll();
}

TEST_F(SimManagerTest, CreateSimObjectKeepsOnlySimObjectTypes)
{
    // Has to exist before the failing call further down, or its log message would not be captured.
    LogCapture log;
    ASSERT_TRUE(manager->CreateSimObject("Ro3.SimGameObject", "racer"));
    SimObject* racer = manager->FindSimObject("racer");
    ASSERT_NE(racer, nullptr);
    // Tests for the exact type, so a plain SimObject under this name would not pass.
    EXPECT_TRUE(racer->IsExactly(SimGameObject::TYPE));
    // The store holds the one reference; the raw pointer above adds none, so it is valid only
    // while the manager keeps the object.
    EXPECT_EQ(racer->GetReferenceCount(), 1);

    // Taken with the racer already stored, so the refused creations below must bring the count
    // back to this number.
    const int32_t live = Object::GetLiveObjectCount();
    EXPECT_FALSE(manager->CreateSimObject("Ro3.Object", "plain"));
    // This type can be created by its string but is not a SimObject, so the new instance has to be
    // destroyed again rather than stored.
    EXPECT_FALSE(manager->CreateSimObject("Ro3.ComponentInterface", "plain"));
    EXPECT_EQ(Object::GetLiveObjectCount(), live);
    EXPECT_EQ(manager->FindSimObject("plain"), nullptr);
    EXPECT_EQ(manager->GetSimObjectQuantity(), 1);

    EXPECT_FALSE(manager->CreateSimObject("Test.NoSuchType", "ghost"));
    EXPECT_TRUE(log.Contains(L"Object::New failed, typestring=Test.NoSuchType"));
    EXPECT_EQ(Object::GetLiveObjectCount(), live);
}

TEST_F(SimManagerTest, CreatedObjectUnderTakenNameIsDeleted)
{
    ASSERT_TRUE(manager->CreateSimObject("Ro3.SimObject", "one"));
    const int32_t live = Object::GetLiveObjectCount();
    // The type is fine, so this fails on the taken name; the object made for it has no other
    // holder and must be freed.
    EXPECT_FALSE(manager->CreateSimObject("Ro3.SimObject", "one"));
    EXPECT_EQ(Object::GetLiveObjectCount(), live);
}

TEST_F(SimManagerTest, RemoveSimObjectClearsOwnerAndReleases)
{
    Ptr<SimObject> object(new SimObject());
    ASSERT_TRUE(manager->AddSimObject(object, "flag"));
    ASSERT_TRUE(manager->RemoveSimObject(object));
    EXPECT_EQ(object->GetOwner(), nullptr);
    EXPECT_EQ(object->GetReferenceCount(), 1);
    // The object's owner reference is gone, leaving the fixture's Ptr.
    EXPECT_EQ(manager->GetReferenceCount(), 1);
    EXPECT_EQ(manager->FindSimObject("flag"), nullptr);
    // Nothing is stored under "flag" any more, so a second removal is refused and releases
    // nothing.
    EXPECT_FALSE(manager->RemoveSimObject(object));
}

TEST_F(SimManagerTest, RemoveSimObjectRefusesWhatIsNotStoredUnderItsName)
{
    Ptr<SimObject> held(new SimObject());
    Ptr<SimObject> stranger(new SimObject());
    ASSERT_TRUE(manager->AddSimObject(held, "tree"));
    stranger->SetName("tree");
    // Looking up "tree" finds the held object, but the pointer differs, so the stored one must
    // stay.
    EXPECT_FALSE(manager->RemoveSimObject(stranger));
    EXPECT_FALSE(manager->RemoveSimObject(nullptr));
    // A renamed object is no longer found under its current name.
    held->SetName("bush");
    EXPECT_FALSE(manager->RemoveSimObject(held));
    // The entry is still filed under the name given when it was added, and a failed removal leaves
    // the owner in place.
    EXPECT_EQ(manager->FindSimObject("tree"), held.Get());
    EXPECT_EQ(held->GetOwner(), manager.Get());
}

TEST_F(SimManagerTest, RemovingTheLastHolderOfTheManagerIsSafe)
{
    // Only the object's owner reference keeps the manager alive.
    SimManager* alone = new SimManager();
    Ptr<SimObject> object(new SimObject());
    ASSERT_TRUE(alone->AddSimObject(object, "last"));
    // A manager made with new and not put in a Ptr starts without references, so the object's
    // owner reference is the single one.
    EXPECT_EQ(alone->GetReferenceCount(), 1);
    const int32_t live = Object::GetLiveObjectCount();
    // Clearing the object's owner drops the last reference to the manager while its own method is
    // removing the object. The pointer must not be used after this call.
    EXPECT_TRUE(alone->RemoveSimObject(object));
    // The one object fewer is the manager; the removed object lives on through the local Ptr.
    EXPECT_EQ(Object::GetLiveObjectCount(), live - 1);
    EXPECT_EQ(object->GetOwner(), nullptr);
    EXPECT_EQ(object->GetReferenceCount(), 1);
}

TEST_F(SimManagerTest, RemovingFirstOfThreeComponentsMovesTheOthersDown)
{
    Ptr<ComponentInterface> a(new ComponentInterface());
    Ptr<ComponentInterface> b(new ComponentInterface());
    Ptr<ComponentInterface> c(new ComponentInterface());
    ASSERT_TRUE(manager->AddComponent(a, "a"));
    ASSERT_TRUE(manager->AddComponent(b, "b"));
    ASSERT_TRUE(manager->AddComponent(c, "c"));
    // Positions count from 0 in the order of adding: a is 0, b is 1, c is 2.
    EXPECT_EQ(manager->GetComponentPosition("c"), 2);

    // Removal closes the gap, so b moves from 1 to 0 and c from 2 to 1. A position kept from
    // before is stale afterwards, unlike in ComponentInterface, whose object slots stay put.
    ASSERT_TRUE(manager->RemoveComponent(a));
    EXPECT_EQ(a->GetOwner(), nullptr);
    EXPECT_EQ(a->GetReferenceCount(), 1);
    EXPECT_EQ(manager->GetComponentQuantity(), 2);
    // An unknown name gives -1, which cannot be mistaken for the first position, 0.
    EXPECT_EQ(manager->GetComponentPosition("a"), -1);
    EXPECT_EQ(manager->GetComponentPosition("b"), 0);
    EXPECT_EQ(manager->GetComponentPosition("c"), 1);
    // Lookups by name must follow the move: an old position of 2 for c would lie past the two
    // components left.
    EXPECT_EQ(manager->FindComponent("c"), c.Get());
    EXPECT_EQ(manager->FindComponent("b"), b.Get());
    EXPECT_EQ(manager->FindComponent("a"), nullptr);
    EXPECT_EQ(manager->GetComponent(0), b.Get());
    EXPECT_EQ(manager->GetComponent(1), c.Get());
}

TEST_F(SimManagerTest, ComponentUnderTakenNameIsRefused)
{
    Ptr<ComponentInterface> first(new ComponentInterface());
    Ptr<ComponentInterface> second(new ComponentInterface());
    ASSERT_TRUE(manager->AddComponent(first, "camera"));
    EXPECT_FALSE(manager->AddComponent(second, "camera"));
    // The refusal comes before any lasting owner change, so the second component does not hold the
    // manager.
    EXPECT_EQ(second->GetOwner(), nullptr);
    EXPECT_EQ(manager->GetComponentQuantity(), 1);
    EXPECT_EQ(manager->FindComponent("camera"), first.Get());
}

TEST_F(SimManagerTest, RemoveComponentTouchesOnlyTheComponentItself)
{
    Ptr<ComponentInterface> held(new ComponentInterface());
    Ptr<ComponentInterface> stranger(new ComponentInterface());
    Ptr<SimManager> other(new SimManager());
    ASSERT_TRUE(manager->AddComponent(held, "wind"));
    ASSERT_TRUE(other->AddComponent(stranger, "wind"));
    // Carries a held component's name but is not held here.
    EXPECT_FALSE(manager->RemoveComponent(stranger));
    // A refused removal must not clear the owner, as that would cut the stranger off from the
    // manager that does hold it.
    EXPECT_EQ(stranger->GetOwner(), other.Get());
    EXPECT_EQ(manager->FindComponent("wind"), held.Get());
    EXPECT_EQ(manager->GetComponentQuantity(), 1);
    EXPECT_FALSE(manager->RemoveComponent(nullptr));
    // This second manager is outside the fixture's clean-up, so its cycle with the stranger is
    // broken here.
    other->RemoveAll();
}

TEST_F(SimManagerTest, CreateComponentKeepsOnlyComponentTypes)
{
    ASSERT_TRUE(manager->CreateComponent("Test.RecordingComponent", "recorder"));
    ComponentInterface* recorder = manager->FindComponent("recorder");
    ASSERT_NE(recorder, nullptr);
    EXPECT_EQ(recorder->GetOwner(), manager.Get());
    // A SimObject can be created by its string but is no ComponentInterface, so it is not stored.
    EXPECT_FALSE(manager->CreateComponent("Ro3.SimObject", "object"));
    EXPECT_FALSE(manager->CreateComponent("Test.NoSuchType", "none"));
    EXPECT_EQ(manager->GetComponentQuantity(), 1);
}

TEST_F(SimManagerTest, HooksRunComponentsAndObjectsInTheirOrder)
{
    ASSERT_TRUE(manager->CreateComponent("Test.RecordingComponent", "c1"));
    ASSERT_TRUE(manager->CreateComponent("Test.RecordingComponent", "c2"));
    ASSERT_TRUE(manager->CreateSimObject("Test.RecordingSimObject", "o1"));

    EXPECT_TRUE(manager->RunFirstHooks());
    // First hooks run on components, then on objects.
    EXPECT_EQ(Calls(), (std::vector<std::string>{"c1:first", "c2:first", "o1:first"}));
    Calls().clear();
    EXPECT_TRUE(manager->RunSecondHooks());
    // For second hooks the two groups swap places, but c1 still runs before c2: the components are
    // not walked backwards.
    EXPECT_EQ(Calls(), (std::vector<std::string>{"o1:second", "c1:second", "c2:second"}));
}

TEST_F(SimManagerTest, FlaggedHooksRunOnlyWhereTheirFlagIsSet)
{
    ASSERT_TRUE(manager->CreateComponent("Test.RecordingComponent", "c1"));
    ASSERT_TRUE(manager->CreateComponent("Test.RecordingComponent", "c2"));
    // The first argument is the number of the flagged hook. After these three calls c1 has flag 2,
    // and c2 has flags 2 and 4.
    manager->FindComponent("c1")->SetHookFlag(2, true);
    manager->FindComponent("c2")->SetHookFlag(2, true);
    manager->FindComponent("c2")->SetHookFlag(4, true);

    // Pairs a hook number with the exact calls it should cause. Hook 2 reaches both components in
    // order and hook 4 just c2, while 0 and 5 lie outside the valid numbers and run nothing.
    struct Case {
        int32_t k;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {1, {}}, {2, {"c1:flag2", "c2:flag2"}}, {3, {}}, {4, {"c2:flag4"}}, {0, {}}, {5, {}},
    };
    for (const Case& c : cases) {
        Calls().clear();
        manager->RunFlaggedHook(c.k);
        EXPECT_EQ(Calls(), c.expected) << "hook " << c.k;
    }
    Calls().clear();
    // The direct call for hook 4 must obey the same flag as RunFlaggedHook(4), so c1 stays silent
    // here too.
    manager->RunFlaggedHook4();
    EXPECT_EQ(Calls(), (std::vector<std::string>{"c2:flag4"}));
}

TEST_F(SimManagerTest, SettingOrClearingTheOwnerResetsTheValue)
{
    Ptr<Object> owner(new Object());
    manager->SetValue(7);
    EXPECT_TRUE(manager->SetOwner(owner));
    // The 7 set before is lost, so a value that should last has to be set after the owner.
    EXPECT_EQ(manager->GetValue(), 0);
    EXPECT_EQ(owner->GetReferenceCount(), 2);
    manager->SetValue(9);
    EXPECT_TRUE(manager->ClearOwner());
    EXPECT_EQ(manager->GetValue(), 0);
    EXPECT_EQ(owner->GetReferenceCount(), 1);
}

TEST_F(SimManagerTest, ObjectAddedElsewhereChangesOwnerButStaysInFirstManager)
{
    Ptr<SimManager> second(new SimManager());
    Ptr<SimObject> object(new SimObject());
    ASSERT_TRUE(manager->AddSimObject(object, "shared"));
    // The second manager takes over as owner without the first being told, so both now store the
    // object.
    ASSERT_TRUE(second->AddSimObject(object, "shared"));
    EXPECT_EQ(object->GetOwner(), second.Get());
    EXPECT_EQ(manager->FindSimObject("shared"), object.Get());
    // The object swapped its owner reference from the first manager to the second, so just the
    // fixture's Ptr is left here.
    EXPECT_EQ(manager->GetReferenceCount(), 1);
    // The first manager's clean-up leaves the second one's ownership alone.
    manager->RemoveAll();
    EXPECT_EQ(object->GetOwner(), second.Get());
    // The second manager and the object still hold each other until this call.
    second->RemoveAll();
}

TEST_F(SimManagerTest, RemoveAllLetsManagerObjectsAndComponentsGo)
{
    const int32_t live = Object::GetLiveObjectCount();
    {
        Ptr<SimManager> temporary(new SimManager());
        ASSERT_TRUE(temporary->CreateSimObject("Ro3.SimGameObject", "o"));
        ASSERT_TRUE(temporary->CreateComponent("Ro3.ComponentInterface", "c"));
        temporary->RemoveAll();
        // The object and the component each held the manager as owner; with both references gone,
        // the end of the block can destroy it.
        EXPECT_EQ(temporary->GetReferenceCount(), 1);
    }
    EXPECT_EQ(Object::GetLiveObjectCount(), live);
}

TEST(SimObject, OwnerIsCountedAndReplacedInOrder)
{
    Ptr<Object> first(new Object());
    Ptr<Object> second(new Object());
    Ptr<SimObject> object(new SimObject());
    EXPECT_EQ(object->GetOwner(), nullptr);
    EXPECT_EQ(object->GetValue(), 0);
    EXPECT_TRUE(object->SetOwner(first));
    // Setting the same owner again must not count it twice: the total stays at 2, one for the
    // local Ptr and one for the object.
    EXPECT_TRUE(object->SetOwner(first));
    EXPECT_EQ(first->GetReferenceCount(), 2);
    // Replacing the owner releases the old one, from 2 to 1, and takes a reference on the new one,
    // from 1 to 2.
    EXPECT_TRUE(object->SetOwner(second));
    EXPECT_EQ(first->GetReferenceCount(), 1);
    EXPECT_EQ(second->GetReferenceCount(), 2);
    object->ClearOwner();
    EXPECT_EQ(second->GetReferenceCount(), 1);
    EXPECT_EQ(object->GetOwner(), nullptr);
}

TEST(SimObject, TypeRecordsAndFactories)
{
    struct Case {
        const char* name;
        const Rtti* base;
    };
    // SimGameObject is the one entry based on SimObject. ComponentInterface and SimManager come
    // straight from Object, which is why CreateSimObject turns a ComponentInterface away.
    const Case cases[] = {
        {"Ro3.SimObject", &Object::TYPE},
        {"Ro3.SimGameObject", &SimObject::TYPE},
        {"Ro3.ComponentInterface", &Object::TYPE},
        {"Ro3.SimManager", &Object::TYPE},
    };
    for (const Case& c : cases) {
        // Creation goes through the type string, so a type without a registered factory would give
        // null here. The Ptr frees the instance at the end of each round.
        Ptr<Object> made(Object::New(c.name));
        ASSERT_TRUE(made) << c.name;
        EXPECT_STREQ(made->GetType().GetName(), c.name);
        // Compares addresses, so the base must be the very record of the parent type, not one with
        // the same name.
        EXPECT_EQ(made->GetType().GetBase(), c.base) << c.name;
    }
}

TEST(ComponentInterface, AddObjectAppendsOnceWithItsPosition)
{
    Ptr<ComponentInterface> component(new ComponentInterface());
    Ptr<Object> a(new Object());
    Ptr<Object> b(new Object());
    EXPECT_TRUE(component->AddObject(a));
    EXPECT_TRUE(component->AddObject(b));
    // An object already in the list is refused, so it keeps its position 0 and gains no further
    // reference.
    EXPECT_FALSE(component->AddObject(a));
    EXPECT_FALSE(component->AddObject(nullptr));
    EXPECT_EQ(component->GetObjectQuantity(), 2);
    EXPECT_EQ(component->GetObjectPosition(a), 0);
    EXPECT_EQ(component->GetObjectPosition(b), 1);
    EXPECT_EQ(a->GetReferenceCount(), 2);
}

TEST(ComponentInterface, RemoveObjectLeavesANullSlotAndKeepsPositions)
{
    Ptr<ComponentInterface> component(new ComponentInterface());
    Ptr<Object> a(new Object());
    Ptr<Object> b(new Object());
    component->AddObject(a);
    component->AddObject(b);
    component->RemoveObject(a);
    EXPECT_EQ(a->GetReferenceCount(), 1);
    // The quantity counts slots, including emptied ones, so it stays 2 with one object left. Code
    // that walks the slots must expect null.
    EXPECT_EQ(component->GetObjectQuantity(), 2);
    EXPECT_EQ(component->GetObject(0), nullptr);
    EXPECT_EQ(component->GetObject(1), b.Get());
    EXPECT_EQ(component->GetObjectPosition(a), -1);
    EXPECT_EQ(component->GetObjectPosition(b), 1);
    // Removed objects can come back, at the end.
    EXPECT_TRUE(component->AddObject(a));
    // The slots are now null, b, a: the empty first slot is not reused, so a returns at 2 instead
    // of 0.
    EXPECT_EQ(component->GetObjectPosition(a), 2);
    component->RemoveObject(a);
    // The second removal finds nothing and must not release again, or the count would fall to 0
    // while the local Ptr still holds the object.
    component->RemoveObject(a);
    EXPECT_EQ(a->GetReferenceCount(), 1);
}

TEST(ComponentInterface, ReleasesAttachedObjectsAndOwnerWhenDestroyed)
{
    Ptr<Object> attached(new Object());
    Ptr<Object> owner(new Object());
    {
        Ptr<ComponentInterface> component(new ComponentInterface());
        // Nothing removes the object or clears the owner in this block, so both references must be
        // given back by the component's destruction.
        component->AddObject(attached);
        component->SetOwner(owner);
        EXPECT_EQ(attached->GetReferenceCount(), 2);
        EXPECT_EQ(owner->GetReferenceCount(), 2);
    }
    EXPECT_EQ(attached->GetReferenceCount(), 1);
    EXPECT_EQ(owner->GetReferenceCount(), 1);
}

TEST(ComponentInterface, HookFlagsStartOffAndOnlyOneToFourExist)
{
    // Lives on the stack, so it must not be handed to anything that takes and later drops a
    // counted reference to it.
    ComponentInterface component;
    for (int32_t k = 0; k <= 5; ++k)
        EXPECT_FALSE(component.GetHookFlag(k));
    component.SetHookFlag(3, true);
    // Numbers outside 1 to 4 are ignored when set and read as false, so neither 0 nor 5 may
    // disturb a neighbouring flag.
    component.SetHookFlag(0, true);
    component.SetHookFlag(5, true);
    for (int32_t k = 0; k <= 5; ++k)
        EXPECT_EQ(component.GetHookFlag(k), k == 3) << k;
}

} // namespace SimManagerTestLocal
