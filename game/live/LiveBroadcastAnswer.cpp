/*
 * Turns the answer to a broadcast batch into one of four outcomes and opens the box that belongs
 * to a failure. Read looks at the session's error first and at the batch's status only when there
 * is none. It keeps a code and message in the object, because for a refusal it opens no box
 * itself: the caller may act first and then calls ShowRefusal, which uses the kept values.
 */
#include "game/live/LiveBroadcastAnswer.h"

#include "app/application/SessionErrors.h"
#include "game/RaceLiveMode.h"
#include "gui/stack/GuiStack.h"
#include "modestates/ModeStateBase.h"
#include "net/protocol/CommandBatch.h"
#include "net/protocol/NetworkEvents.h"
#include "net/protocol/ProtocolCommand.h"

#include <algorithm>
#include <limits>

namespace Ro3 {

LiveBroadcastAnswer::LiveBroadcastAnswer(ModeStateBase& state, RaceLiveMode* mode)
    : mState(state), mMode(mode), mCode(0)
{
}

LiveBroadcastAnswer::Outcome LiveBroadcastAnswer::Read(SessionEvent& answer, const std::vector<String>& names,
                                                       bool mustBePresent)
{
    mCode = 0;
    mMessage = answer.GetErrorMessage();
    if (answer.GetErrorCode() != 0) {
        ShowSessionError(answer.GetErrorCode(), answer.GetErrorMessage());
        return BOX_SHOWN;
    }
    CommandBatch* batch = answer.GetBatch();
    // An answer without a batch is treated as malformed, which has no case of its own and so ends
    // in the default one with the network error. The batch is therefore not null in the cases
    // above it.
    const int32_t status = batch != nullptr ? batch->GetStatus() : CommandBatch::Malformed;
    switch (status) {
    case CommandBatch::Answered: {
        bool present = false;
        bool failed = false;
        for (int32_t i = 0; i < batch->GetCount(); ++i) {
            ProtocolCommand* command = batch->GetCommand(i);
            if (command == nullptr)
                continue;
            const bool matters = names.empty() || std::find(names.begin(), names.end(), command->GetName()) != names.end();
            if (!matters)
                continue;
            present = true;
            failed = failed || command->IsFailed();
        }
        // With mustBePresent off, a batch that holds none of the named commands still succeeds;
        // with it on, the same batch shows the network error.
        if (!failed && (present || !mustBePresent))
            return SUCCEEDED;
        ShowNetworkError();
        return BOX_SHOWN;
    }
    case CommandBatch::GaveUp:
        ShowBox("networkbox_retry", "message_network_retry");
        return BOX_SHOWN;
    case CommandBatch::CommandFailed:
        // When the batch names no failed command, the code stays 0 and the message stays the
        // session answer's.
        if (ProtocolCommand* refused = batch->GetFailedCommand()) {
            mCode = refused->GetErrorCode();
            mMessage = refused->GetErrorMessage();
        }
        return REFUSED;
    case CommandBatch::Ignored:
        return IGNORED;
    default:
        ShowNetworkError();
        return BOX_SHOWN;
    }
}

void LiveBroadcastAnswer::ShowRefusal()
{
    if (mCode == kServerGameGone && mMode != nullptr)
        mMode->SetServerGame(0, std::numeric_limits<double>::max());
    ShowSessionError(mCode, mMessage);
}

void LiveBroadcastAnswer::ShowNetworkError() { ShowBox("networkbox", "message_network_error"); }

void LiveBroadcastAnswer::ShowBox(const String& box, const String& messageKey)
{
    mState.CloseMainDialog();
    mState.SetTextKey(box + "_message", messageKey);
    mState.OpenMainDialog(box, -1, -1, false);
}

void LiveBroadcastAnswer::ShowSessionError(int32_t code, const std::wstring& message)
{
    String box;
    // The call may fill in the name of the box to open; the plain message box stands in when it
    // reports failure or leaves the name empty.
    if (!HandleSessionError(mState.GetDialogStack(), code, box, message) || box.IsEmpty())
        box = String("messagebox");
    mState.CloseMainDialog();
    mState.OpenMainDialog(box, -1, -1, false);
}

} // namespace Ro3
