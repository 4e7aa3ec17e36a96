// The registration form with hostile field values against a scripted server:
// the input's lines fill the thirteen fields (nickname, password twice, the
// personal data), the next byte picks the sex and the country moves, and the
// rest is the server's answer to "register". Whatever the values and the
// answer, nothing may fault, the session line must be back once the send
// state is left, and no profile may hold the typed password in clear.
#include "menu/LoginStates.h"
#include "menu/MenuModeBase.h"
#include "menu/RegistrationStates.h"
#include "modestates/ModeStatesTestSupport.h"
#include "net/protocol/CommandBatch.h"
#include "net/protocol/NetworkEvents.h"
#include "profile/store/Profile.h"
#include "profile/store/ProfileTestDoubles.h"

#include "gui/widgets/GuiInput.h"

#include "core/text/TextConversion.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace RegistrationFuzzLocal {

namespace {

// The ids here have to match kFields and the ids given to Press: a lookup that finds nothing is
// skipped silently, so a misspelt id would shrink what is exercised without failing the run. The
// first three fields belong to registration_main, the other ten to registration_userdata.
const char* const kGui =
    "<gui>"
    "<dialog id='mainmenu'><button id='play'/></dialog>"
    "<dialog id='registration_main'>"
    "<input id='registration_nickname' type='nickname' minsize='3' size='20'/><p id='registration_nickname_size'/>"
    "<input id='registration_password' type='password' minsize='4' size='32'/>"
    "<input id='registration_confirm' type='password' minsize='4' size='32'/>"
    "<checkbox id='checkbox0'/><button id='next'/><button id='back'/><button id='edit'/></dialog>"
    "<dialog id='registration_userdata'>"
    "<input id='registration_name' minsize='1' size='40'/><input id='registration_surname' minsize='1' size='40'/>"
    "<input id='registration_email' minsize='5' size='80'/><input id='registration_birthyear' size='4'/>"
    "<input id='registration_birthmonth' size='2'/><input id='registration_birthday' size='2'/>"
    "<input id='registration_street' minsize='1' size='60'/><input id='registration_streetnumber' size='8'/>"
    "<input id='registration_place' minsize='1' size='60'/><input id='registration_zip' minsize='3' size='10'/>"
    "<checkbox id='registration_male'/><checkbox id='registration_female'/><p id='registration_country'/>"
    "<button id='more'/><button id='less'/><button id='choose'/><button id='register'/><button id='back'/>"
    "</dialog>"
    "<dialog id='registration_country'><radio id='country0' group='countries'/><p id='pagecounter'/>"
    "<button id='country_more'/><button id='country_less'/><button id='close'/></dialog>"
    "<dialog id='messagebox'><p id='message'/><button id='okay'/></dialog>"
    "<dialog id='networkbox'><p id='message'/><button id='cancel'/><button id='okay'/></dialog>"
    "<dialog id='background'/>"
    "</gui>";
// Two countries have usable numbers. The other two probe the reading of the number in the id: one
// has no digits at all, and 99999999999 is far above 2147483647, the largest 32-bit signed value.
const char* const kStrings = "<strings><group><s id='country41'>Switzerland</s><s id='country1'>United States</s>"
                             "<s id='country'>no number</s><s id='country99999999999'>too long</s>"
                             "<s id='registration_infos_id0'>news</s></group></strings>";
// The order matters: line i of the input goes to entry i, entry 1 is remembered as the password,
// and "next" is pressed after entry 2, the last field of the first page. The array's length also
// sets how many lines are split off the input.
const char* const kFields[] = {"registration_nickname", "registration_password", "registration_confirm",
                               "registration_name",     "registration_surname",  "registration_email",
                               "registration_birthyear", "registration_birthmonth", "registration_birthday",
                               "registration_street",   "registration_streetnumber", "registration_place",
                               "registration_zip"};

// Searches the main dialog first and the user data dialog second, so callers need not know which
// page holds a field. The result is null when neither has the id or when the element found is not
// an input.
Ro3::GuiInput* FindInput(Ro3::Menu::StateRegistration* form, const char* id)
{
    Ro3::GuiElement* element =
        form->GetMainDialog() != nullptr ? form->GetMainDialog()->FindElementById(id, false) : nullptr;
    if (element == nullptr && form->GetUserDataDialog() != nullptr)
        element = form->GetUserDataDialog()->FindElementById(id, false);
    return dynamic_cast<Ro3::GuiInput*>(element);
}

// The action goes to whichever state is on top at that moment, not to the form itself. If a press
// has brought up another state, later presses reach that one, still with an element of the form's
// dialog.
void Press(Ro3::MenuModeBase& menu, Ro3::GuiDialog* dialog, const char* id)
{
    auto* top = dynamic_cast<Ro3::ModeStateBase*>(menu.GetTopState());
    Ro3::GuiElement* element = dialog != nullptr ? dialog->FindElementById(id, false) : nullptr;
    if (top != nullptr && element != nullptr)
        top->OnElementAction(element);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string input(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> lines;
    size_t start = 0;
    // Takes at most fourteen lines, thirteen field values and the choice line, so any later line
    // break stays part of the answer. For "a\nb" the lines are "a" and "b", the remaining fields
    // stay untouched and the answer is empty.
    while (lines.size() < std::size(kFields) + 1) {
        const size_t end = input.find('\n', start);
        if (end == std::string::npos) {
            lines.push_back(input.substr(start));
            start = input.size();
            break;
        }
        lines.push_back(input.substr(start, end - start));
        start = end + 1;
    }
    const std::string answer = start < input.size() ? input.substr(start) : std::string();

    Ro3ModeStatesTest::Scope scope(kGui, kStrings);
    ProfileTest::FakeHost host;
    ProfileTest::TestProfileConfig profiles(&host);
    profiles.Load(ProfileTest::ParseDocument("<profiles active='Player1'><profile id='Player1'/></profiles>"));
    // The configuration is lent as a plain pointer. The menu lives in the inner block so that it
    // is gone before the pointer is cleared and profiles is destroyed.
    scope.application.profileConfig = &profiles;
    {
        Ro3::MenuModeBase menu;
        menu.Initialize();
        scope.application.OpenMode(&menu, nullptr);
        menu.GoToRegistration();
        auto* form = dynamic_cast<Ro3::Menu::StateRegistration*>(menu.GetRegistration());
        // Without the form every later step would be skipped or meaningless, so a broken setup has
        // to stop the run instead of passing quietly.
        if (form == nullptr)
            std::abort();
        std::wstring password;
        for (size_t i = 0; i < std::size(kFields) && i < lines.size(); ++i) {
            std::wstring wide;
            // The conversion reads up to the first zero byte, so a line holding one is cut there.
            // Its result is not checked: the field gets whatever text the conversion left.
            Ro3::Utf8ToWide(wide, lines[i].c_str());
            // Kept before the field sees it, so the check at the end compares against the value as
            // typed, whatever the input widget makes of it.
            if (i == 1)
                password = wide;
            if (Ro3::GuiInput* field = FindInput(form, kFields[i])) {
                field->SetText(wide, false);
                // Setting the text is followed by the action call, so the form handles each value
                // as an edit. The call goes straight to the form, unlike Press, which asks the top
                // state.
                form->OnElementAction(field);
            }
            // The user data fields are filled afterwards even if the form refused to move on,
            // because FindInput looks in both dialogs.
            if (i == 2)
                Press(menu, form->GetMainDialog(), "next");
        }
        // Only the first byte of the fourteenth line counts. A missing or empty line gives 0,
        // which means male and no country moves.
        const uint8_t choice = lines.size() > std::size(kFields) && !lines.back().empty()
                                   ? static_cast<uint8_t>(lines.back()[0])
                                   : 0;
        Press(menu, form->GetUserDataDialog(), choice & 1 ? "registration_female" : "registration_male");
        // Bit 0 chose the sex, the bits above it give zero to four moves, and bit 6 also sets
        // their direction. For 'C', 0x43 or 67, the sex is female, 33 % 5 makes three moves, and
        // the set bit 6 makes them "less".
        for (int i = 0; i < (choice >> 1) % 5; ++i)
            Press(menu, form->GetUserDataDialog(), choice & 0x40 ? "less" : "more");
        Press(menu, form->GetUserDataDialog(), "register");
        // Reached only if the form accepted the values and really sent a command; otherwise the
        // answer bytes go unused.
        if (menu.GetTopState() != nullptr && menu.GetTopState()->IsDerived(Ro3::Menu::StateRegistrationSend::TYPE) &&
            !scope.protocol->sent.empty()) {
            Ro3::CommandBatch* batch = scope.protocol->sent.back().get();
            // The result is ignored on purpose of coverage: the event is delivered for a refused
            // answer too, so the menu meets both outcomes.
            batch->ParseResponse(reinterpret_cast<const uint8_t*>(answer.data()),
                                 static_cast<int32_t>(answer.size()));
            Ro3::NetworkEvent event(batch, &menu, menu.GetTopState());
            menu.HandleEvent(&event);
            if (!scope.protocol->GetUseSession())
                std::abort();
        }
        // Runs for every input, also when nothing was sent, so the session check below covers
        // leaving by a lost connection as well as by an answer.
        menu.ResetToBadConnection(0);
        if (!scope.protocol->GetUseSession())
            std::abort();
        // The profile keeps the encrypted form only.
        std::string typed;
        Ro3::WideToUtf8(typed, password);
        for (int32_t i = 0; i < profiles.GetProfileCount(); ++i) {
            const std::string stored = profiles.GetProfile(i)->GetPassword().GetText();
            // The length is counted in UTF-8 bytes. Shorter passwords are skipped because a few
            // characters can turn up in the stored text by chance, and an empty one would be found
            // in any text.
            if (typed.size() >= 8 && stored.find(typed) != std::string::npos)
                std::abort();
        }
        // The application has to let go of the menu before the block ends and destroys it.
        scope.application.CloseMode(&menu);
    }
    scope.application.profileConfig = nullptr;
    return 0;
}

} // namespace RegistrationFuzzLocal
