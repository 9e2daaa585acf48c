#include "platform/app/MessageBox.h"
#include "runtime/Error.h"

int main() {
    app::installFatalHandler();
    return rt::runGuarded([] {
        TRACE("tuvolo: no screen yet");
        return 0;
    });
}
