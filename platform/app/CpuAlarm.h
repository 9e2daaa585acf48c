#pragma once
// A one-shot alarm on the calling thread's CPU time: a POSIX timer on the thread's own CPU
// clock whose signal goes to that thread alone. It rings once the thread has used the armed
// time, by calling its function from the signal handler, on that thread, wherever the thread
// is: so the function must be async-signal-safe (set flags; nothing that allocates, locks or
// throws). System calls the signal interrupts are restarted. It bounds work that no count
// sees, such as a single script instruction over a very long string.

namespace app {

class CpuAlarm {
public:
    using Ring = void (*)();

    // Arms the calling thread's alarm to ring after ms of its CPU time, replacing one armed
    // before. False when the system gives the thread no such timer: then nothing rings.
    static bool arm(double ms, Ring ring);
    // Disarms the calling thread's alarm and gives the CPU time in ms used since it was armed
    // (the armed time once it rang); 0 when none was armed.
    static double disarm();
    // The calling thread's CPU time in ms, the kernel's included; a system call, so not for
    // every instruction.
    static double threadCpuMs();

    CpuAlarm() = delete;
};

} // namespace app
