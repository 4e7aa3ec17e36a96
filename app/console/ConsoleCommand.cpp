#include "app/console/ConsoleCommand.h"

#include "core/containers/HashTable.h"
#include "core/system/Log.h"

namespace Ro3 {

namespace {
HashTable<String, ConsoleCommand*>& CommandTable()
{
    // Never destroyed, so commands that are static objects may unregister at exit.
    static auto* table = new HashTable<String, ConsoleCommand*>(128);
    return *table;
}
} // namespace

ConsoleCommand::ConsoleCommand(const String& name, int32_t argumentCount, const String& usage)
    : mName(name), mArgumentCount(argumentCount), mUsage(usage)
{
    // A second command of one name is refused by the table: the first stays in force.
    CommandTable().Insert(mName, this);
}

ConsoleCommand::~ConsoleCommand()
{
    // Only our own entry goes: a refused duplicate must not unregister the first.
    ConsoleCommand** registered = CommandTable().Find(mName);
    if (registered != nullptr && *registered == this)
        CommandTable().Remove(mName);
}

ConsoleCommand* FindConsoleCommand(const String& name)
{
    ConsoleCommand** command = CommandTable().Find(name);
    return command != nullptr ? *command : nullptr;
}

bool ExecuteConsoleCommand(const String& name, const Array<String>& arguments, Array<String>& output)
{
    ConsoleCommand* command = FindConsoleCommand(name);
    if (command == nullptr) {
        LogError("unknown console command: %s", name.GetText());
        return false;
    }
    return command->Execute(arguments, output);
}

} // namespace Ro3
