/*
 * Exercises a registry of console commands that is filled by the commands themselves: construction
 * enters one under its name and destruction takes it out. ExecuteConsoleCommand finds the command
 * by name, passes it the arguments and the output array, and returns what its Execute returns. The
 * commands are locals, so a name is free again when its test ends.
 */
#include "app/console/ConsoleCommand.h"

#include "support/LogCapture.h"

#include <gtest/gtest.h>

namespace ConsoleCommandTestLocal {

using Ro3::Array;
using Ro3::String;

namespace {
// Echoes its tag and arguments, so a test can see which command ran.
class EchoCommand : public Ro3::ConsoleCommand {
public:
    // The base constructor does the registering; -1 and the usage text are read back unchanged in
    // the first test.
    EchoCommand(const char* name, const char* tag) : ConsoleCommand(name, -1, "Echo;<text>"), mTag(tag) {}
    bool Execute(const Array<String>& arguments, Array<String>& output) override
    {
        output.Append(mTag);
        for (const String& argument : arguments)
            output.Append(argument);
        // The tag also sets the result: a command tagged fail still writes its output first.
        return mTag != "fail";
    }

private:
    String mTag;
};
} // namespace

TEST(ConsoleCommand, ExecutesByExactNameWithArguments)
{
    EchoCommand command("TestEcho", "echo");
    Array<String> arguments;
    arguments.Append("a");
    // An empty argument must arrive as one of its own, which makes three outputs with the tag.
    arguments.Append("");
    Array<String> output;
    EXPECT_TRUE(Ro3::ExecuteConsoleCommand("TestEcho", arguments, output));
    ASSERT_EQ(output.GetQuantity(), 3);
    EXPECT_STREQ(output[0].GetText(), "echo");
    EXPECT_STREQ(output[1].GetText(), "a");
    EXPECT_STREQ(output[2].GetText(), "");
    EXPECT_EQ(command.GetArgumentCount(), -1);
    EXPECT_STREQ(command.GetUsage().GetText(), "Echo;<text>");
}

TEST(ConsoleCommand, UnknownNameLogsAndFails)
{
    LogCapture log;
    EchoCommand command("TestEcho", "echo");
    Array<String> output;
    // Lookup respects case, so testecho misses TestEcho, nothing runs and the output stays empty.
    EXPECT_FALSE(Ro3::ExecuteConsoleCommand("testecho", Array<String>(), output));
    EXPECT_TRUE(log.Contains("unknown console command: testecho"));
    EXPECT_EQ(output.GetQuantity(), 0);
}

TEST(ConsoleCommand, CommandResultIsPassedOn)
{
    EchoCommand command("TestFail", "fail");
    Array<String> output;
    EXPECT_FALSE(Ro3::ExecuteConsoleCommand("TestFail", Array<String>(), output));
    EXPECT_EQ(output.GetQuantity(), 1);
}

TEST(ConsoleCommand, FirstRegistrationStaysInForce)
{
    EchoCommand first("TestTwice", "first");
    {
        // The name is taken, so this object exists without being registered.
        EchoCommand second("TestTwice", "second");
        Array<String> output;
        ASSERT_TRUE(Ro3::ExecuteConsoleCommand("TestTwice", Array<String>(), output));
        EXPECT_STREQ(output[0].GetText(), "first");
    }
    // Destroying the refused duplicate must not unregister the first command.
    EXPECT_EQ(Ro3::FindConsoleCommand("TestTwice"), &first);
}

TEST(ConsoleCommand, DestructionUnregisters)
{
    {
        EchoCommand command("TestGone", "gone");
        EXPECT_NE(Ro3::FindConsoleCommand("TestGone"), nullptr);
    }
    EXPECT_EQ(Ro3::FindConsoleCommand("TestGone"), nullptr);
}

} // namespace ConsoleCommandTestLocal
