#include "DialogGalleryChecks.h"

#include "core/text/TextConversion.h"
#include "gui/dialogs/GuiDialog.h"
#include "gui/fonts/GuiFont.h"
#include "gui/layout/GuiContainer.h"
#include "gui/layout/GuiLayout.h"
#include "gui/text/GuiText.h"
#include "gui/widgets/GuiInput.h"
#include "gui/widgets/GuiSlider.h"

#include <algorithm>
#include <cwctype>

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
    // The id of a text the game sets in code is no text of the game.
    if (fellThrough && setInCode)
        return;
    for (const Ro3::TextRun& run : text.GetRuns())
        for (const std::wstring& broken : WordsBrokenInside(run.text, run.lines))
            faults.push_back({"word-broken", ElementName(&text), Ro3::Utf8FromWide(broken)});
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
        for (int32_t i = 0; i < container->GetChildCount(); ++i)
            CheckElement(container->GetChild(i), sizes, allowedUnresolved, faults);
    }
}

} // namespace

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
    return faults;
}

} // namespace DialogGallery
