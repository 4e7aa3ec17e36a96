/*
 * Runs the two-page account form of the menu, for a new account as well as for changing an
 * existing one, and carries the result to the server and into the local profile. Widget events
 * reach OnGuiEvent, which keeps the entries in members; the visible page is checked before the
 * form moves on, and Submit gathers the rest and changes to the next state. The sending state
 * copies the data, sends a register or a change command and, on success, updates the profile. When
 * it pops, OnStatePopped decides whether to return to the first page, leave the form, create a
 * chat account or save the profile's properties. Editing begins with a state that fetches the
 * account data, which OnActivation then fills into the pages.
 */
#include "menu/RegistrationStates.h"

#include "app/application/Application.h"
#include "app/config/AppConfig.h"
#include "app/modes/StateMachine.h"
#include "app/system/System.h"
#include "app/system/SystemApplication.h"
#include "app/text/StringTable.h"
#include "core/system/Log.h"
#include "core/text/TextConversion.h"
#include "gui/dialogs/GuiDialog.h"
#include "gui/stack/GuiStack.h"
#include "gui/text/GuiText.h"
#include "gui/widgets/GuiCheckBox.h"
#include "gui/widgets/GuiInput.h"
#include "gui/widgets/GuiRadio.h"
#include "menu/LoginStates.h"
#include "menu/MenuModeBase.h"
#include "menu/MenuStates.h"
#include "menu/XmppUsernameStates.h"
#include "modestates/ModeStateHelp.h"
#include "modestates/NetworkStates.h"
#include "net/commands/AccountCommands.h"
#include "net/protocol/HttpProtocol.h"
#include "net/protocol/NetworkHost.h"
#include "profile/store/Appearance.h"
#include "profile/store/Profile.h"
#include "profile/store/ProfileConfig.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <cwctype>

namespace Ro3 {
namespace Menu {

RO3_IMPLEMENT_RTTI(StateRegistration, "Ro3.Menu::StateRegistration", ModeStateBase);
RO3_IMPLEMENT_RTTI(StateRegistrationSend, "Ro3.Menu::StateRegistrationSend", ModeStateNetworkStack);
RO3_IMPLEMENT_RTTI(StateGetRegisterData, "Ro3.Menu::StateGetRegisterData", ModeStateNetwork);

namespace {

// The form's inputs of each page, with the field each fills.
const char* const kUserDataInputs[] = {"registration_name",    "registration_surname",  "registration_email",
                                       "registration_street",  "registration_streetnumber", "registration_place",
                                       "registration_zip",     "registration_birthyear", "registration_birthmonth",
                                       "registration_birthday"};
const char* const kMainInputs[] = {"registration_nickname", "registration_password", "registration_confirm"};
// The password's fields with their hints and labels: they go and come back
// together, so no label stands over the gap of hidden fields.
const char* const kPasswordElements[] = {"label_password",           "registration_password_size",
                                         "registration_password",    "confirm",
                                         "registration_confirm_size", "registration_confirm"};

// Null without a system or when its protocol object is of another type, so each caller checks it.
Protocol* RegistrationProtocol()
{
    System* system = GetSystem();
    return system != nullptr ? dynamic_cast<Protocol*>(system->GetProtocol()) : nullptr;
}

// Looks the type up by its name at run time. An unregistered name gives false, just as a null
// state does.
bool RegistrationIsOfType(const RttiObject* state, const char* typeName)
{
    const Rtti* type = Rtti::Find(typeName);
    return state != nullptr && type != nullptr && state->IsDerived(*type);
}

// Measures the text against the input's own limits, both ends included: with limits of 3 and 12,
// texts of 3 and of 12 characters pass and one of 2 fails. A missing input counts as invalid, so a
// check on an element the dialog lacks refuses the form.
bool IsLengthValid(const GuiInput* input)
{
    if (input == nullptr)
        return false;
    const int32_t length = static_cast<int32_t>(input->GetText().size());
    return length >= input->GetMinSize() && length <= input->GetMaxSize();
}

// Whether the text after the prefix is a decimal number that fits 32 bits.
bool ParseCountryCode(const char* suffix, int32_t& code)
{
    // Nine digits give 999999999 at most, which int32_t holds, while ten could exceed 2147483647
    // and overflow in atoi. Signs and blanks are refused and leading zeros pass, so "007" gives 7.
    // On failure the code keeps the value the caller gave it.
    if (suffix == nullptr || *suffix == 0 || std::strlen(suffix) > 9)
        return false;
    for (const char* c = suffix; *c != 0; ++c)
        if (*c < '0' || *c > '9')
            return false;
    code = std::atoi(suffix);
    return true;
}

// Sorted by name, each name once.
void AddEntry(std::vector<StateRegistration::Entry>& list, int32_t code, const std::wstring& name)
{
    // Duplicates are found by name and not by code: when two codes share a name, the one added
    // first stays.
    for (const StateRegistration::Entry& entry : list)
        if (entry.name == name)
            return;
    // Inserting before the first greater name keeps the list sorted without sorting it again.
    // Names compare by character value and not by the rules of a language, so an accented capital
    // comes after Z.
    auto position = std::upper_bound(list.begin(), list.end(), name,
                                     [](const std::wstring& text, const StateRegistration::Entry& entry) {
                                         return text < entry.name;
                                     });
    list.insert(position, {code, name});
}

// A null dialog and an id the dialog lacks are passed over, so callers can go through fixed lists
// of ids.
void SetHidden(GuiDialog* dialog, const char* id, bool hidden)
{
    if (dialog == nullptr)
        return;
    if (GuiElement* element = dialog->FindElementById(id, false))
        element->SetVisible(!hidden);
}

} // namespace

// ---- the form

StateRegistration::StateRegistration()
    : mFromTerms(false), mEditMode(false), mPasswordsShown(true), mMessageBox(nullptr), mUserDataDialog(nullptr),
      mSex(-1), mCountryVisible(true), mCountryPage(0)
{
}

// Rebuilds both choice lists from the string table and selects the first entry of each. An index
// in mExtras is a position in the sorted list, while mData holds the code of that entry; the two
// must change together.
void StateRegistration::LoadLists()
{
    mCountries.clear();
    mRankingEntries.clear();
    System* system = GetSystem();
    StringTable* table = system != nullptr ? system->GetStringTable() : nullptr;
    if (table != nullptr) {
        Array<String> ids;
        table->CollectIds(ids, "country");
        for (int32_t i = 0; i < ids.GetQuantity(); ++i) {
            // The seven letters of the prefix are skipped before parsing: "country49" leaves "49"
            // and gives code 49.
            int32_t code = 0;
            std::wstring name;
            // Only "country<number>" names a country; other keys share the prefix.
            if (ParseCountryCode(ids[i].GetText() + 7, code) && table->GetString(name, ids[i]))
                AddEntry(mCountries, code, name);
        }
        // Numbers without a text are skipped, so the rankings may have gaps. As AddEntry sorts by
        // name, an entry's position need not equal its code.
        for (int32_t i = 0; i < 32; ++i) {
            std::wstring name;
            char key[48];
            std::snprintf(key, sizeof key, "registration_ranking%d", i);
            if (table->GetString(name, key))
                AddEntry(mRankingEntries, i, name);
        }
    }
    std::wstring invisible;
    // Only whether the lookup succeeds counts here; the text itself is not used.
    mCountryVisible = !LookUpString(invisible, "registration_country_invisible");
    mExtras.countryIndex = 0;
    mExtras.rankingIndex = 0;
    mData.country = mCountries.empty() ? 0 : mCountries[0].code;
    mData.location = mRankingEntries.empty() ? 0 : mRankingEntries[0].code;
}

// Searches the main page first and then the user data page, whether they are visible or not, so
// callers need not know which page holds an input. The result is null when neither has the id or
// when the element is no input.
GuiInput* StateRegistration::Input(const char* id) const
{
    GuiElement* element = nullptr;
    if (GetMainDialog() != nullptr)
        element = GetMainDialog()->FindElementById(id, false);
    if (element == nullptr && mUserDataDialog != nullptr)
        element = mUserDataDialog->FindElementById(id, false);
    return dynamic_cast<GuiInput*>(element);
}

void StateRegistration::OnActivation(StateMachineState* previous)
{
    ModeStateBase::OnActivation(previous);
    LoadLists();
    mInfoIndices.clear();
    // Unlike the rankings, these ids must be numbered from 0 without a gap, because the loop ends
    // at the first missing one. The map leads from an id's text back to the number of its check
    // box, which FillFromData needs.
    for (int32_t n = 0;; ++n) {
        std::wstring text;
        char key[48];
        std::snprintf(key, sizeof key, "registration_infos_id%d", n);
        if (!LookUpString(text, key))
            break;
        mInfoIndices.emplace(text, n);
    }
    Profile* profile = RunningActiveProfile();
    // Kept for GoBack, which then returns to the Agb state from the first page.
    mFromTerms = RegistrationIsOfType(previous, "Ro3.Menu::StateAgb") || (profile != nullptr && profile->GetShowAgb());
    // The way in decides the mode: the form edits an account just when the previous state is the
    // one that fetched the account data. This must be settled before OpenPages, which chooses
    // titles and visible fields by it.
    mEditMode = previous != nullptr && previous->IsDerived(StateGetRegisterData::TYPE);
    mPasswordsShown = !mEditMode;
    // -1 stands for no choice yet, 0 for male and 1 for female.
    mSex = -1;
    mNickname.clear();
    mPassword.clear();
    mConfirmation.clear();
    // The pages must be open before FillFromData and SetCountry, which write into their elements.
    OpenPages();
    MenuModeBase* menu = OwningMenu(this);
    if (mEditMode) {
        auto* fetch = menu != nullptr ? dynamic_cast<StateGetRegisterData*>(menu->GetGetRegisterData()) : nullptr;
        if (fetch != nullptr)
            FillFromData(fetch->GetRegistrationData());
    } else {
        Application* application = GetSystemApplication();
        AppConfig* config = application != nullptr ? application->GetAppConfig() : nullptr;
        // A new account starts with the configured country, or with code 1 if none is configured.
        // If the list lacks that code, SetCountry takes the first entry.
        int32_t country = 0;
        if (config == nullptr || !config->GetRegistrationCountry(country))
            country = 1;
        SetCountry(country);
    }
    // Runs after the pages are filled, so the hints take the colours that fit the loaded texts.
    UpdateSizeHints();
    mMessageBox = nullptr;
    // A chat check that went unanswered in an earlier sign-up must not suppress the chat account
    // in this one.
    mSkipChat = false;
}

void StateRegistration::OnDeactivation(StateMachineState* next)
{
    // These two dialogs are opened apart from the main dialog and so are closed one by one. The
    // pointers are cleared afterwards because other methods test them for null before use.
    if (mMessageBox != nullptr)
        CloseDialog(mMessageBox, -1);
    if (mUserDataDialog != nullptr)
        CloseDialog(mUserDataDialog, -1);
    mMessageBox = nullptr;
    mUserDataDialog = nullptr;
    ModeStateBase::OnDeactivation(next);
}

void StateRegistration::OpenMainPage()
{
    // Texts and aliases are set before OpenMainDialog, so they are in place when the dialog opens.
    SetText("registration_main_pagecounter", L"1/2");
    for (const char* token : {"registration_main_registration_nickname", "registration_main_registration_password",
                              "registration_main_registration_confirm"})
        SetText(token, std::wstring());
    SetTextKey("registration_main_edit_help", "registration_edit_help");
    SetTextKey("registration_main_title", mEditMode ? "dialog_editdata" : "registration_title");
    GuiStack* stack = GetDialogStack();
    for (int32_t i = 0; i < 3; ++i) {
        char token[48];
        char key[48];
        std::snprintf(token, sizeof token, "registration_main_text%d", i);
        std::snprintf(key, sizeof key, "registration_infos_text%d", i);
        SetTextKey(token, key);
        std::wstring text;
        std::wstring unchecked;
        char uncheckedKey[48];
        std::snprintf(uncheckedKey, sizeof uncheckedKey, "registration_infos_unchecked%d", i);
        // Each of the three info places gets one of three blocks: the empty one without a text,
        // the unchecked one if a filled "unchecked" string exists as well, and the normal one
        // otherwise. With registration_infos_text1 and registration_infos_unchecked1 both filled,
        // registration_info1 stands for registration_info_rep_unchecked.
        const char* alias = !LookUpString(text, key) || text.empty() ? "registration_info_rep_none"
                            : LookUpString(unchecked, uncheckedKey) && !unchecked.empty()
                                ? "registration_info_rep_unchecked"
                                : "registration_info_rep";
        std::snprintf(token, sizeof token, "registration_info%d", i);
        if (stack != nullptr)
            stack->SetTokenAlias(token, alias);
    }
    GuiDialog* dialog = OpenMainDialog("registration_main", 1, -1, true);
    if (dialog == nullptr) {
        LogInfo("Ro3StateRegistration: dialog 'registration_main' not found");
        return;
    }
    for (const char* id : kMainInputs) {
        GuiInput* input = dynamic_cast<GuiInput*>(dialog->FindElementById(id, false));
        if (input == nullptr)
            continue;
        std::wstring characters;
        LookUpString(characters, "dialog_characters");
        wchar_t hint[64];
        // The limits are read from the input itself, the same ones IsLengthValid tests, so hint
        // and check agree. Limits of 4 and 20 give "4 - 20 " followed by the dialog_characters
        // text.
        std::swprintf(hint, 64, L"%d - %d ", input->GetMinSize(), input->GetMaxSize());
        dialog->SetElementText(String(id) + "_size", hint + characters);
    }
    // Changing an account does not require a new password, so its fields stay hidden until the
    // edit button brings them back. A new account needs them at once, and there the button and its
    // help are hidden instead.
    if (mEditMode) {
        for (const char* id : kPasswordElements)
            SetHidden(dialog, id, true);
    } else {
        SetHidden(dialog, "edit", true);
        SetHidden(dialog, "edit_help", true);
    }
}

void StateRegistration::OpenUserDataPage()
{
    for (const char* field : {"name", "surname", "email", "zip", "birthyear", "birthmonth", "birthday", "street",
                              "streetnumber", "place"})
        SetText(String("registration_userdata_registration_") + field, std::wstring());
    // As size_t a negative index becomes a huge number and fails the range test, so no entry
    // outside the list is read.
    const size_t ranking = static_cast<size_t>(mExtras.rankingIndex);
    SetText("registration_userdata_registration_ranking",
            ranking < mRankingEntries.size() ? mRankingEntries[ranking].name : std::wstring());
    if (mEditMode) {
        SetTextKey("registration_userdata_title", "dialog_editdata");
        SetTextKey("registration_userdata_register", "dialog_save");
    } else {
        SetTextKey("registration_userdata_title", "registration_title");
    }
    // With one ranking or none there is nothing to choose, and the page takes the variant for that
    // case.
    if (GuiStack* stack = GetDialogStack())
        stack->SetTokenAlias("registration_ranking", mRankingEntries.size() <= 1 ? "registration_ranking_none"
                                                                                 : "registration_ranking_rep");
    SetText("registration_userdata_pagecounter", L"2/2");
    // The second page is opened together with the first but kept hidden. Turning a page only swaps
    // visibility, so the entries on both pages stay and Input can find elements of either.
    mUserDataDialog = OpenDialog("registration_userdata", -1, -1, true, true);
    if (mUserDataDialog == nullptr) {
        LogInfo("Ro3StateRegistration: dialog 'registration_userdata' not found");
        return;
    }
    mUserDataDialog->SetVisible(false);
    // An empty list offers nothing to choose.
    const bool chooser = mCountryVisible && !mCountries.empty();
    SetHidden(mUserDataDialog, "less", !chooser);
    SetHidden(mUserDataDialog, "more", !chooser);
    mUserDataDialog->SetButtonDisabled("choose", !chooser);
    mUserDataDialog->SetButtonDisabled("ranking_more", mRankingEntries.empty());
    mUserDataDialog->SetButtonDisabled("ranking_less", mRankingEntries.empty());
}

void StateRegistration::OpenPages()
{
    OpenMainPage();
    OpenUserDataPage();
}

// Colours the length hints on both pages, including the hidden one. The hint of an input is the
// element with the same id plus "_size", and its colour follows the rule that the page checks
// apply through IsLengthValid.
void StateRegistration::UpdateSizeHints()
{
    if (GetDialogStack() == nullptr)
        return;
    const ColorRGBA valid = GetValidColor();
    const ColorRGBA invalid = GetInvalidColor();
    // The hints are texts: a colour given for any other type would change nothing.
    auto paint = [&](GuiDialog* dialog, const char* id) {
        GuiInput* input = dialog != nullptr ? dynamic_cast<GuiInput*>(dialog->FindElementById(id, false)) : nullptr;
        if (input != nullptr)
            dialog->SetElementColor(String(id) + "_size", IsLengthValid(input) ? valid : invalid, GuiText::TYPE);
    };
    for (const char* id : kMainInputs)
        paint(GetMainDialog(), id);
    for (const char* id : kUserDataInputs)
        paint(mUserDataDialog, id);
}

// Without a dialog stack the caller gets a default-constructed colour.
ColorRGBA StateRegistration::GetValidColor()
{
    ColorRGBA color;
    if (GuiStack* stack = GetDialogStack())
        stack->GetColor(color, "valid");
    return color;
}

ColorRGBA StateRegistration::GetInvalidColor()
{
    ColorRGBA color;
    if (GuiStack* stack = GetDialogStack())
        stack->GetColor(color, "invalid");
    return color;
}

// Puts the fetched account into the members and the widgets alike: the player sees the widgets,
// but the checks for empty fields and Submit read the members, so filling only one side would make
// them disagree.
void StateRegistration::FillFromData(const RegistrationData& data)
{
    mData = data;
    Profile* profile = RunningActiveProfile();
    // The nickname comes from the active profile and not from the fetched data.
    mNickname = profile != nullptr ? profile->GetNickname() : std::wstring();
    mPassword.clear();
    mConfirmation.clear();
    mSex = data.female ? 1 : 0;
    if (GuiDialog* dialog = GetMainDialog()) {
        if (GuiInput* nickname = Input("registration_nickname")) {
            nickname->SetText(mNickname, false);
            // The nickname is fixed once the account exists; CheckMainPage skips its tests for the
            // same reason.
            nickname->SetDisabled(true);
        }
        for (const char* id : {"registration_password", "registration_confirm"})
            if (GuiInput* input = Input(id))
                input->SetText(std::wstring(), false);
        // The boxes are cleared first, so in the end only those named in the account's info mode
        // are checked.
        for (int32_t k = 0; k < 32; ++k) {
            char id[32];
            std::snprintf(id, sizeof id, "checkbox%d", k);
            dialog->SetCheckBoxChecked(id, false);
        }
        Array<std::wstring> parts;
        // Splits the info mode at its commas and looks up the box of each part: if
        // registration_infos_id2 reads "news", the part "news" checks checkbox2. Parts the string
        // table does not know are passed over, and the list that Submit builds will not contain
        // them.
        TokenizeWide(parts, data.infoMode, L',', true, L'"');
        for (int32_t i = 0; i < parts.GetQuantity(); ++i) {
            auto found = mInfoIndices.find(parts[i]);
            if (found == mInfoIndices.end())
                continue;
            char id[32];
            std::snprintf(id, sizeof id, "checkbox%d", found->second);
            dialog->SetCheckBoxChecked(id, true);
        }
    }
    // These calls also rewrite the codes just copied into mData: a code that its list lacks is
    // replaced by that of the first entry.
    SetCountry(data.country);
    SetRanking(data.location);
    if (mUserDataDialog != nullptr) {
        // The order must match kUserDataInputs, since texts[i] goes into the input named at the
        // same index there. A field added to one array needs its partner in the other.
        const std::wstring* texts[] = {&mData.firstName, &mData.lastName,     &mData.email, &mData.street,
                                       &mData.streetNumber, &mData.place,     &mData.zipCode,
                                       &mData.birthYear,    &mData.birthMonth, &mData.birthDay};
        for (size_t i = 0; i < std::size(kUserDataInputs); ++i)
            if (GuiInput* input = Input(kUserDataInputs[i]))
                input->SetText(*texts[i], false);
        mUserDataDialog->SetCheckBoxChecked("registration_male", mSex == 0);
        mUserDataDialog->SetCheckBoxChecked("registration_female", mSex != 0);
        mUserDataDialog->SetButtonDisabled("less", true);
        mUserDataDialog->SetButtonDisabled("more", true);
    }
}

// Keeps the index, the code in mData and the name on the page in step. An unknown code selects the
// first entry, so as long as there are countries, the stored code is one from the list.
void StateRegistration::SetCountry(int32_t code)
{
    mExtras.countryIndex = 0;
    for (size_t i = 0; i < mCountries.size(); ++i) {
        if (mCountries[i].code == code) {
            mExtras.countryIndex = static_cast<int32_t>(i);
            break;
        }
    }
    // Without countries there is nothing to show and the code is 0.
    mData.country = mCountries.empty() ? 0 : mCountries[static_cast<size_t>(mExtras.countryIndex)].code;
    if (mUserDataDialog != nullptr)
        mUserDataDialog->SetElementText("registration_country",
                                        mCountries.empty() ? std::wstring()
                                                           : mCountries[static_cast<size_t>(mExtras.countryIndex)].name);
}

// Follows the same rule as SetCountry: an unknown code selects the first entry, and an empty list
// gives code 0 and an empty text.
void StateRegistration::SetRanking(int32_t code)
{
    mExtras.rankingIndex = 0;
    for (size_t i = 0; i < mRankingEntries.size(); ++i) {
        if (mRankingEntries[i].code == code) {
            mExtras.rankingIndex = static_cast<int32_t>(i);
            break;
        }
    }
    mData.location = mRankingEntries.empty() ? 0 : mRankingEntries[static_cast<size_t>(mExtras.rankingIndex)].code;
    if (mUserDataDialog != nullptr)
        mUserDataDialog->SetElementText(
            "registration_ranking",
            mRankingEntries.empty() ? std::wstring() : mRankingEntries[static_cast<size_t>(mExtras.rankingIndex)].name);
}

// The check box itself has the say while it exists, and mSex answers without it. The sending state
// reads the gender for the profile's appearance through this method.
bool StateRegistration::IsMaleChecked() const
{
    auto* box = mUserDataDialog != nullptr
                    ? dynamic_cast<GuiCheckBox*>(mUserDataDialog->FindElementById("registration_male", false))
                    : nullptr;
    return box != nullptr ? box->IsChecked() : mSex == 0;
}

// The result is at least 1, even without countries, so the modulo in OnGuiEvent cannot divide by
// zero. If a page held 5, then 7 countries would give 7 / 5 + 1 = 2 pages.
int32_t StateRegistration::GetCountryPageCount() const
{
    return static_cast<int32_t>(mCountries.size()) / kCountriesPerPage + 1;
}

// Shows the message with the given key and returns false in every case, so a check can end with
// "return Refuse(key)". The box is remembered in mMessageBox until okay, retry or the deactivation
// closes it.
bool StateRegistration::Refuse(const char* key)
{
    if (GuiStack* stack = GetDialogStack()) {
        stack->SetTokenAlias("messagebox_message", key);
        mMessageBox = stack->OpenDialog("messagebox", 1, -1, String(), true);
    }
    return false;
}

// Judges only the page that is visible and gives false when neither is. It reads the stored
// members and not the inputs, so StoreInput must have run for each change. The argument matters on
// the main page alone.
bool StateRegistration::HasRequiredFields(bool skipPasswords)
{
    if (GetMainDialog() != nullptr && GetMainDialog()->IsVisible())
        return !mNickname.empty() && (skipPasswords || (!mPassword.empty() && !mConfirmation.empty()));
    if (mUserDataDialog != nullptr && mUserDataDialog->IsVisible()) {
        for (const std::wstring* text : {&mData.email, &mData.firstName, &mData.lastName, &mData.birthYear,
                                         &mData.birthMonth, &mData.birthDay, &mData.zipCode, &mData.street,
                                         &mData.streetNumber, &mData.place})
            if (text->empty())
                return false;
        return true;
    }
    return false;
}

// The checks run from general to special and stop at the first failure, so the player gets one
// message at a time. Hidden password fields are not required.
bool StateRegistration::CheckMainPage()
{
    if (!HasRequiredFields(!mPasswordsShown))
        return Refuse("message_noemptyfields");
    if (!mEditMode && !IsLengthValid(Input("registration_nickname")))
        return Refuse("message_bad_nickname");
    ProfileConfig* config = RunningProfileConfig();
    // This looks at the local profiles only. Names count as equal when MakeProfileId turns them
    // into the same id, which is also the id the new profile will get.
    if (!mEditMode && config != nullptr && config->FindProfile(config->MakeProfileId(mNickname)) != nullptr)
        return Refuse("message_profileexists");
    if (mPasswordsShown && !IsLengthValid(Input("registration_password")))
        return Refuse("message_bad_password");
    // This holds for hidden password fields as well: both texts are cleared on activation, and two
    // empty texts are equal.
    if (mPassword != mConfirmation)
        return Refuse("message_password_confirm_missmatch");
    return true;
}

bool StateRegistration::CheckUserDataPage()
{
    if (!HasRequiredFields(false))
        return Refuse("message_noemptyfields");
    if (!IsLengthValid(Input("registration_name")))
        return Refuse("message_bad_name");
    if (!IsLengthValid(Input("registration_surname")))
        return Refuse("message_bad_surname");
    if (!IsValidEmail(mData.email))
        return Refuse("message_bad_email");
    // The 0 sets no minimum age here; the sending state calls the same function with 18 to fill
    // the profile's mature flag.
    if (!IsValidBirthDate(mData.birthYear, mData.birthMonth, mData.birthDay, 0))
        return Refuse("message_bad_birthdate");
    const std::pair<const char*, const char*> lengths[] = {{"registration_street", "message_bad_street"},
                                                           {"registration_streetnumber", "message_bad_streetnumber"},
                                                           {"registration_place", "message_bad_place"},
                                                           {"registration_zip", "message_bad_zip"}};
    for (const auto& [id, key] : lengths)
        if (!IsLengthValid(Input(id)))
            return Refuse(key);
    auto checked = [this](const char* id) {
        // The dialog needs no null test: OnGuiEvent comes here only while the main page is not
        // visible, and then HasRequiredFields has passed only if the user data page exists and is
        // visible.
        auto* box = dynamic_cast<GuiCheckBox*>(mUserDataDialog->FindElementById(id, false));
        return box != nullptr && box->IsChecked();
    };
    // A choice kept in mSex is enough even if neither box can be read as checked.
    if (!checked("registration_male") && !checked("registration_female") && mSex < 0)
        return Refuse("message_bad_sex");
    return true;
}

// Fills the open country chooser with the page in mCountryPage. The same few buttons serve every
// page, so each call renews their texts, visibility, user ids and selection.
void StateRegistration::ShowCountryPage()
{
    GuiDialog* chooser = FindDialog("registration_country");
    if (chooser == nullptr)
        return;
    // A button still marked from the page before would otherwise show another country as chosen.
    chooser->DeselectRadioGroup("countries");
    wchar_t counter[32];
    // Pages count from 0 inside and from 1 on the screen, so page 0 of 3 reads "1/3".
    std::swprintf(counter, 32, L"%d/%d", mCountryPage + 1, GetCountryPageCount());
    chooser->SetElementText("pagecounter", counter);
    for (int32_t i = 0; i < kCountriesPerPage; ++i) {
        char id[32];
        std::snprintf(id, sizeof id, "country%d", i);
        GuiElement* button = chooser->FindElementById(id, false);
        if (button == nullptr)
            continue;
        // Row i of a page maps to a list position: with 10 rows to a page, row 3 of page 2 would
        // be 2 * 10 + 3 = 23. The product is formed in 64 bits so that it cannot overflow. Rows
        // past the end of the list are hidden.
        const int64_t position = static_cast<int64_t>(mCountryPage) * kCountriesPerPage + i;
        const bool exists = position >= 0 && position < static_cast<int64_t>(mCountries.size());
        button->SetVisible(exists);
        if (!exists)
            continue;
        chooser->SetElementText(id, mCountries[static_cast<size_t>(position)].name);
        // An id such as "country3" returns on each page and cannot tell which country is meant.
        // The user id therefore carries the list position, and OnGuiEvent reads it back from
        // there.
        char userId[24];
        std::snprintf(userId, sizeof userId, "%lld", static_cast<long long>(position));
        button->SetUserId(userId);
        if (auto* radio = dynamic_cast<GuiButton*>(button))
            radio->SetSelected(position == mExtras.countryIndex);
    }
}

// Copies an input's text into the member that belongs to its id; unknown ids are ignored. A new
// input needs an entry here, or its text never reaches the checks and Submit, and one in the
// page's id list so that its hint is coloured.
void StateRegistration::StoreInput(GuiInput* input)
{
    const String& id = input->GetId();
    const std::pair<const char*, std::wstring*> fields[] = {
        {"registration_nickname", &mNickname},      {"registration_password", &mPassword},
        {"registration_confirm", &mConfirmation},   {"registration_name", &mData.firstName},
        {"registration_surname", &mData.lastName},  {"registration_birthyear", &mData.birthYear},
        {"registration_birthmonth", &mData.birthMonth}, {"registration_birthday", &mData.birthDay},
        {"registration_email", &mData.email},       {"registration_street", &mData.street},
        {"registration_streetnumber", &mData.streetNumber}, {"registration_place", &mData.place},
        {"registration_zip", &mData.zipCode}};
    for (const auto& [name, field] : fields) {
        if (id == name) {
            *field = input->GetText();
            return;
        }
    }
}

// Does nothing unless the second page is visible, so it can be called from either page.
void StateRegistration::BackToMainPage()
{
    if (mUserDataDialog == nullptr || !mUserDataDialog->IsVisible())
        return;
    mUserDataDialog->SetVisible(false);
    if (GuiDialog* dialog = GetMainDialog()) {
        dialog->SetVisible(true);
        GuiElement* edit = dialog->FindElementById("edit", false);
        // A visible edit button means that the password fields are still hidden, so the focus goes
        // to the button. Once they are open it goes to the password, and for a new account to the
        // nickname.
        if (mEditMode && edit != nullptr && edit->IsVisible())
            dialog->FocusButtonById("edit");
        else
            dialog->FocusButtonById(mEditMode ? "registration_password" : "registration_nickname");
    }
}

// Goes back one step at a time: from the second page to the first, from there to the Agb state if
// the player came that way, and otherwise out of the form.
void StateRegistration::GoBack()
{
    MenuModeBase* menu = OwningMenu(this);
    if (menu == nullptr)
        return;
    if (mUserDataDialog != nullptr && mUserDataDialog->IsVisible()) {
        BackToMainPage();
        return;
    }
    if (mFromTerms && menu->GetAgb() != nullptr) {
        menu->GoToAgb();
        return;
    }
    // States that merely led here are skipped. The state before the edit login has priority;
    // failing that, a fetching state is replaced by the one before it, because going back to it
    // would fetch the data again and reopen this form.
    StateMachineState* target = GetPreviousState();
    auto* edit = dynamic_cast<ModeStateBase*>(menu->GetEditLogin());
    if (edit != nullptr && edit->GetPreviousState() != nullptr)
        target = edit->GetPreviousState();
    else if (auto* fetch = dynamic_cast<ModeStateBase*>(target); fetch != nullptr && fetch->IsDerived(StateGetRegisterData::TYPE))
        target = fetch->GetPreviousState();
    // The main menu is the last resort, so ChangeState gets a target even when no earlier state is
    // known.
    if (target == nullptr)
        target = menu->GetMain();
    menu->ChangeState(target);
}

// Gathers what the inputs did not store themselves: password, info mode, gender, host options and
// the chosen codes. It relies on the page checks having passed. The sending state reads mData and
// mExtras from this form, so both must be complete before the state changes.
void StateRegistration::Submit()
{
    Application* application = GetSystemApplication();
    Profile* profile = RunningActiveProfile();
    // From here on the password travels in the form EncryptText returns. It stays empty if none
    // was typed or there is no application.
    mExtras.password = !mPassword.empty() && application != nullptr ? application->EncryptText(mPassword) : String();
    // An edit without a new password sends the one stored in the profile, so the account keeps it.
    if (mEditMode && mPassword.empty() && profile != nullptr)
        mExtras.password = profile->GetPassword();
    // The info mode lists the ids of the checked boxes in the dialog's order.
    std::wstring infoMode;
    if (GuiDialog* dialog = GetMainDialog()) {
        Array<GuiElement*> boxes;
        dialog->CollectElements(GuiCheckBox::TYPE, boxes, false);
        for (int32_t i = 0; i < boxes.GetQuantity(); ++i) {
            auto* box = static_cast<GuiCheckBox*>(boxes[i]);
            const char* id = box->GetId().GetText();
            int32_t n = 0;
            // Only checked boxes named "checkbox" plus a number count: checkbox3 contributes the
            // text of registration_infos_id3. If checkbox0 and checkbox3 are checked and their ids
            // read "a" and "b", the info mode becomes "a,b".
            if (std::strncmp(id, "checkbox", 8) != 0 || !ParseCountryCode(id + 8, n) || !box->IsChecked())
                continue;
            std::wstring text;
            char key[48];
            std::snprintf(key, sizeof key, "registration_infos_id%d", n);
            if (!LookUpString(text, key))
                continue;
            if (!infoMode.empty())
                infoMode += L",";
            infoMode += text;
        }
    }
    mData.infoMode = infoMode;
    mExtras.male = mSex == 0;
    mData.female = mSex == 1;
    NetworkHost* host = GetNetworkHost();
    // These four values go out with a new registration and not with a change of data. The language
    // is used once more for the chat account.
    mExtras.edition = host != nullptr ? host->GetOption("edition") : String();
    mExtras.language = host != nullptr ? host->GetOption("language") : String();
    mExtras.hardwareInfo = host != nullptr ? host->GetHardwareText() : String();
    mExtras.installationId = host != nullptr ? host->GetOption("installationid") : String();
    // The codes are taken again from the selected entries; an index outside its list, as with an
    // empty one, gives 0.
    const size_t country = static_cast<size_t>(mExtras.countryIndex);
    mData.country = country < mCountries.size() ? mCountries[country].code : 0;
    const size_t ranking = static_cast<size_t>(mExtras.rankingIndex);
    mData.location = ranking < mRankingEntries.size() ? mRankingEntries[ranking].code : 0;
    MenuModeBase* menu = OwningMenu(this);
    if (menu == nullptr)
        return;
    // With the desktop chat program there, a new account's nickname must be
    // free as a chat user name too.
    if (!mEditMode && IsChatReadyForLogin())
        menu->GoToCheckXmppUsername(mNickname);
    else
        menu->GoToRegistrationSend();
}

// Handles the events of both pages, the message box and the country chooser, told apart by the
// element's id. Events it does not know, and those that come without a menu, go to the base class.
void StateRegistration::OnGuiEvent(GuiElement* element)
{
    MenuModeBase* menu = OwningMenu(this);
    if (element == nullptr || menu == nullptr) {
        ModeStateBase::OnGuiEvent(element);
        return;
    }
    // Each change of an input is stored at once, so the members are up to date when a button
    // starts the checks.
    if (auto* input = dynamic_cast<GuiInput*>(element)) {
        StoreInput(input);
        UpdateSizeHints();
        return;
    }
    const String& id = element->GetId();
    const int32_t countries = static_cast<int32_t>(mCountries.size());
    const int32_t rankings = static_cast<int32_t>(mRankingEntries.size());
    if (id == "back") {
        GoBack();
    } else if (id == "edit") {
        // From now on CheckMainPage demands a password and its confirmation, as for a new account.
        mPasswordsShown = true;
        SetHidden(GetMainDialog(), "edit", true);
        SetHidden(GetMainDialog(), "edit_help", true);
        for (const char* hidden : kPasswordElements)
            SetHidden(GetMainDialog(), hidden, false);
        if (GetMainDialog() != nullptr)
            GetMainDialog()->FocusButtonById("registration_password");
    } else if (id == "next" || id == "register" || id == "retry") {
        // The three buttons share the checks, and the visible page decides which ones run. A
        // failed check has already shown its message, so nothing more happens.
        const bool mainVisible = GetMainDialog() != nullptr && GetMainDialog()->IsVisible();
        if (!(mainVisible ? CheckMainPage() : CheckUserDataPage()))
            return;
        if (id == "next") {
            if (GetMainDialog() != nullptr)
                GetMainDialog()->SetVisible(false);
            if (mUserDataDialog != nullptr) {
                mUserDataDialog->SetVisible(true);
                mUserDataDialog->FocusButtonById("registration_name");
            }
            return;
        }
        // A retry sends the form again, and the message box must be gone before the next state
        // takes over.
        if (id == "retry" && mMessageBox != nullptr) {
            CloseDialog(mMessageBox, -1);
            mMessageBox = nullptr;
        }
        Submit();
    } else if (id == "okay") {
        if (mMessageBox != nullptr) {
            if (GuiStack* stack = GetDialogStack())
                stack->CloseDialog(mMessageBox, -1);
            mMessageBox = nullptr;
        }
    } else if (id == "registration_male" || id == "registration_female") {
        // Both boxes are set from mSex, so they exclude each other, and a click on the checked one
        // cannot leave both empty.
        mSex = id == "registration_male" ? 0 : 1;
        if (mUserDataDialog != nullptr) {
            mUserDataDialog->SetCheckBoxChecked("registration_male", mSex == 0);
            mUserDataDialog->SetCheckBoxChecked("registration_female", mSex == 1);
        }
    } else if (id == "more" || id == "less") {
        // Steps around the list in either direction. "less" adds countries - 1 instead of
        // subtracting 1, which keeps the remainder from going negative: with 5 countries, index 0
        // leads to (0 + 4) % 5 = 4, and "more" leads from 4 back to 0.
        if (countries > 0)
            SetCountry(mCountries[static_cast<size_t>((mExtras.countryIndex + (id == "more" ? 1 : countries - 1)) %
                                                      countries)]
                           .code);
    } else if (id == "ranking_more" || id == "ranking_less") {
        // Wraps around like the country buttons; an empty list must be kept out because of the
        // modulo.
        if (rankings > 0)
            SetRanking(mRankingEntries[static_cast<size_t>(
                                           (mExtras.rankingIndex + (id == "ranking_more" ? 1 : rankings - 1)) %
                                           rankings)]
                           .code);
    } else if (id == "choose") {
        if (countries == 0)
            return;
        OpenDialog("registration_country", 1, -1, true, true);
        // The chooser opens at the page of the current country: with 10 to a page, index 23 would
        // open page 2.
        mCountryPage = mExtras.countryIndex / kCountriesPerPage;
        ShowCountryPage();
    } else if (id == "country_more" || id == "country_less") {
        // These two ids begin with "country" as well, so they must be tested before the prefix
        // test that follows, which would otherwise catch them.
        const int32_t pages = GetCountryPageCount();
        mCountryPage = (mCountryPage + (id == "country_more" ? 1 : pages - 1)) % pages;
        ShowCountryPage();
    } else if (std::strncmp(id.GetText(), "country", 7) == 0 && element->GetOwner() != nullptr &&
               element->GetOwner()->GetId() == String("registration_country")) {
        // The button carries its list position; anything else is no country.
        int32_t position = -1;
        // A parsed position cannot be negative because signs are refused, so only the upper bound
        // needs a test.
        if (ParseCountryCode(element->GetUserId().GetText(), position) && position < countries)
            SetCountry(mCountries[static_cast<size_t>(position)].code);
    } else if (id == "close") {
        // The choice took effect when the country was clicked; closing changes nothing more.
        CloseDialogByName("registration_country", -1);
    } else {
        ModeStateBase::OnGuiEvent(element);
    }
}

// Continues the sign-up each time a state above the form pops: after the chat name check comes the
// registration, then the chat account if one is wanted, and last the saving of the properties.
// Other popped states are ignored.
void StateRegistration::OnStatePopped(StateMachineState* popped)
{
    ModeStateBase::OnStatePopped(popped);
    MenuModeBase* menu = OwningMenu(this);
    if (auto* check = dynamic_cast<StateCheckXmppUsername*>(popped)) {
        // Results 1 and -1 both lead on to the registration; any other result returns to the first
        // page, where the nickname can be changed.
        const int32_t result = check->GetResult();
        if ((result == 1 || result == -1) && menu != nullptr) {
            // Without an answer the chat account is left out.
            mSkipChat = result == -1;
            menu->GoToRegistrationSend();
        } else {
            BackToMainPage();
        }
        return;
    }
    if (dynamic_cast<StateRegXmppUsername*>(popped) != nullptr) {
        // The game account exists by now, so the sign-up goes on whatever became of the chat
        // account.
        SaveProperties(GetStateAfterRegistration());
        return;
    }
    auto* send = dynamic_cast<StateRegistrationSend*>(popped);
    if (send == nullptr)
        return;
    Profile* profile = RunningActiveProfile();
    if (send->IsErrorShown()) {
        // After an error the form stays open with its entries, and the player can correct them
        // from the first page on.
        BackToMainPage();
    } else if (mEditMode && (profile == nullptr || !profile->GetShowAgb())) {
        // The change is saved: the form is left, not turned back a page.
        if (mUserDataDialog != nullptr)
            mUserDataDialog->SetVisible(false);
        GoBack();
    } else if (!mSkipChat && IsChatReadyForLogin() && menu != nullptr) {
        // The chat account gets the password as Submit converted it and not as it was typed.
        // Password and language are widened byte by byte without decoding, which keeps plain ASCII
        // text unchanged.
        const char* password = mExtras.password.GetText();
        const std::wstring language(mExtras.language.GetText(),
                                    mExtras.language.GetText() + mExtras.language.GetLength());
        menu->GoToRegXmppUsername(mNickname,
                                  std::wstring(password, password + mExtras.password.GetLength()),
                                  mData.email, mSex == 0, false, language);
    } else {
        SaveProperties(GetStateAfterRegistration());
    }
}

// Call this once per registration: it clears the profile's ShowAgb mark, and a second call would
// then return the main menu instead of the state that the login was heading for.
StateMachineState* StateRegistration::GetStateAfterRegistration()
{
    MenuModeBase* menu = OwningMenu(this);
    Profile* profile = RunningActiveProfile();
    if (menu == nullptr)
        return nullptr;
    if (profile != nullptr && profile->GetShowAgb()) {
        profile->SetShowAgb(false);
        auto* login = dynamic_cast<StateLogin*>(menu->GetLogin());
        if (login != nullptr && login->GetNextState() != nullptr)
            return login->GetNextState();
    }
    // The terms and sign-up pages are not in this build: the main menu follows.
    return menu->GetMain();
}

// The list stays empty without an active profile, which SaveProperties takes as nothing to send.
void StateRegistration::CollectProperties(std::vector<MenuModeBase::Property>& list)
{
    list.clear();
    if (Profile* profile = RunningActiveProfile()) {
        list.push_back({kPropertyAppearance, profile->GetOnlineAppearance()});
        list.push_back({kPropertyControls, profile->GetOnlineControls()});
    }
}

// Sends the profile's appearance and controls to the server and ends in the given state. Depending
// on the protocol, this takes a login first or goes straight to setting the properties.
void StateRegistration::SaveProperties(StateMachineState* next)
{
    MenuModeBase* menu = OwningMenu(this);
    if (menu == nullptr)
        return;
    std::vector<MenuModeBase::Property> list;
    CollectProperties(list);
    if (list.empty()) {
        menu->ChangeState(next);
        return;
    }
    Protocol* protocol = RegistrationProtocol();
    // With named values the properties are set after a login, so the states are chained: a logout
    // if needed, then the login, then the properties, then the next state.
    if (protocol != nullptr && protocol->UsesNamedValues()) {
        auto* property = dynamic_cast<StateSetProperty*>(menu->GetSetProperty());
        if (property != nullptr) {
            // The property state is reached only later, through the login, so its values and its
            // follower must be stored in it beforehand.
            property->SetNextState(next);
            std::vector<StateSetProperty::Property> properties;
            for (const MenuModeBase::Property& entry : list)
                properties.push_back({entry.name, entry.value});
            property->SetProperties(properties);
        }
        // A protocol that is already logged in goes through a logout first, and the login state is
        // prepared here for the time after it.
        if (protocol->IsLoggedIn()) {
            auto* send = dynamic_cast<StateLoginSend*>(menu->GetLoginSend());
            if (send != nullptr) {
                send->SetNextStates(property, next);
                // Cancelling this login must not delete the profile that was just registered.
                send->SetRemoveProfileOnCancel(false);
            }
            menu->GoToLogoutSend(send, next);
        } else {
            menu->GoToLoginSend(property, next, false);
        }
        return;
    }
    // Other protocols need no new login here, and the properties go out directly.
    menu->GoToSetProperty(next, list);
}

// ---- sending the form

StateRegistrationSend::StateRegistrationSend() : mRegistration(nullptr), mEditMode(false), mSessionOff(false) {}

// Works only when entered from the form, which it keeps a pointer to; the form must therefore stay
// alive as long as this state is active. After any other state it returns before the inherited
// activation.
void StateRegistrationSend::OnActivation(StateMachineState* previous)
{
    mRegistration = dynamic_cast<StateRegistration*>(previous);
    if (mRegistration == nullptr) {
        LogError("StateRegistrationSend: previous state is not StateRegistration!");
        return;
    }
    // Data and mode are taken over before the inherited activation, because Send and
    // GetTransferKey depend on them.
    mData = mRegistration->GetRegistrationData();
    mEditMode = mRegistration->IsEditMode();
    ModeStateNetworkStack::OnActivation(previous);
}

void StateRegistrationSend::RestoreSession()
{
    // The flag makes repeated calls harmless: ResponseDone and OnDeactivation both come here, and
    // only the first call after a registration was sent has an effect.
    if (!mSessionOff)
        return;
    mSessionOff = false;
    if (auto* http = dynamic_cast<HttpProtocol*>(RegistrationProtocol()))
        http->SetUseSession(true);
}

void StateRegistrationSend::OnDeactivation(StateMachineState* next)
{
    // A cancel or a lost answer leaves here too: later batches need their session line.
    RestoreSession();
    ModeStateNetworkStack::OnDeactivation(next);
}

void StateRegistrationSend::Send()
{
    Protocol* protocol = RegistrationProtocol();
    if (protocol == nullptr || mRegistration == nullptr)
        return;
    // On a protocol that is not open no command is queued, yet the inherited Send still runs
    // below.
    if (protocol->IsOpen()) {
        const AccountExtras& extras = mRegistration->GetAccountExtras();
        if (mEditMode) {
            AddCommand(new CommandSetRegisterData(this, mData, extras.male, extras.password));
        } else {
            AddCommand(new CommandRegister(this, mData, mRegistration->GetNickname(), extras.password, extras.male,
                                           extras.edition, extras.language, extras.hardwareInfo,
                                           extras.installationId));
            if (auto* http = dynamic_cast<HttpProtocol*>(protocol)) {
                // The session is switched off for the registration batch alone, and this must
                // happen before the inherited Send. The flag tells RestoreSession that there is
                // something to undo.
                http->SetUseSession(false);
                mSessionOff = true;
            }
        }
    }
    ModeStateNetworkStack::Send();
}

String StateRegistrationSend::GetTransferKey() const
{
    return mEditMode ? "transfer_register_data" : "transfer_register";
}

void StateRegistrationSend::ResponseOkay(ProtocolCommand* command)
{
    // Only the message is chosen here; the box that shows it is opened by ResponseDone.
    GuiStack* stack = GetDialogStack();
    if (stack == nullptr)
        return;
    if (dynamic_cast<CommandRegister*>(command) != nullptr)
        stack->SetTokenAlias("messagebox_message", "message_register_ok");
    else if (dynamic_cast<CommandSetRegisterData*>(command) != nullptr)
        stack->SetTokenAlias("messagebox_message", "message_register_data_ok");
}

void StateRegistrationSend::Okay()
{
    // While an error is shown, an okay is not passed on to the base class.
    if (!IsErrorShown())
        ModeStateNetworkStack::Okay();
}

// Takes a successful registration or change over into the local profiles and then shows the
// confirmation. The session is restored first, so the error path gets it back too.
void StateRegistrationSend::ResponseDone()
{
    RestoreSession();
    if (IsErrorShown() || mRegistration == nullptr) {
        ModeStateNetworkStack::ResponseDone();
        return;
    }
    const RegistrationData& data = mRegistration->GetRegistrationData();
    const int32_t gender = mRegistration->IsMaleChecked() ? 0 : 1;
    const bool adult = IsValidBirthDate(data.birthYear, data.birthMonth, data.birthDay, 18);
    ProfileConfig* config = RunningProfileConfig();
    if (config != nullptr) {
        const std::wstring& nickname = mRegistration->GetNickname();
        // A new account's id is made from its nickname in the same way as in CheckMainPage. An
        // edit works on the active profile and needs no id.
        const String id = mEditMode ? String() : config->MakeProfileId(nickname);
        // Fetched before the new profile becomes active, because the steps below still need the
        // former one for its settings, its appearance and its removal.
        Profile* active = config->GetActiveProfile();
        Profile* profile = mEditMode ? active : config->FindProfile(id);
        // A newly added profile starts with the settings of the one active so far, while a profile
        // that was found keeps its own.
        if (profile == nullptr) {
            profile = config->AddProfile(id);
            if (profile != nullptr && active != nullptr)
                profile->CopySettingsFrom(*active);
        }
        if (profile != nullptr) {
            if (!mEditMode) {
                profile->SetNickname(nickname);
                config->SetActiveProfile(profile->GetId());
            }
            Ptr<Appearance> appearance;
            // A sign-up made from the default profile replaces it: its appearance passes to the
            // new profile and the default one is removed. In all other cases the profile's own
            // appearance is used.
            if (active != nullptr && active != profile && config->IsDefaultProfile(active)) {
                // Taken before RemoveProfile, since the former profile must not be used after that
                // call.
                appearance = active->GetStoredAppearance();
                // Removing a profile makes the first one active: the new one stays so.
                const String id = profile->GetId();
                config->RemoveProfile(active->GetId());
                config->SetActiveProfile(id);
            } else {
                appearance = profile->GetStoredAppearance();
            }
            if (appearance) {
                // The gender chosen in the form shapes the appearance of a new account only; an
                // edit leaves it alone. The serialized text stored below is what CollectProperties
                // later sends to the server.
                if (!mEditMode)
                    appearance->SetGender(gender);
                profile->SetOnlineAppearance(appearance->GetSerializedString());
            }
            profile->SetRegistered(true);
            if (Protocol* protocol = RegistrationProtocol())
                protocol->OnConnectionState(true);
            profile->SetLoginOk(true);
            // An empty password must not overwrite the stored one.
            if (!mRegistration->GetAccountExtras().password.IsEmpty())
                profile->SetPassword(mRegistration->GetAccountExtras().password);
            profile->SetMature(adult);
            config->Save();
        }
    }
    // Opened in place of the inherited ResponseDone, so the player gets to see the message that
    // ResponseOkay chose.
    OpenMainDialog("messagebox", 1, -1, true);
}

// ---- fetching the account data

void StateGetRegisterData::OnActivation(StateMachineState* previous)
{
    // Names the form as the state to go on to and the previous state as the other way out. The
    // form recognises its edit mode by finding this state as its predecessor.
    MenuModeBase* menu = OwningMenu(this);
    SetNextStates(menu != nullptr ? menu->GetRegistration() : nullptr, dynamic_cast<ModeState*>(previous));
    ModeStateNetwork::OnActivation(previous);
}

void StateGetRegisterData::Send()
{
    AddCommand(new CommandGetRegisterData(this));
    ModeStateNetwork::Send();
}

void StateGetRegisterData::ResponseOkay(ProtocolCommand* command)
{
    // Kept in this state, because the form fetches the data from here during its own activation.
    if (auto* answer = dynamic_cast<CommandGetRegisterData*>(command))
        mData = answer->GetRegistrationData();
}

void StateGetRegisterData::ResponseDone()
{
    // The protocol learns whether the exchange worked before the inherited ResponseDone runs,
    // which may leave this state.
    if (Protocol* protocol = RegistrationProtocol())
        protocol->OnConnectionState(!IsErrorShown());
    if (ProfileConfig* config = RunningProfileConfig())
        config->Save();
    ModeStateNetwork::ResponseDone();
}

} // namespace Menu
} // namespace Ro3
