#pragma once
// One unchecked run as the server lists it for validation: the racer's nick, the
// final time, two extra values (-1 when the row has none), the credit, the
// ranking position and the race record as text.
#include "core/objects/Object.h"
#include "core/text/String.h"

#include <cstdint>
#include <string>

namespace Ro3 {

class ValidationJob : public Object {
    RO3_DECLARE_RTTI
public:
    ValidationJob() { Clear(); }

    virtual void Clear();
    virtual const std::wstring& GetNick() const { return mNick; }
    virtual const String& GetRaceDataText() const { return mRaceDataText; }
    virtual int32_t GetFinalTime() const { return mFinalTime; }
    virtual int32_t GetExtraA() const { return mExtraA; }
    virtual int32_t GetExtraB() const { return mExtraB; }
    virtual int32_t GetCredit() const { return mCredit; }
    virtual int32_t GetRankingPosition() const { return mRankingPosition; }
    virtual void SetNick(const std::wstring& nick) { mNick = nick; }
    virtual void SetRaceDataText(const String& text) { mRaceDataText = text; }
    virtual void SetFinalTime(int32_t value) { mFinalTime = value; }
    virtual void SetExtraA(int32_t value) { mExtraA = value; }
    virtual void SetExtraB(int32_t value) { mExtraB = value; }
    virtual void SetCredit(int32_t value) { mCredit = value; }
    virtual void SetRankingPosition(int32_t value) { mRankingPosition = value; }

private:
    std::wstring mNick;
    int32_t mFinalTime;
    int32_t mExtraA;
    int32_t mExtraB;
    int32_t mCredit;
    int32_t mRankingPosition;
    String mRaceDataText;
};

} // namespace Ro3
