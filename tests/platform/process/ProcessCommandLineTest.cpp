/*
 * Checks how arguments are quoted and joined into one command line, how the running program's own
 * arguments are read, and how symbols of the program are found by name. Get must equal Join
 * applied to GetArguments, so the quoting rules tested first also shape the program's own line.
 */
#include "platform/process/ProcessCommandLine.h"

#include "platform/process/ProgramModule.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace ProcessCommandLineTestLocal {

using Ro3::ProcessCommandLine;

TEST(ProcessCommandLine, QuotesWhatTheOptionParserWouldSplit)
{
    struct Case {
        std::string argument;
        std::string written;
    };
    // Quotes are put around an argument that is empty, holds white space or begins with a quote. A
    // quote inside is not escaped: "quoted with its leading quote gets one more on each side,
    // while mid"quote stays as it is.
    const Case cases[] = {
        {"plain", "plain"},
        {"-loglevel", "-loglevel"},
        {"", "\"\""},
        {"two words", "\"two words\""},
        {"tab\there", "\"tab\there\""},
        {"line\nend", "\"line\nend\""},
        {"\"quoted", "\"\"quoted\""},
        {"mid\"quote", "mid\"quote"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ProcessCommandLine::Quote(c.argument), c.written) << c.argument;
    EXPECT_EQ(ProcessCommandLine::Join({"/opt/My Game/game", "-language", "de", "-title", ""}),
              "\"/opt/My Game/game\" -language de -title \"\"");
    EXPECT_EQ(ProcessCommandLine::Join({}), "");
}

TEST(ProcessCommandLine, OwnArgumentsBeginWithTheProgram)
{
    const std::vector<std::string> arguments = ProcessCommandLine::GetArguments();
    ASSERT_FALSE(arguments.empty());
    char path[4096] = {};
    // readlink writes no terminating zero; the zeroed buffer and the size less one keep the path
    // terminated.
    ASSERT_GT(readlink("/proc/self/exe", path, sizeof(path) - 1), 0);
    const std::string executable = path;
    const std::string name = executable.substr(executable.rfind('/') + 1);
    // The first argument may be a relative path, so just the file name is looked for.
    EXPECT_NE(arguments[0].find(name), std::string::npos) << arguments[0];
    EXPECT_EQ(ProcessCommandLine::Get(), ProcessCommandLine::Join(arguments));
}

TEST(ProgramModule, FindsWhatTheProgramCanReachByName)
{
    EXPECT_NE(Ro3::ProgramModule::GetHandle(), nullptr);
    EXPECT_EQ(Ro3::ProgramModule::GetHandle(), Ro3::ProgramModule::GetHandle());
    EXPECT_NE(Ro3::ProgramModule::FindSymbol("malloc"), nullptr);
    // An unknown name and a null name both give null instead of failing.
    EXPECT_EQ(Ro3::ProgramModule::FindSymbol("no_such_function_anywhere_ro3"), nullptr);
    EXPECT_EQ(Ro3::ProgramModule::FindSymbol(nullptr), nullptr);
}

} // namespace ProcessCommandLineTestLocal
