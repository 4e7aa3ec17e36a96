#pragma once
// Named operations that another process (the watchdog host) or the developer
// console can run while the game runs. A command registers itself in one global
// table from construction to destruction.
#include "core/containers/Array.h"
#include "core/text/String.h"

#include <cstdint>

namespace Ro3 {

class ConsoleCommand {
public:
    // argumentCount: -1 any number, 0 none, 1 one; kept for information only.
    ConsoleCommand(const String& name, int32_t argumentCount, const String& usage);
    virtual ~ConsoleCommand();
    ConsoleCommand(const ConsoleCommand&) = delete;
    ConsoleCommand& operator=(const ConsoleCommand&) = delete;

    virtual bool Execute(const Array<String>& arguments, Array<String>& output) = 0;

    const String& GetName() const { return mName; }
    int32_t GetArgumentCount() const { return mArgumentCount; }
    const String& GetUsage() const { return mUsage; }

private:
    String mName;
    int32_t mArgumentCount;
    String mUsage;
};

// The registered command of exactly that name (case-sensitive), or null.
ConsoleCommand* FindConsoleCommand(const String& name);
// Runs the command; an unknown name logs "unknown console command: %s" and gives false.
bool ExecuteConsoleCommand(const String& name, const Array<String>& arguments, Array<String>& output);

} // namespace Ro3
