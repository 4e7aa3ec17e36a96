/*
 * Turns marked-up or plain text into coloured, wrapped runs and builds their meshes. Markup goes
 * through ParseMarkup(), which cuts it into runs at its tags, while plain text becomes a run
 * directly; WrapRun() then breaks each run into lines, and BuildMeshes() places them. Runs follow
 * one another on the same line, so the wrap width, line index and vertical cursor are shared state
 * that carries over from run to run. New content therefore needs Clear() first, then the runs in
 * reading order, then BuildMeshes(). A layout parses the stored text again for the new width.
 */
#include "gui/text/GuiText.h"

#include "core/system/Log.h"
#include "core/system/LogCategories.h"
#include "core/text/TextConversion.h"
#include "gui/dialogs/GuiDialog.h"
#include "gui/elements/GuiAttributeReader.h"
#include "gui/fonts/GuiFont.h"
#include "gui/fonts/GuiFontManager.h"
#include "gui/system/GuiFunctions.h"
#include "gui/system/GuiSystem.h"
#include "render/states/MaterialState.h"
#include "scene/Node.h"

#include <tinyxml.h>

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>

namespace Ro3 {

RO3_IMPLEMENT_RTTI(GuiText, "Ro3.GuiText", GuiElement);

namespace {
// The constructor passes the length of each of these tables to ReadEnum() as a number, so an added
// value needs that number changed too.
const char* const kHAlignValues[] = {"left", "center", "right"};
const char* const kVAlignValues[] = {"top", "center", "bottom"};
const char* const kStyleValues[] = {"normal", "bold", "italics", "bolditalics"};
const char* const kNoYesValues[] = {"no", "yes"};
const ColorRGBA kWhite(1.0f, 1.0f, 1.0f, 1.0f);

// Without a GUI system the colour keeps the value it had, so it must be initialised beforehand.
void ResolveColor(ColorRGBA& out, const String& name)
{
    if (GuiSystem* gui = GetGuiSystem())
        gui->GetColor(out, name, nullptr);
}

// Writes the parsed child nodes back as markup for ParseMarkup(). Attributes, comments and other
// node kinds are dropped: a bold element with an attribute comes out as the bare tag around its
// text.
void AppendInnerXml(std::wstring& out, const TiXmlNode* node)
{
    for (const TiXmlNode* child = node->FirstChild(); child != nullptr; child = child->NextSibling()) {
        if (const TiXmlText* text = child->ToText()) {
            out += WideFromUtf8(text->Value());
        } else if (const TiXmlElement* element = child->ToElement()) {
            const std::wstring name = WideFromUtf8(element->Value());
            // Empty elements take the short form, so a line break is spelled the one way WrapRun()
            // searches for, however the XML wrote it.
            if (element->FirstChild() == nullptr) {
                out += L"<" + name + L"/>";
            } else {
                out += L"<" + name + L">";
                AppendInnerXml(out, element);
                out += L"</" + name + L">";
            }
        }
    }
}

// The name of a tag such as "<b>", "</red>" or "<br/>": without "<" or "</",
// the ">" and one trailing "/". Tags of at most two characters have none.
std::wstring TagName(const std::wstring& tag)
{
    if (tag.size() <= 2)
        return std::wstring();
    // For "</red>" the start is 2 and the length 6 - 2 - 1 = 3, giving "red". For "<br/>" the
    // start is 1 and the cut gives "br/", whose slash goes next. For "</>" nothing is left, hence
    // the check for empty before back().
    const size_t start = tag[1] == L'/' ? 2 : 1;
    std::wstring name = tag.substr(start, tag.size() - start - 1);
    if (!name.empty() && name.back() == L'/')
        name.pop_back();
    return name;
}
} // namespace

// Settings are read from the weakest source to the strongest: built-in values, GUI configuration,
// owning dialog, own attributes. The text is merely stored here; runs are first made when the
// element is laid out or given a new text.
GuiText::GuiText(GuiDialog* owner, TiXmlElement* xml)
    : GuiElement(owner, xml), mTextColor(kWhite), mEmphasisColor(kWhite), mFontName("arialblack"),
      mHAlign(HALIGN_LEFT), mVAlign(VALIGN_TOP), mStyle(STYLE_NORMAL), mMaxLines(0), mLastRunLines(0),
      mFirstLine(0), mLineCount(0), mBorder(0.0f), mShrinkToFit(false), mOffsetY(0.0f), mShadowEnabled(false),
      mShadowColor(0.0f, 0.0f, 0.0f, 1.0f), mWrapWidth(0.0f), mWrapWords(0), mWrapEndedWithSpace(false),
      mLastLineIndex(0), mCursorY(0.0f), mLineX(0.0f), mFontSize(0.035f), mTextPlain(false), mEllipsis(false)
{
    String colorName("text");
    String emphasisName("emphasis");
    String shadowName;
    float fontSize = 0.035f;
    float scale = 1.0f;
    if (GuiSystem* gui = GetGuiSystem()) {
        gui->GetConfigString(mFontName, "fontName", "arialblack");
        fontSize = gui->GetConfigFloat("fontSize", 0.035f);
        gui->GetConfigString(colorName, "textColor", "text");
        gui->GetConfigString(emphasisName, "emphColor", "emphasis");
        gui->GetConfigString(shadowName, "textShadow", "");
        mBorder = gui->GetConfigFloat("textBorder", 0.0f);
        mOffsetY = gui->GetConfigFloat("textOffsetY", 0.0f);
    }
    // The dialog can override the emphasis colour and the shadow; an empty name leaves the
    // configured one.
    if (owner != nullptr) {
        if (!owner->GetEmphColor().IsEmpty())
            emphasisName = owner->GetEmphColor();
        if (!owner->GetTextShadow().IsEmpty())
            shadowName = owner->GetTextShadow();
    }
    bool hasTextAttribute = false;
    if (GuiAttributeReader* reader = GetAttributeReader()) {
        reader->ReadString(&mFontName, "fontName", false);
        reader->ReadFloat(&fontSize, "fontSize", false, -FLT_MAX, FLT_MAX);
        reader->ReadFloat(&scale, "scale", false, -FLT_MAX, FLT_MAX);
        reader->ReadString(&colorName, "color", false);
        reader->ReadString(&emphasisName, "emphasis", false);
        reader->ReadString(&shadowName, "shadow", false);
        reader->ReadFloat(&mBorder, "border", false, -FLT_MAX, FLT_MAX);
        reader->ReadFloat(&mOffsetY, "offsetY", false, -FLT_MAX, FLT_MAX);
        reader->ReadEnum(&mHAlign, "halign", kHAlignValues, 3, false, HALIGN_LEFT);
        reader->ReadEnum(&mVAlign, "valign", kVAlignValues, 3, false, VALIGN_TOP);
        reader->ReadEnum(&mStyle, "style", kStyleValues, 4, false, STYLE_NORMAL);
        // Zero lines means no limit, both here and wherever mMaxLines is tested later.
        int32_t lines = 0;
        reader->ReadInt(&lines, "lines", false, 0, INT32_MAX);
        mMaxLines = static_cast<uint32_t>(std::max(lines, 0));
        int32_t ellipsis = 0;
        reader->ReadEnum(&ellipsis, "ellipsis", kNoYesValues, 2, false, 0);
        mEllipsis = ellipsis != 0;
        // The presence of the attribute decides, not its content, so an empty text attribute still
        // keeps the inner XML from being used.
        hasTextAttribute = xml != nullptr && reader->HasAttribute("text");
        reader->ReadUtf8String(&mText, "text", false);
    }
    if (!hasTextAttribute)
        mText = InnerXmlText(xml);
    // An element with an id takes its text from the dialog, which replaces the attribute or inner
    // text read above.
    if (!GetId().IsEmpty())
        ReadTextFromDialog();
    ResolveColor(mTextColor, colorName);
    ResolveColor(mEmphasisColor, emphasisName);
    GuiFontManager* manager = GetFontManager();
    const float size = fontSize * scale;
    mFontSize = manager != nullptr ? manager->SnapToPixel(size) : size;
    // The name "off" lets an element cancel a shadow that its dialog or the configuration asks
    // for, which an empty name could not express.
    mShadowEnabled = !shadowName.IsEmpty() && shadowName != "off";
    if (mShadowEnabled)
        ResolveColor(mShadowColor, shadowName);
    mCursorY = mOffsetY;
}

GuiText::~GuiText()
{
    // The scene nodes hold references of their own, so the meshes are taken out of the scene
    // explicitly.
    DetachRunNodes();
    mFont = nullptr;
}

std::wstring GuiText::InnerXmlText(const TiXmlElement* xml)
{
    std::wstring text;
    if (xml != nullptr)
        AppendInnerXml(text, xml);
    return text;
}

void GuiText::ReadTextFromDialog()
{
    GuiDialog* owner = GetOwner();
    const String& id = GetId();
    // Without a dialog there is nothing to look the id up in, so the id itself is shown.
    if (owner == nullptr) {
        mText = WideFromUtf8(id.GetText());
        return;
    }
    std::wstring text;
    bool plain = false;
    owner->GetText(text, id, plain);
    // A text equal to the id counts as not found. A numbered id then falls back to its base, so a
    // row of numbered elements can share one text.
    if (HasIdNumber() && text == WideFromUtf8(id.GetText())) {
        String base;
        GetIdBase(base);
        owner->GetText(text, base, plain);
    }
    mText = text;
    mTextPlain = plain;
}

GuiFontManager* GuiText::GetFontManager() const
{
    GuiSystem* gui = GetGuiSystem();
    return gui != nullptr ? gui->GetFontManager() : nullptr;
}

// Fetches the font on first use and keeps it. Whatever changes the font name, style or size must
// reset mFont, as SetFontSize() does, or the old font stays in use. Null without a font manager.
Ptr<GuiFont> GuiText::GetFont()
{
    if (!mFont) {
        if (GuiFontManager* manager = GetFontManager())
            mFont = manager->GetFont(mFontName, mStyle, mFontSize);
    }
    return mFont;
}

void GuiText::SetFontSize(float size)
{
    GuiFontManager* manager = GetFontManager();
    const float snapped = manager != nullptr ? manager->SnapToPixel(size) : size;
    // Sizes are compared after snapping, so a change that lands on the same pixel size costs
    // nothing. Existing runs keep their old wrapping until the caller parses again, as
    // LayOutText() does.
    if (snapped == mFontSize)
        return;
    mFontSize = snapped;
    mFont = nullptr;
    GetFont();
}

void GuiText::SnapToPixels(float& x, float& y)
{
    x = SnapToPixelX(x);
    y = SnapToPixelY(y);
}

// ---- Text and runs

void GuiText::DetachRunNodes()
{
    if (mLinesNode) {
        mLinesNode->DetachFromParent();
        mLinesNode = nullptr;
    }
    // Only the nodes go; texts and wrapped lines stay in the runs.
    for (TextRun& run : mRuns) {
        if (run.node)
            run.node->DetachFromParent();
        run.node = nullptr;
    }
}

// Empties the content and puts the shared wrap state back to its start, because the next run would
// otherwise continue on the last line of the old text. Font, colours, first line and line limit
// are settings and stay.
void GuiText::Clear()
{
    DetachRunNodes();
    mRuns.clear();
    mText.clear();
    mTextPlain = false;
    mLineCount = 0;
    mLastLineIndex = 0;
    mWrapWidth = 0.0f;
    mWrapWords = 0;
    mWrapEndedWithSpace = false;
    mLineX = 0.0f;
    mCursorY = mOffsetY;
}

// This and the other Add functions wrap the new runs but make no meshes; BuildMeshes() has to
// follow after the last one.
void GuiText::AddText(const std::wstring& text) { ParseMarkup(text, mTextColor); }

void GuiText::AddPlainText(const std::wstring& text) { AddPlainText(text, mTextColor); }

void GuiText::AddPlainText(const std::wstring& text, const ColorRGBA& color) { AppendRun(text, color, mStyle, true); }

void GuiText::AddRun(const std::wstring& text, const ColorRGBA& color, int32_t style)
{
    AppendRun(text, color, style, false);
}

void GuiText::AppendRun(const std::wstring& text, const ColorRGBA& color, int32_t style, bool plain)
{
    // The text collected here is that of the runs, so the tags ParseMarkup() consumed are not in
    // it, while line breaks are.
    mText += text;
    TextRun run;
    run.text = text;
    // The emphasis style brings its own colour, whatever colour the caller passed.
    run.color = style == STYLE_EMPHASIS ? mEmphasisColor : color;
    run.style = style;
    run.plain = plain;
    // Wrapping reads and advances the shared position, so a run must be laid out exactly once and
    // in reading order.
    LayoutRun(run);
    mRuns.push_back(std::move(run));
}

void GuiText::ParseAgain()
{
    struct Piece {
        std::wstring text;
        bool plain;
        int32_t style;
    };
    // Neighbouring runs read as markup are parsed again as one text, as the
    // whole text is when no run is shown as it stands.
    std::vector<Piece> pieces;
    // Before the first layout there are no runs, and the text stored by the constructor is the
    // source.
    if (mRuns.empty())
        pieces.push_back({mText, mTextPlain, mStyle});
    // Runs of markup, markup, plain and markup, for example, give three pieces: the first two
    // join, and the plain one keeps the last apart.
    for (const TextRun& run : mRuns) {
        if (!run.plain && !pieces.empty() && !pieces.back().plain)
            pieces.back().text += run.text;
        else
            pieces.push_back({run.text, run.plain, run.style});
    }
    // The pieces are copies, because Clear() wipes both the text and the runs they came from.
    Clear();
    for (const Piece& piece : pieces) {
        if (piece.plain)
            AppendRun(piece.text, mTextColor, piece.style, true);
        else
            ParseMarkup(piece.text, mTextColor);
    }
}

// Cuts the text at its tags and adds a run for each stretch between them. For "a<b>c</b>d" the
// first tag yields "a" in the element's style, the closing tag yields "c" in bold, and the rest
// "d" is in the element's style again. The counters allow nested tags and are local, so nothing
// stays open from one call to the next.
void GuiText::ParseMarkup(const std::wstring& text, const ColorRGBA& baseColor)
{
    ColorRGBA color = baseColor;
    int32_t style = mStyle;
    int32_t bold = 0;
    int32_t italic = 0;
    int32_t emphasis = 0;
    int32_t colors = 0;
    // position: where the text of the next run starts; searchFrom: where the
    // next tag is looked for (after a line break, which stays in the text).
    size_t position = 0;
    size_t searchFrom = 0;
    for (;;) {
        const size_t open = text.find(L'<', searchFrom);
        if (open == std::wstring::npos)
            break;
        // The ">" is searched from the "<": one that stands before it is
        // plain text. A "<" without a ">" after it ends the tags.
        const size_t close = text.find(L'>', open);
        if (close == std::wstring::npos)
            break;
        const std::wstring tag = text.substr(open, close - open + 1);
        const std::wstring name = TagName(tag);
        if (name == L"br") {
            // The font breaks lines at the tag, so it stays in the run's
            // text and the run goes on.
            searchFrom = close + 1;
            continue;
        }
        // The stretch before the tag still has the colour and style in force until now, so it is
        // added before the tag changes them. Adjacent tags leave it empty and add no run.
        const std::wstring before = text.substr(position, open - position);
        if (!before.empty())
            AddRun(before, color, style);
        color = baseColor;
        const bool closing = tag.size() < 2 || tag[1] == L'/';
        // The length of the name tells the kinds apart: two or more characters are a colour, while
        // b, i and e set a style. Other single letters vanish without effect. Counters stop at
        // zero, so a stray closing tag cannot cancel a later opening one.
        if (closing) {
            if (name.size() >= 2)
                colors = std::max(colors - 1, 0);
            else if (name == L"b")
                bold = std::max(bold - 1, 0);
            else if (name == L"i")
                italic = std::max(italic - 1, 0);
            else if (name == L"e")
                emphasis = std::max(emphasis - 1, 0);
        } else {
            if (name.size() >= 2)
                ++colors;
            else if (name == L"b")
                ++bold;
            else if (name == L"i")
                ++italic;
            else if (name == L"e")
                ++emphasis;
        }
        // Emphasis beats bold and italics, and a colour name is looked at only when none of those
        // is open.
        if (emphasis >= 1) {
            style = STYLE_EMPHASIS;
        } else if (bold >= 1) {
            style = italic >= 1 ? STYLE_BOLDITALICS : STYLE_BOLD;
        } else if (italic >= 1) {
            style = STYLE_ITALICS;
        } else {
            style = mStyle;
            if (colors > 0) {
                bool found = false;
                ColorRGBA named = color;
                std::string narrow;
                WideToUtf8(narrow, name);
                if (GuiSystem* gui = GetGuiSystem())
                    gui->GetColor(named, String(narrow.c_str()), &found);
                // An unknown colour name leaves the base colour in place.
                if (found)
                    color = named;
            }
        }
        position = close + 1;
        searchFrom = position;
    }
    // The rest after the last tag, including an unfinished "<", is the final run. A text that ends
    // with a tag adds none.
    if (position < text.size())
        AddRun(text.substr(position), color, style);
}

float GuiText::LayoutRun(TextRun& run)
{
    // The element's own style is the font it keeps: asking the manager
    // builds its keys for every run.
    Ptr<GuiFont> font;
    if (run.style == mStyle)
        font = GetFont();
    else if (GuiFontManager* manager = GetFontManager())
        font = manager->GetFont(mFontName, run.style, mFontSize);
    return WrapRun(run, font.Get());
}

// Breaks one run into lines, continuing where the run before it stopped, drops the lines outside
// the shown range, and returns the height of those that remain. A null font means the element's
// own font.
float GuiText::WrapRun(TextRun& run, GuiFont* font)
{
    run.lines.clear();
    Ptr<GuiFont> held(font);
    if (!held)
        held = GetFont();
    // With no font at all the run stays without lines and the shared position is not moved.
    if (!held) {
        run.height = 0.0f;
        return 0.0f;
    }
    const float available = GetLineWidth();
    if (mEllipsis) {
        // One line: the run takes what the runs before it left of it.
        std::wstring text = run.text;
        // Everything has to fit on one line, so breaks become spaces. Plain runs keep the
        // characters, since a break tag is ordinary text there.
        if (!run.plain)
            for (size_t at = text.find(L"<br/>"); at != std::wstring::npos; at = text.find(L"<br/>", at))
                text.replace(at, 5, L" ");
        // With a line width of 0.5 and 0.3 taken by earlier runs, this run is shortened to 0.2.
        const std::wstring line = ShortenToWidth(text, available - mWrapWidth, *held);
        run.lines.assign(1, line);
        mWrapWidth += held->MeasureText(line);
        mWrapWords += line.empty() ? 0 : 1;
        mWrapEndedWithSpace = !line.empty() && line.back() == L' ';
    } else {
        // The last argument is false for plain runs, so tags in them are not read as line breaks.
        held->WrapText(run.text, available, run.lines, mWrapWidth, &mWrapWords, mWrapEndedWithSpace, !run.plain);
    }
    // If the first run has three lines and the second two, the count is three and then four, since
    // they share a line.
    const int64_t count = static_cast<int64_t>(run.lines.size());
    // A run begins on the line the previous one ended on.
    mLineCount = static_cast<uint32_t>(mLineCount + count - (mLineCount != 0 && count > 0 ? 1 : 0));
    const int64_t firstIndex = mLastLineIndex;
    if (mFirstLine != 0) {
        const int64_t hidden = std::clamp<int64_t>(static_cast<int64_t>(mFirstLine) - firstIndex, 0,
                                                   static_cast<int64_t>(run.lines.size()));
        run.lines.erase(run.lines.begin(), run.lines.begin() + hidden);
    }
    if (mMaxLines != 0) {
        const int64_t end = static_cast<int64_t>(mFirstLine) + mMaxLines;
        if (firstIndex + count >= end) {
            if (firstIndex < end)
                run.lines.resize(static_cast<size_t>(end - firstIndex));
            else
                run.lines.clear();
        }
    }
    // The index counts from zero and includes lines that are not shown: three lines end at index
    // 2, and two more lines in the next run end at 3. The lower bound covers an empty first run.
    mLastLineIndex = static_cast<int32_t>(std::max<int64_t>(firstIndex + count - 1, 0));
    mLastRunLines = static_cast<uint32_t>(run.lines.size());
    run.height = static_cast<float>(run.lines.size()) * mFontSize;
    return run.height;
}

std::wstring GuiText::ShortenToWidth(const std::wstring& text, float width, GuiFont& font)
{
    // A text that fits is returned unchanged, without an ellipsis.
    if (text.empty() || font.MeasureText(text) <= width)
        return text;
    static const std::wstring kEllipsis(1, L'\u2026');
    // The longest start of the text that leaves room for the ellipsis, without
    // the spaces it would end in.
    size_t kept = text.size();
    std::wstring shortened;
    // Drops at least one character per pass. From "ab cd" it tries "ab c" and then "ab", each with
    // the ellipsis. At zero characters the loop ends with the ellipsis alone, even if that is too
    // wide.
    do {
        --kept;
        size_t end = kept;
        while (end > 0 && text[end - 1] == L' ')
            --end;
        shortened = text.substr(0, end) + kEllipsis;
    } while (kept > 0 && font.MeasureText(shortened) > width);
    return shortened;
}

// Measures against the full line, without regard to runs already placed on it. The text comes back
// unchanged when there is no font.
std::wstring GuiText::ShortenToLine(const std::wstring& text)
{
    Ptr<GuiFont> font = GetFont();
    if (!font)
        return text;
    return ShortenToWidth(text, GetLineWidth(), *font);
}

bool GuiText::GetInkBox(float& left, float& top, float& right, float& bottom) const
{
    // The first inked run sets the box and later ones widen it. When false is returned, the four
    // values were not written.
    bool inked = false;
    for (const TextRun& run : mRuns) {
        if (!run.inked || run.lines.empty())
            continue;
        left = inked ? std::min(left, run.inkLeft) : run.inkLeft;
        top = inked ? std::min(top, run.inkTop) : run.inkTop;
        right = inked ? std::max(right, run.inkRight) : run.inkRight;
        bottom = inked ? std::max(bottom, run.inkBottom) : run.inkBottom;
        inked = true;
    }
    return inked;
}

// Starts at the current cursor and moves it down, so the cursor has to be at the top before a full
// build; Clear() and LayOutText() put it there.
void GuiText::BuildMeshes()
{
    for (TextRun& run : mRuns) {
        // A run without lines has height zero, and the step below would move the cursor up by a
        // line.
        if (run.lines.empty())
            continue;
        // With a font size of 0.04 and three lines, the height is 0.12 and the cursor moves by
        // 0.08.
        BuildRunMeshes(run, 0.0f, mCursorY);
        // The next run starts on this run's last line.
        mCursorY += run.height - mFontSize;
    }
}

// Returns 1 when the runs and meshes were rebuilt and 0 when they were left alone.
int32_t GuiText::SetText(const std::wstring& text, const ColorRGBA& color, bool onlyIfChanged)
{
    if (onlyIfChanged && text == mText)
        return 0;
    Clear();
    ParseMarkup(text, color);
    BuildMeshes();
    return 1;
}

int32_t GuiText::SetText(const std::wstring& text, bool onlyIfChanged) { return SetText(text, mTextColor, onlyIfChanged); }

int32_t GuiText::SetPlainText(const std::wstring& text, const ColorRGBA& color, bool onlyIfChanged)
{
    // Equal characters are not enough: the same text may be on show as markup and then has to be
    // rebuilt. An empty text is stored as no run at all, which is why it has a test of its own.
    const bool shownPlain = text.empty() ? mRuns.empty() : mRuns.size() == 1 && mRuns.front().plain;
    if (onlyIfChanged && text == mText && shownPlain)
        return 0;
    Clear();
    if (!text.empty())
        AppendRun(text, color, mStyle, true);
    BuildMeshes();
    return 1;
}

int32_t GuiText::SetPlainText(const std::wstring& text, bool onlyIfChanged)
{
    return SetPlainText(text, mTextColor, onlyIfChanged);
}

void GuiText::SetPlainLines(const std::vector<std::wstring>& lines)
{
    Clear();
    for (size_t i = 0; i < lines.size(); ++i) {
        // The break is markup of our own, so it breaks the line; a "<br/>"
        // inside a line stays text.
        if (i > 0)
            ParseMarkup(L"<br/>", mTextColor);
        // An empty entry adds no run, but its break was added, so it shows as a blank line.
        if (!lines[i].empty())
            AddPlainText(lines[i]);
    }
    BuildMeshes();
}

// Parses the text around each marker as markup and inserts the value as it stands, so tags inside
// the value are shown and not obeyed.
void GuiText::SetTextWithPlainValue(const std::wstring& markup, const std::wstring& marker, const std::wstring& value)
{
    Clear();
    size_t position = 0;
    // An empty marker would be found at every position without the search ever advancing, so it
    // skips the loop and the whole text is parsed as markup.
    for (size_t at = marker.empty() ? std::wstring::npos : markup.find(marker); at != std::wstring::npos;
         at = markup.find(marker, position)) {
        // Each part is parsed separately, so a tag opened before the marker does not reach beyond
        // it.
        ParseMarkup(markup.substr(position, at - position), mTextColor);
        if (!value.empty())
            AddPlainText(value);
        position = at + marker.size();
    }
    ParseMarkup(markup.substr(position), mTextColor);
    BuildMeshes();
}

void GuiText::SetFirstLine(uint32_t firstLine)
{
    // Set before the runs are added again, because WrapRun() reads it to drop the hidden lines.
    mFirstLine = firstLine;
    std::vector<TextRun> stored;
    // The runs are moved aside since Clear() would delete them. Their nodes must then be detached
    // here, where Clear() can no longer reach them.
    stored.swap(mRuns);
    for (TextRun& run : stored) {
        if (run.node)
            run.node->DetachFromParent();
    }
    Clear();
    // The runs go back with their own colour and style and are not parsed, as their tags are
    // already gone.
    for (const TextRun& run : stored)
        AppendRun(run.text, run.color, run.style, run.plain);
    BuildMeshes();
}

// Stores the settings and rebuilds nothing.
void GuiText::SetShadow(bool enabled, const ColorRGBA& color)
{
    mShadowEnabled = enabled;
    mShadowColor = color;
}

void GuiText::SetTextColor(const ColorRGBA& color)
{
    mTextColor = color;
    // Gives every run that has a node a new material, without wrapping or building meshes again.
    // This covers runs with a named or emphasis colour too.
    for (TextRun& run : mRuns) {
        if (!run.node)
            continue;
        Ptr<MaterialState> state(new MaterialState());
        state->Ambient = color;
        state->Diffuse = ColorRGBA(0.0f, 0.0f, 0.0f, 1.0f);
        state->SetName("textMat");
        run.node->SetGlobalState(state.Get());
    }
    if (Node* node = GetSceneNode())
        node->UpdateRS();
}

// Shows lines that are already broken, in a node of their own beside the runs. They are not
// wrapped, do not count in the line totals, and replace the previous set of such lines.
void GuiText::BuildLines(const std::vector<std::wstring>& lines, float z, float y)
{
    if (mLinesNode) {
        mLinesNode->DetachFromParent();
        mLinesNode = nullptr;
    }
    TextRun run;
    run.color = mTextColor;
    run.style = mStyle;
    run.lines = lines;
    run.height = static_cast<float>(lines.size()) * mFontSize;
    BuildRunMeshes(run, z, y + mOffsetY);
    mLinesNode = run.node;
}

// ---- Layout and scene

float GuiText::ScaleWidth(float factor) { return LayOutText(factor * GetUnscaledWidth()); }

float GuiText::LayOutText(float width)
{
    // The text node is built in pixels: put it on whole pixels first, as
    // every element does when it is laid out.
    SnapToPixels();
    SetSize(width, GetHeight());
    ParseAgain();
    // Shrinking applies when the last run shows several lines that are too tall together. With
    // height 0.06 and three lines of 0.035, 0.105 is needed, so the size becomes 0.9 * 0.06 / 3 =
    // 0.018 before snapping. The line limit is lifted, and the smaller text is wrapped afresh.
    if (mShrinkToFit && mLastRunLines > 1 && GetHeight() < mFontSize * static_cast<float>(mLastRunLines)) {
        SetFontSize(0.9f * GetHeight() / static_cast<float>(mLastRunLines));
        mMaxLines = 0;
        ParseAgain();
    }
    // A line limit reserves its full height even for shorter text: four lines of 0.035 take 0.14.
    // The element never gets lower than it was, nor lower than one line.
    const float needed = mFontSize * static_cast<float>(mMaxLines != 0 ? mMaxLines : mLineCount);
    const float height = std::max({GetHeight(), needed, mFontSize});
    SetSize(width, height);
    if (Spatial* frame = GetDebugFrame())
        frame->GetLocal().SetScale(Vector3f(width, height, 1.0f));
    mCursorY = mOffsetY;
    BuildMeshes();
    return height;
}

Ptr<Node> GuiText::CreateSceneNode()
{
    const String name = String("<text id=\"") + GetId() + "\">";
    Ptr<Node> node(new Node(1, 1));
    node->SetName(name);
    Ptr<Node> textNode(new Node(1, 1));
    textNode->SetName(name);
    // Scales a text node measured in pixels to screen units: at a window height of 1000 and a
    // pixel aspect of 1, one pixel becomes 0.001. Pixel-exact text keeps its scale.
    if (!IsPixelExact()) {
        const float height = static_cast<float>(GetWindowHeight());
        textNode->GetLocal().SetScale(Vector3f(1.0f / (GetPixelAspect() * height), 1.0f / height, 1.0f));
    }
    // The previous content node is taken out first, so creating the scene node again does not
    // leave the old text on show.
    if (Node* old = GetContentNode())
        old->DetachFromParent();
    SetContentNode(textNode.Get());
    Ptr<Spatial> frame = CreateDebugFrame(ColorRGBA(0.0f, 0.0f, 1.0f, 1.0f));
    if (frame && frame->GetParent() == nullptr)
        node->AttachChild(frame.Get());
    return node;
}

} // namespace Ro3
