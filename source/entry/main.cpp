#include "source/ApplicationMain.h"

int main() {
    ApplicationMain::run();
}
