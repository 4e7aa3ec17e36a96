#pragma once
// A player as answers name one: nick, edition and country, read from a row
// "(nick,edition,country)". Saved through its class attributes "Nick",
// "Edition" and "Country".
#include "core/text/String.h"
#include "net/records/CsvReaderWObject.h"

#include <cstdint>
#include <string>

namespace Ro3 {

class PlayerInfo : public CsvReaderWObject {
    RO3_DECLARE_RTTI
public:
    PlayerInfo();

    bool ReadLine(const std::wstring& text) override;

    virtual const std::wstring& GetNick() const { return mNick; }
    virtual void SetNick(const std::wstring& nick) { mNick = nick; }
    virtual const String& GetEdition() const { return mEdition; }
    virtual void SetEdition(const String& edition) { mEdition = edition; }
    virtual int32_t GetCountry() const { return mCountry; }
    virtual void SetCountry(int32_t country) { mCountry = country; }

    static void DeclareAttributes();

private:
    std::wstring mNick;
    String mEdition;
    int32_t mCountry;
};

// The UTF-8 form of a wide token, as the records keep narrow fields.
String NarrowFromToken(const std::wstring& token);

} // namespace Ro3
