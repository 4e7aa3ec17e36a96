/*
 * Checks the HTTP link from both ends of its text protocol. Answers are handed straight to
 * HandleAnswer, and commands are read back from BuildCommand and EncodePayload, so those tests
 * need no server. A recording listener and a captured log show what the link made of an answer.
 * The last test opens the link to a peer that stays silent and drives the link's clock by hand
 * through Update.
 */
#include "net/mux/MuxBiConnection.h"
#include "core/system/LogCategories.h"
#include "net/mux/MuxCrypto.h"
#include "net/mux/MuxTestPeer.h"
#include "net/mux/SixBitText.h"
#include "core/system/LogCategories.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace MuxBiConnectionTestLocal {

using namespace Ro3;
using namespace Ro3Test;

std::vector<uint8_t> Bytes(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

struct Answer {
    std::string text;
    std::vector<std::string> delivered;
    uint32_t receiveNumber;
    const char* log;
};

TEST(MuxBiConnection, DataAnswersDeliverEachPacketTheyHold)
{
    // After the four-letter word a packet is a two-byte length, low byte first, then its bytes:
    // "data\3\0abc\2\0de" is 4 + 2 + 3 + 2 + 2 = 13 bytes holding abc and de. The sizes are
    // spelled out because a string built from the literal alone would end at the first zero byte.
    // In the two cases cut off after ab, ab is still delivered and counted.
    const Answer cases[] = {
        {"data", {}, 0, "MuxBiConnection: no packet >DATA<"},
        {std::string("data\0\0", 6), {}, 1, "MuxBiConnection: empty packet >DATA00<"},
        {std::string("data\1\0", 6), {}, 1, "MuxBiConnection: ERROR: length field is not 0"},
        {std::string("data\3\0abc\2\0de", 13), {"abc", "de"}, 2, "MuxBiConnection: recieved DATA"},
        {std::string("more\1\0z", 7), {"z"}, 1, "MuxBiConnection: recieved DATA"},
        {std::string("data\2\0ab\x09\0cd", 12), {"ab"}, 1, "packet of 9 bytes runs past the answer"},
        {std::string("data\2\0ab\x09", 9), {"ab"}, 1, "packet length cut off"},
        {"wrongsorted", {}, 0, "MuxBiConnection: wrong packet order"},
        {"toolong", {}, 0, "MuxBiConnection: packet was too long"},
        {"what", {}, 0, "MuxBiConnection: Unknown response"},
        {"ok", {}, 0, "MuxBiConnection: Ok"},
    };
    for (const Answer& c : cases) {
        // A new link for each case, so the receive number starts at 0 and counts this answer
        // alone.
        MuxBiConnection link;
        RecordingMuxListener listener;
        link.SetListener(&listener);
        LogCapture log(gLogNetwork);
        link.HandleAnswer(Bytes(c.text));
        std::vector<std::string> delivered;
        for (const std::vector<uint8_t>& payload : listener.received)
            delivered.emplace_back(payload.begin(), payload.end());
        EXPECT_EQ(c.delivered, delivered) << c.text;
        EXPECT_EQ(c.receiveNumber, link.GetReceiveNumber()) << c.text;
        EXPECT_TRUE(log.Contains(c.log)) << c.text;
    }
}

TEST(MuxBiConnection, TheOpenAnswerCarriesTheConnectionId)
{
    MuxBiConnection link;
    RecordingMuxListener listener;
    link.SetListener(&listener);
    // The id is what stands between the word and the line feed.
    link.HandleAnswer(Bytes("open4711\n"));
    EXPECT_EQ("4711", link.GetConnectionId());
    EXPECT_EQ(MuxConnection::LinkOpen, link.GetState());
    EXPECT_EQ(1, listener.opened);
    link.HandleAnswer(Bytes("close"));
    EXPECT_EQ(MuxConnection::LinkClosed, link.GetState());
    EXPECT_EQ(1, listener.closed);
}

TEST(MuxBiConnection, PayloadsTravelPlainOnlyWhenAllLettersAndDigits)
{
    EXPECT_EQ("abcXYZ019", MuxBiConnection::EncodePayload(Bytes("abcXYZ019")));
    EXPECT_EQ("*" + SixBitEncode(Bytes("a=b")), MuxBiConnection::EncodePayload(Bytes("a=b")));
    // A letter outside ASCII does not count as a letter here, so this text is encoded too.
    EXPECT_EQ("*" + SixBitEncode(Bytes("\xE9t\xE9")), MuxBiConnection::EncodePayload(Bytes("\xE9t\xE9")));
    EXPECT_EQ("", MuxBiConnection::EncodePayload({}));
}

TEST(MuxBiConnection, CommandTextsNameTheConnectionAndNumbers)
{
    MuxBiConnection link;
    link.SetServer("127.0.0.1", 1, 5, "", 0);
    link.HandleAnswer(Bytes("openC9\n"));
    // The numbers passed are 4 for sending and 2 for receiving: send carries only the 4, receive
    // only the 2, and sr puts the 2 in front of the 4.
    EXPECT_EQ("send&C9&4&abc", link.BuildCommand(MuxBiConnection::TypeSend, 4, 2, Bytes("abc")));
    EXPECT_EQ("sr&C9&2&4&1&0&*" + SixBitEncode(Bytes("a b")),
              link.BuildCommand(MuxBiConnection::TypeSendReceive, 4, 2, Bytes("a b")));
    EXPECT_EQ("receive&C9&2&1&0", link.BuildCommand(MuxBiConnection::TypeReceive, 0, 2, {}));
    EXPECT_EQ("close&C9", link.BuildCommand(MuxBiConnection::TypeClose, 0, 0, {}));
    EXPECT_EQ(0u, link.BuildCommand(MuxBiConnection::TypeOpen, 0, 0, {}).find("open&5&"));
}

// The HTTP link against a peer that never answers: each exchange is tried
// four times, 40 s apart on the link's clock, before the link is bad.
TEST(MuxBiConnection, GivesUpAfterFourTriesOfAnUnansweredExchange)
{
    MuxTestPeer silent;
    MuxBiConnection link;
    RecordingMuxListener listener;
    link.SetListener(&listener);
    link.SetServer("127.0.0.1", silent.GetPort(), 1, "", 0);
    LogCapture log(gLogNetwork);
    link.Open(false);
    EXPECT_EQ(MuxConnection::LinkOpening, link.GetState());
    double time = 0.0;
    link.Update(time);
    // Each round moves the clock 41 s, just past the 40 s wait, and the loop ends early once the
    // link has reported itself bad.
    for (int attempt = 0; attempt < 4 && listener.bad == 0; ++attempt) {
        time += 41.0;
        link.Update(time);
        link.Update(time);
    }
    EXPECT_EQ(MuxConnection::LinkBad, link.GetState());
    EXPECT_EQ(1, listener.bad);
    // Four tries make three retries; the fourth failure ends the link and is not counted as one
    // more.
    EXPECT_EQ(3, log.Count("MuxBiConnection: increasing retry count on transfer (type: 3"));
    EXPECT_TRUE(log.Contains("MuxBiConnection: bad connection, giving up"));
    // Retry takes the bad link back to opening with one transfer under way, without another Open.
    link.Retry();
    EXPECT_EQ(MuxConnection::LinkOpening, link.GetState());
    EXPECT_EQ(1, link.GetTransferCount());
}

} // namespace MuxBiConnectionTestLocal
