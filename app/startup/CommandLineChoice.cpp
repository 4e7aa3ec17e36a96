/*
 * Decides which command line the program obeys. Choose looks for the developer switch first; only
 * without it does the choice between the standalone and the hosted line come up. The helpers
 * rebuild a line from parsed tokens, quoting them again so that a path with blanks survives the
 * next parse.
 */
#include "app/startup/CommandLineChoice.h"

#include "app/startup/CommandLineOptions.h"
#include "app/watchdog/Watchdog.h"
#include "core/system/Log.h"
#include "platform/process/ProcessCommandLine.h"

#include <memory>
#include <string>
#include <vector>

namespace Ro3 {

namespace {
std::string Bytes(const String& text) { return std::string(text.GetText(), static_cast<size_t>(text.GetLength())); }

String FromBytes(const std::string& bytes) { return String(static_cast<int32_t>(bytes.size()), bytes.data()); }

// The program's path as a token the option parser reads back whole; empty when
// the line names none. The token at `skipped` (the switch's value) is passed over.
std::string ProgramToken(CommandLineOptions& options, int32_t skipped)
{
    char* fileName = nullptr;
    int32_t position = options.GetFileName(fileName);
    // With the switch at 1 and its value at 2, the first search stops at 2 and the next goes on
    // from 3. A skipped position of 0 matches nothing.
    while (position > 0 && position == skipped) {
        delete[] fileName;
        fileName = nullptr;
        position = options.GetFileName(fileName, position);
    }
    if (position == 0)
        return std::string();
    const std::unique_ptr<char[]> owned(fileName);
    return ProcessCommandLine::Quote(fileName);
}

// The line's tokens again, without the switch at `position` and its value.
String WithoutSwitch(const CommandLineOptions& options, int32_t position)
{
    std::vector<std::string> tokens;
    // Entry 0 repeats the start of the line, so the tokens begin at 1. With a count of 5 and the
    // switch at 2, tokens 1 and 4 remain.
    for (int32_t i = 1; i < options.GetCount(); ++i)
        if (i != position && i != position + 1)
            tokens.push_back(Bytes(options.GetToken(i)));
    return FromBytes(ProcessCommandLine::Join(tokens));
}
} // namespace

String CommandLineChoice::Choose(const String& processLine, Watchdog& services, KeySource readKey)
{
    CommandLineOptions options(processLine.GetText());
    char* value = nullptr;
    const int32_t position = options.GetText(DeveloperSwitch::kOptionName, value);
    // A switch with no value after it gives 0, and the line is then handled as if it had none.
    if (position > 0) {
        const std::unique_ptr<char[]> owned(value);
        if (DeveloperSwitch::Matches(value, readKey()))
            return WithoutSwitch(options, position);
        LogWarning("CommandLineChoice::Choose: the developer switch's value is wrong; every option is dropped");
        const std::string program = ProgramToken(options, position + 1);
        return program.empty() ? String("exe") : FromBytes(program);
    }
    if (services.IsStandalone())
        return processLine;
    const String parameters = services.GetParameters();
    const std::string program = ProgramToken(options, 0);
    if (program.empty())
        return parameters;
    return FromBytes(program + " " + Bytes(parameters));
}

} // namespace Ro3
