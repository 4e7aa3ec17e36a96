#include "DialogGalleryChecks.h"

#include "core/text/TextConversion.h"
#include "gui/dialogs/GuiDialog.h"
#include "gui/layout/GuiContainer.h"
#include "gui/layout/GuiLayout.h"
#include "gui/text/GuiText.h"
#include "gui/widgets/GuiInput.h"
#include "gui/widgets/GuiSlider.h"

#include <algorithm>
#include <cwctype>

namespace DialogGallery {

namespace {

bool IsWordCharacter(wchar_t c)
{
    return std::iswalnum(static_cast<wint_t>(c)) != 0 || c == L'\'' || c == 0x2019;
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

void CheckText(const Ro3::GuiText& text, const std::set<std::string>& allowedUnresolved, std::vector<Fault>& faults)
{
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

void CheckElement(const Ro3::GuiElement* element, const std::set<std::string>& allowedUnresolved, float onePixel,
                  std::vector<Fault>& faults)
{
    if (element == nullptr || !element->IsVisible())
        return;
    if (const auto* text = dynamic_cast<const Ro3::GuiText*>(element))
        CheckText(*text, allowedUnresolved, faults);
    if (const auto* container = dynamic_cast<const Ro3::GuiContainer*>(element)) {
        CheckSiblings(*container, onePixel, faults);
        for (int32_t i = 0; i < container->GetChildCount(); ++i)
            CheckElement(container->GetChild(i), allowedUnresolved, onePixel, faults);
    }
}

// Whether word stands in the source with no word character on either side.
bool HasWholeWord(const std::wstring& source, const std::wstring& word)
{
    for (size_t at = source.find(word); at != std::wstring::npos; at = source.find(word, at + 1)) {
        const bool startsWord = at == 0 || !IsWordCharacter(source[at - 1]);
        const size_t end = at + word.size();
        const bool endsWord = end >= source.size() || !IsWordCharacter(source[end]);
        if (startsWord && endsWord)
            return true;
    }
    return false;
}

} // namespace

std::vector<std::wstring> WordsBrokenInside(const std::wstring& source, const std::vector<std::wstring>& lines)
{
    std::vector<std::wstring> broken;
    for (size_t i = 0; i + 1 < lines.size(); ++i) {
        const std::wstring& upper = lines[i];
        const std::wstring& lower = lines[i + 1];
        size_t tailStart = upper.size();
        while (tailStart > 0 && IsWordCharacter(upper[tailStart - 1]))
            --tailStart;
        size_t headEnd = 0;
        while (headEnd < lower.size() && IsWordCharacter(lower[headEnd]))
            ++headEnd;
        const std::wstring tail = upper.substr(tailStart);
        const std::wstring head = lower.substr(0, headEnd);
        if (!tail.empty() && !head.empty() && HasWholeWord(source, tail + head))
            broken.push_back(tail + L" / " + head);
    }
    return broken;
}

std::vector<Fault> CheckDialog(Ro3::GuiDialog* dialog, const std::set<std::string>& allowedUnresolved, float onePixel)
{
    std::vector<Fault> faults;
    CheckElement(dialog, allowedUnresolved, onePixel, faults);
    return faults;
}

} // namespace DialogGallery
