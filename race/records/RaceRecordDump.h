#pragma once
// A race-record text as readable lines and back, for fixtures and for reading
// what a server or a player sent. The lines name the record's version, then
// each object with its type, its name and its class attributes in their order;
// a key-event stream is written as its key events and snapshots by frame:
//
//   race-record 4
//   object RaceData ""
//     PlayerInfo object Ro3::Menu.PlayerInfo ""
//       Nick wstring "Ann"
//       ...
//     end
//     KeyEvents keys ""
//       event 40 1 0
//       state 499 84 5a5a...
//     end
//     Credit int 310
//     CheckpointTimes ints 20100 41950
//     SkierAppearance null
//   end
//
// Texts are quoted with \", \\ and \xNN escapes; a float that its shortest
// decimal form would not give back exactly is written as 0x and its bits.
// Encoding the lines of a dump gives the same text again.
#include "core/text/String.h"

#include <cstdint>
#include <string>

namespace Ro3 {

class RaceRecordDump {
public:
    // The lines of a record text; false with the reason for a text that does
    // not read as a record (of the version its header names).
    static bool Dump(const String& text, std::string& lines, std::string& error);
    // The record text of such lines; false with the reason (and the line) for
    // lines that do not describe a record of the allowed types.
    static bool Encode(const std::string& lines, String& text, std::string& error);
};

} // namespace Ro3
