#include "platform/app/TerminateSignal.h"
#include "source/ApplicationMain.h"

namespace {

// Before the libraries' constructors run (they take a tenth of a second of the start): a
// terminate signal from then on asks the game to end as any other does, never ends it by the
// signal's default.
void takeTheSignalsOver(int, char**, char**) {
    app::TerminateSignals::takeOverForTheProcess();
}

[[gnu::used, gnu::section(".preinit_array")]] void (*takeTheSignalsOverFirst)(int, char**,
                                                                              char**) = &takeTheSignalsOver;

} // namespace

int main() {
    ApplicationMain::run();
}
