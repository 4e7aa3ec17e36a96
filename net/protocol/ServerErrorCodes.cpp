#include "net/protocol/ServerErrorCodes.h"

namespace Ro3 {

namespace {

const wchar_t* const kNames[kLastKnownErrorCode + 1] = {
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

} // namespace

std::wstring GetServerErrorName(int32_t code)
{
    if (code < 0 || code > kLastKnownErrorCode)
        return std::wstring();
    return kNames[code];
}

std::wstring GetServerErrorText(int32_t code, const std::wstring& message, bool known)
{
    if (!message.empty())
        return message;
    if (known && code >= 0 && code <= kLastKnownErrorCode)
        return kNames[code];
    return L"Error " + std::to_wstring(code);
}

} // namespace Ro3
