#include "runtime/Error.h"

int main() {
    return rt::runGuarded([] {
        TRACE("tuvolo: no screen yet");
        return 0;
    });
}
