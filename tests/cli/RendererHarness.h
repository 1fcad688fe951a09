#pragma once
// Helpers for the renderer's tests: a scratch directory, audio files written
// and read with libsndfile, the kernel run directly as the reference, and the
// tandrel-render binary run as a child process.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sndfile.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "core/StripKernel.h"

namespace tandrel::cli::test {

namespace fs = std::filesystem;

// The names in a directory, sorted.
inline std::vector<std::string> directoryEntries(const fs::path& path) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(path)) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

// A fresh directory per test, removed afterwards.
class ScratchDir {
public:
    ScratchDir() {
        std::string pattern = (fs::temp_directory_path() / "tandrel-cli-XXXXXX").string();
        path_ = mkdtemp(pattern.data());
    }
    ~ScratchDir() { fs::remove_all(path_); }
    std::string operator/(const std::string& name) const { return (path_ / name).string(); }
    const fs::path& path() const { return path_; }

    // Every entry, to prove that a failed run left nothing behind.
    std::vector<std::string> entries() const { return directoryEntries(path_); }

private:
    fs::path path_;
};

struct Audio {
    int channels = 2;
    int sampleRate = 44100;
    std::vector<double> samples;  // interleaved
    std::int64_t frames() const { return static_cast<std::int64_t>(samples.size()) / channels; }
};

// A busy, deterministic signal: two detuned tones, a burst of noise and a few
// frames over full scale, so every stage of the chain has work.
inline Audio testSignal(std::int64_t frames, int channels = 2, int sampleRate = 44100) {
    Audio a;
    a.channels = channels;
    a.sampleRate = sampleRate;
    std::uint32_t noise = 12345;
    for (std::int64_t i = 0; i < frames; ++i) {
        noise = noise * 1664525u + 1013904223u;
        const double t = static_cast<double>(i) / sampleRate;
        const double burst =
            (i / 2000) % 3 == 0 ? (static_cast<double>(noise >> 8) / 8388608.0 - 1.0) * 0.4 : 0.0;
        for (int c = 0; c < channels; ++c) {
            const double tone = 0.7 * std::sin(6.283185307179586 * (110.0 + 3.0 * c) * t) +
                                0.3 * std::sin(6.283185307179586 * (3000.0 - 500.0 * c) * t);
            a.samples.push_back((tone + burst) * (i % 5000 < 50 ? 1.6 : 0.9));
        }
    }
    return a;
}

inline void writeAudio(const std::string& path, const Audio& a, int format) {
    SF_INFO info{};
    info.channels = a.channels;
    info.samplerate = a.sampleRate;
    info.format = format;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    ASSERT_NE(f, nullptr) << path << ": " << sf_strerror(nullptr);
    ASSERT_EQ(sf_writef_double(f, a.samples.data(), a.frames()), a.frames());
    ASSERT_EQ(sf_close(f), 0);
}

// A mono 16-bit AU file of `frames` silent frames that takes no disk: the
// header, then a hole as long as the audio. Long renders start from it. The
// size field says "unknown" (libsndfile reads one past 2 GiB as negative),
// so the length is the file's.
inline void writeSparseMonoAu(const std::string& path, std::int64_t frames) {
    const std::uint32_t header[] = {0x2e736e64, 24, 0xffffffff, 3 /* 16-bit PCM */, 44100, 1};
    std::string bytes;
    for (std::uint32_t field : header)
        for (int shift = 24; shift >= 0; shift -= 8)
            bytes.push_back(static_cast<char>((field >> shift) & 0xff));
    std::ofstream(path, std::ios::binary) << bytes;
    fs::resize_file(path, bytes.size() + 2 * static_cast<std::uintmax_t>(frames));
}

// Samples as the file holds them, in the given type (float files read as float
// are exact, and so are double files read as double).
template <class Sample>
struct ReadBack {
    SF_INFO info{};
    std::vector<Sample> samples;
};

template <class Sample>
ReadBack<Sample> readAudio(const std::string& path) {
    ReadBack<Sample> r;
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &r.info);
    EXPECT_NE(f, nullptr) << path << ": " << sf_strerror(nullptr);
    if (!f) return r;
    // In blocks: a stream written to a pipe does not know its length.
    constexpr sf_count_t kBlock = 1 << 14;
    std::vector<Sample> block(static_cast<std::size_t>(kBlock * r.info.channels));
    sf_count_t total = 0;
    for (sf_count_t n; (n = [&] {
                           if constexpr (std::is_same_v<Sample, float>)
                               return sf_readf_float(f, block.data(), kBlock);
                           else if constexpr (std::is_same_v<Sample, double>)
                               return sf_readf_double(f, block.data(), kBlock);
                           else
                               return sf_readf_int(f, block.data(), kBlock);
                       }()) > 0;) {
        r.samples.insert(r.samples.end(), block.begin(), block.begin() + n * r.info.channels);
        total += n;
    }
    if (r.info.frames != SF_COUNT_MAX) {
        EXPECT_EQ(total, r.info.frames) << path;
    }
    r.info.frames = total;
    sf_close(f);
    return r;
}

// What the plug-in gives for `input` (already in the precision's sample type):
// a kernel reset right after srand(seed), blocks of `block` frames, the rate as
// a 32-bit float. Mono input feeds both channels. Output interleaved stereo.
template <class Sample>
std::vector<Sample> kernelReference(const std::vector<Sample>& input, int channels, int sampleRate,
                                    const ParameterValues& values, int block, unsigned seed) {
    using Kernel = StripKernel<VstRules>;
    std::srand(seed);
    auto kernel = std::make_unique<Kernel>();
    kernel->reset();
    const std::size_t frames = input.size() / static_cast<std::size_t>(channels);
    const Kernel::Settings settings{values, static_cast<float>(sampleRate)};
    std::vector<Sample> inL(frames), inR(frames), outL(frames), outR(frames);
    for (std::size_t i = 0; i < frames; ++i) {
        inL[i] = input[i * channels];
        inR[i] = input[i * channels + channels - 1];
    }
    for (std::size_t at = 0; at < frames; at += static_cast<std::size_t>(block)) {
        const std::size_t n = std::min(frames - at, static_cast<std::size_t>(block));
        kernel->process(inL.data() + at, inR.data() + at, outL.data() + at, outR.data() + at,
                        static_cast<Kernel::FrameCount>(n), settings);
    }
    std::vector<Sample> out(2 * frames);
    for (std::size_t i = 0; i < frames; ++i) {
        out[2 * i] = outL[i];
        out[2 * i + 1] = outR[i];
    }
    return out;
}

struct RunResult {
    int exitCode = -1;
    std::string out;
    std::string err;
    long peakRssKb = 0;
};

inline std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// How a run's standard streams are joined: standard input from a pipe fed
// with `stdinBytes` or from the file `stdinFile`, standard output into a pipe
// (else a file; standard error always goes to a file, so it is not a
// terminal); `asNobody` makes a root parent run the child as nobody.
// `fileSizeLimit` > 0 caps the size of any file the child writes, the way a
// full disk stops a write.
struct StreamSetup {
    std::optional<std::string> stdinBytes = {};
    std::optional<std::string> stdinFile = {};
    bool stdoutPipe = false;
    bool asNobody = false;
    long fileSizeLimit = 0;
};

inline constexpr uid_t kNobody = 65534;

inline RunResult runRendererWith(const std::vector<std::string>& args, const StreamSetup& setup) {
    signal(SIGPIPE, SIG_IGN);  // a child that stops reading must not end the test
    char errName[] = "/tmp/tandrel-cli-err-XXXXXX";
    char outName[] = "/tmp/tandrel-cli-out-XXXXXX";
    const int errFd = mkstemp(errName);
    const int outFileFd = mkstemp(outName);
    int inPipe[2] = {-1, -1}, outPipe[2] = {-1, -1};
    if (setup.stdinBytes && pipe(inPipe) != 0) return {};
    if (setup.stdoutPipe && pipe(outPipe) != 0) return {};
    std::vector<std::string> argvStore{TANDREL_RENDER};
    argvStore.insert(argvStore.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : argvStore) argv.push_back(a.data());
    argv.push_back(nullptr);

    const pid_t pid = fork();
    if (pid == 0) {
        if (setup.stdinBytes) dup2(inPipe[0], STDIN_FILENO);
        if (setup.stdinFile) dup2(open(setup.stdinFile->c_str(), O_RDONLY), STDIN_FILENO);
        dup2(setup.stdoutPipe ? outPipe[1] : outFileFd, STDOUT_FILENO);
        dup2(errFd, STDERR_FILENO);
        for (int fd : {inPipe[0], inPipe[1], outPipe[0], outPipe[1]})
            if (fd >= 0) close(fd);
        if (setup.asNobody && (setgid(kNobody) != 0 || setuid(kNobody) != 0)) _exit(126);
        if (setup.fileSizeLimit > 0) {
            const auto limit = static_cast<rlim_t>(setup.fileSizeLimit);
            rlimit both{limit, limit};
            setrlimit(RLIMIT_FSIZE, &both);
            signal(SIGXFSZ, SIG_IGN);  // the write then fails with EFBIG instead
        }
        execv(argv[0], argv.data());
        _exit(127);
    }
    if (inPipe[0] >= 0) close(inPipe[0]);
    if (outPipe[1] >= 0) close(outPipe[1]);
    RunResult r;
    // Feed and drain at once, so neither side waits on a full pipe.
    std::size_t fed = 0;
    const std::string empty;
    const std::string& feed = setup.stdinBytes ? *setup.stdinBytes : empty;
    if (inPipe[1] >= 0 && feed.empty()) {
        close(inPipe[1]);
        inPipe[1] = -1;
    }
    while (inPipe[1] >= 0 || outPipe[0] >= 0) {
        pollfd fds[2] = {{inPipe[1], POLLOUT, 0}, {outPipe[0], POLLIN, 0}};
        if (poll(fds, 2, -1) < 0) break;
        if (fds[0].revents) {
            const ssize_t n = write(inPipe[1], feed.data() + fed,
                                    std::min<std::size_t>(feed.size() - fed, 65536));
            if (n > 0) fed += static_cast<std::size_t>(n);
            if (n <= 0 || fed == feed.size()) {
                close(inPipe[1]);
                inPipe[1] = -1;
            }
        }
        if (fds[1].revents) {
            char buffer[65536];
            const ssize_t n = read(outPipe[0], buffer, sizeof buffer);
            if (n > 0) {
                r.out.append(buffer, static_cast<std::size_t>(n));
            } else {
                close(outPipe[0]);
                outPipe[0] = -1;
            }
        }
    }
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    r.peakRssKb = usage.ru_maxrss;
    close(errFd);
    close(outFileFd);
    r.err = slurp(errName);
    if (!setup.stdoutPipe) r.out = slurp(outName);
    unlink(errName);
    unlink(outName);
    return r;
}

// Runs tandrel-render with `args`, its standard output and error captured in files.
inline RunResult runRenderer(const std::vector<std::string>& args, long fileSizeLimit = 0) {
    return runRendererWith(args, StreamSetup{.fileSizeLimit = fileSizeLimit});
}

// `text` with each "@x" standing for the file x in `dir`.
inline std::string expand(const ScratchDir& dir, const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '@') {
            std::size_t end = text.find_first_of(" :'\n)", i + 1);
            if (end == std::string::npos) end = text.size();
            out += dir / text.substr(i + 1, end - i - 1);
            i = end - 1;
        } else {
            out += text[i];
        }
    }
    return out;
}

// Index of the first sample whose bits differ, or -1 when both are identical.
template <class T>
std::ptrdiff_t firstBitDifference(const std::vector<T>& a, const std::vector<T>& b) {
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i)
        if (std::memcmp(&a[i], &b[i], sizeof(T)) != 0) return static_cast<std::ptrdiff_t>(i);
    return a.size() == b.size() ? -1 : static_cast<std::ptrdiff_t>(n);
}

}  // namespace tandrel::cli::test
