#include "net/protocol/ServerErrorCodes.h"

#include "app/application/SessionErrors.h"

namespace Ro3 {

// The names are the application's session-error names: one table for both.
static_assert(kSessionErrorCodeCount == kLastKnownErrorCode + 1);

std::wstring GetServerErrorName(int32_t code)
{
    const wchar_t* name = GetSessionErrorName(code);
    return name != nullptr ? std::wstring(name) : std::wstring();
}

std::wstring GetServerErrorText(int32_t code, const std::wstring& message, bool known)
{
    if (!message.empty())
        return message;
    if (known && code >= 0 && code <= kLastKnownErrorCode)
        return GetServerErrorName(code);
    return L"Error " + std::to_wstring(code);
}

} // namespace Ro3
