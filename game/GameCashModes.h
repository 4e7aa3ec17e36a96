#pragma once
// The cash modes as the game runs them: the cash race and the cash
// validation, which open the menu after the frame (the menu closes the race
// mode under the running state).
#include "skier/cash/CashMode.h"
#include "skier/cash/CashValidationMode.h"

namespace Ro3 {

class GameCashMode : public CashMode {
    RO3_DECLARE_RTTI
public:
    void OpenMainMenu() override;
};

class GameCashValidationMode : public CashValidationMode {
    RO3_DECLARE_RTTI
public:
    void OpenMainMenu() override;
};

} // namespace Ro3
