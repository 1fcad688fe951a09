/*
 * Renders one audio file through the kernel as a three-stage pipeline and commits the output only
 * when all of it succeeded. Chunk indices travel in a ring: the reader takes one from the empty
 * queue and fills it, the calling thread processes it, and the writer stores it and returns it to
 * the empty queue. Closing a queue is how a stage tells the next one to finish, and a failed
 * writer uses it to halt the reader. Exceptions in the helper threads are kept and rethrown on the
 * calling thread after both are joined.
 */
#include "cli/Render.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#include "cli/CliError.h"
#include "params/PluginIdentity.h"

namespace tandrel::cli {
namespace {

// Reading, processing and writing overlap: a reader thread fills chunks of
// whole blocks and splits the channels, the calling thread runs the kernel
// over them and a writer thread stores them. A fixed set of chunks circulates, so memory does not
// grow with the file.
constexpr std::size_t kChunkCount = 3;
constexpr std::size_t kChunkFramesAtLeast = 16384;

// Indices of chunks handed from one stage to the next.
class ChunkQueue {
public:
    void push(std::size_t chunk) {
        std::lock_guard<std::mutex> lock(mutex_);
        queue_.push_back(chunk);
        ready_.notify_one();
    }
    // Waits for a chunk; none once the queue is closed and empty.
    bool pop(std::size_t& chunk) {
        // The condition is tested under the lock, so a push or close that came before the wait is
        // not missed. Emptiness decides the result, not closed_, so chunks queued before the close
        // are still handed out.
        std::unique_lock<std::mutex> lock(mutex_);
        ready_.wait(lock, [&] { return !queue_.empty() || closed_; });
        if (queue_.empty()) return false;
        chunk = queue_.front();
        queue_.pop_front();
        return true;
    }
    void close() {
        std::lock_guard<std::mutex> lock(mutex_);
        closed_ = true;
        ready_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<std::size_t> queue_;
    bool closed_ = false;
};

// Ends both helper threads on every way out of the render, also when starting
// the second thread fails.
struct StageThreads {
    std::thread reader, writer;
    std::array<ChunkQueue*, 3> queues;
    // Closing comes before joining, because a helper blocked in pop would otherwise never return.
    // After a normal finish the threads are no longer joinable and closing again changes nothing.
    ~StageThreads() {
        for (ChunkQueue* q : queues) q->close();
        if (reader.joinable()) reader.join();
        if (writer.joinable()) writer.join();
    }
};

// The buffers are sized once and reused; only the first `frames` samples of each are current. A
// chunk belongs to the stage that popped its index, and the queue's mutex orders the handover, so
// the buffers need no lock of their own.
template <class Sample>
struct Chunk {
    std::vector<Sample> inL, inR, outL, outR;
    std::int64_t frames = 0;
};

template <class Sample>
void renderStream(InputFile& in, OutputFile& out, LoudnessMeter* inputMeter,
                  const RenderSettings& settings, Kernel& kernel,
                  std::atomic<std::int64_t>& framesDone, RenderReport& report) {
    const std::size_t block = static_cast<std::size_t>(settings.blockSize);
    // Rounds up to whole blocks: a block of 1000 gives 17 of them, 17000 frames, while 512 gives
    // exactly 16384. The block size must be positive, as it is the divisor.
    const std::size_t chunkFrames = block * ((kChunkFramesAtLeast + block - 1) / block);
    const std::size_t channels = static_cast<std::size_t>(in.channels());
    std::vector<Chunk<Sample>> chunks(kChunkCount);
    ChunkQueue empty, filled, processed;
    for (std::size_t c = 0; c < kChunkCount; ++c) {
        chunks[c].inL.resize(chunkFrames);
        chunks[c].inR.resize(chunkFrames);
        chunks[c].outL.resize(chunkFrames);
        chunks[c].outR.resize(chunkFrames);
        empty.push(c);
    }
    std::exception_ptr readFailure, writeFailure;
    // Declared after the chunks, queues and failure slots so that it is destroyed before them: the
    // threads are joined while everything they refer to still exists.
    StageThreads stages{{}, {}, {&empty, &filled, &processed}};

    // Every chunk but the last is full, so the blocks fall where a plain
    // block-by-block read would put them.
    stages.reader = std::thread([&] {
        try {
            std::vector<Sample> interleaved(chunkFrames * channels);
            std::size_t c;
            bool more = true;
            while (more && empty.pop(c)) {
                std::int64_t frames = 0;
                // A read that returns fewer frames than asked is continued; only zero or less ends
                // the input.
                while (frames < static_cast<std::int64_t>(chunkFrames)) {
                    const std::int64_t n =
                        in.read(interleaved.data() + frames * static_cast<std::int64_t>(channels),
                                static_cast<std::int64_t>(chunkFrames) - frames);
                    if (n <= 0) {
                        more = false;
                        break;
                    }
                    frames += n;
                }
                Chunk<Sample>& chunk = chunks[c];
                for (std::size_t i = 0; i < static_cast<std::size_t>(frames); ++i) {
                    chunk.inL[i] = interleaved[i * channels];
                    chunk.inR[i] = interleaved[i * channels + channels - 1];  // mono feeds both
                }
                // The meter gets the file's own channels, not the left and right pair made for the
                // kernel.
                if (inputMeter) inputMeter->add(interleaved.data(), frames);
                chunk.frames = frames;
                // When the length is an exact multiple of the chunk size, the final read finds
                // nothing and no empty chunk is passed on.
                if (frames > 0) filled.push(c);
            }
        } catch (...) {
            readFailure = std::current_exception();
        }
        // Reached after a failure too; otherwise the calling thread would wait for another chunk
        // forever.
        filled.close();
    });

    stages.writer = std::thread([&] {
        try {
            std::size_t c;
            std::int64_t done = 0;
            while (processed.pop(c)) {
                out.write(chunks[c].outL.data(), chunks[c].outR.data(), chunks[c].frames);
                done += chunks[c].frames;
                // Progress counts frames written, not frames processed, and starts from zero for
                // this file. The store publishes only the number itself, so relaxed order is
                // enough.
                framesDone.store(done, std::memory_order_relaxed);
                empty.push(c);
            }
        } catch (...) {
            writeFailure = std::current_exception();
        }
        empty.close();  // stops the reader after a failed write
    });

    // One snapshot serves every block: nothing changes the values mid-file.
    const Kernel::Settings blockSettings{settings.values, static_cast<float>(in.sampleRate())};
    std::int64_t frames = 0;
    std::size_t c;
    while (filled.pop(c)) {
        Chunk<Sample>& chunk = chunks[c];
        const std::size_t chunkLength = static_cast<std::size_t>(chunk.frames);
        for (std::size_t at = 0; at < chunkLength; at += block) {
            const std::size_t n = std::min(block, chunkLength - at);
            kernel.process(chunk.inL.data() + at, chunk.inR.data() + at, chunk.outL.data() + at,
                           chunk.outR.data() + at, static_cast<Kernel::FrameCount>(n),
                           blockSettings);
        }
        frames += chunk.frames;
        processed.push(c);
    }
    // Lets the writer drain what is queued and then end. Once both joins return, the failure slots
    // can be read here without a lock.
    processed.close();
    stages.reader.join();
    stages.writer.join();

    if (readFailure) std::rethrow_exception(readFailure);
    if (writeFailure) std::rethrow_exception(writeFailure);
    // A read error can look like an early end of input, so the total is compared with the
    // announced length. SF_COUNT_MAX is exempt, since no stream could deliver that many frames.
    // Throwing here keeps renderFile from reaching its commit.
    if (in.frames() != SF_COUNT_MAX && frames < in.frames())
        throw CliError("cannot read " + fileName(in.path(), false) + ": truncated, " +
                       std::to_string(frames) + " of " + std::to_string(in.frames()) +
                       " frames readable");
    report.frames = frames;
}

void refuseClobber(const RenderSettings& settings, const std::string& output) {
    if (settings.noClobber && outputWouldReplace(output))
        throw CliError("cannot write " + output + ": it exists, and -n keeps it");
}

}  // namespace

RenderReport renderFile(const std::string& input, const std::string& output,
                        const RenderSettings& settings, Kernel& kernel,
                        std::atomic<std::int64_t>& framesDone) {
    // The time runs until after the commit, so the reported speed includes opening, writing and
    // replacing files, not just the kernel.
    const auto start = std::chrono::steady_clock::now();
    // Tested before the input is opened, so an output that must be kept does not cost a whole
    // render first.
    refuseClobber(settings, output);
    InputFile in(input);
    RenderReport report;
    report.sampleRate = in.sampleRate();
    const OutputFormat format = formatForLength(
        output,
        chooseOutputFormat(output, settings.type, in.format(), settings.format, in.sampleRate()),
        in.sampleRate(), in.frames());
    OutputFile out(output, format, in.sampleRate(), settings.ditherSeed, settings.dither);
    TextTags tags = in.tags();
    const bool namesSoftware = std::any_of(
        tags.begin(), tags.end(), [](const auto& t) { return t.first == SF_STR_SOFTWARE; });
    if (!namesSoftware)
        tags.emplace_back(SF_STR_SOFTWARE, std::string("tandrel-render ") + kVersionText);
    out.setTags(tags);

    std::optional<LoudnessMeter> inputMeter, outputMeter;
    if (settings.metering != Metering::None) {
        const bool stats = settings.metering == Metering::Stats;
        inputMeter.emplace(in.channels(), in.sampleRate(), stats);
        // The kernel produces a left and a right channel even for mono input, hence the fixed 2.
        outputMeter.emplace(2, in.sampleRate(), stats);
        out.measure(&*outputMeter);
    }
    LoudnessMeter* const inputMeterOrNone = inputMeter ? &*inputMeter : nullptr;
    if (settings.precision == Precision::Double)
        renderStream<double>(in, out, inputMeterOrNone, settings, kernel, framesDone, report);
    else
        renderStream<float>(in, out, inputMeterOrNone, settings, kernel, framesDone, report);
    // An OUTPUT that appeared while rendering is kept too.
    refuseClobber(settings, output);
    out.commit();

    // Read only after the helper threads have ended and the output is committed, so nothing is
    // still feeding the meters.
    if (inputMeter) report.input = inputMeter->figures();
    if (outputMeter) report.output = outputMeter->figures();
    report.wallSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return report;
}

}  // namespace tandrel::cli
