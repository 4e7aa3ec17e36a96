#pragma once
// The four console commands that give the watchdog host and the developer
// console access to the profile tree: "ListStat", "GetStat", "ResetStat" and
// "FreezeStat". Each registers itself under its name while it exists, and each
// reports success.
#include "app/console/ConsoleCommand.h"

namespace Ro3 {

// One output line per child name of the node reached from the root through one
// child per argument; nothing when a step is missing.
class ListStat : public ConsoleCommand {
public:
    ListStat();
    bool Execute(const Array<String>& arguments, Array<String>& output) override;
};

// The report of the node reached through all arguments, or "statistics not found".
class GetStat : public ConsoleCommand {
public:
    GetStat();
    bool Execute(const Array<String>& arguments, Array<String>& output) override;
};

class ResetStat : public ConsoleCommand {
public:
    ResetStat();
    bool Execute(const Array<String>& arguments, Array<String>& output) override;
};

// "0" unfreezes; any other argument, or none, freezes.
class FreezeStat : public ConsoleCommand {
public:
    FreezeStat();
    bool Execute(const Array<String>& arguments, Array<String>& output) override;
};

// The run helper's pair: creates the four commands in the order GetStat,
// ListStat, ResetStat, FreezeStat; deletes them again at the end of the run.
void CreateStatisticsCommands();
void DeleteStatisticsCommands();

} // namespace Ro3
