/*
 * Runs the statistics console commands by name, the way a console would, over a small tree of
 * profile nodes and compares the lines they print. The fixture creates the commands and builds the
 * tree before each test, then removes both again, because the commands, the root and the frozen
 * flag are shared by the whole process. The tests cover listing children, reporting entries,
 * resetting and freezing, and the lifetime of the commands themselves.
 */
#include "app/profiling/StatisticsCommands.h"

#include "core/profiling/ProfileNode.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

namespace StatisticsCommandsTestLocal {

using Ro3::Array;
using Ro3::ProfileNode;
using Ro3::String;

namespace {
// The run helper's four commands over a small tree: root > app > {frame, mode > gates}.
class StatisticsCommands : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Clears whatever an earlier test left in the shared state, before the nodes are attached
        // to a new root.
        Ro3::SetStatisticsFrozen(false);
        Ro3::DestroyProfileRoot();
        Ro3::CreateStatisticsCommands();
        app.AttachToRoot();
        frame.SetParent(&app);
        mode.SetParent(&app);
        gates.SetParent(&mode);
        frame.AddEntry("network")->Add(0.002);
        gates.AddEntry("check")->Add(0.5);
    }
    void TearDown() override
    {
        // After the test that deletes the commands itself, this is a second delete and has to cope
        // with finding none.
        Ro3::DeleteStatisticsCommands();
        Ro3::SetStatisticsFrozen(false);
        Ro3::DestroyProfileRoot();
    }

    static std::vector<std::string> Run(const char* command, std::initializer_list<const char*> arguments,
                                        bool expectSuccess = true)
    {
        Array<String> list;
        for (const char* argument : arguments)
            list.Append(argument);
        Array<String> output;
        // A failed expectation doesn't stop the helper: the output is still returned, and the
        // message names the command.
        EXPECT_EQ(Ro3::ExecuteConsoleCommand(command, list, output), expectSuccess) << command;
        std::vector<std::string> lines;
        for (const String& line : output)
            lines.push_back(line.GetText());
        return lines;
    }

    // Members are destroyed in reverse order, so each child goes before the parent it's attached
    // to.
    ProfileNode app{"app"};
    ProfileNode frame{"frame"};
    ProfileNode mode{"mode"};
    ProfileNode gates{"gates"};
};

using Lines = std::vector<std::string>;
} // namespace

TEST_F(StatisticsCommands, ListStatWalksOneChildPerArgument)
{
    // No argument lists the children of the root. Each further name steps down one level, so
    // "app", "mode" prints "gates". A leaf and an unknown name both print nothing, and the command
    // still succeeds.
    EXPECT_EQ(Run("ListStat", {}), Lines{"app"});
    EXPECT_EQ(Run("ListStat", {"app"}), (Lines{"frame", "mode"}));
    EXPECT_EQ(Run("ListStat", {"app", "mode"}), Lines{"gates"});
    EXPECT_EQ(Run("ListStat", {"app", "mode", "gates"}), Lines{});
    EXPECT_EQ(Run("ListStat", {"app", "nothing"}), Lines{});
}

TEST_F(StatisticsCommands, GetStatAnswersOneReportOrNotFound)
{
    // The single Add(0.5) shows up as 0.500 three times and a count of 1.
    EXPECT_EQ(Run("GetStat", {"app", "mode", "gates"}), Lines{"check,0.500,0.500,0.500,1\n"});
    // A report gathers the entries of the whole subtree: app has none of its own but prints those
    // of frame and gates.
    EXPECT_EQ(Run("GetStat", {"app"}), Lines{"network,0.002,0.002,0.002,1\ncheck,0.500,0.500,0.500,1\n"});
    // Names must follow the tree level by level; gates lies below mode, so leaving mode out finds
    // nothing.
    EXPECT_EQ(Run("GetStat", {"app", "gates"}), Lines{"statistics not found"});
    EXPECT_EQ(Run("GetStat", {}), Lines{"network,0.002,0.002,0.002,1\ncheck,0.500,0.500,0.500,1\n"});
}

TEST_F(StatisticsCommands, ResetStatInvalidatesEveryEntry)
{
    EXPECT_EQ(Run("ResetStat", {}), Lines{});
    // One empty line, not an empty output: the report is still written but has no entry to show.
    EXPECT_EQ(Run("GetStat", {}), Lines{""});
}

TEST_F(StatisticsCommands, FreezeStatFreezesUnlessTheArgumentIsZero)
{
    struct Case {
        std::initializer_list<const char*> arguments;
        bool frozen;
    };
    // The first argument decides, and only the exact text "0" unfreezes. "00" and "no" freeze, and
    // "0" followed by "1" still unfreezes. The rows mostly alternate, so a command that did
    // nothing would be caught.
    const Case cases[] = {{{}, true}, {{"0"}, false}, {{"1"}, true}, {{"0"}, false}, {{"no"}, true},
                          {{"00"}, true}, {{"0", "1"}, false}};
    for (const Case& c : cases) {
        EXPECT_EQ(Run("FreezeStat", c.arguments), Lines{});
        EXPECT_EQ(Ro3::AreStatisticsFrozen(), c.frozen);
        // gates lies three levels below the root, so the flag has to take effect all the way down
        // the tree.
        EXPECT_EQ(gates.IsDisabled(), c.frozen);
    }
}

TEST_F(StatisticsCommands, CommandsExistOnlyBetweenCreateAndDelete)
{
    // An assertion, because the next line goes through the pointer.
    ASSERT_NE(Ro3::FindConsoleCommand("GetStat"), nullptr);
    EXPECT_EQ(Ro3::FindConsoleCommand("GetStat")->GetUsage(),
              String("GetStat;[<parentN id>;...;<parent0 id>];<statistics id>"));
    // ListStat runs with zero to three arguments above. The declared count isn't enforced on
    // execution: FreezeStat says 1 but also runs with none and with two.
    EXPECT_EQ(Ro3::FindConsoleCommand("ListStat")->GetArgumentCount(), -1);
    EXPECT_EQ(Ro3::FindConsoleCommand("ResetStat")->GetArgumentCount(), 0);
    EXPECT_EQ(Ro3::FindConsoleCommand("FreezeStat")->GetArgumentCount(), 1);
    Ro3::DeleteStatisticsCommands();
    for (const char* name : {"GetStat", "ListStat", "ResetStat", "FreezeStat"})
        EXPECT_EQ(Ro3::FindConsoleCommand(name), nullptr) << name;
    // Running a deleted command must report failure, which the last argument tells the helper to
    // expect.
    Run("GetStat", {}, false);
}

} // namespace StatisticsCommandsTestLocal
