#include "net/protocol/CommandBatch.h"

#include "core/system/Log.h"
#include "core/system/LogCategories.h"
#include "net/commands/CommandStatsOmra.h"
#include "net/commands/CommandStatsPlayer.h"
#include "net/protocol/ProtocolCommand.h"
#include "net/protocol/ProtocolText.h"

namespace Ro3 {

CommandBatch::CommandBatch(bool ownsCommands)
    : mOwnsCommands(ownsCommands), mStatus(Answered), mErrorCode(0), mFailedIndex(0)
{
}

CommandBatch::~CommandBatch() { Clear(); }

void CommandBatch::Add(ProtocolCommand* command)
{
    if (command != nullptr)
        mCommands.push_back(command);
}

void CommandBatch::AddStatsPlayer(const String& statistics, const String& edition, const String& installationId)
{
    Add(new CommandStatsPlayer(statistics, installationId, edition));
}

void CommandBatch::AddStatsOmra(const String& statistics, const String& edition)
{
    Add(new CommandStatsOmra(statistics, edition));
}

ProtocolCommand* CommandBatch::GetCommand(int32_t index) const
{
    if (index < 0 || index >= GetCount())
        return nullptr;
    return mCommands[index];
}

ProtocolCommand* CommandBatch::FindCommand(const String& name) const
{
    for (ProtocolCommand* command : mCommands)
        if (command->GetName() == name)
            return command;
    return nullptr;
}

ProtocolCommand* CommandBatch::RemoveAt(int32_t index)
{
    if (index < 0 || index >= GetCount())
        return nullptr;
    ProtocolCommand* command = mCommands[index];
    mCommands.erase(mCommands.begin() + index);
    if (index < mFailedIndex)
        --mFailedIndex;
    return command;
}

void CommandBatch::Clear()
{
    if (mOwnsCommands)
        for (ProtocolCommand* command : mCommands)
            delete command;
    mCommands.clear();
}

ProtocolCommand* CommandBatch::GetFailedCommand() const
{
    if (mStatus != CommandFailed)
        return nullptr;
    return GetCommand(mFailedIndex);
}

std::wstring CommandBatch::GetErrorMessage() const
{
    ProtocolCommand* command = GetFailedCommand();
    if (command == nullptr)
        return std::wstring();
    return command->GetColumn(0);
}

void CommandBatch::FailAt(int32_t index)
{
    ProtocolCommand* command = mCommands[index];
    command->SetFailed(true);
    mStatus = CommandFailed;
    mErrorCode = command->GetErrorCode();
    mFailedIndex = index;
}

bool CommandBatch::ParseResponse(const uint8_t* bytes, int32_t size)
{
    std::vector<std::vector<uint8_t>> lines(1);
    for (int32_t i = 0; i < size; ++i) {
        if (bytes[i] == 10)
            lines.emplace_back();
        else
            lines.back().push_back(bytes[i]);
    }
    const int32_t commandCount = GetCount();
    const int32_t lineCount = static_cast<int32_t>(lines.size());
    if (lineCount > commandCount + 1) {
        LogErrorTo(gLogNetwork, "Got more response lines than commands sent");
        mStatus = Malformed;
        return false;
    }
    for (int32_t i = 0; i < commandCount && i < lineCount; ++i) {
        if (lines[i].empty())
            continue;
        ProtocolCommand* command = mCommands[i];
        if (!command->SetResponseData(lines[i])) {
            FailAt(i);
            return false;
        }
        String name;
        command->GetValueString("commandname", name);
        if (name != command->GetName()) {
            LogErrorTo(gLogNetwork, "Response command name and request command name do not match");
            FailAt(i);
            return false;
        }
        std::wstring codeText;
        command->GetValue("errorcode", codeText);
        if (codeText == L"0")
            continue;
        const int32_t code = ParseDecimalInt(codeText);
        command->SetErrorCode(code);
        if (code == 0) {
            LogErrorTo(gLogNetwork, "Response has invalid format, errorcode not int");
        } else if (command->GetColumnCount() > 0) {
            std::wstring message;
            UnescapeProtocolText(command->GetColumn(0), message);
            command->SetErrorMessage(message);
            LogDebugToW(gLogNetwork, L"Command error: code=%i, message=%ls", code, command->GetColumn(0).c_str());
            for (int32_t column = 1; column < command->GetColumnCount(); ++column)
                LogDebugToW(gLogNetwork, L"    col %i=%ls", column, command->GetColumn(column).c_str());
        } else {
            LogErrorTo(gLogNetwork, "Response has invalid format, missing error message");
        }
        FailAt(i);
        return false;
    }
    if (lineCount == commandCount + 1) {
        if (lines.back().empty()) {
            mStatus = Answered;
            return true;
        }
        LogErrorTo(gLogNetwork, "Last line not empty");
    } else {
        LogErrorTo(gLogNetwork, "Not all commands have been answered");
    }
    mStatus = Malformed;
    return false;
}

} // namespace Ro3
