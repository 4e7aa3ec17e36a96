/*
 * Puts an opened dialog into one state described by a table, so that it shows the texts, hidden
 * parts, selection, focus and pictures the state asks for. The steps work directly on the dialog,
 * one kind of entry after another, and a later step overrides an earlier one on the same element.
 * An entry whose element, string or marker is not found adds a line to the returned list, and the
 * remaining entries are still applied.
 */
#include "DialogGalleryFill.h"

#include "app/text/StringTable.h"
#include "core/text/TextConversion.h"
#include "gui/dialogs/GuiDialog.h"
#include "gui/text/GuiText.h"

namespace DialogGallery {

std::vector<std::string> FillState(Ro3::GuiDialog& dialog, const State& state, Ro3::StringTable& table)
{
    std::vector<std::string> faults;
    for (const auto& [id, text] : state.texts) {
        // The cast gives null both for an unknown id and for an element that is no text, so the
        // two cases share one fault message.
        auto* element = dynamic_cast<Ro3::GuiText*>(dialog.FindElementById(id, false));
        if (element == nullptr) {
            faults.push_back(std::string("the table names no text '") + id + "'");
            continue;
        }
        element->SetText(text, false);
    }
    for (const char* id : state.hide)
        if (Ro3::GuiElement* element = dialog.FindElementById(id, false))
            element->SetVisible(false);
        else
            faults.push_back(std::string("the table names no element '") + id + "'");
    // The id names an element inside the row, and its parent is what gets hidden, so everything
    // else in that parent disappears too. An element without a parent counts as a fault.
    for (const char* id : state.hideRows)
        if (Ro3::GuiElement* element = dialog.FindElementById(id, false); element != nullptr &&
                                                                          element->GetParent() != nullptr)
            element->GetParent()->SetVisible(false);
        else
            faults.push_back(std::string("the table names no row of '") + id + "'");
    for (const char* id : state.select)
        dialog.SetButtonSelected(id, true);
    // Runs after both hiding loops, so an id listed in hide and in show ends up visible. It does
    // not reach the parent: an element whose row was hidden above stays in a hidden row.
    for (const char* id : state.show)
        if (Ro3::GuiElement* element = dialog.FindElementById(id, false))
            element->SetVisible(true);
        else
            faults.push_back(std::string("the table names no element '") + id + "'");
    // If the key is missing, the element keeps the text it had, including one set from
    // state.texts.
    for (const auto& [id, key] : state.keyTexts) {
        auto* element = dynamic_cast<Ro3::GuiText*>(dialog.FindElementById(id, false));
        std::wstring text;
        if (element == nullptr)
            faults.push_back(std::string("the table names no text '") + id + "'");
        else if (!table.GetString(text, key))
            faults.push_back(std::string("the string table lacks '") + key + "' for " + id);
        else
            element->SetText(text, false);
    }
    for (const DialogGallery::MarkedText& marked : state.marked) {
        auto* element = dynamic_cast<Ro3::GuiText*>(dialog.FindElementById(marked.id, false));
        std::wstring text;
        if (element == nullptr) {
            faults.push_back(std::string("the table names no text '") + marked.id + "'");
            continue;
        }
        if (!table.GetString(text, marked.key)) {
            faults.push_back(std::string("the string table lacks '") + marked.key + "' for " +
                                     marked.id);
            continue;
        }
        // Values go in one after another, each at the first place its marker occurs: "[a] of [b]"
        // with 3 and 12 becomes "3 of 12". A missing marker is reported, but the text is still set
        // with the other values.
        for (const auto& [marker, value] : marked.values) {
            const std::wstring sought(marker);
            const size_t at = text.find(sought);
            if (at == std::wstring::npos)
                faults.push_back(std::string("the text '") + marked.key + "' has no marker " +
                                         Ro3::Utf8FromWide(sought));
            else
                text.replace(at, sought.size(), value);
        }
        element->SetText(text, false);
    }
    for (const auto& [id, text] : state.plainTexts)
        if (auto* element = dynamic_cast<Ro3::GuiText*>(dialog.FindElementById(id, false)))
            element->SetPlainText(text, false);
        else
            faults.push_back(std::string("the table names no text '") + id + "'");
    for (const auto& [id, lines] : state.plainLines)
        if (auto* element = dynamic_cast<Ro3::GuiText*>(dialog.FindElementById(id, false)))
            element->SetPlainLines(lines);
        else
            faults.push_back(std::string("the table names no text '") + id + "'");
    // A null focus means the state asks for none, so it is neither looked up nor reported.
    if (state.focus != nullptr && dialog.FindElementById(state.focus, false) == nullptr)
        faults.push_back(std::string("the table names no element '") + state.focus + "'");
    else if (state.focus != nullptr)
        dialog.FocusButtonById(state.focus);
    for (const auto& [id, image] : state.images)
        if (dialog.FindElementById(id, false) != nullptr)
            dialog.SetElementImage(id, image);
        else
            faults.push_back(std::string("the table names no element '") + id + "'");
    return faults;
}

} // namespace DialogGallery
