// What every way out of the program does before the process goes: the quit
// (the shell's exit event) and the updater's restart alike.
#pragma once

#include "state/state.h"

namespace ivlora {

// Switches the desktop's banners back on if a focus phase or the test switch
// turned them off, then folds the write-ahead log into the database so the
// next start (perhaps of a new version) finds one file. With no state yet
// (setup never finished) only the banners. Nothing here fails outward.
void prepare_exit(AppState* st);

}  // namespace ivlora
