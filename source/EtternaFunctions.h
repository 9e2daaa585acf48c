#pragma once
// The accuracy curve: a weight between 1 and -5.5 for a hit's timing error, with the error
// function it needs (Abramowitz and Stegun 7.1.26, greatest error about 1.5e-7).

#include "runtime/Numbers.h"

class EtternaFunctions {
public:
    EtternaFunctions() = delete;

    static Float a1;
    static Float a2;
    static Float a3;
    static Float a4;
    static Float a5;
    static Float p;

    static Float erf(Float x);
    // The error keeps its sign: every early hit weighs 1.
    static Float wife3(Float maxms, Float ts);
};
