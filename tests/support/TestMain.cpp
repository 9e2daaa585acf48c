// The main of every test program: headless SDL and GL by default and leak suppressions for
// system libraries only (drivers and runtimes we do not own), whether the program runs
// under ctest or alone; the libraries those suppressions name are kept loaded until the leak
// check, so that it can name them.

#include <dlfcn.h>
#include <limits.h>

#include <cstdlib>
#include <string>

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

namespace {

// SDL and the GL vendor library load the GL driver, and SDL udev and D-Bus, when a window opens,
// and unload them when the last one closes: before the leak check at exit. A block one of them
// leaked is then reported from an unmapped module that no suppression above can match (the
// driver is built without frame pointers, so the stack stops at its first frame), and which
// blocks leak depends on the driver's point release. Loaded here for good, they stay mapped until
// the check, which then finds their blocks reachable from their own data or names them.
// Only programs that link SDL open windows; the rest start as fast as before.
void keepWindowLibrariesLoaded() {
    void* sdl = dlopen("libSDL2-2.0.so.0", RTLD_LAZY | RTLD_NOLOAD);
    if (!sdl) return;
    dlclose(sdl);
    constexpr int kKeep = RTLD_LAZY | RTLD_LOCAL | RTLD_NODELETE;
    for (const char* library : {"libudev.so.1", "libdbus-1.so.3"})
        dlopen(library, kKeep);
    // The driver is found where Mesa's loader looks: the folders LIBGL_DRIVERS_PATH names, else
    // the dri folder beside the vendor library. Every driver name is a link to one module, so
    // loading the software one keeps whichever the loader picks.
    void* vendor = dlopen("libEGL_mesa.so.0", kKeep);
    std::string folders;
    if (const char* path = std::getenv("LIBGL_DRIVERS_PATH")) {
        folders = path;
    } else {
        char origin[PATH_MAX] = {};
        if (!vendor || dlinfo(vendor, RTLD_DI_ORIGIN, origin) != 0) return;
        folders = std::string(origin) + "/dri";
    }
    size_t start = 0;
    while (start <= folders.size()) {
        size_t end = folders.find(':', start);
        if (end == std::string::npos) end = folders.size();
        const std::string folder = folders.substr(start, end - start);
        if (!folder.empty() && dlopen((folder + "/swrast_dri.so").c_str(), kKeep)) return;
        start = end + 1;
    }
}

} // namespace

int main(int argc, char** argv) {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    keepWindowLibrariesLoaded();
    testing::InitGoogleMock(&argc, argv);
    return RUN_ALL_TESTS();
}
