/*
 * Renders a list of audio files on a pool of threads while the calling thread watches over them.
 * Kernels are built first, then an optional pass reads lengths and rates, then workers take job
 * indices from an atomic counter and store a report or an error under that index. The caller wakes
 * about every 100 ms, redraws progress if asked, and joins the workers once the count of running
 * ones reaches zero.
 */
#include "cli/Batch.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <thread>

#include "cli/CliError.h"
#include "cli/Progress.h"

namespace tandrel::cli {
namespace {

struct JobState {
    std::unique_ptr<Kernel> kernel;
    std::atomic<std::int64_t> framesDone{0};
    std::int64_t framesTotal = 0;  // 0 when the file cannot be opened
    int sampleRate = 0;
};

int terminalWidth() {
    winsize size{};
    if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 20) return size.ws_col;
    return 80;
}

// Audio seconds rendered so far, and in all.
std::pair<double, double> audioSeconds(const std::vector<JobState>& states) {
    double done = 0.0, total = 0.0;
    for (const JobState& s : states) {
        // A job without a known rate stays out of both sums, which also avoids a division by zero.
        // Seconds are summed rather than frames because files may differ in sample rate.
        if (s.sampleRate <= 0) continue;
        done += static_cast<double>(s.framesDone.load(std::memory_order_relaxed)) / s.sampleRate;
        total += static_cast<double>(s.framesTotal) / s.sampleRate;
    }
    return {done, total};
}

void drawProgress(const std::vector<JobState>& states, double elapsed) {
    const auto [done, total] = audioSeconds(states);
    // With 30 of 120 seconds rendered after 2 s, speed is 15, the fraction 0.25 and the time left
    // 6 s.
    const double speed = elapsed > 0.0 ? done / elapsed : 0.0;
    const double fraction = total > 0.0 ? done / total : 0.0;
    const double left = speed > 0.0 ? (total - done) / speed : INFINITY;
    const int width = terminalWidth() - 1;
    std::fprintf(stderr, "\r%s", progressLine(fraction, speed, left, width).c_str());
    std::fflush(stderr);
}

}  // namespace

std::vector<FileOutcome> renderBatch(const std::vector<FileJob>& jobs,
                                     const RenderSettings& settings, unsigned seed,
                                     unsigned threads, bool showProgress) {
    std::vector<JobState> states(jobs.size());
    for (JobState& state : states) {
        std::srand(seed);
        state.kernel = std::make_unique<Kernel>();
        state.kernel->reset();
    }
    if (showProgress) {
        for (std::size_t i = 0; i < jobs.size(); ++i) {
            if (jobs[i].input == kStandardStream) continue;  // its length shows once read
            SF_INFO info{};
            if (SNDFILE* f = sf_open(jobs[i].input.c_str(), SFM_READ, &info)) {
                states[i].framesTotal = info.frames;
                states[i].sampleRate = info.samplerate;
                sf_close(f);
            }
        }
    }

    std::vector<FileOutcome> outcomes(jobs.size());
    std::atomic<std::size_t> nextJob{0};
    std::atomic<std::size_t> running{0};
    std::mutex finishedMutex;
    std::condition_variable finished;

    auto worker = [&]() {
        // Each index goes to one worker, so its state and outcome need no lock. With 3 jobs and 2
        // workers the counter ends at 5, as each worker draws one index past the end before it
        // stops.
        for (std::size_t i; (i = nextJob.fetch_add(1)) < jobs.size();) {
            try {
                outcomes[i].report = renderFile(jobs[i].input, jobs[i].output, settings,
                                                *states[i].kernel, states[i].framesDone);
            } catch (const CliError& e) {
                // A CliError message already names the file, so it is caught ahead of its base
                // class, whose handler adds the input path.
                outcomes[i].error = e.what();
            } catch (const std::exception& e) {
                outcomes[i].error = jobs[i].input + ": " + e.what();
            }
            states[i].kernel = nullptr;  // done with it; a batch may hold thousands
        }
        // Decrementing under the mutex keeps the notification from falling between the waiter's
        // test of the count and its sleep.
        std::lock_guard<std::mutex> lock(finishedMutex);
        running.fetch_sub(1);
        finished.notify_all();
    };

    const std::size_t workerCount = std::clamp<std::size_t>(threads, 1, jobs.size());
    // Set before the first thread starts, since a quick worker would otherwise decrement zero and
    // wrap around.
    running = workerCount;
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::thread> workers;
    for (std::size_t t = 0; t < workerCount; ++t) workers.emplace_back(worker);
    {
        std::unique_lock<std::mutex> lock(finishedMutex);
        do {
            if (showProgress)
                drawProgress(states,
                             std::chrono::duration<double>(std::chrono::steady_clock::now() - start)
                                 .count());
        } while (!finished.wait_for(lock, std::chrono::milliseconds(100),
                                    [&] { return running.load() == 0; }));
    }
    for (std::thread& w : workers) w.join();
    if (showProgress) std::fprintf(stderr, "\r\033[K");
    return outcomes;
}

}  // namespace tandrel::cli
