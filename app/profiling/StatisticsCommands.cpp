/*
 * Lets console commands read and control the profile tree. ListStat and GetStat take their
 * arguments as a path of child names from the root and append text to the output, while ResetStat
 * and FreezeStat act on the statistics as a whole. One array owns the command objects between
 * creation and deletion.
 */
#include "app/profiling/StatisticsCommands.h"

#include "core/profiling/ProfileNode.h"

namespace Ro3 {

namespace {
// Null when the root does not exist or a step is missing.
ProfileNode* WalkFromRoot(const Array<String>& path)
{
    // An empty path ends at the root itself, so ListStat without arguments lists the root's
    // children.
    ProfileNode* node = GetProfileRoot();
    for (int32_t i = 0; node != nullptr && i < path.GetQuantity(); ++i)
        node = node->FindChild(path[i]);
    return node;
}

ConsoleCommand* gStatisticsCommands[4] = {nullptr, nullptr, nullptr, nullptr};
} // namespace

ListStat::ListStat() : ConsoleCommand("ListStat", -1, "ListStat;[<parentN id>;...;<parent0 id>]") {}

bool ListStat::Execute(const Array<String>& arguments, Array<String>& output)
{
    if (ProfileNode* node = WalkFromRoot(arguments))
        for (int32_t i = 0; i < node->GetChildCount(); ++i)
            output.Append(node->GetChild(i)->GetName());
    return true;
}

GetStat::GetStat() : ConsoleCommand("GetStat", -1, "GetStat;[<parentN id>;...;<parent0 id>];<statistics id>") {}

bool GetStat::Execute(const Array<String>& arguments, Array<String>& output)
{
    ProfileNode* node = WalkFromRoot(arguments);
    output.Append(node != nullptr ? node->GetReport() : String("statistics not found"));
    return true;
}

ResetStat::ResetStat() : ConsoleCommand("ResetStat", 0, "ResetStat") {}

bool ResetStat::Execute(const Array<String>& /*arguments*/, Array<String>& /*output*/)
{
    ResetStatistics();
    return true;
}

FreezeStat::FreezeStat() : ConsoleCommand("FreezeStat", 1, "FreezeStat") {}

bool FreezeStat::Execute(const Array<String>& arguments, Array<String>& /*output*/)
{
    // No argument or "1" gives true and freezes; only a first argument of exactly "0" gives false.
    SetStatisticsFrozen(!(arguments.GetQuantity() > 0 && arguments[0] == "0"));
    return true;
}

void CreateStatisticsCommands()
{
    // A repeated call replaces the earlier set, so no command is leaked.
    DeleteStatisticsCommands();
    gStatisticsCommands[0] = new GetStat;
    gStatisticsCommands[1] = new ListStat;
    gStatisticsCommands[2] = new ResetStat;
    gStatisticsCommands[3] = new FreezeStat;
}

void DeleteStatisticsCommands()
{
    // Taken by reference so that the null lands in the array and a later call deletes nothing
    // twice.
    for (ConsoleCommand*& command : gStatisticsCommands) {
        delete command;
        command = nullptr;
    }
}

} // namespace Ro3
