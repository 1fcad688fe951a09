#include "cli/Render.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>

#include "cli/CliError.h"

namespace tandrel::cli {
namespace {

template <class Sample>
void renderStream(InputFile& in, OutputFile& out, const RenderSettings& settings,
                  Kernel& kernel, std::atomic<std::int64_t>& framesDone, RenderReport& report) {
    const std::size_t block = static_cast<std::size_t>(settings.blockSize);
    const std::size_t channels = static_cast<std::size_t>(in.channels());
    std::vector<Sample> interleaved(block * channels);
    std::vector<Sample> inL(block), inR(block), outL(block), outR(block);

    // One snapshot serves every block: nothing changes the values mid-file.
    Kernel::Settings blockSettings{settings.values, static_cast<float>(in.sampleRate())};
    double inputPeak = 0.0;
    std::int64_t done = 0;
    for (;;) {
        const std::int64_t n = in.read(interleaved.data(), static_cast<std::int64_t>(block));
        if (n <= 0) break;
        const std::size_t frames = static_cast<std::size_t>(n);
        for (std::size_t i = 0; i < frames; ++i) {
            inL[i] = interleaved[i * channels];
            inR[i] = interleaved[i * channels + channels - 1];  // mono feeds both
            inputPeak = std::max({inputPeak, std::fabs(static_cast<double>(inL[i])),
                                  std::fabs(static_cast<double>(inR[i]))});
        }
        kernel.process(inL.data(), inR.data(), outL.data(), outR.data(),
                       static_cast<Kernel::FrameCount>(n), blockSettings);
        out.write(outL.data(), outR.data(), n);
        done += n;
        framesDone.store(done, std::memory_order_relaxed);
    }
    if (in.frames() != SF_COUNT_MAX && done < in.frames())
        throw CliError(in.path() + ": truncated: " + std::to_string(done) + " of " +
                       std::to_string(in.frames()) + " frames readable");
    report.frames = done;
    report.inputPeak = inputPeak;
}

}  // namespace

RenderReport renderFile(const std::string& input, const std::string& output,
                        const RenderSettings& settings, Kernel& kernel,
                        std::atomic<std::int64_t>& framesDone) {
    const auto start = std::chrono::steady_clock::now();
    InputFile in(input);
    RenderReport report;
    report.sampleRate = in.sampleRate();
    report.format = chooseOutputFormat(output, in.subtype(), settings.format, in.sampleRate());
    OutputFile out(output, report.format, in.sampleRate(), settings.ditherSeed);

    if (settings.precision == Precision::Double)
        renderStream<double>(in, out, settings, kernel, framesDone, report);
    else
        renderStream<float>(in, out, settings, kernel, framesDone, report);
    out.commit();

    report.outputPeak = out.peak();
    report.wallSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return report;
}

}  // namespace tandrel::cli
