#pragma once
// One player's recording of a match: the player id and three texts (settings,
// appearance, input data). Saved through its class attributes "PlayerId",
// "Settings", "Appearance" and "InputData".
#include "core/text/String.h"
#include "net/records/CsvReaderWObject.h"

#include <cstdint>
#include <string>

namespace Ro3 {

class MatchReplayPlayer : public CsvReaderWObject {
    RO3_DECLARE_RTTI
public:
    MatchReplayPlayer();

    bool ReadLine(const std::wstring& text) override;

    virtual int32_t GetPlayerId() const { return mPlayerId; }
    virtual const String& GetSettings() const { return mSettings; }
    virtual const String& GetAppearance() const { return mAppearance; }
    virtual const String& GetInputData() const { return mInputData; }

    static void DeclareAttributes();

private:
    int32_t mPlayerId;
    String mSettings;
    String mAppearance;
    String mInputData;
};

} // namespace Ro3
