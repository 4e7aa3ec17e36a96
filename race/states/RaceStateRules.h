#pragma once
// What the racing, starting and replay states share: hiding the cursor and
// holding back the common mode's popups while a run is driven, the
// countdown's image rule, and the replay player's key table.
#include <cstdint>

namespace Ro3 {

struct KeyEventFields;
class System;

// While a run is driven the cursor is hidden and the popups wait; replays and
// menus show the cursor and release them.
void SetRaceInputHeld(bool held);

// Whether the countdown image at index shows with remaining seconds left: odd
// images (the lit lamps) appear ten a second, j <= (3 - whole seconds) * 10;
// even images always show.
bool IsCountdownImageShown(int32_t index, double remaining);

// What the replay player does with a released key of the keyboard.
enum class ReplayKey : int32_t {
    None,        // not the replayer's: on to the racing state's handling
    NextCamera,  // the configured camera key
    Rewind,      // the configured racer key
    Escape,      // pause while recording, else leave
    PlayPause,   // space
    Faster,      // numeric-pad plus or '+'
    Slower,      // numeric-pad minus or '-'
    Record,      // 'R': pause while recording, else record
    NextRacer,   // 'F'
    Restart,     // 'N'
    FollowRacer, // Shift with a digit 1 to 9: follow that racer
};

// The key's action in the order the replayer tests them: its binding code
// (the character, or device and key, plus 256 times the device) against the
// camera and racer keys, then Escape, space, plus and minus, R, F, N, and a
// shifted digit. Only keyboard keys count.
ReplayKey ClassifyReplayKey(const KeyEventFields& key, bool shift, int32_t cameraKey, int32_t racerKey);

// The binding code a key event of the keyboard brings for a key of the
// player's key table, whose keys are the scan codes the key-state table
// reads (plus 256 times the device): the key's character when it has one
// (a letter as its capital), else the engine's key code under kBoundEngineKey; -1 for no key and
// for keys of the mouse or joystick, which send no key events of device 0.
int32_t KeyEventCodeOfBinding(int32_t binding, System* system);

// The mark a binding code carries when it is an engine key code rather than a
// character, so that a key code never meets the character of the same number.
inline constexpr int32_t kBoundEngineKey = 0x40000000;

// Whether the key event of the keyboard is the key of that binding code: the
// code itself, or a letter in either case.
bool IsBoundKey(const KeyEventFields& key, int32_t code);

} // namespace Ro3
