#include "platform/app/MessageBox.h"
#include "runtime/Error.h"
#include "source/ApplicationMain.h"

int main() {
    app::installFatalHandler();
    return rt::runGuarded(ApplicationMain::main);
}
