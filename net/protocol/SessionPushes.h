#pragma once
// Pushes over the game's HTTP protocol. The server cannot call the client, so
// what it queued for the session's player rides on the answer to the
// authorization that heads each of the session's batches: after the terms
// flag, nickname and user name come pairs of columns, "push" and the push's
// text ("key=value" pairs joined by "&", both sides escaped). The client reads
// them with the batch's answer and hands them, once the batch's owner has
// seen its answer, to the game protocol's push events.
#include "net/protocol/ProtocolCommand.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace Ro3 {

class ProtocolPacket;

class SessionPushes {
public:
    // More is a server fault: the local server hands at most 16 an answer.
    static constexpr size_t kMaxPushes = 32;
    static constexpr size_t kMaxPushLength = 4096;
    static constexpr int32_t kMaxPairsInPush = 64;

    // The push texts from column `first` on. A tail that is not pairs of
    // columns or holds too many pushes keeps none and answers false (logged);
    // a pair that is not "push" and a text of at most kMaxPushLength is
    // dropped alone (logged, false), the other pushes kept; no columns there
    // answer true and none.
    static bool ReadColumns(const ProtocolCommand& command, int32_t first, std::vector<std::wstring>& pushes);
    // One push text into the packet's named values; false (packet cleared)
    // for a pair without "=", an empty or non-ASCII key or a bad escape.
    static bool ReadPacket(const std::wstring& text, ProtocolPacket& packet);
    // Each readable push to the game protocol (a bad one is logged and
    // dropped). Uses only the process's network host: a handler may end the
    // session that read the pushes.
    static void Hand(const std::vector<std::wstring>& pushes);
};

} // namespace Ro3
