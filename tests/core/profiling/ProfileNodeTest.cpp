/*
 * Tests the tree of profile nodes, whose entries collect minimum, maximum, sum and count of
 * measured seconds. A node's report is text with one line per entry name, merged over the node and
 * its children. The root and the frozen flag are global: AttachToRoot creates the root on demand,
 * and the fixture clears both around each test. Nodes are mostly locals, so they are destroyed,
 * and leave their parent, before TearDown destroys the root.
 */
#include "core/profiling/ProfileNode.h"

#include <gtest/gtest.h>

namespace ProfileNodeTestLocal {

using Ro3::ProfileEntry;
using Ro3::ProfileNode;
using Ro3::String;

namespace {
// Every test starts and ends with no root and unfrozen statistics.
class ProfileTree : public ::testing::Test {
protected:
    void SetUp() override { Reset(); }
    void TearDown() override { Reset(); }
    static void Reset()
    {
        // Both settings are process-wide; a test that stopped early while frozen would otherwise
        // make the next one ignore its measurements.
        Ro3::SetStatisticsFrozen(false);
        Ro3::DestroyProfileRoot();
    }
};
} // namespace

TEST_F(ProfileTree, EntryKeepsMinimumMaximumSumAndCount)
{
    ProfileNode node("n");
    ProfileEntry* entry = node.AddEntry("draw");
    EXPECT_FALSE(entry->valid);
    // The values are exact binary fractions, so minimum, maximum and sum can be compared with
    // EXPECT_EQ instead of a tolerance.
    entry->Add(0.5);
    entry->Add(0.25);
    entry->Add(1.0);
    EXPECT_TRUE(entry->valid);
    EXPECT_EQ(entry->minimum, 0.25);
    EXPECT_EQ(entry->maximum, 1.0);
    EXPECT_EQ(entry->sum, 1.75);
    EXPECT_EQ(entry->count, 3);
    EXPECT_STREQ(node.GetReport().GetText(), "draw,0.250,1.000,1.750,3\n");
}

TEST_F(ProfileTree, ReportMergesEqualNamesChildrenFirst)
{
    ProfileNode first("skier");
    ProfileNode second("skier");
    first.AttachToRoot();
    second.AttachToRoot();
    ProfileNode* root = Ro3::GetProfileRoot();
    ASSERT_NE(root, nullptr);
    EXPECT_STREQ(root->GetName().GetText(), "root");
    ASSERT_EQ(root->GetChildCount(), 2);

    root->AddEntry("own")->Add(0.001);
    first.AddEntry("update")->Add(0.002);
    // Adding the entry without a measurement fixes its place in the report but leaves it invalid.
    // The second node then declares the same names in the opposite order, so the merge has to go
    // by name and not by index.
    first.AddEntry("idle");
    second.AddEntry("idle")->Add(0.004);
    second.AddEntry("update")->Add(0.006);

    // "idle" is first seen invalid and later filled; "own" comes after the children's entries.
    EXPECT_STREQ(root->GetReport().GetText(),
                 "update,0.002,0.006,0.008,2\n"
                 "idle,0.004,0.004,0.004,1\n"
                 "own,0.001,0.001,0.001,1\n");
    // With two children of the same name, the one attached first is found.
    EXPECT_EQ(root->FindChild("skier"), &first);
}

TEST_F(ProfileTree, ResetEmptiesReportsUntilTheNextMeasurement)
{
    ProfileNode node("mode");
    node.AttachToRoot();
    ProfileEntry* entry = node.AddEntry("race");
    entry->Add(3.0);
    Ro3::ResetStatistics();
    // An entry without a measurement since the reset gives no line. The entry object itself
    // survives, so the pointer held here can go on measuring, and the 3.0 from before leaves no
    // trace in its minimum or maximum.
    EXPECT_STREQ(Ro3::GetProfileRoot()->GetReport().GetText(), "");
    entry->Add(2.0);
    EXPECT_STREQ(node.GetReport().GetText(), "race,2.000,2.000,2.000,1\n");
}

TEST_F(ProfileTree, FrozenStatisticsIgnoreMeasurementsAndDisableTheTree)
{
    ProfileNode node("frozen");
    node.AttachToRoot();
    ProfileEntry* entry = node.AddEntry("x");
    entry->Add(1.0);
    Ro3::SetStatisticsFrozen(true);
    // Freezing reaches both the root and the node attached to it, and unfreezing enables the node
    // again.
    EXPECT_TRUE(node.IsDisabled());
    EXPECT_TRUE(Ro3::GetProfileRoot()->IsDisabled());
    entry->Add(5.0);
    EXPECT_EQ(entry->count, 1);
    EXPECT_EQ(entry->maximum, 1.0);
    Ro3::SetStatisticsFrozen(false);
    EXPECT_FALSE(node.IsDisabled());
    entry->Add(5.0);
    EXPECT_EQ(entry->count, 2);
}

TEST_F(ProfileTree, SetParentMovesTheNodeAndDestructionLeavesTheParent)
{
    ProfileNode a("a");
    ProfileNode b("b");
    // Created with new so that the test can destroy it while both parents still exist and see it
    // leave the list of b.
    auto* child = new ProfileNode("c");
    child->SetParent(&a);
    EXPECT_EQ(a.GetChildCount(), 1);
    child->SetParent(&b);
    EXPECT_EQ(a.GetChildCount(), 0);
    ASSERT_EQ(b.GetChildCount(), 1);
    EXPECT_EQ(child->GetParent(), &b);
    delete child;
    EXPECT_EQ(b.GetChildCount(), 0);
}

TEST_F(ProfileTree, ChildrenOutliveTheDestroyedRoot)
{
    ProfileNode node("survivor");
    node.AttachToRoot();
    Ro3::DestroyProfileRoot();
    EXPECT_EQ(Ro3::GetProfileRoot(), nullptr);
    // Destroying the root must clear the parent pointer of its children, or the node would later
    // try to leave a parent that is gone.
    EXPECT_EQ(node.GetParent(), nullptr);
    // Attaching again creates a fresh root.
    node.AttachToRoot();
    ASSERT_NE(Ro3::GetProfileRoot(), nullptr);
    EXPECT_EQ(Ro3::GetProfileRoot()->GetChild(0), &node);
}

TEST_F(ProfileTree, SetNameRenamesInPlace)
{
    // Declared first and so destroyed last, which lets the other nodes leave it while it still
    // exists.
    ProfileNode parent("parent");
    ProfileNode before("before");
    ProfileNode renamed("old");
    ProfileNode after("after");
    ProfileNode child("child");
    before.SetParent(&parent);
    renamed.SetParent(&parent);
    after.SetParent(&parent);
    child.SetParent(&renamed);
    renamed.AddEntry("draw")->Add(0.5);

    renamed.SetName("new");

    EXPECT_STREQ(renamed.GetName().GetText(), "new");
    // Same place among the parent's children, same child, same entries.
    ASSERT_EQ(parent.GetChildCount(), 3);
    // Index 1 of 3 shows that renaming does not remove the node and append it again, which would
    // put it at index 2.
    EXPECT_EQ(parent.GetChild(1), &renamed);
    EXPECT_EQ(parent.FindChild("new"), &renamed);
    EXPECT_EQ(parent.FindChild("old"), nullptr);
    EXPECT_EQ(child.GetParent(), &renamed);
    EXPECT_STREQ(renamed.GetReport().GetText(), "draw,0.500,0.500,0.500,1\n");
}

} // namespace ProfileNodeTestLocal
