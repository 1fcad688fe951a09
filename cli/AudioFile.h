#pragma once
// Audio files through libsndfile: an input read in blocks, and a stereo output
// written to a pending file beside its target and renamed into place when complete.

#include <sndfile.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/Options.h"
#include "cli/PendingFile.h"
#include "cli/SampleQuantiser.h"

namespace tandrel::cli {

class InputFile {
public:
    // Throws a CliError naming the file: unreadable, unknown format, more than two channels.
    explicit InputFile(const std::string& path);
    ~InputFile();
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    const std::string& path() const { return path_; }
    int channels() const { return info_.channels; }
    int sampleRate() const { return info_.samplerate; }
    std::int64_t frames() const { return info_.frames; }
    int subtype() const { return info_.format & SF_FORMAT_SUBMASK; }

    // Reads up to `frames` interleaved frames; fewer only at the end. Throws on a read error.
    std::int64_t read(float* interleaved, std::int64_t frames);
    std::int64_t read(double* interleaved, std::int64_t frames);

private:
    void checkRead();

    std::string path_;
    SF_INFO info_{};
    SNDFILE* file_ = nullptr;
};

struct OutputFormat {
    int major;    // SF_FORMAT_WAV, ...
    int subtype;  // SF_FORMAT_PCM_16, ...
    // RF64 that libsndfile writes as a WAV file when it ends under 4 GiB.
    bool downgradesToWav = false;
};

// The container from the extension of `path`; the samples as requested by -b,
// else as the input's, else the closest the container holds. Throws a CliError
// naming `path` when the extension is unknown or the container cannot hold -b.
OutputFormat chooseOutputFormat(const std::string& path, int inputSubtype,
                                std::optional<RequestedFormat> requested, int sampleRate);

// The format in which `frames` frames (SF_COUNT_MAX: a length not known
// ahead) fit whole. A WAV file counts its sizes in 32 bits: a longer one is
// written as RF64, and one of unknown length as RF64 that becomes WAV if it
// stays short. Another container with 32-bit sizes (AIFF) is refused when the
// frames would pass 4 GiB: throws a CliError naming `path` and the
// containers that can hold them.
OutputFormat formatForLength(const std::string& path, const OutputFormat& format, int sampleRate,
                             std::int64_t frames);

class OutputFile {
public:
    // Writes in `format` as chosen by formatForLength; a write past what the
    // container can hold throws.
    OutputFile(const std::string& path, const OutputFormat& format, int sampleRate,
               std::uint64_t ditherSeed);
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Writes one block of stereo frames. Throws on a failed or short write.
    void write(const float* left, const float* right, std::int64_t frames);
    void write(const double* left, const double* right, std::int64_t frames);

    // Finishes the file and renames it over the target. Without commit the
    // target is left untouched.
    void commit();

    // Largest magnitude written, as stored in the file.
    double peak() const { return peak_; }

private:
    template <class Sample>
    void writeBlock(const Sample* left, const Sample* right, std::int64_t frames);
    void checkWrite(std::int64_t written, std::int64_t expected);

    PendingFile pending_;
    SNDFILE* file_ = nullptr;
    std::optional<SampleQuantiser> quantiser_;  // for PCM up to 32 bits
    std::vector<float> floatFrames_;
    std::vector<double> doubleFrames_;
    std::vector<int> intFrames_;
    double peak_ = 0.0;
    std::int64_t framesSinceWriteback_ = 0;
    const OutputFormat format_;
    const int sampleRate_;
    const std::int64_t framesThatFit_;
    std::int64_t framesWritten_ = 0;
};

}  // namespace tandrel::cli
