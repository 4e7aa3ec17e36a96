/*
 * Exercises adding, creating, finding and removing components on a SimGameObject, then checks
 * attachments and reference counts. The two helper parts are registered under type strings, so a
 * test can build them with new or through CreateComponent. RecordingPart writes its events to one
 * static list that outlives a single test, so the fixture empties it first and some tests clear it
 * again to drop attach entries. The fixture also compares live object counts around the test body,
 * so a component or object left behind fails the test in TearDown.
 */
#include "core/sim/SimGameObject.h"

#include "core/objects/Ptr.h"
#include "core/sim/Component.h"
#include "core/sim/SimManager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace SimGameObjectTestLocal {

using namespace Ro3;

namespace {

std::vector<std::string>& Calls()
{
    static std::vector<std::string> calls;
    return calls;
}

// Records attach, detach and its hooks as "<name>:<event>".
class RecordingPart : public Component {
    RO3_DECLARE_RTTI
public:
    bool Attach(SimGameObject* object) override
    {
        // Recorded before the base call, so the entry carries the name the part has when Attach
        // begins, which may still be empty.
        Record("attach");
        return Component::Attach(object);
    }
    void Detach() override
    {
        Record("detach");
        Component::Detach();
    }
    void FirstHook() override { Record("first"); }
    void SecondHook() override { Record("second"); }

private:
    // Reads mName at the moment of the event, so a part renamed later logs under its new name.
    void Record(const char* event) { Calls().push_back(std::string(mName.GetText()) + ":" + event); }
};
RO3_IMPLEMENT_RTTI(RecordingPart, "Test.RecordingPart", Component);
RO3_REGISTER_FACTORY(RecordingPart);

// Never calls Component::Attach, which drives the path where the type and name are fine but
// attaching fails.
class RefusingPart : public Component {
    RO3_DECLARE_RTTI
public:
    bool Attach(SimGameObject* /*object*/) override { return false; }
};
RO3_IMPLEMENT_RTTI(RefusingPart, "Test.RefusingPart", Component);
// Without the factory, CreateComponent would fail on the type string and never reach the refusing
// Attach.
RO3_REGISTER_FACTORY(RefusingPart);

class SimGameObjectTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Calls().clear();
        // Taken before the object is made, so the object itself must also be gone when TearDown
        // compares.
        liveBefore = Object::GetLiveObjectCount();
        object = new SimGameObject();
    }
    void TearDown() override
    {
        // Must come before the count; otherwise the fixture's own object would still be alive.
        object = nullptr;
        EXPECT_EQ(Object::GetLiveObjectCount(), liveBefore);
    }

    int32_t liveBefore = 0;
    Ptr<SimGameObject> object;
};

} // namespace

TEST_F(SimGameObjectTest, AddComponentAttachesNamesAndStores)
{
    Ptr<RecordingPart> part(new RecordingPart());
    ASSERT_TRUE(object->AddComponent(part, "ski"));
    EXPECT_STREQ(part->GetName().GetText(), "ski");
    EXPECT_EQ(part->GetAttachedObject(), object.Get());
    // One reference is the local Ptr, the other is the object's store.
    EXPECT_EQ(part->GetReferenceCount(), 2);
    EXPECT_EQ(object->FindComponent("ski"), part.Get());
    EXPECT_EQ(object->FindComponent("pole"), nullptr);
    EXPECT_EQ(object->GetComponentQuantity(), 1);
}

TEST_F(SimGameObjectTest, TakenNameOrRefusedAttachStoresNothing)
{
    Ptr<RecordingPart> first(new RecordingPart());
    Ptr<RecordingPart> second(new RecordingPart());
    ASSERT_TRUE(object->AddComponent(first, "ski"));
    EXPECT_FALSE(object->AddComponent(second, "ski"));
    EXPECT_EQ(second->GetAttachedObject(), nullptr);
    EXPECT_EQ(object->FindComponent("ski"), first.Get());

    Ptr<RefusingPart> refusing(new RefusingPart());
    EXPECT_FALSE(object->AddComponent(refusing, "boot"));
    EXPECT_EQ(object->FindComponent("boot"), nullptr);
    // Back to the local Ptr alone: a refused attach must not leave a reference in the store.
    EXPECT_EQ(refusing->GetReferenceCount(), 1);
    EXPECT_FALSE(object->AddComponent(nullptr, "none"));
    EXPECT_EQ(object->GetComponentQuantity(), 1);
}

TEST_F(SimGameObjectTest, ComponentBelongsToOneObjectAtATime)
{
    Ptr<SimGameObject> other(new SimGameObject());
    Ptr<RecordingPart> part(new RecordingPart());
    ASSERT_TRUE(object->AddComponent(part, "ski"));
    // The name is free in the other object, so the refusal comes from the part still being
    // attached elsewhere.
    EXPECT_FALSE(other->AddComponent(part, "ski"));
    // A new name does not help either, as one component cannot be stored twice in the same object.
    EXPECT_FALSE(object->AddComponent(part, "second name"));
    EXPECT_EQ(part->GetAttachedObject(), object.Get());
    ASSERT_TRUE(object->RemoveComponent(part));
    EXPECT_TRUE(other->AddComponent(part, "ski"));
    EXPECT_EQ(part->GetAttachedObject(), other.Get());
}

TEST_F(SimGameObjectTest, CreateComponentAcceptsOnlyComponentTypes)
{
    // Counts the fixture's object; the component made next brings the number to live + 1.
    const int32_t live = Object::GetLiveObjectCount();
    ASSERT_TRUE(object->CreateComponent("Test.RecordingPart", "made"));
    ASSERT_NE(object->FindComponent("made"), nullptr);
    EXPECT_EQ(object->FindComponent("made")->GetReferenceCount(), 1);
    // The empty prefix shows that Attach runs before the new component gets its name "made".
    EXPECT_EQ(Calls(), (std::vector<std::string>{":attach"}));

    struct Case {
        const char* type;
    };
    // Not components, no factory for the bare record, unknown, refused: all deleted again.
    const Case refused[] = {{"Ro3.ComponentInterface"}, {"Ro3.SimObject"}, {"Ro3.Component"},
                            {"Test.NoSuchType"}, {"Test.RefusingPart"}};
    for (const Case& c : refused) {
        // The name "other" is free, so each refusal is due to the type or to Attach, not to a
        // clash.
        EXPECT_FALSE(object->CreateComponent(c.type, "other")) << c.type;
        EXPECT_EQ(Object::GetLiveObjectCount(), live + 1) << c.type;
    }
    EXPECT_EQ(object->GetComponentQuantity(), 1);
}

TEST_F(SimGameObjectTest, RemoveComponentByNameDetachesAndReleases)
{
    Ptr<RecordingPart> part(new RecordingPart());
    ASSERT_TRUE(object->AddComponent(part, "ski"));
    // Drops the attach entry so that the comparison below sees the detach alone.
    Calls().clear();
    EXPECT_TRUE(object->RemoveComponentByName("ski"));
    EXPECT_EQ(Calls(), (std::vector<std::string>{"ski:detach"}));
    EXPECT_EQ(part->GetAttachedObject(), nullptr);
    EXPECT_EQ(part->GetReferenceCount(), 1);
    EXPECT_FALSE(object->RemoveComponentByName("ski"));
}

TEST_F(SimGameObjectTest, RemoveComponentNeedsTheEntryUnderItsCurrentName)
{
    Ptr<RecordingPart> part(new RecordingPart());
    Ptr<RecordingPart> stranger(new RecordingPart());
    ASSERT_TRUE(object->AddComponent(part, "ski"));
    // The stranger shares the name but not the pointer, so finding an entry by name is not enough
    // to remove it.
    stranger->SetName("ski");
    EXPECT_FALSE(object->RemoveComponent(stranger));
    // The entry stays under "ski" while removal looks under "renamed", so the part cannot be
    // removed until its name is restored.
    part->SetName("renamed");
    EXPECT_FALSE(object->RemoveComponent(part));
    EXPECT_EQ(object->FindComponent("ski"), part.Get());
    part->SetName("ski");
    EXPECT_TRUE(object->RemoveComponent(part));
    EXPECT_FALSE(object->RemoveComponent(nullptr));
}

TEST_F(SimGameObjectTest, RemoveAllComponentsAlsoRemovesRenamedOnes)
{
    Ptr<RecordingPart> a(new RecordingPart());
    Ptr<RecordingPart> b(new RecordingPart());
    ASSERT_TRUE(object->AddComponent(a, "a"));
    ASSERT_TRUE(object->AddComponent(b, "b"));
    // Removal by current name would miss this entry, so RemoveAllComponents has to work from what
    // is stored.
    a->SetName("changed");
    object->RemoveAllComponents();
    EXPECT_EQ(object->GetComponentQuantity(), 0);
    EXPECT_EQ(a->GetAttachedObject(), nullptr);
    EXPECT_EQ(b->GetAttachedObject(), nullptr);
    EXPECT_EQ(a->GetReferenceCount(), 1);
    EXPECT_EQ(b->GetReferenceCount(), 1);
}

TEST_F(SimGameObjectTest, HooksRunEveryComponentsHook)
{
    ASSERT_TRUE(object->CreateComponent("Test.RecordingPart", "a"));
    ASSERT_TRUE(object->CreateComponent("Test.RecordingPart", "b"));
    Calls().clear();
    EXPECT_TRUE(object->FirstHook());
    ASSERT_EQ(Calls().size(), 2u);
    // The order between components is left open, so either name is accepted at each place.
    for (const std::string& call : Calls())
        EXPECT_TRUE(call == "a:first" || call == "b:first") << call;
    Calls().clear();
    EXPECT_TRUE(object->SecondHook());
    ASSERT_EQ(Calls().size(), 2u);
    for (const std::string& call : Calls())
        EXPECT_TRUE(call == "a:second" || call == "b:second") << call;
}

TEST_F(SimGameObjectTest, ClearingTheOwnerDetachesEveryComponent)
{
    Ptr<SimManager> manager(new SimManager());
    Ptr<RecordingPart> part(new RecordingPart());
    ASSERT_TRUE(object->AddComponent(part, "ski"));
    ASSERT_TRUE(manager->AddSimObject(object, "racer"));
    // Through the manager's removal, which clears the owner.
    ASSERT_TRUE(manager->RemoveSimObject(object));
    EXPECT_EQ(object->GetOwner(), nullptr);
    EXPECT_EQ(object->GetComponentQuantity(), 0);
    EXPECT_EQ(part->GetAttachedObject(), nullptr);
    // The object has let go of its owner reference, leaving the local Ptr alone.
    EXPECT_EQ(manager->GetReferenceCount(), 1);
}

TEST_F(SimGameObjectTest, DestroyedObjectDetachesComponentsHeldElsewhere)
{
    Ptr<RecordingPart> part(new RecordingPart());
    {
        Ptr<SimGameObject> temporary(new SimGameObject());
        // Attachment does not keep the object alive: it dies at the end of the block, and must
        // detach the part so that no pointer to it remains.
        ASSERT_TRUE(temporary->AddComponent(part, "ski"));
    }
    EXPECT_EQ(part->GetAttachedObject(), nullptr);
    EXPECT_EQ(part->GetReferenceCount(), 1);
}

TEST(Component, RecordHasNoFactory)
{
    EXPECT_STREQ(Component::TYPE.GetName(), "Ro3.Component");
    EXPECT_EQ(Component::TYPE.GetBase(), &Object::TYPE);
    // The type record exists for type checks and as a base, but creation from it yields null.
    EXPECT_EQ(Object::NewFromRtti(Component::TYPE), nullptr);
}

} // namespace SimGameObjectTestLocal
