#pragma once
// One row of a ranking of recorded runs: the server's ghost rankings, the rows a
// race mode builds for its own and its ghosts' results, the finish lists of
// online races. Read from a row "(rank,name,time,value,edition)" or built from
// values; the extra number is never read from a row.
#include "core/text/String.h"
#include "net/records/CsvReaderWObject.h"

#include <cstdint>
#include <string>

namespace Ro3 {

class GhostRankInfo : public CsvReaderWObject {
    RO3_DECLARE_RTTI
public:
    GhostRankInfo();
    GhostRankInfo(int32_t rank, const std::wstring& playerName, int32_t time);
    GhostRankInfo(int32_t rank, const std::wstring& playerName, int32_t time, float value, const String& edition,
                  int32_t extra);

    // Rank, player name, time, value and edition, in this order; the extra
    // number keeps its value. Missing tokens read as the tokenizer gives them
    // (0 and empty texts).
    bool ReadLine(const std::wstring& text) override;

    virtual int32_t GetRank() const { return mRank; }
    virtual int32_t GetTime() const { return mTime; }
    virtual float GetValue() const { return mValue; }
    virtual int32_t GetExtra() const { return mExtra; }
    virtual const std::wstring& GetPlayerName() const { return mPlayerName; }
    virtual const String& GetEditionRef() const { return mEdition; }
    virtual void SetExtra(int32_t extra) { mExtra = extra; }
    virtual void SetPlayerName(const std::wstring& playerName) { mPlayerName = playerName; }
    virtual void SetRank(int32_t rank) { mRank = rank; }
    virtual void SetTime(int32_t time) { mTime = time; }
    virtual void SetValue(float value) { mValue = value; }
    virtual String GetEdition() const { return mEdition; }
    // Rank, time and value 0, empty texts, extra number -1.
    virtual void Reset();

private:
    int32_t mRank;
    std::wstring mPlayerName;
    int32_t mTime;
    float mValue;
    String mEdition;
    int32_t mExtra;
};

} // namespace Ro3
