// The main of every test program: headless SDL and GL by default, no session bus, and leak
// suppressions for what system libraries lose by themselves, whether the program runs under ctest
// or alone; the libraries a GL context brings in are kept loaded until the leak check, so that it
// can name them.

#include <dlfcn.h>

#include <cstdlib>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

// Suppressions name the blocks a system library loses by itself, never a library that runs code
// of ours. A "leak:" pattern matches any frame of an allocation's stack, its function, file or
// module, so a pattern naming such a library's module, or a frame of it that calls us, would also
// hide a block our code allocates in a callback the library makes: the mixer on SDL's audio
// thread, an SDL event watch, the X11 error handlers, libVLC's and libav's log callbacks. Those
// libraries are matched by the one frame that allocates for them alone, their allocator, which
// calls nothing of ours; or by nothing, where they lose nothing of their own.
extern "C" const char* __lsan_default_suppressions() {
    // The dynamic loader's tables, grown as a library is opened (the GL driver's modules, the
    // plugins libVLC opens) or a thread's table of thread-local blocks as it is first used; these
    // functions only allocate.
    return "leak:add_to_global_resize\n"
           "leak:_dl_map_object_deps\n"
           "leak:_dl_resize_dtv\n"
           // SDL's allocator, replaced in main() by named frames of ours (allocatedBySdl...).
           "leak:allocatedBySdl\n"
           // GLib's allocator: the slice tables its constructor makes for the thread that loads it
           // (libraries the test programs link bring it in; nothing of ours calls it).
           "leak:g_malloc0\n"
           // Whole modules, each safe since it never calls code of ours, so its frames are never
           // below one of ours: the GL driver (the vendor library, Mesa's gallium driver and LLVM,
           // which compiles its shaders; we give it no debug callback, and its threads run its own
           // work only). Kept loaded (below), its blocks are mostly found reachable; which of them
           // leak depends on its point release, and its frames carry no names to narrow this to.
           "leak:libGLX\n"
           "leak:libGL.so\n"
           "leak:libEGL\n"
           "leak:libgallium\n"
           "leak:swrast_dri\n"
           "leak:libLLVM\n"
           // The tables libsrt's constructors make when libavformat loads it (the video pack tests):
           // nothing of ours calls it or is called by it, and its frames carry no names.
           "leak:libsrt\n";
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

// SDL's allocator, named. SDL is built without symbols: none of its frames has a name a
// suppression could match, and its module is below our frames on its audio thread and in its event
// dispatch. Every block SDL allocates for itself passes through the allocator it is given, so these
// frames name all of them, whatever its release allocates, and are never on the stack of a block
// our code allocates in a callback. (A block SDL hands to its caller, the clipboard's text, is made
// here too: a leak of it would go unreported.) The empty statement after each call keeps it a call
// of its own, so that the frame stays on the stack.
__attribute__((noinline)) void* allocatedBySdl(size_t size) {
    void* block = std::malloc(size);
    asm volatile("" ::: "memory");
    return block;
}
__attribute__((noinline)) void* allocatedBySdlZeroed(size_t count, size_t size) {
    void* block = std::calloc(count, size);
    asm volatile("" ::: "memory");
    return block;
}
__attribute__((noinline)) void* allocatedBySdlAgain(void* block, size_t size) {
    void* grown = std::realloc(block, size);
    asm volatile("" ::: "memory");
    return grown;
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
    // A session bus that is never there, over whatever the shell has. With none named and a
    // DISPLAY, libdbus (which SDL opens at its start) looks for one through X11 and, finding none,
    // loses a block that no suppression can name without hiding ours: its allocator ends in a jump,
    // so the allocating frame is an internal function without a name (where the fast unwinder
    // stops), and its module runs SDL's D-Bus handlers, which push events to our event watches.
    // This address fails at once, in libdbus as in sd-bus, and SDL then leaves D-Bus alone (the
    // system bus too): the verdict is the same on a desktop, over `ssh -X` and under xvfb-run, and
    // no test reaches the desktop's services. A test that needs a bus starts its own and names it.
    setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/dev/null/no-session-bus", 1);
#if __has_include(<SDL.h>)
    // Before any call of SDL's, so that all it allocates is named.
    SDL_SetMemoryFunctions(allocatedBySdl, allocatedBySdlZeroed, allocatedBySdlAgain, std::free);
#endif
    testing::InitGoogleMock(&argc, argv);
    return RUN_ALL_TESTS();
}
