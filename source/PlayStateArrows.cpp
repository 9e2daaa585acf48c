// The receptor rows.

#include "source/PlayState.h"

void PlayState::generateStaticArrows(Int) {}

void PlayState::appearStaticArrows() {}
