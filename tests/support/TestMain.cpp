// The main of every test program: headless SDL and GL by default and leak suppressions for
// system libraries only (drivers and runtimes we do not own), whether the program runs
// under ctest or alone.

#include <cstdlib>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

extern "C" const char* __lsan_default_suppressions() {
    return "leak:add_to_global_resize\n" // the dynamic loader's tables of GL driver modules
           "leak:_dl_map_object_deps\n"
           "leak:_dl_resize_dtv\n" // the loader's thread-local table, regrown by a plugin libVLC loads
           "leak:libGLX\n"
           "leak:libGL.so\n"
           "leak:libEGL\n"
           "leak:libgallium\n"
           "leak:swrast_dri\n"
           "leak:libLLVM\n"
           "leak:libdbus\n"
           "leak:libSDL2\n"
           "leak:libX11\n"
           "leak:libfontconfig\n"
           "leak:libvlc\n"
           "leak:libpulse\n"
           "leak:libasound\n"
           "leak:libsrt\n" // load-time tables of libraries libavformat links (the video pack tests)
           "leak:libglib-2.0\n";
}

// An undefined behaviour stops a test at a trap instruction in the sanitized GCC tree: the
// sanitizer's signal handler prints the stack, with file and line, and fails the program.
extern "C" const char* __asan_default_options() {
    return "handle_sigill=1";
}

// Thread-local storage is not scanned: the leak checker's tracer crashes on the GL driver's
// thread-local blocks at exit. Our code keeps no heap objects reachable only from there.
extern "C" const char* __lsan_default_options() {
    return "use_tls=0";
}

int main(int argc, char** argv) {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    testing::InitGoogleMock(&argc, argv);
    return RUN_ALL_TESTS();
}
