/*
 * Cuts a date text at its dashes into at most three parts and stores them as birth year, month and
 * day.
 */
#include "net/records/RegistrationData.h"

#include <vector>

namespace Ro3 {

void RegistrationData::SetBirthday(const std::wstring& text)
{
    std::vector<std::wstring> parts;
    size_t start = 0;
    while (parts.size() < 3) {
        const size_t dash = text.find(L'-', start);
        parts.push_back(text.substr(start, dash == std::wstring::npos ? std::wstring::npos : dash - start));
        if (dash == std::wstring::npos)
            break;
        start = dash + 1;
    }
    // The loop above pushes at least one part, so back() is valid even for an empty text; "1980-5"
    // gives 1980, 5 and 5.
    while (parts.size() < 3)
        parts.push_back(parts.back());
    birthYear = parts[0];
    birthMonth = parts[1];
    birthDay = parts[2];
}

} // namespace Ro3
