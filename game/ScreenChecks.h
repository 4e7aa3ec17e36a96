#pragma once
// Checks of a whole screen as the player saw it in a saved shot: shown
// elements of different open dialogs and HUDs must not cover each other
// unless one is declared to lie over the other ("liesOver" and "liesUnder" of
// a dialog's template), and every shown text must stand out from the pixels
// drawn behind it by at least kLeastContrast (relative luminance as the web's
// accessibility guidelines define it). The gallery checks one dialog at a
// time; what two dialogs do to each other shows only here. Dialogs still
// opening or closing are left out: they are drawn away from their place.
// Every drawn text must also stand inside what it is drawn on: its glyphs,
// as the text element placed them, at least kLeastInset pixels inside its
// button (or field) and inside each backing picture laid under it; and no
// text may stand inside another dialog that is meant to lie over its own
// (a modal box over the page) but is drawn under it (its stack drawn
// earlier), as the chat's overlay is drawn over the game's screens. Each
// Numbers stay on the line of their unit, texts keep out of the buttons
// beside them, and pictures keep their shape (CheckShapes). Each
// finding is logged as one "ScreenChecks: " warning naming both elements,
// or the text and its measured ratio, or the text and the edge it crosses.
#include "core/math/MathTypes.h"
#include "core/text/String.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace Ro3 {

class GuiDialog;
class GuiElement;
class GuiImage;
class GuiSystem;
class GuiText;

class ScreenChecks {
public:
    // Below this ratio a text is hard to read against what lies behind it.
    static constexpr double kLeastContrast = 3.0;
    // Closer than this (in window pixels) to an edge of its button or its
    // backing, a text's glyphs touch the edge or its frame.
    static constexpr float kLeastInset = 1.0f;

    // A frame's pixels, RGB, the top row first.
    struct Frame {
        int32_t width = 0;
        int32_t height = 0;
        std::vector<uint8_t> rgb;
    };

    // A rectangle in window pixels, right and bottom exclusive.
    struct Box {
        float left = 0.0f;
        float top = 0.0f;
        float right = 0.0f;
        float bottom = 0.0f;
    };

    // What a text's measure found: its colour as drawn, the typical colour
    // behind it, and their contrast ratio.
    struct Contrast {
        uint8_t text[3] = {0, 0, 0};
        uint8_t background[3] = {0, 0, 0};
        double ratio = 1.0;
    };

    // Reads a saved PNG shot; false (logged) when it cannot be read.
    static bool ReadFrame(const String& path, Frame& frame);

    // The relative luminance of an 8-bit sRGB colour (0 black .. 1 white).
    static double RelativeLuminance(uint8_t red, uint8_t green, uint8_t blue);
    // (lighter + 0.05) / (darker + 0.05): 1 for equal luminances, 21 for black on white.
    static double ContrastRatio(double first, double second);
    // The contrast of a text of the nominal colour whose lines cover the box:
    // the text's colour as drawn (the pixels nearest the nominal colour, or,
    // when that colour is not drawn, those farthest from the background)
    // against the background (the commonest colour of the box's pixels
    // unlike the text: the glyphs, their edges and their drop shadow cover
    // the lesser part of a line); false when the box holds too few pixels of
    // the frame to measure.
    static bool MeasureContrast(const Frame& frame, const Box& box, const ColorRGBA& nominal, Contrast& contrast);
    // How far two boxes cover each other: the width and height of their
    // common part (0 when they do not meet).
    static void CommonPart(const Box& first, const Box& second, float& width, float& height);

    // Checks the GUI as drawn into the frame; one line per finding.
    static std::vector<std::string> Check(GuiSystem& gui, const Frame& frame);
    // Checks the shot just saved at the path against the application's GUI,
    // logs a summary and every finding; the number of findings.
    static int32_t CheckShot(const String& path);

    // "dialog/element" (or the element's kind and place when it has no id).
    static std::string NameOf(const GuiElement& element);
    // The box the element covers on the screen, in window pixels.
    static Box ScreenBox(const GuiElement& element);
    // The box the text's lines cover inside its element, in window pixels.
    static Box TextBox(GuiText& text);
    // The box the text's drawn glyphs cover, in window pixels; false when it
    // draws none.
    static bool InkBox(const GuiText& text, Box& box);
    // What the text is drawn on: a button's (a field's, a check box's) own
    // box, and the shown pictures before it in each layered layout that
    // holds it (its backings).
    static std::vector<const GuiElement*> Frames(const GuiText& text);
    // One line for each frame of the text whose edge its glyphs cross or
    // come closer to than kLeastInset: "text of '<element>' "<text>" ...".
    static std::vector<std::string> CheckTextInFrames(const GuiText& text);
    // CheckTextInFrames of every shown text at or below the element, each
    // finding with its text.
    static std::vector<std::pair<const GuiText*, std::string>> CheckTextsInFrames(const GuiElement& root);

    // The numbers that wrapped lines left apart from the unit written after
    // them, as "23.4 / m": a line that ends in a number (digits, with points,
    // commas or colons inside) followed by a line that begins with a unit
    // (m, km/h, %, s, ...). A reader takes the unit alone for a word.
    static std::vector<std::wstring> UnitsApart(const std::vector<std::wstring>& lines);
    // One line for each number of the text set apart from its unit.
    static std::vector<std::string> CheckUnitsWithNumbers(const GuiText& text);
    // The shown buttons (fields, check boxes, sliders) at or below the root
    // that the text's glyphs run into: every button but its own and those
    // that share a layered layout with it (laid under or over it on purpose).
    // One line for each.
    static std::vector<std::string> CheckTextIntoButtons(const GuiText& text, const GuiElement& root);
    // A picture drawn at more than this factor away from its own aspect,
    // either way, is squashed or stretched out of its shape.
    static constexpr float kMostShapeChange = 1.25f;
    // Whether a picture of its own aspect (width / height) drawn at that
    // width and height is out of its shape.
    static bool IsOutOfShape(float drawnWidth, float drawnHeight, float ownAspect);
    // A picture that shows something (an icon, a flag, a portrait) keeps its
    // shape; a backing laid under other elements in a layered layout
    // stretches to what it carries, and a plain colour or a frame cut to
    // stretch (GuiImage::TakesAnyShape) is no such picture either. One line
    // when it is out of its shape.
    static std::vector<std::string> CheckPictureShape(const GuiImage& image);
    // CheckUnitsWithNumbers and CheckTextIntoButtons of every shown text and
    // CheckPictureShape of every shown picture at or below the root, each
    // finding with its element and a kind: "unit-wrapped", "into-button",
    // "out-of-shape".
    struct ShapeFinding {
        const GuiElement* element = nullptr;
        std::string kind;
        std::string detail;
    };
    static std::vector<ShapeFinding> CheckShapes(const GuiElement& root);
};

} // namespace Ro3
