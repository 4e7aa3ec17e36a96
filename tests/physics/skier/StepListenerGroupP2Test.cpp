/*
 * Checks that a group keeps three things in step: its list of members, its packed list of enabled
 * ones, and the world's step listeners. The members here do nothing but write each call into a
 * shared journal, so a test can compare the calls and their order as plain strings. Adding to a
 * group hands over ownership, and the group deletes its members when it is destroyed. Each test
 * therefore declares the journal before the group, so that it is still alive when the members'
 * destructors write to it.
 */
#include "physics/skier/StepListenerGroupP2.h"

#include "physics/PhysicsWorldP2.h"
#include "physics/skier/GroupedStepListenerP2.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace StepListenerGroupP2TestLocal {

using namespace Ro3;

// Deletions are counted apart from the events, so they can be checked after the members themselves
// are gone.
struct Journal {
    std::vector<std::string> events;
    int deleted = 0;
};

class Member : public GroupedStepListenerP2 {
public:
    Member(Journal& journal, std::string name) : mJournal(journal), mName(std::move(name)) {}
    ~Member() override { ++mJournal.deleted; }

    void PreStep(double) override { mJournal.events.push_back("pre " + mName); }
    void PostStep(double) override { mJournal.events.push_back("post " + mName); }
    void Release() override { mJournal.events.push_back("release " + mName); }
    void Update(double) override { mJournal.events.push_back("update " + mName); }

private:
    // Held by reference, so the journal must outlive the member.
    Journal& mJournal;
    std::string mName;
};

int CountEvents(const Journal& journal, const std::string& event)
{
    int count = 0;
    for (const std::string& seen : journal.events)
        if (seen == event)
            ++count;
    return count;
}

// The enabled list follows the order of enabling, not of adding: b comes first although a was
// added first. Enabling b again neither moves it nor lists it twice.
TEST(StepListenerGroupP2, EnableJoinsTheEnabledListAndTheWorldOnce)
{
    Journal journal;
    PhysicsWorldP2 world(0.01f, 0.0f, -5.41f, 0.0f);
    StepListenerGroupP2 group(&world);
    Member* a = new Member(journal, "a");
    Member* b = new Member(journal, "b");
    group.Add(a);
    group.Add(b);
    EXPECT_FALSE(a->IsEnabled());
    EXPECT_FALSE(world.HasStepListener(a));
    EXPECT_EQ(group.GetMembers().GetQuantity(), 2);
    EXPECT_EQ(group.GetEnabledMembers().GetQuantity(), 0);

    group.Enable(b);
    group.Enable(a);
    group.Enable(b);
    ASSERT_EQ(group.GetEnabledMembers().GetQuantity(), 2);
    EXPECT_EQ(group.GetEnabledMembers()[0], b);
    EXPECT_EQ(group.GetEnabledMembers()[1], a);
    EXPECT_EQ(b->GetEnabledIndex(), 0);
    EXPECT_EQ(a->GetEnabledIndex(), 1);
    EXPECT_TRUE(a->IsEnabled());
    EXPECT_TRUE(world.HasStepListener(a));
    EXPECT_TRUE(world.HasStepListener(b));
    // Adding and enabling call none of the member's own methods; those wait for a step, an update
    // or a disable.
    EXPECT_TRUE(journal.events.empty());
}

// Removal keeps the enabled list packed without shifting it. From a, b, c, disabling a puts c into
// slot 0 and changes its stored index from 2 to 0, while b stays at 1. Code that walks the list
// must not count on its order surviving a disable.
TEST(StepListenerGroupP2, DisableMovesTheLastIntoTheSlotAndReleasesOnce)
{
    Journal journal;
    PhysicsWorldP2 world(0.01f, 0.0f, -5.41f, 0.0f);
    StepListenerGroupP2 group(&world);
    Member* members[3] = {new Member(journal, "a"), new Member(journal, "b"), new Member(journal, "c")};
    for (Member* member : members) {
        group.Add(member);
        group.Enable(member);
    }
    group.Disable(members[0]);
    ASSERT_EQ(group.GetEnabledMembers().GetQuantity(), 2);
    EXPECT_EQ(group.GetEnabledMembers()[0], members[2]);
    EXPECT_EQ(members[2]->GetEnabledIndex(), 0);
    EXPECT_EQ(group.GetEnabledMembers()[1], members[1]);
    EXPECT_EQ(members[1]->GetEnabledIndex(), 1);
    EXPECT_FALSE(members[0]->IsEnabled());
    EXPECT_FALSE(world.HasStepListener(members[0]));
    EXPECT_EQ(CountEvents(journal, "release a"), 1);

    // A second disable and a disable of a member never enabled change nothing.
    group.Disable(members[0]);
    EXPECT_EQ(CountEvents(journal, "release a"), 1);
    EXPECT_EQ(group.GetEnabledMembers().GetQuantity(), 2);
    // Still a member: it can come back.
    group.Enable(members[0]);
    // The returning member joins at the end, giving c, b, a; it does not get its old slot 0 back.
    EXPECT_EQ(members[0]->GetEnabledIndex(), 2);
    EXPECT_TRUE(world.HasStepListener(members[0]));
    EXPECT_EQ(group.GetMembers().GetQuantity(), 3);
}

TEST(StepListenerGroupP2, AddingAnEnabledMemberJoinsItAtOnce)
{
    Journal journal;
    PhysicsWorldP2 firstWorld(0.01f, 0.0f, -5.41f, 0.0f);
    PhysicsWorldP2 secondWorld(0.01f, 0.0f, -5.41f, 0.0f);
    StepListenerGroupP2 first(&firstWorld);
    Member* member = new Member(journal, "a");
    // Enabled without being added, so this group lists the member but does not own it. That gives
    // the second group a member which is already enabled when it is added.
    first.Enable(member);
    {
        // The inner block destroys the second group, and the member with it, while the journal is
        // still there to count the deletion. The first group and its world are not used after
        // that.
        StepListenerGroupP2 second(&secondWorld);
        second.Add(member);
        EXPECT_EQ(second.GetEnabledMembers().GetQuantity(), 1);
        EXPECT_EQ(member->GetEnabledIndex(), 0);
        EXPECT_TRUE(secondWorld.HasStepListener(member));
    }
    // The second group owned it and deleted it; the first never did.
    EXPECT_EQ(journal.deleted, 1);
}

TEST(StepListenerGroupP2, UpdateAllRunsTheEnabledMembersInListOrder)
{
    Journal journal;
    // No world is given, so enabling, disabling and updating must all work on the group's lists
    // alone.
    StepListenerGroupP2 group(nullptr);
    Member* a = new Member(journal, "a");
    Member* b = new Member(journal, "b");
    Member* c = new Member(journal, "c");
    group.Add(a);
    group.Add(b);
    group.Add(c);
    group.Enable(a);
    group.Enable(b);
    group.Enable(c);
    group.Disable(a);
    // Drops the "release a" written by the disable, so that only the updates are compared.
    // Disabling a moved c into its slot, hence c before b.
    journal.events.clear();
    group.UpdateAll(1.5);
    EXPECT_EQ(journal.events, (std::vector<std::string>{"update c", "update b"}));
}

TEST(StepListenerGroupP2, TheWorldStepsOnlyEnabledMembers)
{
    Journal journal;
    PhysicsWorldP2 world(0.01f, 0.0f, -5.41f, 0.0f);
    StepListenerGroupP2 group(&world);
    Member* a = new Member(journal, "a");
    Member* b = new Member(journal, "b");
    group.Add(a);
    group.Add(b);
    group.Enable(b);
    world.Step(false);
    // Between the two steps the disable writes "release b" at once, which is why it stands between
    // "post b" and "pre a" in the expected list.
    group.Disable(b);
    group.Enable(a);
    world.Step(false);
    EXPECT_EQ(journal.events, (std::vector<std::string>{"pre b", "post b", "release b", "pre a", "post a"}));
}

TEST(StepListenerGroupP2, DestructionDeletesEveryMemberWithoutTouchingTheWorld)
{
    Journal journal;
    PhysicsWorldP2 world(0.01f, 0.0f, -5.41f, 0.0f);
    // Kept outside the block only as an address to ask the world about; the member it points to is
    // deleted by then and must not be dereferenced.
    const StepListenerP2* enabled = nullptr;
    {
        StepListenerGroupP2 group(&world);
        Member* a = new Member(journal, "a");
        group.Add(a);
        group.Add(new Member(journal, "b"));
        group.Enable(a);
        enabled = a;
    }
    EXPECT_EQ(journal.deleted, 2);
    // Destroying the group is not the same as disabling its members: a was enabled, yet it is
    // deleted without a Release call.
    EXPECT_EQ(CountEvents(journal, "release a"), 0);
    // Racers delete their world before the group; the group never reaches into it.
    // (The world is not stepped again: it would call the deleted member.)
    EXPECT_TRUE(world.HasStepListener(enabled));
}

} // namespace StepListenerGroupP2TestLocal
