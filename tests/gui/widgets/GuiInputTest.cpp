#include "gui/widgets/GuiInput.h"

#include "core/system/LogCategories.h"
#include "gui/events/GuiEventObtainFocus.h"
#include "support/LogCapture.h"
#include "gui/widgets/WidgetTestSupport.h"
#include "core/text/TextConversion.h"
#include "gui/fonts/FontTestSupport.h"
#include "gui/widgets/GuiButton.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>

namespace GuiInputTestLocal {

using namespace Ro3;
using namespace Ro3WidgetTest;

constexpr int32_t KEY_HOME = 26;
constexpr int32_t KEY_END = 27;
constexpr int32_t KEY_LEFT = 14;
constexpr int32_t KEY_DELETE = 31;

// An input of the given attributes, focused in its dialog, so that it takes typed keys.
struct InputFixture {
    explicit InputFixture(const std::string& attributes)
        : text("<gui><dialog id='d' direction='layered' halign='left' valign='top'><input id='i' x='0.1' y='0.1' "
               "absWidth='0.5' " +
               attributes + "/></dialog></gui>"),
          scope(text.c_str())
    {
        dialog = scope.Build("d");
        input = dialog != nullptr ? scope.Find<GuiInput>(dialog, "i") : nullptr;
        if (input == nullptr)
            return;
        input->TakeFocus();
        GuiEventObtainFocus focus;
        input->OnGuiEvent(&focus);
    }
    // Types the characters one by one; the value after.
    std::wstring TypeText(const std::wstring& characters)
    {
        for (wchar_t c : characters)
            input->OnInputEvent(Type(c).Get());
        return input->GetText();
    }

    std::string text;
    WidgetScope scope;
    GuiDialog* dialog = nullptr;
    GuiInput* input = nullptr;
};

TEST(GuiInput, EachTypeAcceptsItsCharactersWhenTyped)
{
    struct Case {
        const char* attributes;
        const wchar_t* typed;
        const wchar_t* value;
    };
    const Case cases[] = {
        {"type='text'", L"a b\x1f\x7f\x00e9", L"a b\x7f\x00e9"},
        {"type='number'", L"a7-1.", L"71"},
        {"type='ascii'", L"A~\x00e9\x1f", L"A~"},
        {"type='alphanum'", L"aZ9 _-", L"aZ9"},
        {"type='email'", L"a.b@c_d-e!", L"a.b@c_d-e"},
        {"type='alphanum2'", L"a b-c_", L"a b-c"},
        {"type='letters'", L"a\"b&c'd\\e", L"abcde"},
        {"type='nickname'", L"ab_1-c", L"ab_1c"},
        {"type='streetnumber'", L"12/3a", L"12/3"},
        // The type's filter gives way to a charset of its own.
        {"type='number' charset='ab'", L"a7bc", L"ab"},
        // time: digits, one ":" and one "."
        {"type='time'", L"1:2:3.4.5", L"1:23.45"},
        // time-ms: up to 4 digits before ":", 2 after it, "." only after ":", 3 after the "."
        {"type='time-ms'", L"12345", L"1234"},
        {"type='time-ms'", L"1.:234.5678", L"1:23.567"},
        // No leading space or tab, no second space in a row.
        {"type='text'", L" \ta  b", L"a b"},
        // size 3: the fourth character is refused.
        {"size='3'", L"abcd", L"abc"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.attributes);
        InputFixture fixture(c.attributes);
        ASSERT_NE(fixture.input, nullptr);
        EXPECT_EQ(fixture.TypeText(c.typed), c.value);
    }
}

TEST(GuiInput, TheLengthIsValidBetweenMinsizeAndSize)
{
    struct Case {
        const char* attributes;
        const wchar_t* typed;
        bool valid;
    };
    const Case cases[] = {{"size='3' minsize='2'", L"a", false}, {"size='3' minsize='2'", L"ab", true},
                          {"size='3' minsize='2'", L"abc", true}, {"size='0'", L"", true},
                          {"size='0'", L"a", false}};
    for (const Case& c : cases) {
        InputFixture fixture(c.attributes);
        fixture.TypeText(c.typed);
        EXPECT_EQ(fixture.input->IsLengthValid(), c.valid) << c.attributes << " " << fixture.input->GetText().size();
    }
}

TEST(GuiInput, APasswordShowsItsMaskAndNeverReachesTheCaptionOrTheLog)
{
    LogCapture log(gLogGui);
    for (const char* type : {"type='password'", "type='password2'"}) {
        InputFixture fixture(type);
        fixture.TypeText(L"s3c");
        EXPECT_EQ(fixture.input->GetText(), L"s3c");
        EXPECT_EQ(fixture.input->GetDisplayText(), L"***");
        EXPECT_EQ(fixture.input->GetShownText(), L"***");
        EXPECT_EQ(fixture.input->GuiText::GetText(), L"***");
    }
    EXPECT_FALSE(log.Contains("s3c"));
}

TEST(GuiInput, EditingKeysMoveTheCaretAndChangesAreReportedOnlyWhenTheyHappen)
{
    InputFixture fixture("");
    fixture.TypeText(L"abc");
    EXPECT_EQ(fixture.scope.listener.actions.size(), 3u);
    fixture.input->OnInputEvent(Type(0, KEY_LEFT).Get());
    EXPECT_EQ(fixture.input->GetCaret(), 2);
    fixture.TypeText(L"X");
    EXPECT_EQ(fixture.input->GetText(), L"abXc");
    fixture.input->OnInputEvent(Type(0, KEY_HOME).Get());
    EXPECT_EQ(fixture.input->GetCaret(), 0);
    const size_t before = fixture.scope.listener.actions.size();
    // Backspace at the start and delete at the end change nothing and report nothing.
    fixture.input->OnInputEvent(Type(8).Get());
    fixture.input->OnInputEvent(Type(0, KEY_END).Get());
    fixture.input->OnInputEvent(Type(0, KEY_DELETE).Get());
    EXPECT_EQ(fixture.input->GetText(), L"abXc");
    EXPECT_EQ(fixture.scope.listener.actions.size(), before);
    fixture.input->OnInputEvent(Type(8).Get());
    fixture.input->OnInputEvent(Type(0, KEY_HOME).Get());
    fixture.input->OnInputEvent(Type(0, KEY_DELETE).Get());
    EXPECT_EQ(fixture.input->GetText(), L"bX");
    EXPECT_EQ(fixture.scope.listener.actions.size(), before + 2);
}

TEST(GuiInput, KeysReachTheFieldOnlyWhileItHoldsTheKeyboard)
{
    InputFixture fixture("");
    fixture.dialog->SetMark(nullptr);
    EXPECT_FALSE(fixture.input->HasInputFocus());
    fixture.TypeText(L"ab");
    EXPECT_EQ(fixture.input->GetText(), L"");
}

TEST(GuiInput, NoValueGrowsPastItsBoundWhateverTheSize)
{
    InputFixture fixture("size='0'");
    fixture.TypeText(std::wstring(GuiInput::MAX_LENGTH + 50, L'x'));
    EXPECT_EQ(fixture.input->GetText().size(), static_cast<size_t>(GuiInput::MAX_LENGTH));
    fixture.input->SetText(std::wstring(5000, L'y'), false);
    EXPECT_EQ(fixture.input->GetText().size(), static_cast<size_t>(GuiInput::MAX_LENGTH));
    EXPECT_EQ(fixture.input->GetCaret(), GuiInput::MAX_LENGTH);
}

// A value wider than its field: while the field has the focus it shows the
// caret's neighbourhood (the end, as the caret stands there after typing);
// without the focus, before it came and after it went, the value's start.
TEST(GuiInput, AFieldWithoutTheFocusShowsTheStartOfALongValue)
{
    CaptionScope scope("<gui fontName='sans' fontSize='0.03'><color id='text' rgb='FFFFFFFF'/>"
                       "<font id='sans' normal='DejaVuSans' bold='DejaVuSans-Bold'/>"
                       "<dialog id='d' width='0.6' halign='left' valign='top'><layout>"
                       "<button id='back' absWidth='0.2'/><input id='name' absWidth='0.25' aspect='6' size='64'/>"
                       "</layout></dialog></gui>",
                       Ro3Test::DejaVuFolder());
    GuiDialog* dialog = scope.Build("d");
    ASSERT_NE(dialog, nullptr);
    auto* input = scope.Find<GuiInput>(dialog, "name");
    auto* back = scope.Find<GuiButton>(dialog, "back");
    ASSERT_NE(input, nullptr);
    ASSERT_NE(back, nullptr);
    const std::wstring value = L"Rosalind Oberhofer-Wasserfallner of Upper Gurgl";
    const auto begins = [&value](const std::wstring& shown) { return value.compare(0, shown.size(), shown) == 0; };
    const auto ends = [&value](const std::wstring& shown) {
        return value.compare(value.size() - shown.size(), shown.size(), shown) == 0;
    };
    input->SetText(value, false);
    ASSERT_LT(input->GetShownText().size(), value.size()) << "the value must be wider than the field";
    EXPECT_FALSE(input->GetShownText().empty());
    EXPECT_TRUE(begins(input->GetShownText())) << Utf8FromWide(input->GetShownText());
    dialog->SetFocusButton(input);
    EXPECT_TRUE(ends(input->GetShownText())) << Utf8FromWide(input->GetShownText());
    EXPECT_FALSE(begins(input->GetShownText())) << Utf8FromWide(input->GetShownText());
    dialog->SetFocusButton(back);
    EXPECT_TRUE(begins(input->GetShownText())) << Utf8FromWide(input->GetShownText());
}

TEST(GuiInput, GetIntReadsTheLeadingDigits)
{
    InputFixture fixture("");
    const std::pair<const wchar_t*, int32_t> cases[] = {
        {L"123abc", 123}, {L"abc", 0}, {L"", 0}, {L"99999999999", INT32_MAX}};
    for (const auto& c : cases) {
        fixture.input->SetText(c.first, false);
        EXPECT_EQ(fixture.input->GetInt(), c.second) << std::string(c.first, c.first + wcslen(c.first));
    }
}

} // namespace GuiInputTestLocal
