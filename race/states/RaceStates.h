#pragma once
// The engine's race states, one class per state with its type record: the
// states a race mode registers and changes or pushes to. The running race's
// states live here; the menus, results and server talk around a run live in
// race/menus/, the video race's menu in race/video/.
#include "app/modes/ModeState.h"
#include "modestates/NetworkStates.h"
#include "race/menus/GhostMenuStates.h"
#include "race/menus/MatchStates.h"
#include "race/menus/PauseStates.h"
#include "race/menus/StateDisqualified.h"
#include "race/menus/StateFinished.h"
#include "race/menus/StateGetGhost.h"
#include "race/menus/StateLobby.h"
#include "race/menus/StateNewGame.h"
#include "race/menus/StateReady.h"
#include "race/menus/StateSaveRace.h"
#include "race/menus/StateSendGame.h"
#include "race/menus/StateStartMenu.h"
#include "race/states/StateRacing.h"
#include "race/states/StateReplay.h"
#include "race/states/StateStarting.h"
#include "race/video/StateVideoMenu.h"

