/*
 * Holds the commands of one request and reads the server's answer line by line into them.
 * ParseResponse wraps ParseLines, which leaves the result in mStatus, mErrorCode and mFailedIndex,
 * and adds a readable summary for answers that carry no error code. The failure getters depend on
 * that state. Deletion goes through Release, which waits while a Walk on the batch is alive.
 */
#include "net/protocol/CommandBatch.h"

#include "core/system/Log.h"
#include "core/system/LogCategories.h"
#include "net/commands/CommandStatsOmra.h"
#include "net/commands/CommandStatsPlayer.h"
#include "net/protocol/AnswerSummary.h"
#include "net/protocol/HttpProtocolPacket.h"
#include "net/protocol/ProtocolCommand.h"
#include "net/protocol/ProtocolText.h"

namespace Ro3 {

CommandBatch::CommandBatch(bool ownsCommands)
    : mOwnsCommands(ownsCommands), mStatus(Answered), mErrorCode(0), mFailedIndex(0), mWalks(0), mReleased(false)
{
}

// With a Walk alive the batch is merely marked, and the destructor of the last Walk deletes it. A
// caller must treat the batch as gone in either case.
void CommandBatch::Release(CommandBatch* batch)
{
    if (batch == nullptr)
        return;
    if (batch->mWalks > 0)
        batch->mReleased = true;
    else
        delete batch;
}

CommandBatch::Walk::Walk(CommandBatch* batch) : mBatch(batch)
{
    if (mBatch != nullptr)
        ++mBatch->mWalks;
}

CommandBatch::Walk::~Walk()
{
    // The count drops first, so with nested walks only the outermost one finds 0 and deletes a
    // released batch.
    if (mBatch != nullptr && --mBatch->mWalks == 0 && mBatch->mReleased)
        delete mBatch;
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

// Takes the command out without deleting it, so an owning batch passes the ownership to the
// caller.
ProtocolCommand* CommandBatch::RemoveAt(int32_t index)
{
    if (index < 0 || index >= GetCount())
        return nullptr;
    ProtocolCommand* command = mCommands[index];
    mCommands.erase(mCommands.begin() + index);
    // Keeps the failed index on the same command: with index 3 failed, removing index 1 makes it
    // 2.
    if (index < mFailedIndex)
        --mFailedIndex;
    return command;
}

// Deletes the commands if the batch owns them; otherwise it just forgets the pointers.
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

// Copies the error code from the command, so the code has to be set on the command before this is
// called.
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
    // Cleared first, so that a summary from an earlier answer does not outlive a new one.
    mUnreadableAnswer.clear();
    if (ParseLines(bytes, size))
        return true;
    // A line with an error code is the server's refusal, read as meant.
    if (mStatus == Malformed || mErrorCode == 0)
        mUnreadableAnswer = SummarizeAnswer(bytes, bytes != nullptr && size > 0 ? static_cast<size_t>(size) : 0);
    return false;
}

bool CommandBatch::ParseLines(const uint8_t* bytes, int32_t size)
{
    // The answer is counted before anything is split or copied: a line feed or
    // separator costs the server one byte and the reader far more once split.
    if (bytes == nullptr || size < 0)
        size = 0;
    const int32_t commandCount = GetCount();
    // An answer ends each line with a line feed, so n commands make n + 1 lines with the last one
    // empty. For two commands "a\nb\n" gives the ranges (0,1), (2,1) and (4,0).
    int32_t lineCount = 1;
    for (int32_t i = 0; i < size; ++i)
        if (bytes[i] == 10 && ++lineCount > commandCount + 1)
            break;
    if (lineCount > commandCount + 1) {
        LogErrorTo(gLogNetwork, "Got more response lines than commands sent");
        mStatus = Malformed;
        return false;
    }
    std::vector<std::pair<int32_t, int32_t>> lineRanges; // start and length of each line
    lineRanges.reserve(static_cast<size_t>(lineCount));
    int32_t lineStart = 0;
    for (int32_t i = 0; i < size; ++i) {
        if (bytes[i] != 10)
            continue;
        lineRanges.emplace_back(lineStart, i - lineStart);
        lineStart = i + 1;
    }
    lineRanges.emplace_back(lineStart, size - lineStart);
    // All lines are checked before the first command receives data, so an answer refused here
    // leaves the commands untouched. A line with n separators has n + 1 columns, hence the start
    // at 1.
    for (const auto& [start, length] : lineRanges) {
        int32_t fields = 1;
        for (int32_t i = start; i < start + length; ++i)
            if (bytes[i] == ';' && ++fields > HttpProtocolPacket::kMaxColumns)
                break;
        if (fields > HttpProtocolPacket::kMaxColumns) {
            LogErrorTo(gLogNetwork, "CommandBatch::ParseResponse: an answer line holds more than %d columns, refused",
                       HttpProtocolPacket::kMaxColumns);
            mStatus = Malformed;
            return false;
        }
    }
    std::vector<uint8_t> line;
    // Runs before the check for missing lines, so a short answer that carries an error is reported
    // as that command's failure and not as malformed.
    for (int32_t i = 0; i < commandCount && i < lineCount; ++i) {
        const auto [start, length] = lineRanges[i];
        // An empty line leaves its command without data and does not count as a failure.
        if (length == 0)
            continue;
        ProtocolCommand* command = mCommands[i];
        line.assign(bytes + start, bytes + start + length);
        if (!command->SetResponseData(line)) {
            FailAt(i);
            return false;
        }
        String name;
        command->GetValueString("commandname", name);
        // Lines are matched by position, and the name sent back confirms it. On a mismatch the
        // command fails with whatever error code it already holds.
        if (name != command->GetName()) {
            LogErrorTo(gLogNetwork, "Response command name and request command name do not match");
            FailAt(i);
            return false;
        }
        std::wstring codeText;
        command->GetValue("errorcode", codeText);
        // Success is the exact text "0". Other text that parses to 0 is logged as an invalid
        // format and still fails the batch.
        if (codeText == L"0")
            continue;
        const int32_t code = ParseDecimalInt(codeText);
        // Has to come before FailAt, which copies the code into mErrorCode.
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
    // More lines were ruled out above, so the other branch means too few. For two commands "a\nb"
    // ends there: both commands have taken their lines, but the closing line feed is absent and
    // the answer is malformed.
    if (lineCount == commandCount + 1) {
        if (lineRanges.back().second == 0) {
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
