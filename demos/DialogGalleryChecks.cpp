#include "DialogGalleryChecks.h"

#include "core/text/TextConversion.h"
#include "game/ScreenChecks.h"
#include "gui/dialogs/GuiDialog.h"
#include "gui/fonts/GuiFont.h"
#include "gui/layout/GuiContainer.h"
#include "gui/layout/GuiLayout.h"
#include "gui/text/GuiText.h"
#include "gui/widgets/GuiButton.h"
#include "gui/widgets/GuiCheckBox.h"
#include "gui/widgets/GuiImage.h"
#include "gui/widgets/GuiInput.h"
#include "gui/widgets/GuiSlider.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cwctype>
#include <map>

namespace DialogGallery {

namespace {

// Below this share of its size a shrunk caption is too small to read well;
// a caption of two lines shares its button's height at about this size.
constexpr float kSmallestShrink = 0.8f;

// A line may end after a space or a hyphen (or a slash); everything else
// holds together, times ("1:02.35") and numbers as much as words.
bool IsWordCharacter(wchar_t c)
{
    return std::iswspace(static_cast<wint_t>(c)) == 0 && c != L'-' && c != L'/' && c != 0x2013 && c != 0x2014;
}

// Whether the text holds a marker the game replaces with a value: a word of
// lower-case letters in square brackets.
bool HasMarker(const std::wstring& text)
{
    for (size_t open = text.find(L'['); open != std::wstring::npos; open = text.find(L'[', open + 1)) {
        size_t end = open + 1;
        while (end < text.size() && text[end] >= L'a' && text[end] <= L'z')
            ++end;
        if (end > open + 1 && end < text.size() && text[end] == L']')
            return true;
    }
    return false;
}

// A text of the player's reading (not a button's caption nor a field).
const Ro3::GuiText* PlainText(const Ro3::GuiElement* element)
{
    const auto* text = dynamic_cast<const Ro3::GuiText*>(element);
    return text != nullptr && dynamic_cast<const Ro3::GuiButton*>(element) == nullptr ? text : nullptr;
}

bool HasLetter(const std::wstring& text)
{
    return std::any_of(text.begin(), text.end(), [](wchar_t c) { return std::iswalpha(static_cast<wint_t>(c)) != 0; });
}

// A readable name of the element: its id, else its type and its place among
// its parent's children.
std::string ElementName(const Ro3::GuiElement* element)
{
    if (!element->GetId().IsEmpty())
        return element->GetId().GetText();
    std::string name = element->GetType().GetName();
    if (const auto* parent = dynamic_cast<const Ro3::GuiContainer*>(element->GetParent()))
        for (int32_t i = 0; i < parent->GetChildCount(); ++i)
            if (parent->GetChild(i) == element)
                name += "#" + std::to_string(i) + " of " + ElementName(parent);
    return name;
}

// Whether two rows are rows of one list: of one id, or both without an id
// and holding as many elements.
bool SameKindOfRow(const Ro3::GuiElement& first, const Ro3::GuiLayout& row)
{
    const auto* other = dynamic_cast<const Ro3::GuiLayout*>(&first);
    if (other == nullptr || other->GetDirection() != Ro3::GuiLayout::DIRECTION_HORIZONTAL)
        return false;
    if (!row.GetId().IsEmpty() || !other->GetId().IsEmpty())
        return other->GetId() == row.GetId();
    return other->GetChildCount() == row.GetChildCount();
}

void CheckText(const Ro3::GuiText& text, const Sizes& sizes, const std::set<std::string>& allowedUnresolved,
               std::vector<Fault>& faults)
{
    const float onePixel = sizes.onePixel;
    const std::string id = text.GetId().GetText();
    Ro3::String base;
    text.GetIdBase(base);
    const std::wstring shown = text.GetText();
    const bool fellThrough = !id.empty() && !shown.empty() &&
                             (shown == Ro3::WideFromUtf8(id.c_str()) ||
                              (text.HasIdNumber() && shown == Ro3::WideFromUtf8(base.GetText())));
    // An input shows what the player typed, a slider draws no text.
    const bool showsTableText =
        dynamic_cast<const Ro3::GuiInput*>(&text) == nullptr && dynamic_cast<const Ro3::GuiSlider*>(&text) == nullptr;
    const bool setInCode = allowedUnresolved.count(id) != 0 || allowedUnresolved.count(base.GetText()) != 0;
    if (fellThrough && showsTableText && !setInCode)
        faults.push_back({"unresolved", id, "shows its own id"});
    // The id of a text the game sets in code is no text of the game, nor is
    // a marker the game replaces ("[username]"): the dialog waits for its
    // state to fill it.
    if (fellThrough && setInCode) {
        faults.push_back({"placeholder", id, "shows its own id"});
        return;
    }
    if (HasMarker(shown))
        faults.push_back({"placeholder", ElementName(&text), "\"" + Ro3::Utf8FromWide(shown) + "\""});
    for (const Ro3::TextRun& run : text.GetRuns())
        for (const std::wstring& broken : WordsBrokenInside(run.text, run.lines))
            faults.push_back({"word-broken", ElementName(&text), Ro3::Utf8FromWide(broken)});
    // A wrapped text whose last line is a lone number or dots ("12", "...")
    // reads as a line of its own: the text wants its element wider.
    if (text.GetLineCount() > 1) {
        std::wstring last;
        for (const Ro3::TextRun& run : text.GetRuns())
            if (!run.lines.empty())
                last = run.lines.back();
        const size_t first = last.find_first_not_of(L' ');
        const std::wstring tail = first == std::wstring::npos ? std::wstring() : last.substr(first);
        if (!tail.empty() && tail.find(L' ') == std::wstring::npos && !HasLetter(tail))
            faults.push_back({"orphan-line", ElementName(&text), "\"" + Ro3::Utf8FromWide(tail) + "\" wrapped alone"});
    }
    // A text of more lines than its element shows loses its last ones.
    if (text.GetMaxLines() != 0 && text.GetLineCount() > text.GetMaxLines())
        faults.push_back({"cut", ElementName(&text),
                          std::to_string(text.GetLineCount()) + " lines shown in " +
                              std::to_string(text.GetMaxLines())});
    // A caption that shrinks to fit its button did not fit it at its size.
    if (text.GetShrinkToFit() && !text.GetText().empty()) {
        const auto requested = sizes.requestedFontSizes.find(id);
        const float size = requested != sizes.requestedFontSizes.end() ? requested->second : sizes.documentFontSize;
        if (text.GetFontSize() < kSmallestShrink * size)
            faults.push_back({"shrunk", ElementName(&text),
                              "\"" + Ro3::Utf8FromWide(text.GetText()) + "\" drawn at " +
                                  std::to_string(static_cast<int>(100.0f * text.GetFontSize() / size + 0.5f)) +
                                  "% of its size"});
    }
    // A line wider than its element runs over whatever lies beside it.
    Ro3::Ptr<Ro3::GuiFont> font = const_cast<Ro3::GuiText&>(text).GetFont();
    if (!font || text.GetWidth() <= 0.0f)
        return;
    for (const Ro3::TextRun& run : text.GetRuns())
        for (const std::wstring& line : run.lines) {
            const float width = font->MeasureText(line);
            if (width > text.GetWidth() + 2.0f * onePixel)
                faults.push_back({"overflow", ElementName(&text),
                                  "\"" + Ro3::Utf8FromWide(line) + "\" is " + std::to_string(static_cast<int>(width / onePixel)) +
                                      " pixels wide in " + std::to_string(static_cast<int>(text.GetWidth() / onePixel))});
        }
    // A text shortened to its element while its row leaves room enough for
    // the whole of it: the row gives a name ten letters where it has space
    // for twenty, so the element wants the row's room.
    const auto* row = dynamic_cast<const Ro3::GuiLayout*>(text.GetParent());
    if (!text.GetEllipsis() || shown.empty() || row == nullptr ||
        row->GetDirection() != Ro3::GuiLayout::DIRECTION_HORIZONTAL)
        return;
    std::wstring drawn;
    for (const Ro3::TextRun& run : text.GetRuns())
        for (const std::wstring& line : run.lines)
            drawn += line;
    if (drawn == shown)
        return;
    // A player's name is at most twenty letters without a space: a list of
    // players gives each name the room of the longest there may be,
    // narrowing its other columns or its font instead. A list is rows of
    // one id (as the chat's roster), or rows whose texts are numbered (the
    // rankings' "name0".."name9", the search's "res_text0"), or rows of one
    // kind beside each other without ids.
    const auto* list = dynamic_cast<const Ro3::GuiContainer*>(row->GetParent());
    int32_t sameRows = 0;
    for (int32_t i = 0; list != nullptr && i < list->GetChildCount(); ++i)
        if (const Ro3::GuiElement* sibling = list->GetChild(i); sibling != nullptr && SameKindOfRow(*sibling, *row))
            ++sameRows;
    if ((sameRows >= 2 || text.HasIdNumber()) && shown.size() <= 20 && shown.find_first_of(L" \t") == std::wstring::npos &&
        std::any_of(shown.begin(), shown.end(), [](wchar_t c) { return std::iswalpha(c) != 0; }))
        faults.push_back({"name-cut", ElementName(&text),
                          "\"" + Ro3::Utf8FromWide(shown) + "\" drawn as \"" + Ro3::Utf8FromWide(drawn) + "\""});
    float used = 0.0f;
    int32_t shownChildren = 0;
    for (int32_t i = 0; i < row->GetChildCount(); ++i)
        if (const Ro3::GuiElement* child = row->GetChild(i); child != nullptr && child->IsVisible()) {
            used += child->GetWidth();
            ++shownChildren;
        }
    const float inner = row->GetWidth() - row->GetBorderLeft() - row->GetBorderRight();
    // A row that spreads its children hands its free room out as gaps; of
    // those a gap of two spaces keeps neighbours apart.
    const float gap = row->GetHAlign() == Ro3::GuiLayout::HALIGN_SPREAD ? font->MeasureText(L"  ") : row->GetSpacing();
    const float room = inner - used - gap * static_cast<float>(std::max(shownChildren - 1, 0));
    const float whole = font->MeasureText(shown);
    if (whole <= text.GetLineWidth() + room)
        faults.push_back({"cut-with-room", ElementName(&text),
                          "\"" + Ro3::Utf8FromWide(shown) + "\" drawn as \"" + Ro3::Utf8FromWide(drawn) + "\" with " +
                              std::to_string(static_cast<int>(room / onePixel)) + " pixels free in its row"});
}

struct Box {
    float left, top, right, bottom;
};

Box AbsoluteBox(const Ro3::GuiElement* element)
{
    float x = 0.0f;
    float y = 0.0f;
    element->GetAbsolutePosition(x, y);
    return {x, y, x + element->GetWidth(), y + element->GetHeight()};
}

// Shown children of a layout that lies them side by side or one below the
// other must not cover each other by more than a pixel's rounding.
void CheckSiblings(const Ro3::GuiContainer& container, float onePixel, std::vector<Fault>& faults)
{
    const auto* layout = dynamic_cast<const Ro3::GuiLayout*>(&container);
    if (layout == nullptr || layout->GetDirection() == 0)
        return;
    const float slack = 1.5f * onePixel;
    for (int32_t i = 0; i < container.GetChildCount(); ++i) {
        const Ro3::GuiElement* a = container.GetChild(i);
        if (a == nullptr || !a->IsVisible() || a->IgnoresLayoutHeight())
            continue;
        const Box boxA = AbsoluteBox(a);
        for (int32_t j = i + 1; j < container.GetChildCount(); ++j) {
            const Ro3::GuiElement* b = container.GetChild(j);
            if (b == nullptr || !b->IsVisible() || b->IgnoresLayoutHeight() || b->GetLayer() != a->GetLayer())
                continue;
            const Box boxB = AbsoluteBox(b);
            const float across = std::min(boxA.right, boxB.right) - std::max(boxA.left, boxB.left);
            const float down = std::min(boxA.bottom, boxB.bottom) - std::max(boxA.top, boxB.top);
            if (across > slack && down > slack)
                faults.push_back({"overlap", ElementName(a),
                                  "covers " + ElementName(b) + " by " + std::to_string(static_cast<int>(across / onePixel)) +
                                      " x " + std::to_string(static_cast<int>(down / onePixel)) + " pixels"});
        }
    }
}

// A shown element must lie inside its dialog: what reaches past it lies
// over the screen beside the dialog, or off the screen.
void CheckInside(const Ro3::GuiElement& element, const Box& dialog, float onePixel, std::vector<Fault>& faults)
{
    const Box box = AbsoluteBox(&element);
    const float slack = 1.5f * onePixel;
    const float left = dialog.left - box.left;
    const float right = box.right - dialog.right;
    const float top = dialog.top - box.top;
    const float bottom = box.bottom - dialog.bottom;
    const float worst = std::max({left, right, top, bottom});
    if (worst > slack)
        faults.push_back({"outside", ElementName(&element),
                          "reaches " + std::to_string(static_cast<int>(worst / onePixel)) + " pixels past its dialog"});
}

// Where the first line of a text starts, by its alignment in its box.
float FirstLineLeft(const Ro3::GuiText& text)
{
    const Box box = AbsoluteBox(&text);
    Ro3::Ptr<Ro3::GuiFont> font = const_cast<Ro3::GuiText&>(text).GetFont();
    float lineWidth = 0.0f;
    for (const Ro3::TextRun& run : text.GetRuns())
        if (!run.lines.empty() && font) {
            lineWidth = font->MeasureText(run.lines.front());
            break;
        }
    switch (text.GetHAlign()) {
    case Ro3::GuiText::HALIGN_CENTER:
        return box.left + (text.GetWidth() - lineWidth) / 2.0f;
    case Ro3::GuiText::HALIGN_RIGHT:
        return box.right - text.GetBorder() - lineWidth;
    default:
        return box.left + text.GetBorder();
    }
}

// A check box's label is the first shown text after it in its row; a label
// that starts further from the box than the box is wide reads as belonging
// to something else.
void CheckLabelDistance(const Ro3::GuiContainer& container, float onePixel, std::vector<Fault>& faults)
{
    const auto* layout = dynamic_cast<const Ro3::GuiLayout*>(&container);
    if (layout == nullptr || layout->GetDirection() != Ro3::GuiLayout::DIRECTION_HORIZONTAL)
        return;
    for (int32_t i = 0; i < container.GetChildCount(); ++i) {
        const auto* box = dynamic_cast<const Ro3::GuiCheckBox*>(container.GetChild(i));
        if (box == nullptr || !box->IsVisible())
            continue;
        for (int32_t j = i + 1; j < container.GetChildCount(); ++j) {
            const auto* label = dynamic_cast<const Ro3::GuiText*>(container.GetChild(j));
            if (label == nullptr || !label->IsVisible() || label->GetText().empty())
                continue;
            if (dynamic_cast<const Ro3::GuiButton*>(label) != nullptr)
                break;
            const float gap = FirstLineLeft(*label) - AbsoluteBox(box).right;
            if (gap > box->GetWidth() + 2.0f * onePixel)
                faults.push_back({"label-far", ElementName(box),
                                  "its label " + ElementName(label) + " starts " +
                                      std::to_string(static_cast<int>(gap / onePixel)) + " pixels away"});
            break;
        }
    }
}

// A shown row of texts that all show nothing keeps its height on the screen
// as a gap where something is missing. A list's numbered rows ("name3") past
// its entries are its empty places, no gap.
void CheckBlankRow(const Ro3::GuiContainer& container, std::vector<Fault>& faults)
{
    const auto* layout = dynamic_cast<const Ro3::GuiLayout*>(&container);
    if (layout == nullptr || layout->GetDirection() != Ro3::GuiLayout::DIRECTION_HORIZONTAL)
        return;
    int32_t shown = 0;
    for (int32_t i = 0; i < container.GetChildCount(); ++i) {
        const Ro3::GuiElement* child = container.GetChild(i);
        if (child == nullptr || !child->IsVisible())
            continue;
        const Ro3::GuiText* text = PlainText(child);
        if (text == nullptr || !text->GetText().empty() || text->HasIdNumber())
            return;
        ++shown;
    }
    if (shown > 0)
        faults.push_back({"blank-row", ElementName(&container), "a row of " + std::to_string(shown) + " empty texts"});
}

// Whether a text above a value names it: words, not a sentence of their own
// (one that ends in a full stop, a question or an exclamation says
// something else; "Race the match with your friend?" names no "02:00").
bool IsLabel(const std::wstring& text)
{
    const size_t last = text.find_last_not_of(L" \t");
    return HasLetter(text) && last != std::wstring::npos && text[last] != L'.' && text[last] != L'?' &&
           text[last] != L'!';
}

// What a shown row says of the values in it: a row with a text of letters
// or a button labels them itself; a row of values alone is labelled by the
// header row above it.
enum class RowKind { Labelled, Values, Other };

RowKind KindOfRow(const Ro3::GuiElement* element)
{
    const auto* layout = dynamic_cast<const Ro3::GuiLayout*>(element);
    if (layout == nullptr || !layout->IsVisible() || layout->GetDirection() != Ro3::GuiLayout::DIRECTION_HORIZONTAL)
        return RowKind::Other;
    bool values = false;
    for (int32_t i = 0; i < layout->GetChildCount(); ++i) {
        const Ro3::GuiElement* child = layout->GetChild(i);
        if (child == nullptr || !child->IsVisible())
            continue;
        if (dynamic_cast<const Ro3::GuiButton*>(child) != nullptr)
            return RowKind::Labelled;
        if (const Ro3::GuiText* text = PlainText(child)) {
            if (HasLetter(text->GetText()))
                return RowKind::Labelled;
            values = values || !text->GetText().empty();
        }
    }
    return values ? RowKind::Values : RowKind::Other;
}

// Whether a row of values has a header: the first row above it, past other
// rows of values, labels its columns.
bool HasHeaderRow(const Ro3::GuiElement& row)
{
    const auto* parent = dynamic_cast<const Ro3::GuiContainer*>(row.GetParent());
    if (parent == nullptr)
        return false;
    int32_t index = -1;
    for (int32_t i = 0; i < parent->GetChildCount(); ++i)
        if (parent->GetChild(i) == &row)
            index = i;
    for (int32_t i = index - 1; i >= 0; --i) {
        const Ro3::GuiElement* above = parent->GetChild(i);
        if (above == nullptr || !above->IsVisible())
            continue;
        const RowKind kind = KindOfRow(above);
        if (kind == RowKind::Values)
            continue;
        return kind == RowKind::Labelled;
    }
    return false;
}

// A value (a time, a count, a share: no letter in it) says what it is only
// beside its label: a text with letters or a button in its row, a header row
// above its row, or, in a column, the text right above it.
void CheckValueLabels(const Ro3::GuiContainer& container, std::vector<Fault>& faults)
{
    const auto* layout = dynamic_cast<const Ro3::GuiLayout*>(&container);
    if (layout == nullptr || layout->GetDirection() == 0)
        return;
    const bool row = layout->GetDirection() == Ro3::GuiLayout::DIRECTION_HORIZONTAL;
    const bool rowLabelled = row && (KindOfRow(layout) == RowKind::Labelled || HasHeaderRow(*layout));
    const Ro3::GuiElement* above = nullptr;
    for (int32_t i = 0; i < container.GetChildCount(); ++i) {
        const Ro3::GuiElement* child = container.GetChild(i);
        if (child == nullptr || !child->IsVisible())
            continue;
        const Ro3::GuiText* text = PlainText(child);
        const bool value = text != nullptr && !text->GetText().empty() && !HasLetter(text->GetText()) &&
                           std::any_of(text->GetText().begin(), text->GetText().end(),
                                       [](wchar_t c) { return std::iswdigit(static_cast<wint_t>(c)) != 0; });
        const Ro3::GuiText* label = PlainText(above);
        const bool labelled = row ? rowLabelled : label != nullptr && IsLabel(label->GetText());
        if (value && !labelled)
            faults.push_back({"no-label", ElementName(text), "\"" + Ro3::Utf8FromWide(text->GetText()) + "\" stands alone"});
        above = child;
    }
}

// Two texts side by side in a row read as one when less than a space
// stands between their drawn glyphs ("Time to answer0:45").
void CheckTextGaps(const Ro3::GuiContainer& container, float onePixel, std::vector<Fault>& faults)
{
    const auto* layout = dynamic_cast<const Ro3::GuiLayout*>(&container);
    if (layout == nullptr || layout->GetDirection() != Ro3::GuiLayout::DIRECTION_HORIZONTAL)
        return;
    const Ro3::GuiText* before = nullptr;
    Ro3::ScreenChecks::Box beforeInk;
    for (int32_t i = 0; i < container.GetChildCount(); ++i) {
        const Ro3::GuiText* text = PlainText(container.GetChild(i));
        Ro3::ScreenChecks::Box ink;
        if (text == nullptr || !text->IsVisible() || !Ro3::ScreenChecks::InkBox(*text, ink))
            continue;
        Ro3::Ptr<Ro3::GuiFont> font = const_cast<Ro3::GuiText*>(text)->GetFont();
        if (before != nullptr && font && ink.top < beforeInk.bottom && beforeInk.top < ink.bottom) {
            const float space = font->MeasureText(L" ") / onePixel;
            const float gap = ink.left - beforeInk.right;
            if (gap < space)
                faults.push_back({"run-together", ElementName(text),
                                  "\"" + Ro3::Utf8FromWide(before->GetText()) + "\" and \"" +
                                      Ro3::Utf8FromWide(text->GetText()) + "\" stand " +
                                      std::to_string(static_cast<int>(gap)) + " pixels apart, less than a space"});
        }
        before = text;
        beforeInk = ink;
    }
}

void CheckElement(const Ro3::GuiElement* element, const Sizes& sizes, const std::set<std::string>& allowedUnresolved,
                  std::vector<Fault>& faults)
{
    if (element == nullptr || !element->IsVisible())
        return;
    if (element->GetOwner() != nullptr && element != element->GetOwner())
        CheckInside(*element, AbsoluteBox(element->GetOwner()), sizes.onePixel, faults);
    if (const auto* text = dynamic_cast<const Ro3::GuiText*>(element))
        CheckText(*text, sizes, allowedUnresolved, faults);
    if (const auto* container = dynamic_cast<const Ro3::GuiContainer*>(element)) {
        CheckSiblings(*container, sizes.onePixel, faults);
        CheckTextGaps(*container, sizes.onePixel, faults);
        CheckLabelDistance(*container, sizes.onePixel, faults);
        CheckBlankRow(*container, faults);
        if (sizes.valuesNeedLabels)
            CheckValueLabels(*container, faults);
        for (int32_t i = 0; i < container->GetChildCount(); ++i)
            CheckElement(container->GetChild(i), sizes, allowedUnresolved, faults);
    }
}

double Luminance(const uint8_t (&rgb)[3])
{
    double sum = 0.0;
    const double weights[3] = {0.2126, 0.7152, 0.0722};
    for (int c = 0; c < 3; ++c) {
        const double v = rgb[c] / 255.0;
        sum += weights[c] * (v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4));
    }
    return sum;
}

// The colour most pixels of the box show, averaged over the pixels of its
// bin (16 steps a channel); false when the box holds no pixel.
bool MostCommonColour(const PictureView& picture, int32_t left, int32_t top, int32_t right, int32_t bottom,
                      uint8_t (&colour)[3], int32_t hole = 0)
{
    std::map<int32_t, std::pair<int32_t, long>> bins;
    std::map<int32_t, std::array<long, 3>> sums;
    // With a hole, only the band of that many pixels along the box's edges.
    const auto inBand = [&](int32_t x, int32_t y) {
        return hole <= 0 || x < left + hole || x >= right - hole || y < top + hole || y >= bottom - hole;
    };
    for (int32_t y = std::max(0, top); y < std::min(picture.height, bottom); ++y)
        for (int32_t x = std::max(0, left); x < std::min(picture.width, right); ++x) {
            if (!inBand(x, y))
                continue;
            const uint8_t* p = picture.rgb + (static_cast<size_t>(y) * picture.width + x) * 3;
            const int32_t bin = (p[0] >> 4) << 8 | (p[1] >> 4) << 4 | (p[2] >> 4);
            ++bins[bin].second;
            auto& sum = sums[bin];
            for (int c = 0; c < 3; ++c)
                sum[c] += p[c];
        }
    if (bins.empty())
        return false;
    auto best = bins.begin();
    for (auto it = bins.begin(); it != bins.end(); ++it)
        if (it->second.second > best->second.second)
            best = it;
    for (int c = 0; c < 3; ++c)
        colour[c] = static_cast<uint8_t>(sums[best->first][c] / best->second.second);
    return true;
}

uint8_t Channel(float value)
{
    return static_cast<uint8_t>(std::clamp(value, 0.0f, 1.0f) * 255.0f + 0.5f);
}

// The element's box in the picture's pixels, rounded to whole ones.
struct PixelBox {
    int32_t left, top, right, bottom;
};

PixelBox PixelsOf(const Ro3::GuiElement& element, const PictureView& picture)
{
    const Box box = AbsoluteBox(&element);
    const float scale = static_cast<float>(picture.height);
    return {static_cast<int32_t>(std::lround((box.left - picture.left) * scale)),
            static_cast<int32_t>(std::lround(box.top * scale)),
            static_cast<int32_t>(std::lround((box.right - picture.left) * scale)),
            static_cast<int32_t>(std::lround(box.bottom * scale))};
}

void CheckTextContrast(const Ro3::GuiElement* element, const PictureView& picture, double minimumRatio,
                       std::vector<Fault>& faults)
{
    if (element == nullptr || !element->IsVisible())
        return;
    if (const auto* container = dynamic_cast<const Ro3::GuiContainer*>(element))
        for (int32_t i = 0; i < container->GetChildCount(); ++i)
            CheckTextContrast(container->GetChild(i), picture, minimumRatio, faults);
    const auto* text = dynamic_cast<const Ro3::GuiText*>(element);
    if (text == nullptr || text->GetText().find_first_not_of(L" ") == std::wstring::npos)
        return;
    const Box box = AbsoluteBox(text);
    const float scale = static_cast<float>(picture.height);
    uint8_t behind[3];
    if (!MostCommonColour(picture, static_cast<int32_t>((box.left - picture.left) * scale),
                          static_cast<int32_t>(box.top * scale), static_cast<int32_t>((box.right - picture.left) * scale),
                          static_cast<int32_t>(box.bottom * scale), behind))
        return;
    double worst = 21.0;
    uint8_t worstColour[3] = {0, 0, 0};
    for (const Ro3::TextRun& run : text->GetRuns()) {
        if (run.lines.empty())
            continue;
        const uint8_t colour[3] = {Channel(run.color.r), Channel(run.color.g), Channel(run.color.b)};
        const double ratio = ContrastRatio(colour, behind);
        if (ratio < worst) {
            worst = ratio;
            std::copy(colour, colour + 3, worstColour);
        }
    }
    if (worst >= minimumRatio)
        return;
    char detail[160];
    std::snprintf(detail, sizeof detail, "%.1f:1, rgb(%d, %d, %d) on rgb(%d, %d, %d)", worst, worstColour[0],
                  worstColour[1], worstColour[2], behind[0], behind[1], behind[2]);
    faults.push_back({"contrast", ElementName(text), detail});
}

// An id names one kind of element in a dialog, shown or not: the keys press
// the element the dialog's "okay" and "back" ids find first, and the code
// sets texts by id, so a text and a button of one id take each other's part.
// Rows of one kind may share their id (a list's rows found by it).
void CheckIdKinds(const Ro3::GuiElement* element, std::map<std::string, std::string>& kinds,
                  std::vector<Fault>& faults)
{
    if (element == nullptr)
        return;
    const std::string id = element->GetId().GetText();
    const std::string kind = element->GetType().GetName();
    if (!id.empty()) {
        const auto [known, added] = kinds.emplace(id, kind);
        if (!added && known->second != kind)
            faults.push_back(Fault{"duplicate-id", id, "a " + known->second + " and a " + kind + " share this id"});
    }
    if (const auto* container = dynamic_cast<const Ro3::GuiContainer*>(element))
        for (int32_t i = 0; i < container->GetChildCount(); ++i)
            CheckIdKinds(container->GetChild(i), kinds, faults);
}

} // namespace

double ContrastRatio(const uint8_t (&a)[3], const uint8_t (&b)[3])
{
    const double la = Luminance(a);
    const double lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

namespace {

// How deep (in pixels) the edge of a check box and the ring around it are
// read.
constexpr int32_t kBoxEdge = 2;

// An unticked, unfocused check box shows where it is only by its edge: the
// colour along its edge against the colour around it.
void CheckBoxEdges(const Ro3::GuiElement* element, const PictureView& picture, double minimumRatio,
                   std::vector<Fault>& faults)
{
    if (element == nullptr || !element->IsVisible())
        return;
    if (const auto* container = dynamic_cast<const Ro3::GuiContainer*>(element))
        for (int32_t i = 0; i < container->GetChildCount(); ++i)
            CheckBoxEdges(container->GetChild(i), picture, minimumRatio, faults);
    const auto* box = dynamic_cast<const Ro3::GuiCheckBox*>(element);
    if (box == nullptr || box->IsChecked() || box->IsSelected() || box->IsDisabled() ||
        (box->GetOwner() != nullptr && box->GetOwner()->GetFocusButton() == box))
        return;
    const auto [left, top, right, bottom] = PixelsOf(*box, picture);
    uint8_t edge[3];
    uint8_t around[3];
    if (right - left < 3 * kBoxEdge || bottom - top < 3 * kBoxEdge ||
        !MostCommonColour(picture, left, top, right, bottom, edge, kBoxEdge) ||
        !MostCommonColour(picture, left - 2 * kBoxEdge, top - 2 * kBoxEdge, right + 2 * kBoxEdge, bottom + 2 * kBoxEdge,
                          around, kBoxEdge))
        return;
    const double ratio = ContrastRatio(edge, around);
    if (ratio >= minimumRatio)
        return;
    char detail[160];
    std::snprintf(detail, sizeof detail, "an empty box shows %.2f:1, rgb(%d, %d, %d) on rgb(%d, %d, %d)", ratio, edge[0],
                  edge[1], edge[2], around[0], around[1], around[2]);
    faults.push_back({"box-faint", ElementName(box), detail});
}

} // namespace

std::vector<Fault> CheckBoxContrast(Ro3::GuiDialog* dialog, const PictureView& picture, double minimumRatio)
{
    std::vector<Fault> faults;
    if (picture.rgb != nullptr && picture.width > 0 && picture.height > 0)
        CheckBoxEdges(dialog, picture, minimumRatio, faults);
    return faults;
}

std::vector<Fault> CheckContrast(Ro3::GuiDialog* dialog, const PictureView& picture, double minimumRatio)
{
    std::vector<Fault> faults;
    if (picture.rgb != nullptr && picture.width > 0 && picture.height > 0)
        CheckTextContrast(dialog, picture, minimumRatio, faults);
    return faults;
}

namespace {

// How deep the frame reaches in from one edge along each line across it:
// the run of pixels, from the outermost, of the frame's colour standing out
// from the panel.
// The outermost pixel may be shared with what lies around the box.
std::vector<int32_t> FrameDepths(const PictureView& picture, int32_t left, int32_t top, int32_t right, int32_t bottom,
                                 const uint8_t (&panel)[3], int32_t side)
{
    const bool across = side == 0 || side == 1; // left, right: lines are rows
    const int32_t from = across ? top : left;
    const int32_t to = across ? bottom : right;
    const int32_t length = to - from;
    const int32_t depth = across ? right - left : bottom - top;
    std::vector<int32_t> depths;
    // The corners round off; the middle of the side shows its frame.
    for (int32_t line = from + length / 10; line < to - length / 10; ++line) {
        int32_t run = 0;
        bool started = false;
        for (int32_t step = 0; step < depth / 2; ++step) {
            const int32_t x = side == 0 ? left + step : side == 1 ? right - 1 - step : line;
            const int32_t y = side == 2 ? top + step : side == 3 ? bottom - 1 - step : line;
            if (x < 0 || y < 0 || x >= picture.width || y >= picture.height)
                break;
            const uint8_t* p = picture.rgb + (static_cast<size_t>(y) * picture.width + x) * 3;
            const uint8_t colour[3] = {p[0], p[1], p[2]};
            // The frame's pale grey-blue (or its blend with what lies
            // beside it), not a bright button or text drawn over it.
            const double blue = std::max<double>(p[2], 1.0);
            const bool frame = ContrastRatio(colour, panel) >= 3.0 && std::abs(p[0] / blue - 0.65) < 0.12 &&
                               std::abs(p[1] / blue - 0.78) < 0.1;
            if (frame) {
                started = true;
                ++run;
            } else if (started || step > 0) {
                break;
            }
        }
        depths.push_back(run);
    }
    return depths;
}

void CheckBackingFrame(const Ro3::GuiElement* element, const PictureView& picture, std::vector<Fault>& faults)
{
    if (element == nullptr || !element->IsVisible())
        return;
    if (const auto* container = dynamic_cast<const Ro3::GuiContainer*>(element))
        for (int32_t i = 0; i < container->GetChildCount(); ++i)
            CheckBackingFrame(container->GetChild(i), picture, faults);
    const auto* image = dynamic_cast<const Ro3::GuiImage*>(element);
    if (image == nullptr || image->GetSource() != "dialog_backing")
        return;
    const auto [left, top, right, bottom] = PixelsOf(*image, picture);
    if (right - left < 8 || bottom - top < 8)
        return;
    uint8_t panel[3];
    if (!MostCommonColour(picture, left, top, right, bottom, panel))
        return;
    const char* const names[] = {"left", "right", "top", "bottom"};
    for (int32_t side = 0; side < 4; ++side) {
        std::vector<int32_t> depths = FrameDepths(picture, left, top, right, bottom, panel, side);
        if (depths.empty())
            continue;
        std::vector<int32_t> sorted = depths;
        std::sort(sorted.begin(), sorted.end());
        const int32_t usual = sorted[sorted.size() / 2];
        if (usual == 0) {
            faults.push_back({"frame-edge", ElementName(image),
                              std::string("its frame shows no ") + names[side] + " edge"});
            continue;
        }
        // Where something is drawn over the frame the edge is narrower than
        // along the rest of the side.
        const auto covered = std::count_if(depths.begin(), depths.end(), [usual](int32_t d) { return d < usual; });
        if (covered > 0)
            faults.push_back({"over-frame", ElementName(image),
                              std::to_string(covered) + " pixels of its " + names[side] + " edge (" +
                                  std::to_string(usual) + " pixels deep) are covered"});
    }
}

} // namespace

std::vector<Fault> CheckBackingFrames(Ro3::GuiDialog* dialog, const PictureView& picture)
{
    std::vector<Fault> faults;
    if (picture.rgb != nullptr && picture.width > 0 && picture.height > 0)
        CheckBackingFrame(dialog, picture, faults);
    return faults;
}

std::vector<Fault> CheckTextFrames(const Ro3::GuiElement* element)
{
    std::vector<Fault> faults;
    if (element != nullptr)
        for (const auto& [text, finding] : Ro3::ScreenChecks::CheckTextsInFrames(*element))
            faults.push_back({"text-frame", ElementName(text), finding});
    return faults;
}

std::vector<Fault> CheckShapes(const Ro3::GuiElement* element)
{
    std::vector<Fault> faults;
    if (element != nullptr)
        for (Ro3::ScreenChecks::ShapeFinding& finding : Ro3::ScreenChecks::CheckShapes(*element))
            faults.push_back({finding.kind, ElementName(finding.element), std::move(finding.detail)});
    return faults;
}

std::vector<std::wstring> WordsBrokenInside(const std::wstring& source, const std::vector<std::wstring>& lines)
{
    // Each line is a piece of the source, in order; the wrapping drops the
    // spaces it breaks at. A break with nothing dropped between two word
    // characters cut a word (or a time, a number).
    std::vector<std::wstring> broken;
    size_t position = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::wstring& line = lines[i];
        if (line.empty())
            continue;
        const size_t at = source.find(line, position);
        if (at == std::wstring::npos)
            break;
        const size_t end = at + line.size();
        position = end;
        if (i + 1 >= lines.size() || lines[i + 1].empty() || end >= source.size())
            continue;
        if (source.compare(end, lines[i + 1].size(), lines[i + 1]) != 0)
            continue;
        if (!IsWordCharacter(source[end - 1]) || !IsWordCharacter(source[end]))
            continue;
        size_t wordStart = end;
        while (wordStart > at && IsWordCharacter(source[wordStart - 1]))
            --wordStart;
        size_t wordEnd = end;
        while (wordEnd < source.size() && IsWordCharacter(source[wordEnd]))
            ++wordEnd;
        broken.push_back(source.substr(wordStart, end - wordStart) + L" / " + source.substr(end, wordEnd - end));
    }
    return broken;
}

std::vector<Fault> CheckDialog(Ro3::GuiDialog* dialog, const Sizes& sizes, const std::set<std::string>& allowedUnresolved)
{
    std::vector<Fault> faults;
    CheckElement(dialog, sizes, allowedUnresolved, faults);
    // The dialog's own id is not among its elements'.
    std::map<std::string, std::string> kinds;
    if (dialog != nullptr)
        for (int32_t i = 0; i < dialog->GetChildCount(); ++i)
            CheckIdKinds(dialog->GetChild(i), kinds, faults);
    return faults;
}

} // namespace DialogGallery
