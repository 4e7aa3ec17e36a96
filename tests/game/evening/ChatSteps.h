#pragma once
// The chat's part of the two-player evening at home (the README's way): each
// game pairs with the chat program scripts/play-online starts for it, both on
// one XMPP server; one player finds the other and asks for his friendship, the
// other approves it; they write to each other; the inviter then chooses her
// friend on the friend-match page. The steps are input-script lines; the
// signs they wait for ("file:...") are written by the test from the chat
// programs' logs (ChatSigns).
#include "game/evening/LoginSteps.h"
#include "game/evening/RaceSteps.h"
#include "support/PictureFile.h"

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

namespace Ro3EveningTest {

// Where the test writes the signs a player's script waits for.
struct ChatSigns {
    // Both games paired with their chat programs (their "authSuccess"): a
    // game's chat finds the other player only once he is online there.
    std::string paired;
    // The friend is a friend both ways (the chat program's entry says so).
    std::string friends;
    // The friend's message reached the game.
    std::string message;
};

// What the chat program of a player's game logs, in his online folder.
inline std::string ChatLogPath(const std::string& onlineFolder) { return onlineFolder + "chat/chat.log"; }

inline std::string ChatReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The log lines of the chat link that show each sign, for the player's own
// address and his friend's (chat addresses are nick@localhost).
inline std::string PairedLine() { return "out: authSuccess "; }
inline std::string FriendsLine(const std::string& friendNick)
{
    // The friend's entry with the friendship state 4 (friends) and online.
    return " " + friendNick + "@localhost " + std::to_string(friendNick.size()) + " " + friendNick + " 4 1 ";
}
// The chat link's message from the friend, as the chat program sends it
// ("out: " before it in its log) and the game receives it ("in: " in the
// game's log of the chat).
inline std::string MessageLine(const std::string& friendNick, const std::string& text)
{
    return "message " + std::to_string(friendNick.size() + 10) + " " + friendNick + "@localhost " +
           std::to_string(text.size()) + " " + text;
}

// Waits until the file holds the text, then writes the sign; false when
// five minutes passed.
inline bool ChatWaitAndSign(const std::string& log, const std::string& text, const std::string& sign)
{
    const auto guard = std::chrono::steady_clock::now() + std::chrono::minutes(5);
    while (std::chrono::steady_clock::now() < guard) {
        if (ChatReadText(log).find(text) != std::string::npos) {
            std::ofstream(sign) << "ok\n";
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

// The play menu's note that the player is online already is answered
// before the chat opens over it.
inline std::string CloseOnlineNoteSteps()
{
    return "0.5 if StateMenuPlay/messagebox/okay\n"
           "0.3 click messagebox/okay\n"
           "0 end\n";
}

// The inviter finds her friend through the chat's search and asks for his
// friendship, once the paired sign says that both games have paired (from
// the play menu online): the search finds only a player online in the chat.
inline std::string AskFriendshipSteps(const ChatSigns& signs, const std::string& friendNick)
{
    return "0 until file:" + signs.paired + " 300\n" + CloseOnlineNoteSteps() +
           "0 until Ro3.Xmpp::StateButton/xmpp_button/toggle_client 120\n"
           "0.3 click xmpp_button/toggle_client\n"
           "0 until Ro3.Xmpp::StateClient/xmpp_roster_pane/toggle_search\n"
           "0.3 click xmpp_roster_pane/toggle_search\n"
           "0 until Ro3.Xmpp::StateClient/xmpp_search_pane/input\n"
           "0.3 click xmpp_search_pane/input\n"
           "0.2 type " + friendNick + "\n"
           "0.3 click xmpp_search_pane/commit\n"
           "0 until Ro3.Xmpp::StateClient/xmpp_search_pane/add0\n"
           "0.3 click xmpp_search_pane/add0\n"
           "0 until Ro3.Xmpp::StateClient/xmpp_search_pane/confirm0\n"
           "0.3 click xmpp_search_pane/confirm0\n";
}

// The friend approves the request that shows on his roster's first row.
inline std::string ApproveFriendshipSteps(const ChatSigns& signs)
{
    return "0 until file:" + signs.paired + " 300\n" + CloseOnlineNoteSteps() +
           "0 until Ro3.Xmpp::StateButton/xmpp_button/toggle_client 120\n"
           "0.3 click xmpp_button/toggle_client\n"
           "0 until Ro3.Xmpp::StateClient/xmpp_roster_pane/contact_details_open0 300\n"
           "0.3 click xmpp_roster_pane/contact_details_open0\n"
           "0 until Ro3.Xmpp::StateClient/xmpp_roster_pane/contact_details_confirm\n"
           "0.3 click xmpp_roster_pane/contact_details_confirm\n"
           "0.3 click xmpp_roster_pane/contact_details_confirm\n";
}

// Opens the chat with the roster's first contact (the friend), closing first
// the chat an arriving message may have opened by itself.
inline std::string OpenChatSteps()
{
    return "1 if Ro3.Xmpp::StateClient/xmpp_chat_pane/close_pane\n"
           "0.3 click xmpp_chat_pane/close_pane\n"
           "0 end\n"
           "0 until Ro3.Xmpp::StateClient/xmpp_roster_pane/contact_button0\n"
           "0.3 click xmpp_roster_pane/contact_button0\n"
           "0 until Ro3.Xmpp::StateClient/xmpp_chat_pane/input\n";
}

// Writes the line into the open chat and sends it with Return. The blanks
// are keys of their own, as a keyboard gives them (the script's typed text
// is the system's text input, which carries no blank).
inline std::string WriteSteps(const std::string& line)
{
    std::string steps = "0.3 click xmpp_chat_pane/input\n";
    size_t start = 0;
    while (start <= line.size()) {
        const size_t blank = line.find(' ', start);
        const std::string word = line.substr(start, blank == std::string::npos ? std::string::npos : blank - start);
        if (!word.empty())
            steps += "0.2 type " + word + "\n";
        if (blank == std::string::npos)
            break;
        steps += "0.1 key Space\n";
        start = blank + 1;
    }
    return steps + "0.3 key Return\n";
}

// Closes the client with its "Chat" button, back to the page below.
inline std::string CloseChatSteps()
{
    return "0.3 click xmpp_roster_pane/toggle_client\n"
           "0 until Ro3.Xmpp::StateButton\n";
}

// The inviter, once they are friends, writes first and waits for the answer,
// which the shot shows.
inline std::string InviterChatSteps(const ChatSigns& signs, const std::string& line, const std::string& shot)
{
    return "0 until file:" + signs.friends + " 300\n" + OpenChatSteps() + WriteSteps(line) +
           "0 until file:" + signs.message + " 300\n" + OpenChatSteps() + "1 shot " + shot + "\n" +
           CloseChatSteps();
}

// The friend waits for her message, which the shot shows, and answers it.
inline std::string FriendChatSteps(const ChatSigns& signs, const std::string& line, const std::string& shot)
{
    return "0 until file:" + signs.message + " 300\n" + OpenChatSteps() + "1 shot " + shot + "\n" +
           WriteSteps(line) + CloseChatSteps();
}

// The inviter chooses her friend on the friend-match page (the first row of
// its friends) and reserves the match.
inline std::string ChooseFriendSteps()
{
    return "0 until Ro3.Menu::StateCreateFriendMatch/friendmatch_create/friend0 120\n"
           "0.3 click friendmatch_create/friend0\n"
           "0 until Ro3.Menu::StateCreateFriendMatch/friendmatch_create/invited0\n";
}

// From the main menu to the play menu online as a new player goes there
// ("Play", "Play online", the login form), on once both games have paired
// with their chat programs.
inline std::string GoOnlineSteps(const ChatSigns& signs, const std::string& nick)
{
    return Ro3Test::LoginThroughTheFormSteps(nick, "pw") + "0 until file:" + signs.paired + " 300\n"
           "0 until StateMenuPlay/playmenu/friendmatch\n";
}

// The chat phase of the evening: the inviter asks for the friend's
// friendship and writes first, the friend approves and answers.
inline std::string ChatPhaseSteps(bool inviter, const ChatSigns& signs, const std::string& nick,
                                  const std::string& friendNick, const std::string& line, const std::string& shot)
{
    return GoOnlineSteps(signs, nick) +
           (inviter ? AskFriendshipSteps(signs, friendNick) + InviterChatSteps(signs, line, shot)
                    : ApproveFriendshipSteps(signs) + FriendChatSteps(signs, line, shot));
}

// The friend-match phase, from the play menu online: the inviter chooses her
// friend on the page, reserves the match and starts it once he accepted; the
// friend accepts the invitation when it shows. Both race it (a shot while
// racing), the result's shot is taken, and they go back to the main menu.
inline std::string FriendMatchPhaseSteps(bool inviter, const std::string& shots, const std::string& nick,
                                         const std::string& other = "")
{
    const std::string setUp =
        inviter ? "0.3 click playmenu/friendmatch\n" + ChooseFriendSteps() +
                      "0 until Ro3.Menu::StateCreateFriendMatch/friendmatch_create/invite\n"
                      "0.3 click friendmatch_create/invite\n"
                      "1 until Ro3.Menu::StateCreateFriendMatch/friendmatch_create/invite 300\n"
                      "0.3 click friendmatch_create/invite\n"
                : "0 until Ro3.Common::StateFriendMatchInvitation/friendmatch_received 300\n"
                  "0.3 click friendmatch_received/accept\n";
    return setUp +
           Ro3Test::RaceToResultSteps("race_result_friendmatch", shots + "friend_racing_" + nick + ".png") +
           "0.8 shot " + shots + "friend_result_" + nick + ".png\n" +
           Ro3Test::RankedAgainSteps(shots, "friend", nick, other) +
           "0.2 key Escape\n"
           "0 until StateMenuMain/mainmenu/cashgame|StateMenuPlay/playmenu/back\n"
           "0 if StateMenuPlay/playmenu/back\n"
           "0.3 click playmenu/back\n"
           "0 end\n";
}

// Whether the shot shows the chat with a line in it: the chat pane lies at
// the left edge of the screen, beside the page and the roster, on its dark
// backing (its box 0.4 screen heights wide), and its lines are light text on
// it. Counts, in the middle of the pane's message area, the pixels of the
// backing and the light ones.
inline bool ShotShowsChatLine(const std::string& path, std::string& why)
{
    const Ro3Test::Picture picture = Ro3Test::LoadPicture(path);
    if (picture.pixels.empty()) {
        why = "no picture " + path;
        return false;
    }
    const int w = picture.width;
    const int h = picture.height;
    const int left = static_cast<int>(0.03 * h);
    const int right = static_cast<int>(0.37 * h);
    const int top = h / 2 - static_cast<int>(0.2 * h);
    const int bottom = h / 2 - static_cast<int>(0.05 * h);
    long backing = 0;
    long light = 0;
    long all = 0;
    for (int y = std::max(top, 0); y < std::min(bottom, h); ++y)
        for (int x = std::max(left, 0); x < std::min(right, w); ++x) {
            const unsigned char* p = &picture.pixels[(static_cast<size_t>(y) * w + x) * 3];
            ++all;
            if (p[0] < 40 && p[1] < 50 && p[2] > 40 && p[2] < 90)
                ++backing;
            if (p[0] > 190 && p[1] > 190 && p[2] > 190)
                ++light;
        }
    why = path + ": " + std::to_string(backing) + " of " + std::to_string(all) + " pixels of the backing, " +
          std::to_string(light) + " light";
    return all > 0 && backing * 2 > all && light >= 30;
}

} // namespace Ro3EveningTest
