#pragma once
// The screen checks' findings that are known and being mended now, each with
// why it is still there. The game logs every finding of a shot's checks (a
// "ScreenChecks: " warning); a whole-program run fails on each one that no
// entry here names. An entry goes the moment its fault is mended: an entry
// that names nothing any more hides the next fault of that element.
#include <array>
#include <string>

namespace Ro3Test {

struct KnownScreenFinding {
    // "overlap" or "contrast".
    const char* kind;
    // The element the finding names: "dialog/element", or "dialog/" for any
    // element of the dialog.
    const char* element;
    const char* reason;
};

inline constexpr std::array<KnownScreenFinding, 2> kKnownScreenFindings{{
    {"overlap", "race_result_friendmatch/",
     "the friend match's result stands centred (racemenus.xml) while the match's ranking opens beside it on the "
     "right (ad_ranking_top) and covers its Replay and Menu buttons: found on the way online, left to the race "
     "screens' rework of racemenus.xml"},
    {"contrast", "xmpp_button/newmsg",
     "the chat button's new-message mark, a white \"*\", stands on the pale sky at 1.61:1: found on the way "
     "online, left to the chat overlay's rework of its look"},
}};

// Whether the logged finding (the text after "ScreenChecks: <shot>: ") is one
// of the known ones.
inline bool IsKnownScreenFinding(const std::string& finding)
{
    for (const KnownScreenFinding& known : kKnownScreenFindings)
        if (finding.rfind(known.kind, 0) == 0 && finding.find(std::string("'") + known.element) != std::string::npos)
            return true;
    return false;
}

} // namespace Ro3Test
