// The game's thread while the saves are written: a burst of volume keys and Settings presses,
// one a frame at 60 frames a second, with a 24 MiB save (settings, scores, and the chart
// editor's automatic copy of an 8 MiB chart), each press a flush as the game makes it. For each
// press: the flush's wall time on the game's thread, the processor time it took, and the rest
// (its wait on the disk, a lock or the processor: the times the thread blocked and the times
// it was preempted tell which); and the writes the burst came to. Compared
// against the same presses each written on the game's thread as the game wrote before (the
// whole text made, then written through a synced temporary and renamed in).
// Then closes right after a change: a child process makes the change, hands it over, closes
// as the game does (the exit's flush, then the wait within the close's limit) and ends; the
// time from the close to the process's end, and whether the change is in the file.
//
//   bench_save_writes [folder] [closes]
// The folder (default: a fresh one under the working directory) must be on the disk measured.
// Run it beside a load to see a busy disk, e.g. both on the same two cores:
//   taskset -c 0,1 stress-ng --hdd 4 --io 2 &  taskset -c 0,1 build/bench/bench_save_writes

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include "platform/display/SaveWriter.h"
#include "platform/display/SharedObject.h"
#include "runtime/AtomicWrite.h"
#include "runtime/Serializer.h"

namespace {

namespace fs = std::filesystem;
using display::SharedObject;
using Clock = std::chrono::steady_clock;

double ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

double threadCpuMs() {
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// A chart of about 8 MiB written as the editor writes its copy: indented JSON, most of whose
// bytes (blanks, brackets, commas, line ends) take three in the save.
std::string largeChart() {
    std::string chart = "{\n\t\"song\": {\n\t\t\"notes\": [\n";
    for (int note = 0; chart.size() < (std::size_t{8} << 20) - 200; ++note)
        chart += "\t\t\t[\n\t\t\t\t" + std::to_string(note * 125) + ",\n\t\t\t\t" + std::to_string(note % 8) +
                 ",\n\t\t\t\t0\n\t\t\t],\n";
    return chart + "\t\t\t[]\n\t\t]\n\t}\n}";
}

void fillSave(const rt::Dynamic& data, const std::string& chart) {
    for (int i = 0; i < 60; ++i)
        data.set("setting" + std::to_string(i), i % 3 == 0 ? rt::Dynamic(true) : rt::Dynamic(Int(i)));
    rt::Dynamic scores = rt::Dynamic::map();
    for (int i = 0; i < 200; ++i)
        scores.set("song-" + std::to_string(i) + "-hard", Int(100000 + i));
    data.set("songScores", scores);
    data.set("volume", 1.0);
    data.set("downscroll", false);
    data.set("autosave", chart);
}

struct Press {
    double wallMs;
    double cpuMs;
    long blocked;   // the times the thread waited (a lock, the disk, a page the kernel read)
    long preempted; // the times another thread took its processor
};

void switches(long& blocked, long& preempted) {
    rusage usage{};
    ::getrusage(RUSAGE_THREAD, &usage);
    blocked = usage.ru_nvcsw;
    preempted = usage.ru_nivcsw;
}

void report(const char* what, std::vector<Press> presses, std::uint64_t writes) {
    std::sort(presses.begin(), presses.end(),
              [](const Press& a, const Press& b) { return a.wallMs < b.wallMs; });
    const Press& longest = presses.back();
    double waited = 0;
    long blocked = 0, preempted = 0;
    for (const Press& p : presses) {
        waited = std::max(waited, p.wallMs - p.cpuMs);
        blocked += p.blocked;
        preempted += p.preempted;
    }
    std::printf("%-34s median %8.2f ms, longest %8.2f ms (processor %7.2f ms), most waited %8.2f ms; "
                "%llu writes; the thread blocked %ld times, was preempted %ld times\n",
                what, presses[presses.size() / 2].wallMs, longest.wallMs, longest.cpuMs, waited,
                static_cast<unsigned long long>(writes), blocked, preempted);
}

// Forty presses, one a frame at 60 frames a second: twenty volume keys and twenty Settings
// presses, alternating.
template <class Flush> std::vector<Press> burst(const rt::Dynamic& data, Flush flush) {
    std::vector<Press> presses;
    auto frame = Clock::now();
    for (int press = 0; press < 40; ++press) {
        if (press % 2 == 0)
            data.set("volume", 1.0 - press / 100.0);
        else
            data.set("downscroll", press % 4 == 1);
        long blocked = 0, preempted = 0, blockedAfter = 0, preemptedAfter = 0;
        switches(blocked, preempted);
        const double cpu = threadCpuMs();
        const auto start = Clock::now();
        flush();
        const double wall = ms(Clock::now() - start);
        const double took = threadCpuMs() - cpu;
        switches(blockedAfter, preemptedAfter);
        presses.push_back({wall, took, blockedAfter - blocked, preemptedAfter - preempted});
        frame += std::chrono::microseconds(16667);
        std::this_thread::sleep_until(frame);
    }
    return presses;
}

// The child of a close: reads the save as a start does, changes the volume, hands it over and
// closes as the game does (the exit's flush hands over what changed, then the wait within the
// close's limit), printing the moment of its close first.
int closeChild(const fs::path& dir, double volume) {
    SharedObject::setStorageDirectory(dir);
    const auto save = SharedObject::getLocal("tuvolo", "corvane");
    save->data.set("volume", volume);
    save->flush();
    const auto closedAt = Clock::now();
    std::printf("%lld\n", static_cast<long long>(closedAt.time_since_epoch().count()));
    std::fflush(stdout);
    SharedObject::flushAll(true);
    SharedObject::waitForWrites(closedAt + std::chrono::milliseconds(1400));
    std::_Exit(0);
}

// Closes right after a change, each in a process of its own started from this program: the time
// from its close to its end, measured here.
void closes(const char* self, const fs::path& dir, int count) {
    std::vector<double> ends;
    int kept = 0;
    for (int i = 0; i < count; ++i) {
        const double volume = 0.01 * (i + 1);
        const std::string command =
            std::string("exec '") + self + "' --close '" + dir.string() + "' " + std::to_string(volume);
        FILE* child = ::popen(command.c_str(), "r");
        if (!child) return;
        long long at = 0;
        const bool told = std::fscanf(child, "%lld", &at) == 1;
        ::pclose(child);
        const auto ended = Clock::now();
        if (!told) continue;
        ends.push_back(ms(ended - Clock::time_point(Clock::duration(at))));
        SharedObject::dropCache();
        kept += SharedObject::getLocal("tuvolo", "corvane")->data.get("volume").toString() ==
                rt::Dynamic(volume).toString();
    }
    if (ends.empty()) return;
    std::sort(ends.begin(), ends.end());
    std::printf(
        "closes right after a change: %d; close to the process's end median %.0f ms, longest %.0f ms; "
        "the change in the file after %d\n",
        int(ends.size()), ends[ends.size() / 2], ends.back(), kept);
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::string(argv[1]) == "--close") return closeChild(argv[2], std::atof(argv[3]));
    const fs::path dir =
        argc > 1 ? fs::path(argv[1]) : fs::current_path() / ("save-writes-" + std::to_string(::getpid()));
    const int closeCount = argc > 2 ? std::atoi(argv[2]) : 10;
    fs::create_directories(dir);
    SharedObject::setStorageDirectory(dir);

    const std::string chart = largeChart();
    {
        auto save = SharedObject::getLocal("tuvolo", "corvane");
        fillSave(save->data, chart);
        save->flush();
        SharedObject::waitForWrites();
        std::printf("save: %.1f MiB on disk, the editor's copy %.1f MiB of chart\n",
                    double(fs::file_size(save->filePath())) / (1 << 20), double(chart.size()) / (1 << 20));

        auto& writer = display::SaveWriter::instance();
        const std::uint64_t before = writer.writesBegun();
        const auto handed = burst(save->data, [&] { save->flush(); });
        SharedObject::waitForWrites();
        report("handed to the save writer:", handed, writer.writesBegun() - before);

        // As the game wrote before: the whole text, then a synced write, on the game's thread.
        const auto onTheThread = burst(save->data, [&] {
            const std::string text = rt::Serializer::run(save->data);
            rt::writeFileAtomically(save->filePath(), text, true);
        });
        report("written on the game's thread:", onTheThread, onTheThread.size());
    }
    closes(argv[0], dir, closeCount);
    SharedObject::dropCache();
    std::error_code ec;
    fs::remove_all(dir, ec);
    return 0;
}
