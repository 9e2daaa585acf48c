#include "source/TitleState.h"

RT_REFLECT(TitleState, "TitleState", NxState) {
    r.factory();
}
