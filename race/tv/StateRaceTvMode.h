#pragma once
// What the TV mode's menu and its get-ghost jobs share: the type record both
// derive from and the way to their TV race mode.
#include "modestates/ModeStateBase.h"

namespace Ro3 {

class RaceTvMode;

class StateRaceTvMode : public ModeStateBase {
    RO3_DECLARE_RTTI
public:
    // The owning mode when it is a TV race mode, else null.
    RaceTvMode* GetTvMode() const;
};

} // namespace Ro3
