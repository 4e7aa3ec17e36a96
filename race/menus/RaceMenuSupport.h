#pragma once
// What the race's menu states share: the owning race mode, the active game
// profile and its configuration, key events of the input layer, the protocol's
// login, string-table texts with the key standing in for a missing text, and
// the element setters that take the dialog's absence quietly.
#include "app/application/KeyEventFields.h"
#include "core/text/String.h"

#include <cstdint>
#include <string>

namespace Ro3 {

class Event;
class GuiDialog;
class ModeStateBase;
class Profile;
class ProfileConfig;
class Protocol;
class RaceModeBase;
class StateMachineState;

// The race mode that owns the state, or null.
RaceModeBase* RaceMenuMode(const StateMachineState* state);
Profile* RaceMenuProfile();
ProfileConfig* RaceMenuProfileConfig();
// Saves the profile file; false without a configuration or when saving failed.
bool RaceMenuSaveProfiles();
Protocol* RaceMenuProtocol();
bool RaceMenuIsLoggedIn();
// Whether the event is a key event of the input layer; its fields then.
bool RaceMenuReadKey(Event* event, KeyEventFields& fields);
// A released key (state 0) of the device.
bool RaceMenuIsKeyRelease(Event* event, int32_t device, int32_t key);
// The string-table text of the key, or the key itself when the table has none.
std::wstring RaceMenuText(const String& key);
// The string-table text; empty when there is none.
std::wstring RaceMenuTextOrEmpty(const String& key);
// Every occurrence of the token replaced.
std::wstring RaceMenuReplaceAll(std::wstring text, const std::wstring& token, const std::wstring& value);
// The text element (or input) of the dialog shows the text as it stands; false
// without the dialog or the element.
bool RaceMenuSetText(GuiDialog* dialog, const char* id, const std::wstring& text);
std::wstring RaceMenuGetText(GuiDialog* dialog, const char* id);
void RaceMenuSetDisabled(GuiDialog* dialog, const char* id, bool disabled);
bool RaceMenuIsDisabled(GuiDialog* dialog, const char* id);
void RaceMenuSetHidden(GuiDialog* dialog, const char* id, bool hidden);
// Opens the box (as the state's main dialog, or beside it) and shows the text
// as it stands in its "<box>_message" element, or in "message" when the box
// names its element so.
GuiDialog* RaceMenuOpenBox(ModeStateBase* state, const char* box, const std::wstring& text, bool main);
bool RaceMenuIsDeveloper();
double RaceMenuAppTime();

} // namespace Ro3
