// Files rendered in parallel: through tandrel-render -j, and through the
// batch call itself with its progress drawn while the workers run. Every file
// must come out as a lone render gives it, and every failure must name its
// own file and cause.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "RendererHarness.h"
#include "cli/Batch.h"

namespace tandrel::cli::test {
namespace {

// A batch gives every file the seeds of a lone render, whatever -j is.
TEST(RendererBatch, SameBitsForEveryJobCount) {
    ScratchDir dir;
    std::vector<std::string> inputs;
    for (int i = 0; i < 4; ++i) {
        inputs.push_back(dir / ("in" + std::to_string(i) + ".wav"));
        writeAudio(inputs.back(), testSignal(8000 + 1000 * i), SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    }
    std::vector<std::vector<float>> firstRun;
    for (const char* jobs : {"1", "4"}) {
        const std::string outDir = dir / (std::string("out-j") + jobs);
        std::filesystem::create_directory(outDir);
        std::vector<std::string> args{"-q", "-j",         jobs, "--seed", "42",
                                      "-p", "Thresh=0.4", "-o", outDir};
        args.insert(args.end(), inputs.begin(), inputs.end());
        const RunResult run = runRenderer(args);
        ASSERT_EQ(run.exitCode, 0) << run.err;
        for (int i = 0; i < 4; ++i) {
            const auto out = readAudio<float>(outDir + "/in" + std::to_string(i) + ".wav").samples;
            if (firstRun.size() < 4) {
                ParameterValues values = defaultParameterValues();
                values[kThresh] = 0.4f;
                const auto in = readAudio<float>(inputs[static_cast<std::size_t>(i)]).samples;
                EXPECT_EQ(firstBitDifference(out, kernelReference(in, 2, 44100, values, 512, 42)),
                          -1)
                    << "file " << i;
                firstRun.push_back(out);
            } else {
                EXPECT_EQ(firstBitDifference(out, firstRun[static_cast<std::size_t>(i)]), -1)
                    << "file " << i << " with -j " << jobs;
            }
        }
    }
}

// Workers take the jobs in turn, the reader and writer threads of each file
// run beside them, and the calling thread draws the progress from their
// frame counts; a file that cannot be opened or is refused after opening
// leaves the others to finish.
TEST(RendererBatch, BatchCallRendersFilesInParallelWithProgress) {
    ScratchDir dir;
    std::filesystem::create_directory(dir / "out");
    struct Input {
        std::string name;
        std::int64_t frames;  // 0: junk; 3 channels when negative
    };
    const std::vector<Input> inputs{{"a", 30000},   {"junk", 0},  {"b", 7001},
                                    {"wide", -500}, {"c", 19000}, {"d", 1}};
    std::vector<FileJob> jobs;
    for (const Input& in : inputs) {
        const std::string path = dir / (in.name + ".wav");
        if (in.frames > 0)
            writeAudio(path, testSignal(in.frames), SF_FORMAT_WAV | SF_FORMAT_FLOAT);
        else if (in.frames < 0)
            writeAudio(path, testSignal(-in.frames, 3), SF_FORMAT_WAV | SF_FORMAT_FLOAT);
        else
            std::ofstream(path) << "junk";
        jobs.push_back({path, dir / ("out/" + in.name + ".wav")});
    }
    RenderSettings settings;
    settings.values[kHigh] = 0.8f;
    settings.values[kThresh] = 0.3f;

    // The progress goes to stderr, which is caught in a file for the call.
    const std::string progressPath = dir / "progress.txt";
    std::fflush(stderr);
    const int savedStderr = dup(STDERR_FILENO);
    std::FILE* progressFile = std::fopen(progressPath.c_str(), "w");
    ASSERT_NE(progressFile, nullptr);
    dup2(fileno(progressFile), STDERR_FILENO);
    const std::vector<FileOutcome> outcomes = renderBatch(jobs, settings, 9, 3, true);
    std::fflush(stderr);
    dup2(savedStderr, STDERR_FILENO);
    close(savedStderr);
    std::fclose(progressFile);

    ASSERT_EQ(outcomes.size(), jobs.size());
    for (std::size_t i = 0; i < jobs.size(); ++i) {
        const FileOutcome& outcome = outcomes[i];
        if (inputs[i].frames <= 0) {
            EXPECT_FALSE(outcome.report) << inputs[i].name;
            EXPECT_FALSE(std::filesystem::exists(jobs[i].output)) << inputs[i].name;
            continue;
        }
        ASSERT_TRUE(outcome.report) << inputs[i].name << ": " << outcome.error;
        EXPECT_EQ(outcome.report->frames, inputs[i].frames);
        const auto in = readAudio<float>(jobs[i].input).samples;
        EXPECT_EQ(firstBitDifference(readAudio<float>(jobs[i].output).samples,
                                     kernelReference(in, 2, 44100, settings.values, 512, 9)),
                  -1)
            << inputs[i].name;
    }
    EXPECT_EQ(outcomes[1].error,
              "cannot read " + jobs[1].input + ": not an audio file libsndfile knows");
    EXPECT_EQ(outcomes[3].error, "cannot render " + jobs[3].input +
                                     ": 3 channels; only mono and stereo can be rendered");

    const std::string progress = slurp(progressPath);
    EXPECT_NE(progress.find("%"), std::string::npos) << progress;
    ASSERT_GE(progress.size(), 4u);
    EXPECT_EQ(progress.substr(progress.size() - 4), "\r\033[K");
}

}  // namespace
}  // namespace tandrel::cli::test
