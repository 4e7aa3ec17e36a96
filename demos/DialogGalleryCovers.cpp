#include "DialogGalleryCovers.h"

#include "game/ScreenChecks.h"
#include "gui/dialogs/GuiDialog.h"
#include "gui/layout/GuiContainer.h"
#include "gui/text/GuiText.h"
#include "gui/widgets/GuiButton.h"
#include "gui/widgets/GuiImage.h"
#include "gui/widgets/GuiRenderObject.h"

#include <algorithm>
#include <cwctype>
#include <string>

namespace DialogGallery {

namespace {

// Within this many pixels a cover only touches, as in the screen checks:
// rounding to whole pixels is no cover.
constexpr float kTouchPixels = 2.0f;

using Box = Ro3::ScreenChecks::Box;

// What the element covers on the screen, as the game's screen checks measure
// it: a text its lines, not the whole row it may stand in.
Box DrawnBox(const Ro3::GuiElement& element)
{
    auto* text = const_cast<Ro3::GuiText*>(dynamic_cast<const Ro3::GuiText*>(&element));
    if (text != nullptr && dynamic_cast<const Ro3::GuiButton*>(&element) == nullptr)
        return Ro3::ScreenChecks::TextBox(*text);
    return Ro3::ScreenChecks::ScreenBox(element);
}

// The shown elements that draw something: a text with words, a button, a
// picture, a model.
void CollectDrawn(const Ro3::GuiElement& element, std::vector<const Ro3::GuiElement*>& drawn)
{
    if (!element.IsVisible())
        return;
    if (const auto* container = dynamic_cast<const Ro3::GuiContainer*>(&element)) {
        for (int32_t i = 0; i < container->GetChildCount(); ++i)
            if (const Ro3::GuiElement* child = container->GetChild(i))
                CollectDrawn(*child, drawn);
        return;
    }
    const auto* text = dynamic_cast<const Ro3::GuiText*>(&element);
    const bool words = text != nullptr && std::any_of(text->GetText().begin(), text->GetText().end(), [](wchar_t c) {
                           return std::iswspace(static_cast<wint_t>(c)) == 0;
                       });
    if (words || dynamic_cast<const Ro3::GuiButton*>(&element) != nullptr ||
        dynamic_cast<const Ro3::GuiImage*>(&element) != nullptr ||
        dynamic_cast<const Ro3::GuiRenderObject*>(&element) != nullptr)
        drawn.push_back(&element);
}

} // namespace

std::vector<Fault> CheckCovers(const std::vector<Ro3::GuiDialog*>& dialogs)
{
    std::vector<Fault> faults;
    for (size_t lower = 0; lower < dialogs.size(); ++lower)
        for (size_t upper = lower + 1; upper < dialogs.size(); ++upper) {
            const Ro3::GuiDialog& under = *dialogs[lower];
            const Ro3::GuiDialog& over = *dialogs[upper];
            // Only a dialog meant to lie over the other hides it on purpose;
            // any other cover is the screen checks' overlap.
            if (!over.IsVisible() || !under.IsVisible() || !over.LiesOver(under) || under.LiesOver(over))
                continue;
            const Box cover = Ro3::ScreenChecks::ScreenBox(over);
            std::vector<const Ro3::GuiElement*> drawn;
            CollectDrawn(under, drawn);
            for (const Ro3::GuiElement* element : drawn) {
                const Box box = DrawnBox(*element);
                const float across = std::min(box.right, cover.right) - std::max(box.left, cover.left);
                const float down = std::min(box.bottom, cover.bottom) - std::max(box.top, cover.top);
                if (across <= kTouchPixels || down <= kTouchPixels)
                    continue;
                const bool inside = box.left >= cover.left - kTouchPixels && box.right <= cover.right + kTouchPixels &&
                                    box.top >= cover.top - kTouchPixels && box.bottom <= cover.bottom + kTouchPixels;
                if (!inside)
                    faults.push_back({"sticks-out", Ro3::ScreenChecks::NameOf(*element),
                                      "lies partly under '" + std::string(over.GetId().GetText()) + "' (" +
                                          std::to_string(static_cast<int>(across)) + " x " +
                                          std::to_string(static_cast<int>(down)) + " pixels of it)"});
            }
        }
    return faults;
}

} // namespace DialogGallery
