#pragma once
// Audio files through libsndfile: an input read in blocks, and a stereo output
// written to a pending file beside its target and renamed into place when
// complete; or, for standard output and devices such as /dev/null, written
// where it goes.

#include <sndfile.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "cli/Loudness.h"
#include "cli/Options.h"
#include "cli/PendingFile.h"
#include "cli/SampleQuantiser.h"

namespace tandrel::cli {

struct PipeStream;

// libsndfile's text tags (SF_STR_TITLE, ...) with their values.
using TextTags = std::vector<std::pair<int, std::string>>;

// "standard input" or "standard output" for "-", else the path.
std::string fileName(const std::string& path, bool isOutput);

class InputFile {
public:
    // "-" is standard input. Throws a CliError naming the file: unreadable,
    // unknown format, more than two channels.
    explicit InputFile(const std::string& path);
    ~InputFile();
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    const std::string& path() const { return path_; }
    int channels() const { return info_.channels; }
    int sampleRate() const { return info_.samplerate; }
    std::int64_t frames() const { return info_.frames; }
    int format() const { return info_.format; }
    const TextTags& tags() const { return tags_; }

    // Reads up to `frames` interleaved frames; fewer only at the end. Throws on a read error.
    std::int64_t read(float* interleaved, std::int64_t frames);
    std::int64_t read(double* interleaved, std::int64_t frames);

private:
    void checkRead();

    std::string path_;
    SF_INFO info_{};
    SNDFILE* file_ = nullptr;
    TextTags tags_;
};

struct OutputFormat {
    int major;    // SF_FORMAT_WAV, ...
    int subtype;  // SF_FORMAT_PCM_16, ...
    // RF64 that libsndfile writes as a WAV file when it ends under 4 GiB.
    bool downgradesToWav = false;
};

// Throws a usage error unless `type` names a container that -t can ask for.
void checkOutputType(const std::string& type);

// The container from `type` (-t) where given, else from the extension of
// `path`, else, for standard output or a device, the input's. The samples as
// requested by -b, else as the input's, else the closest the container
// holds. Throws a CliError naming `path` when the container is unknown or
// cannot hold -b.
OutputFormat chooseOutputFormat(const std::string& path, const std::optional<std::string>& type,
                                int inputFormat, std::optional<RequestedFormat> requested,
                                int sampleRate);

// An OUTPUT that -n keeps: anything there but a device, which is written in place.
bool outputWouldReplace(const std::string& path);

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
    // container can hold throws. "-" is standard output. `dither`: TPDF
    // dither below 24 bits.
    OutputFile(const std::string& path, const OutputFormat& format, int sampleRate,
               std::uint64_t ditherSeed, bool dither);
    ~OutputFile();  // defined where PipeStream is complete
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Stores the tags the container holds; before the first write.
    void setTags(const TextTags& tags);
    // Measures the samples as stored from here on.
    void measure(LoudnessMeter* meter) { meter_ = meter; }

    // Writes one block of stereo frames. Throws on a failed or short write.
    void write(const float* left, const float* right, std::int64_t frames);
    void write(const double* left, const double* right, std::int64_t frames);

    // Finishes the file and renames it over the target. Without commit the
    // target is left untouched.
    void commit();

private:
    template <class Sample>
    void writeBlock(const Sample* left, const Sample* right, std::int64_t frames);
    void checkWrite(std::int64_t written, std::int64_t expected, int error);
    // What errors name: the file written (past any links), or the stream.
    std::string writtenName() const;

    std::string path_;
    std::optional<PendingFile> pending_;
    int deviceFd_ = -1;                 // a device written in place
    std::unique_ptr<PipeStream> pipe_;  // FLAC to a pipe
    SNDFILE* file_ = nullptr;
    std::optional<SampleQuantiser> quantiser_;  // for PCM up to 32 bits
    LoudnessMeter* meter_ = nullptr;
    std::vector<float> floatFrames_;
    std::vector<double> doubleFrames_;
    std::vector<int> intFrames_;
    std::int64_t framesSinceWriteback_ = 0;
    const OutputFormat format_;
    const int sampleRate_;
    const std::int64_t framesThatFit_;
    std::int64_t framesWritten_ = 0;
};

}  // namespace tandrel::cli
