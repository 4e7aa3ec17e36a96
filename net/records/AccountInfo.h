#pragma once
// The player's balances as the login answer gives them: action points and credits.
#include "core/objects/Object.h"

#include <cstdint>

namespace Ro3 {

class AccountInfo : public Object {
    RO3_DECLARE_RTTI
public:
    AccountInfo() : mActionPoints(0), mCredits(0) {}

    virtual int32_t GetActionPoints() const { return mActionPoints; }
    virtual void SetActionPoints(int32_t value) { mActionPoints = value; }
    virtual int32_t GetCredits() const { return mCredits; }
    virtual void SetCredits(int32_t value) { mCredits = value; }

private:
    int32_t mActionPoints;
    int32_t mCredits;
};

} // namespace Ro3
