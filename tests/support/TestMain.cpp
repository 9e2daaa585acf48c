// The main of every test program: headless SDL and GL by default and leak suppressions for
// system libraries only (drivers and runtimes we do not own), whether the program runs
// under ctest or alone; the libraries a GL context brings in are kept loaded until the leak
// check, so that it can name them.

#include <dlfcn.h>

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

#if __has_include(<SDL.h>)
#include <SDL.h>
#include <link.h>

#include <string>
#include <vector>

namespace {

// SDL and the GL vendor library load the GL driver (and SDL udev and D-Bus) for a window and
// unload them when the last one closes: before the leak check at exit. A block one of them
// leaked is then reported from an unmapped module that no suppression above can match (the
// driver is built without frame pointers, so the stack stops at its first frame), and which
// blocks leak depends on the driver's point release. Kept loaded instead, they stay mapped until
// the check, which then finds their blocks reachable from their own data or names them.
void keepLoadedLibrariesLoaded() {
    std::vector<std::string> names; // opened after the walk, which holds the loader's lock
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* out) {
            if (info->dlpi_name && info->dlpi_name[0])
                static_cast<std::vector<std::string>*>(out)->push_back(info->dlpi_name);
            return 0;
        },
        &names);
    for (const std::string& name : names)
        dlopen(name.c_str(), RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
}

} // namespace

// Stands in for SDL's own (the test program comes first in the lookup order) so that whatever a
// GL context brought in is kept as soon as it exists; programs that never make one pay nothing.
extern "C" SDL_GLContext SDL_GL_CreateContext(SDL_Window* window) {
    using Create = SDL_GLContext (*)(SDL_Window*);
    static const auto sdlCreate = reinterpret_cast<Create>(dlsym(RTLD_NEXT, "SDL_GL_CreateContext"));
    SDL_GLContext context = sdlCreate ? sdlCreate(window) : nullptr;
    if (context) keepLoadedLibrariesLoaded();
    return context;
}
#endif

int main(int argc, char** argv) {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    testing::InitGoogleMock(&argc, argv);
    return RUN_ALL_TESTS();
}
