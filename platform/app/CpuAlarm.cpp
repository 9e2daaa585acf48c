/*
 * Calls a function on the current thread once that thread has used a set amount of CPU time. arm()
 * makes the thread's timer on first use and starts the countdown; the kernel then signals that
 * same thread, and onAlarm calls the function carried in the signal. disarm() stops the countdown
 * but keeps the timer for the next arm(). The timer is thread-local, so both calls must come from
 * the same thread.
 */
#include "platform/app/CpuAlarm.h"

#include <cerrno>
#include <csignal>
#include <ctime>
#include <pthread.h>
#include <unistd.h>

#include <sys/syscall.h>

namespace app {

namespace {

// A real-time signal of our own: glibc keeps the first ones below SIGRTMIN for itself.
int alarmSignal() {
    return SIGRTMIN + 4;
}

// The function to call travels in the timer's own signal value: the handler reads no
// thread-local or shared state.
void onAlarm(int, siginfo_t* info, void*) {
    // The signal can land between a failed call and the check of its errno, so the value is put
    // back.
    const int saved = errno;
    if (info && info->si_code == SI_TIMER)
        if (const auto ring = reinterpret_cast<CpuAlarm::Ring>(info->si_value.sival_ptr)) ring();
    errno = saved;
}

bool installHandler() {
    static const bool installed = [] {
        struct sigaction action {};
        action.sa_sigaction = onAlarm;
        action.sa_flags = SA_SIGINFO | SA_RESTART;
        sigemptyset(&action.sa_mask);
        return sigaction(alarmSignal(), &action, nullptr) == 0;
    }();
    return installed;
}

double toMs(const timespec& time) {
    return double(time.tv_sec) * 1e3 + double(time.tv_nsec) / 1e6;
}

// One timer per thread, made on its first arm and deleted with the thread.
struct ThreadTimer {
    timer_t id{};
    bool made = false;
    CpuAlarm::Ring ring = nullptr;
    double armedMs = 0;

    ~ThreadTimer() { drop(); }
    void drop() {
        if (made) timer_delete(id);
        made = false;
    }
    bool make(CpuAlarm::Ring with) {
        // The function is fixed inside the timer at creation, so a different one needs a new
        // timer.
        if (made && ring == with) return true;
        drop();
        clockid_t clock{};
        if (!installHandler() || pthread_getcpuclockid(pthread_self(), &clock) != 0) return false;
        sigevent event{};
        event.sigev_notify = SIGEV_THREAD_ID;
        event.sigev_signo = alarmSignal();
        event.sigev_value.sival_ptr = reinterpret_cast<void*>(with);
        event._sigev_un._tid = static_cast<pid_t>(syscall(SYS_gettid));
        if (timer_create(clock, &event, &id) != 0) return false;
        made = true;
        ring = with;
        return true;
    }
};

thread_local ThreadTimer threadTimer;

} // namespace

bool CpuAlarm::arm(double ms, Ring ring) {
    ThreadTimer& timer = threadTimer;
    // Written as a negation so that NaN is refused along with zero and negative times.
    if (!(ms > 0) || !timer.make(ring)) return false;
    const double whole = ms < 1e9 ? ms : 1e9;
    itimerspec when{};
    when.it_value.tv_sec = static_cast<time_t>(whole / 1e3);
    when.it_value.tv_nsec = static_cast<long>((whole - double(when.it_value.tv_sec) * 1e3) * 1e6);
    // An all-zero time would disarm the timer, so 0.0000001 ms, which truncates to 0 ns, becomes 1
    // ns.
    if (when.it_value.tv_sec == 0 && when.it_value.tv_nsec == 0) when.it_value.tv_nsec = 1;
    if (timer_settime(timer.id, 0, &when, nullptr) != 0) return false;
    timer.armedMs = whole;
    return true;
}

double CpuAlarm::disarm() {
    ThreadTimer& timer = threadTimer;
    if (!timer.made || timer.armedMs <= 0) return 0;
    itimerspec left{};
    timer_gettime(timer.id, &left);
    const itimerspec off{};
    timer_settime(timer.id, 0, &off, nullptr);
    // Armed with 50 ms and 20 left gives 30; after ringing nothing is left, so all 50 count.
    const double used = timer.armedMs - toMs(left.it_value);
    timer.armedMs = 0;
    return used < 0 ? 0 : used;
}

double CpuAlarm::threadCpuMs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return toMs(now);
}

} // namespace app
