#pragma once
// The gallery's checks of one opened dialog: every shown text resolves to a
// string, no text breaks inside a word nor runs past its element's width nor
// has more lines than it may show, no caption shrinks far to fit its button,
// no element reaches past its dialog, and no two shown siblings of a layout
// overlap unless the layout puts them on top of each other on purpose (a
// layered layout, children on different layers, or a child that takes no room
// of the layout's height), no check box stands far from its label, and every
// shown text stands out from the pixels behind it (a contrast of at least
// 3:1), no drawn text crosses or touches an edge of its button or its
// backing or runs into another button, no number wraps away from its unit,
// and no picture is drawn out of its shape; no shown row is a row of empty
// texts, no wrapped text leaves a lone number or dots on its last line, and
// no value (a time, a count: a text without a letter) stands without a
// label in its row or right above it; no text is shortened with its
// ellipsis while its row leaves room for the whole of it, nor a player's
// name (twenty letters at most) in a list of players.
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace Ro3 {
class GuiDialog;
class GuiElement;
} // namespace Ro3

namespace DialogGallery {

// One fault found, as printed: "<kind> <element>: <detail>".
struct Fault {
    std::string kind;
    std::string element;
    std::string detail;
};

// The sizes the checks measure with, in GUI units: one pixel, the
// document's font size and, by element id, the font size (fontSize x scale)
// an element of the dialog asks for.
struct Sizes {
    float onePixel = 0.0f;
    float documentFontSize = 0.0f;
    std::map<std::string, float> requestedFontSizes;
    // Whether a value (a time, a count) must stand beside its label: on a
    // page or a box it must; a HUD's figures are the race's own.
    bool valuesNeedLabels = true;
};

// The faults of the dialog's shown elements. allowedUnresolved names the
// elements (by id, or by the base of an indexed id) whose text the game
// always sets in code: their fallen-through id is no fault of the dialog's
// template, nor checked for breaks, but a "placeholder" (as is a text that
// shows a marker the game replaces, "[username]"), which a state of the
// dialog must fill. A button's caption that had to shrink below four fifths of its
// size to fit is a fault too.
std::vector<Fault> CheckDialog(Ro3::GuiDialog* dialog, const Sizes& sizes, const std::set<std::string>& allowedUnresolved);

// The drawn picture the contrast check reads: width x height pixels of three
// bytes, top row first, and the GUI's x at its left edge (a GUI unit is the
// picture's height).
struct PictureView {
    int32_t width = 0;
    int32_t height = 0;
    const uint8_t* rgb = nullptr;
    float left = 0.0f;
};

// The faults of shown texts that do not stand out from what lies behind
// them: the colour most of the text's box shows (the backing, the button,
// the scene) against each of the text's colours, below minimumRatio.
std::vector<Fault> CheckContrast(Ro3::GuiDialog* dialog, const PictureView& picture, double minimumRatio);

// The faults of unticked, unfocused check boxes whose edge does not stand
// out from what lies around them by minimumRatio ("box-faint"): an empty
// box the player cannot find.
std::vector<Fault> CheckBoxContrast(Ro3::GuiDialog* dialog, const PictureView& picture, double minimumRatio);

// The faults of the backing pictures' frames as drawn: a side whose edge
// does not show ("frame-edge", a frame thinner than a pixel), or an edge
// that something drawn over it narrows ("over-frame", an element reaching
// past the frame's inside).
std::vector<Fault> CheckBackingFrames(Ro3::GuiDialog* dialog, const PictureView& picture);

// The faults of shown texts whose drawn glyphs cross or touch an edge of
// their button or of a backing laid under them (the game's screen checks'
// rule, ScreenChecks::CheckTextInFrames), kind "text-frame".
std::vector<Fault> CheckTextFrames(const Ro3::GuiElement* element);

// The faults of shown texts that set a number apart from its unit
// ("unit-wrapped") or run into a button beside them ("into-button"), and of
// shown pictures drawn out of their shape ("out-of-shape"): the game's
// screen checks' rules, ScreenChecks::CheckShapes.
std::vector<Fault> CheckShapes(const Ro3::GuiElement* element);

// The contrast ratio of two colours (0..255 each): (L1 + 0.05) / (L2 + 0.05)
// of their relative luminances, the lighter over the darker, 1 to 21.
double ContrastRatio(const uint8_t (&a)[3], const uint8_t (&b)[3]);

// The words a wrapped text broke inside of, as "head / rest", for the lines
// the text was cut into from its source text: a break counts when the next
// line goes on right where the line ended in the source, between two
// characters other than spaces and hyphens (a time "1:02.35" holds together
// as a word does).
std::vector<std::wstring> WordsBrokenInside(const std::wstring& source, const std::vector<std::wstring>& lines);

} // namespace DialogGallery
