#pragma once
// The server's answer to a live state's last batch, handed in as its session
// does, and what the state then shows: the states under test keep their
// batches in a "sent" list instead of sending them.
#include "app/modes/Mode.h"
#include "core/text/String.h"
#include "gui/dialogs/GuiDialog.h"
#include "gui/text/GuiText.h"
#include "modestates/ModeStateBase.h"
#include "net/protocol/CommandBatch.h"
#include "net/protocol/NetworkEvents.h"

#include <cstdint>
#include <string>

namespace LiveAnswerTestSupport {

// The answer lines parsed into the state's last batch, and the session's
// event for it handled by the mode.
template <class KeepingState>
void AnswerLastBatch(Ro3::Mode& mode, KeepingState* state, const std::string& lines)
{
    Ro3::CommandBatch* batch = state->sent.back().get();
    batch->ParseResponse(reinterpret_cast<const uint8_t*>(lines.data()), static_cast<int32_t>(lines.size()));
    Ro3::SessionEvent event(batch, &mode, state);
    mode.HandleEvent(&event);
}

// The id of the state's main dialog, empty without one.
inline std::string MainDialogId(const Ro3::ModeStateBase* state)
{
    Ro3::GuiDialog* main = state->GetMainDialog();
    return main != nullptr ? main->GetId().GetText() : "";
}

// The text of the network box's message in the state's main dialog.
inline std::wstring NetworkBoxMessage(const Ro3::ModeStateBase* state)
{
    Ro3::GuiDialog* main = state->GetMainDialog();
    auto* text = main != nullptr
                     ? dynamic_cast<Ro3::GuiText*>(main->FindElementById(Ro3::String("networkbox_message"), false))
                     : nullptr;
    return text != nullptr ? text->GetText() : L"(none)";
}

} // namespace LiveAnswerTestSupport
