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
    // "overlap", "contrast" or "text".
    const char* kind;
    // The element the finding names: "dialog/element", or "dialog/" for any
    // element of the dialog.
    const char* element;
    const char* reason;
};

inline constexpr std::array<KnownScreenFinding, 0> kKnownScreenFindings{};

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
