/*
 * Keeps the updater window's state and gives its texts a console form: wide text becomes UTF-8 on
 * standard output, while error texts and formatted prints also reach the updater log. A derived
 * window calls these methods for the state they keep and when it has no display. The skip question
 * runs from OnButton through ConfirmSkip to the virtual AskOkCancel, and the owner is told to quit
 * only once the skip is confirmed. The free functions at the end find the window through a static
 * pointer, so callers need no window object.
 */
#include "updater/UpdaterWindow.h"

#include "core/text/TextConversion.h"
#include "updater/UpdaterApplication.h"
#include "updater/UpdaterLog.h"
#include "updater/UpdaterTexts.h"
#include "updater/UpdaterUtilities.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <cwchar>

namespace Ro3 {

std::atomic<bool> UpdaterWindow::gVisible{false};
UpdaterWindow* UpdaterWindow::gCurrent = nullptr;

namespace {
const wchar_t kDefaultTitle[] = L"Brenvik Updater";
} // namespace

UpdaterWindow::UpdaterWindow(UpdaterApplication* owner)
    : mOwner(owner), mProgress(0.0f), mTitle(kDefaultTitle), mQuit(false), mExitCode(0), mInitialised(false),
      mShowButton(true), mConfirmSkip(true)
{
    gCurrent = this;
}

UpdaterWindow::~UpdaterWindow()
{
    // A newer window may have taken the pointer over; destroying the older one must not clear it.
    if (gCurrent == this)
        gCurrent = nullptr;
}

bool UpdaterWindow::Init(int32_t /*instanceFlag*/, const String& /*commandLine*/, Watchdog* /*services*/,
                         const String& language, const String& appTitle, void* /*patchUpdater*/, bool showButton,
                         bool confirmSkip)
{
    if (mInitialised)
        return true;
    UpdaterLog("Application Initialization");
    mLanguage = language;
    mShowButton = showButton;
    mConfirmSkip = confirmSkip;
    mQuit = false;
    mInitialised = true;
    // A title "Abc" gives "Abc Brenvik Updater"; an empty one leaves the default title from the
    // constructor.
    if (!appTitle.IsEmpty())
        mTitle = WideFromUtf8(appTitle.GetText()) + L" " + kDefaultTitle;
    return true;
}

void UpdaterWindow::Close() { mQuit = true; }

void UpdaterWindow::WriteLine(const std::wstring& text)
{
    // Text and line end go out in one write, and the flush makes the line appear at once even when
    // standard output is a pipe, which is buffered in blocks.
    std::string utf8;
    WideToUtf8(utf8, text);
    utf8 += '\n';
    std::fwrite(utf8.data(), 1, utf8.size(), stdout);
    std::fflush(stdout);
}

void UpdaterWindow::SetStatusText(const std::wstring& text) { WriteLine(text); }

void UpdaterWindow::SetInfoText(const std::wstring& text) { WriteLine(text); }

void UpdaterWindow::SetProgress(float value)
{
    // NaN fails both comparisons and becomes 0.
    mProgress = value > 1.0f ? 1.0f : (value >= 0.0f ? value : 0.0f);
}

int32_t UpdaterWindow::Print(const wchar_t* format, ...)
{
    wchar_t buffer[kPrintLimit + 1];
    va_list arguments;
    va_start(arguments, format);
    const int result = std::vswprintf(buffer, kPrintLimit + 1, format, arguments);
    va_end(arguments);
    // vswprintf gives -1 when the text does not fit; what it wrote is kept, cut.
    buffer[kPrintLimit] = 0;
    const std::wstring text(buffer);
    (void)result;
    if (text.empty())
        return 0;
    UpdaterLogWide(text);
    if (gVisible) {
        std::string utf8;
        WideToUtf8(utf8, text);
        std::fwrite(utf8.data(), 1, utf8.size(), stdout);
        std::fflush(stdout);
    }
    // Counts wide characters of the text that was kept, not UTF-8 bytes and not vswprintf's
    // result.
    return static_cast<int32_t>(text.size());
}

std::wstring UpdaterWindow::SystemErrorText(int code)
{
    char buffer[256];
    // The GNU strerror_r returns the text, which may not be the buffer.
    const char* text = strerror_r(code, buffer, sizeof(buffer));
    return text != nullptr ? ToWide(text) : std::wstring();
}

void UpdaterWindow::AppendLastError(std::wstring& text)
{
    // errno is copied first, because the calls below may change it.
    const int code = errno;
    const std::wstring system = SystemErrorText(code);
    if (!system.empty()) {
        text += system;
        return;
    }
    // Code 5 becomes "0x00000005", ten characters and the terminator, so 16 are enough.
    wchar_t hex[16];
    std::swprintf(hex, 16, L"0x%08x", static_cast<unsigned>(code));
    text += hex;
}

// The flag is static: it holds for the process, not for one window.
void UpdaterWindow::SetVisible(bool visible) { gVisible = visible; }

void UpdaterWindow::ShowMessage(const String& text, bool /*errorIcon*/) { WriteLine(WideFromUtf8(text.GetText())); }

void UpdaterWindow::LastErrorMessage(const std::wstring& text)
{
    // Taken before the log call, which may itself set errno.
    const int code = errno;
    UpdaterLog("LastErrorMessage()");
    const std::wstring message = SystemErrorText(code) + L"\n" + text;
    WriteLine(message);
    UpdaterLogWide(message);
}

// False means the skip is refused, so in the console OnButton asks the owner to quit only when
// mConfirmSkip is off.
bool UpdaterWindow::AskOkCancel(const std::wstring& /*caption*/, const std::wstring& /*question*/) { return false; }

bool UpdaterWindow::ConfirmSkip()
{
    if (!mConfirmSkip)
        return true;
    UpdaterTexts& texts = UpdaterTexts::Instance();
    const std::wstring caption = texts.Get("skip updater", texts.GetCurrentLanguage());
    const std::wstring question = texts.Get("skip updater warning", texts.GetCurrentLanguage());
    // The owner is put on hold before the question, which may block, and released after either
    // answer.
    if (mOwner != nullptr)
        mOwner->SetNoWait(true);
    const bool ok = AskOkCancel(caption, question);
    if (mOwner != nullptr)
        mOwner->SetNoWait(false);
    return ok;
}

void UpdaterWindow::OnButton()
{
    // The question comes first, so it is asked even when there is no owner to tell.
    if (ConfirmSkip() && mOwner != nullptr)
        mOwner->RequestQuit();
}

void ShowUpdaterMessage(const String& text, bool errorIcon)
{
    if (UpdaterWindow* window = UpdaterWindow::GetCurrent())
        window->ShowMessage(text, errorIcon);
}

void ShowUpdaterLastError(const std::wstring& text)
{
    // The call is virtual, so a graphical window decides itself how to show the error.
    if (UpdaterWindow* window = UpdaterWindow::GetCurrent()) {
        window->LastErrorMessage(text);
        return;
    }
    char buffer[256];
    const std::wstring message = ToWide(strerror_r(errno, buffer, sizeof(buffer))) + L"\n" + text;
    UpdaterLogWide(message);
}

} // namespace Ro3
