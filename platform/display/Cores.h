#pragma once
// How many cores this process may run on: those of its affinity (`taskset`, a container's CPU
// set), not every core of the machine, so that work split per core (the picture decoders) does
// not start more threads than the process is given.

namespace display {

class Cores {
public:
    // The cores the calling thread may run on (a process's threads share its affinity unless
    // one sets its own); the machine's count where the system cannot say. At least 1.
    static int usable();
};

} // namespace display
