/*
 * Joins the request lines of several commands into one payload and deals the answer's lines back
 * to the same commands by position. A batch takes commands until GetRequestData writes them out;
 * then SetResponseData has to accept an answer before OnServerResponse will hand the commands
 * over. mState keeps that order, and a refused answer leaves it at BadAnswer, which blocks the
 * handover.
 */
#include "net/mux/QelBatchRequest.h"

#include "core/system/Log.h"
#include "core/system/LogCategories.h"
#include "net/protocol/NetworkEvents.h"
#include "net/protocol/NetworkHost.h"
#include "net/protocol/ProtocolCommand.h"

namespace Ro3 {

QelBatchRequest::QelBatchRequest() : mState(Collecting) {}

QelBatchRequest::~QelBatchRequest() { LogInfoTo(gLogNetwork, "~QelBatchRequest()"); }

void QelBatchRequest::Add(ProtocolCommand* command)
{
    if (command == nullptr)
        return;
    if (mState != Collecting) {
        LogErrorTo(gLogNetwork, "QelBatchRequest::Add: batch already sent, command '%s' dropped",
                   command->GetName().GetText());
        delete command;
        return;
    }
    mCommands.emplace_back(command);
}

ProtocolCommand* QelBatchRequest::GetCommand(int32_t index) const
{
    if (index < 0 || index >= GetCount())
        return nullptr;
    return mCommands[static_cast<size_t>(index)].get();
}

// Commands "a" and "b" give "a\nb", with no line feed at the end. Writing the payload also closes
// the batch: Add refuses commands from then on.
void QelBatchRequest::GetRequestData(std::vector<uint8_t>& out)
{
    out.clear();
    std::vector<uint8_t> line;
    for (size_t i = 0; i < mCommands.size(); ++i) {
        if (i > 0)
            out.push_back('\n');
        mCommands[i]->GetRequestData(line);
        out.insert(out.end(), line.begin(), line.end());
    }
    mState = Sent;
}

bool QelBatchRequest::SetResponseData(const std::vector<uint8_t>& data)
{
    // Counted first, so that an answer of a million line feeds is refused
    // before anything is split.
    size_t lines = 1;
    for (uint8_t byte : data)
        if (byte == '\n')
            ++lines;
    // A closing line feed counts as one more line: for two commands "a\nb" passes and "a\nb\n" is
    // refused.
    if (lines > mCommands.size()) {
        LogErrorTo(gLogNetwork, "Got more response lines than commands sent");
        mState = BadAnswer;
        return false;
    }
    if (lines < mCommands.size()) {
        LogErrorTo(gLogNetwork, "Not all commands have been answered");
        mState = BadAnswer;
        return false;
    }
    size_t start = 0;
    for (size_t i = 0; i < mCommands.size(); ++i) {
        size_t end = start;
        while (end < data.size() && data[end] != '\n')
            ++end;
        const std::vector<uint8_t> line(data.begin() + static_cast<std::ptrdiff_t>(start),
                                        data.begin() + static_cast<std::ptrdiff_t>(end));
        if (!mCommands[i]->SetResponseData(line)) {
            mState = BadAnswer;
            return false;
        }
        // Steps over the line feed. After the last line this lies past the end of data, but the
        // counts match, so no further turn uses it.
        start = end + 1;
    }
    mState = Answered;
    return true;
}

bool QelBatchRequest::OnServerResponse()
{
    if (mState != Answered) {
        LogErrorTo(gLogNetwork, "QelBatchRequest::OnServerResponse() wrong state for server-response (%d)", mState);
        return false;
    }
    bool all = true;
    size_t handled = 0;
    while (handled < mCommands.size()) {
        // Moved out of its slot, so the command is deleted at the end of this turn, taken or not.
        // The slot holds null until the erase below.
        std::unique_ptr<ProtocolCommand> command = std::move(mCommands[handled]);
        ++handled;
        if (!command->OnServerResponse()) {
            all = false;
            break;
        }
    }
    mCommands.erase(mCommands.begin(), mCommands.begin() + static_cast<std::ptrdiff_t>(handled));
    ProtocolResponseDoneEvent done;
    if (NetworkHost* host = GetNetworkHost())
        host->HandleEvent(&done);
    return all;
}

} // namespace Ro3
