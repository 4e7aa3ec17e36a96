#pragma once
// The rules of the money races that need no race: the lobby's match line and
// stake choice, the host shown for a server link and which links may be
// opened at all, the race's deadline, the ranking of the result page and what
// a validation verdict reports. Money hangs on them, so the ones that differ
// from what a quick reading suggests say why.
#include "net/records/CashPushEvents.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Ro3 {

class CashRules {
public:
    // The longest a confirmed race may last from its start (seconds).
    static constexpr int32_t kStartTimeLimit = 240;
    // A maxtime above this (seconds) is taken as this: a server value must not
    // push the deadline past any sensible race.
    static constexpr int32_t kMaxConfirmSeconds = 3600;
    // Verdicts of the cash validation.
    static constexpr int32_t VERDICT_INVALID = -1;
    static constexpr int32_t VERDICT_FINALTIME_OK = 2;
    static constexpr int32_t VERDICT_GAVE_UP = 3;
    // Longest wait between two attempts to report a verdict (seconds).
    static constexpr int32_t kMaxReportDelay = 60;

    // "Spiel um <ante>, <state><br/>ID <matchid>".
    static std::wstring MatchLine(const CashUpdateInfo& match);
    // The two lines of MatchLine, without the break between them: the
    // server's values stay text when the lines are shown as they stand.
    static std::vector<std::wstring> MatchLines(const CashUpdateInfo& match);
    // The match's state as the lobby shows it: a match still raced whose own
    // run is in says whose run it waits for ("waiting for <opponent>").
    static std::wstring ShownState(const CashUpdateInfo& match);
    // The host of a link: "http://" or "https://" dropped, then everything
    // from the first "/" and then from the first ":".
    static std::wstring HostOfUrl(const std::wstring& url);
    // Whether a link from the server may become the exit link: http or https,
    // a host of letters, digits, '.', '-' (and an optional port), printable
    // ASCII without blanks or quotes after it.
    static bool IsOpenableLink(const std::wstring& url);

    // The deadline a confirm reply sets: now + maxtime (kept within 0 and
    // kMaxConfirmSeconds), whole seconds.
    static int32_t ConfirmDeadline(double now, int32_t maxTime);
    // The deadline the start state keeps: the confirmed one, but at most
    // kStartTimeLimit seconds after now (both truncated to whole seconds).
    static int32_t StartDeadline(int32_t confirmedDeadline, double now);
    // Whole seconds left until the deadline (negative once it has passed).
    static int32_t RemainingSeconds(int32_t deadline, double now);

    // Whether the opponent ranks first. A time of 0 is a run without a
    // finish (or, for the opponent, one not known yet), which ranks behind
    // any finished run; a player without a finish never stands above his
    // opponent, whose run may finish. An equal time ranks the opponent first: the
    // opponent's run was there before the player's.
    static bool OpponentRanksFirst(int32_t playerTime, int32_t opponentTime);
    // Only a replay that reached the recorded final time is a valid run: a
    // run that gave up did not finish, and money must not go to it.
    static bool IsValidVerdict(int32_t verdict);
    // The stored stake index once the lobby knows the highest offered stake
    // (-1: none offered): an index above it becomes it, a negative one 0.
    static int32_t ClampStakeIndex(int32_t stored, int32_t highestOffered);
    // Seconds to wait before report attempt n (0 first): 5, 10, 20, 40, 60, 60...
    static int32_t ReportDelay(int32_t attempt);
};

} // namespace Ro3
