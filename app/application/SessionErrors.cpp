#include "app/application/SessionErrors.h"

#include "app/application/Application.h"
#include "app/application/GuiStackAccess.h"
#include "app/application/ProtocolAccess.h"
#include "app/system/System.h"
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
        guiStack->SetTokenText("networkbox_message", message);
        return true;
    }
    ProtocolAccess* protocol = system != nullptr ? system->GetProtocol() : nullptr;
    const wchar_t* name = GetSessionErrorName(errorCode);
    if (protocol != nullptr && protocol->IsHttpProtocol() && protocol->IsKnownErrorCode(errorCode) &&
        name != nullptr) {
        guiStack->SetTokenText("networkbox_message", name);
        return true;
    }
    wchar_t text[kErrorTextChars];
    std::swprintf(text, kErrorTextChars, L"Error %d", errorCode);
    guiStack->SetTokenText("networkbox_message", text);
    return false;
}

} // namespace Ro3
