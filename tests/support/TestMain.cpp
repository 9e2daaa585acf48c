// The main of every test program: a home of its own (tests/support/ProcessHome.h), headless SDL
// and GL by default, no session bus, and leak suppressions for what system libraries lose by
// themselves, whether the program runs under ctest or alone; the libraries a GL context brings in
// are kept loaded until the leak check, so that it can name them, and SDL's allocations are named
// by whom they are for.

#include <dlfcn.h>

#include <cstdlib>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/support/ProcessHome.h"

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
           // SDL's allocator, replaced in main() by named frames of ours: allocatedBySdl... for
           // its own blocks (madeBySdlForItsCaller..., the blocks it hands to us, stay reported).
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
// dispatch. Every block SDL allocates passes through the allocator it is given (sdlAllocate...),
// which names it by whom it is for: SDL itself (allocatedBySdl..., suppressed), or the caller of one
// of the entry points below that hand their caller a block or an object, made for us and ours to
// lose (madeBySdlForItsCaller..., reported like any block of ours). Neither is ever on the stack of
// a block our code allocates in a callback. The empty statement after each call keeps it a call of
// its own, so that the frame stays on the stack.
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
__attribute__((noinline)) void* madeBySdlForItsCaller(size_t size) {
    void* block = std::malloc(size);
    asm volatile("" ::: "memory");
    return block;
}
__attribute__((noinline)) void* madeBySdlForItsCallerZeroed(size_t count, size_t size) {
    void* block = std::calloc(count, size);
    asm volatile("" ::: "memory");
    return block;
}
__attribute__((noinline)) void* madeBySdlForItsCallerAgain(void* block, size_t size) {
    void* grown = std::realloc(block, size);
    asm volatile("" ::: "memory");
    return grown;
}

// Set on a thread while it is inside one of the entry points below; SDL's allocations on its own
// threads meanwhile are its own.
thread_local int insideAHandOver = 0;

struct HandOver {
    HandOver() { ++insideAHandOver; }
    ~HandOver() { --insideAHandOver; }
    HandOver(const HandOver&) = delete;
    HandOver& operator=(const HandOver&) = delete;
};

void* sdlAllocate(size_t size) {
    return insideAHandOver ? madeBySdlForItsCaller(size) : allocatedBySdl(size);
}
void* sdlAllocateZeroed(size_t count, size_t size) {
    return insideAHandOver ? madeBySdlForItsCallerZeroed(count, size) : allocatedBySdlZeroed(count, size);
}
void* sdlReallocate(void* block, size_t size) {
    return insideAHandOver ? madeBySdlForItsCallerAgain(block, size) : allocatedBySdlAgain(block, size);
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

// The entry points that hand their caller a block to free or an object to destroy that SDL keeps no
// list of, each standing in for SDL's own as above: what SDL allocates inside one of them on the
// calling thread is made for its caller. SDL's own calls go to its internal functions, never
// through these, so a block SDL makes for itself elsewhere stays its own. Inside them it also makes
// a few blocks it keeps, found reachable while it does (a pixel format it shares among surfaces);
// the one it keeps and then loses, a thread's table of thread-local values made with the thread's
// first error, is made beforehand, outside the hand-over, by asking for the thread's error.
#define SDL_HANDS_OVER(Result, name, parameters, arguments)                                                  \
    extern "C" Result name parameters {                                                                      \
        static const auto sdl = reinterpret_cast<decltype(&name)>(dlsym(RTLD_NEXT, #name));                  \
        SDL_GetError();                                                                                      \
        const HandOver handOver;                                                                             \
        return sdl arguments;                                                                                \
    }

// Blocks and text.
SDL_HANDS_OVER(void*, SDL_malloc, (size_t size), (size))
SDL_HANDS_OVER(void*, SDL_calloc, (size_t count, size_t size), (count, size))
SDL_HANDS_OVER(void*, SDL_realloc, (void* block, size_t size), (block, size))
SDL_HANDS_OVER(char*, SDL_strdup, (const char* text), (text))
SDL_HANDS_OVER(wchar_t*, SDL_wcsdup, (const wchar_t* text), (text))
SDL_HANDS_OVER(char*, SDL_iconv_string, (const char* to, const char* from, const char* text, size_t length),
               (to, from, text, length))
SDL_HANDS_OVER(char*, SDL_GetClipboardText, (), ())
#if SDL_VERSION_ATLEAST(2, 26, 0)
SDL_HANDS_OVER(char*, SDL_GetPrimarySelectionText, (), ())
#endif
SDL_HANDS_OVER(char*, SDL_GetBasePath, (), ())
SDL_HANDS_OVER(char*, SDL_GetPrefPath, (const char* organisation, const char* application),
               (organisation, application))
SDL_HANDS_OVER(SDL_Locale*, SDL_GetPreferredLocales, (), ())
SDL_HANDS_OVER(char*, SDL_GameControllerMapping, (SDL_GameController * controller), (controller))
SDL_HANDS_OVER(char*, SDL_GameControllerMappingForGUID, (SDL_JoystickGUID guid), (guid))
SDL_HANDS_OVER(char*, SDL_GameControllerMappingForIndex, (int index), (index))
SDL_HANDS_OVER(char*, SDL_GameControllerMappingForDeviceIndex, (int index), (index))
#if SDL_VERSION_ATLEAST(2, 0, 18)
SDL_HANDS_OVER(void*, SDL_GetWindowICCProfile, (SDL_Window * window, size_t* size), (window, size))
#endif
// Files and streams.
SDL_HANDS_OVER(void*, SDL_LoadFile, (const char* file, size_t* size), (file, size))
SDL_HANDS_OVER(void*, SDL_LoadFile_RW, (SDL_RWops * stream, size_t* size, int close), (stream, size, close))
SDL_HANDS_OVER(SDL_RWops*, SDL_RWFromFile, (const char* file, const char* mode), (file, mode))
#ifdef HAVE_STDIO_H
SDL_HANDS_OVER(SDL_RWops*, SDL_RWFromFP, (FILE * file, SDL_bool close), (file, close))
#endif
SDL_HANDS_OVER(SDL_RWops*, SDL_RWFromMem, (void* memory, int size), (memory, size))
SDL_HANDS_OVER(SDL_RWops*, SDL_RWFromConstMem, (const void* memory, int size), (memory, size))
SDL_HANDS_OVER(SDL_RWops*, SDL_AllocRW, (), ())
// Surfaces and palettes.
SDL_HANDS_OVER(SDL_Surface*, SDL_CreateRGBSurface,
               (Uint32 flags, int width, int height, int depth, Uint32 red, Uint32 green, Uint32 blue,
                Uint32 alpha),
               (flags, width, height, depth, red, green, blue, alpha))
SDL_HANDS_OVER(SDL_Surface*, SDL_CreateRGBSurfaceWithFormat,
               (Uint32 flags, int width, int height, int depth, Uint32 format),
               (flags, width, height, depth, format))
SDL_HANDS_OVER(SDL_Surface*, SDL_CreateRGBSurfaceFrom,
               (void* pixels, int width, int height, int depth, int pitch, Uint32 red, Uint32 green,
                Uint32 blue, Uint32 alpha),
               (pixels, width, height, depth, pitch, red, green, blue, alpha))
SDL_HANDS_OVER(SDL_Surface*, SDL_CreateRGBSurfaceWithFormatFrom,
               (void* pixels, int width, int height, int depth, int pitch, Uint32 format),
               (pixels, width, height, depth, pitch, format))
SDL_HANDS_OVER(SDL_Surface*, SDL_ConvertSurface,
               (SDL_Surface * surface, const SDL_PixelFormat* format, Uint32 flags), (surface, format, flags))
SDL_HANDS_OVER(SDL_Surface*, SDL_ConvertSurfaceFormat, (SDL_Surface * surface, Uint32 format, Uint32 flags),
               (surface, format, flags))
SDL_HANDS_OVER(SDL_Surface*, SDL_DuplicateSurface, (SDL_Surface * surface), (surface))
SDL_HANDS_OVER(SDL_Surface*, SDL_LoadBMP_RW, (SDL_RWops * stream, int close), (stream, close))
SDL_HANDS_OVER(SDL_Palette*, SDL_AllocPalette, (int colours), (colours))
// Sound.
SDL_HANDS_OVER(SDL_AudioSpec*, SDL_LoadWAV_RW,
               (SDL_RWops * stream, int close, SDL_AudioSpec* spec, Uint8** samples, Uint32* length),
               (stream, close, spec, samples, length))
SDL_HANDS_OVER(SDL_AudioStream*, SDL_NewAudioStream,
               (SDL_AudioFormat fromFormat, Uint8 fromChannels, int fromRate, SDL_AudioFormat toFormat,
                Uint8 toChannels, int toRate),
               (fromFormat, fromChannels, fromRate, toFormat, toChannels, toRate))
// Locks.
SDL_HANDS_OVER(SDL_mutex*, SDL_CreateMutex, (), ())
SDL_HANDS_OVER(SDL_sem*, SDL_CreateSemaphore, (Uint32 value), (value))
SDL_HANDS_OVER(SDL_cond*, SDL_CreateCond, (), ())

#undef SDL_HANDS_OVER
#endif

int main(int argc, char** argv) {
    if (!testsupport::ProcessHome::enter(std::string(TUVOLO_BUILD_DIR) + "/test-cache")) return 1;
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
    SDL_SetMemoryFunctions(sdlAllocate, sdlAllocateZeroed, sdlReallocate, std::free);
#endif
    testing::InitGoogleMock(&argc, argv);
    return RUN_ALL_TESTS();
}
