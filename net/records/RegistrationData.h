#pragma once
// An account's registration record: the texts the registration form holds, the
// country and location numbers and the female flag.
#include <cstdint>
#include <string>

namespace Ro3 {

struct RegistrationData {
    std::wstring firstName;
    std::wstring lastName;
    std::wstring email;
    std::wstring birthYear;
    std::wstring birthMonth;
    std::wstring birthDay;
    std::wstring street;
    std::wstring streetNumber;
    std::wstring place;
    std::wstring zipCode;
    std::wstring infoMode;
    std::wstring optionalFields;
    int32_t country = 0;
    int32_t location = 0;
    bool female = false;

    // Splits "year-month-day" into the three birth fields; with fewer parts the
    // last part fills the fields after it.
    void SetBirthday(const std::wstring& text);
};

} // namespace Ro3
