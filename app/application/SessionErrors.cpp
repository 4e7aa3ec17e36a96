#include "app/application/SessionErrors.h"

#include "app/application/Application.h"
#include "app/application/GuiStackAccess.h"
#include "app/application/ProtocolAccess.h"
#include "app/system/System.h"
#include "app/text/StringTable.h"
#include "core/system/Log.h"

#include <cwchar>

namespace Ro3 {

namespace {

const wchar_t* const kErrorNames[kSessionErrorCodeCount] = {
    L"ERROR_OK",
    L"ERROR_NOTAUTHORIZED",
    L"ERROR_NEWSESSIONID",
    L"ERROR_INVALIDVERSION",
    L"ERROR_WRONGNICKNAME",
    L"ERROR_WRONGPASSWORD",
    L"ERROR_ILLEGALTIMESTAMP",
    L"ERROR_WRONGARGUMENTS",
    L"ERROR_INTERNALERROR",
    L"ERROR_EXTERNALERROR",
    L"ERROR_MULTIPLEACCESS",
    L"ERROR_SEASONOVER",
    L"ERROR_INVALIDEDITION",
    L"ERROR_INVALIDCREDIT",
    L"ERROR_NOTOURNAMENT",
    L"ERROR_WRONGCOMMAND",
    L"ERROR_WRONGPACKETHASH",
};

constexpr int32_t kInvalidVersion = 3;
constexpr size_t kErrorTextChars = 64;

} // namespace

const wchar_t* GetSessionErrorName(int32_t errorCode)
{
    if (errorCode < 0 || errorCode >= kSessionErrorCodeCount)
        return nullptr;
    return kErrorNames[errorCode];
}

std::wstring PlayerErrorText(const std::wstring& serverText)
{
    static const std::wstring kPrefix = L"ERROR_";
    if (serverText.size() <= kPrefix.size() || serverText.compare(0, kPrefix.size(), kPrefix) != 0)
        return serverText;
    std::string key;
    for (wchar_t c : serverText) {
        if (!((c >= L'A' && c <= L'Z') || (c >= L'0' && c <= L'9') || c == L'_'))
            return serverText;
        key.push_back(static_cast<char>(c));
    }
    System* system = GetSystem();
    StringTable* table = system != nullptr ? system->GetStringTable() : nullptr;
    std::wstring text;
    if (table == nullptr || !table->GetString(text, String(key.c_str())) || text.empty())
        return serverText;
    return text;
}

bool HandleSessionError(GuiStackAccess* guiStack, int32_t errorCode, String& dialogName,
                        const std::wstring& message)
{
    if (guiStack == nullptr) {
        LogError("HandleSessionError: GuiStack == NULL");
        return false;
    }
    dialogName = "networkbox";
    System* system = GetSystem();
    Application* application = system != nullptr ? system->GetApplication() : nullptr;
    if (errorCode == kInvalidVersion && application != nullptr)
        application->ClearVersionHash();
    if (!message.empty()) {
        // A code word the string table knows shows the table's text; anything
        // else is the server's own text, shown as sent.
        const std::wstring shown = PlayerErrorText(message);
        if (shown == message)
            guiStack->SetPlainTokenText("networkbox_message", message);
        else
            guiStack->SetTokenText("networkbox_message", shown);
        return true;
    }
    ProtocolAccess* protocol = system != nullptr ? system->GetProtocol() : nullptr;
    const wchar_t* name = GetSessionErrorName(errorCode);
    if (protocol != nullptr && protocol->IsHttpProtocol() && protocol->IsKnownErrorCode(errorCode) &&
        name != nullptr) {
        guiStack->SetTokenText("networkbox_message", PlayerErrorText(name));
        return true;
    }
    wchar_t text[kErrorTextChars];
    std::swprintf(text, kErrorTextChars, L"Error %d", errorCode);
    guiStack->SetTokenText("networkbox_message", text);
    return false;
}

} // namespace Ro3
