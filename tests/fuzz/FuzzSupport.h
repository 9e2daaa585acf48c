#pragma once
// Shared by the fuzz targets (one translation unit each): a quiet trace log, since readers
// trace what they skip and a run feeds them millions of inputs, and a check that ends the
// run as a crash, so libFuzzer keeps the input that broke a reader's promise.

#include <cstdio>
#include <cstdlib>
#include <string>

#include "runtime/Error.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    rt::setTraceSink(nullptr);
    return 0;
}

namespace fuzz {

[[noreturn]] inline void fail(const std::string& what) {
    std::fprintf(stderr, "fuzz check failed: %s\n", what.c_str());
    std::abort();
}

inline void check(bool ok, const char* what) {
    if (!ok) fail(what);
}

} // namespace fuzz
