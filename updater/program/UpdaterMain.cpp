// The updater program: the run helper around the updater's start function,
// with the engine log "watchdog.log", no run-once lock of the helper's own
// (the application takes its own per game and edition) and a watchdog server
// as the services object, so that the game runs as its watched child.
#include "app/startup/RunMain.h"
#include "updater/WinUpdaterApplication.h"

int main() { return Ro3::RunMain(Ro3::RunUpdater, "watchdog.log", nullptr, true); }
