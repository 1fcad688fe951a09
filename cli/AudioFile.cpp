#include "cli/AudioFile.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <string_view>

#include "cli/CliError.h"

namespace tandrel::cli {
namespace {

std::string lowerExtension(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    const std::size_t dot = path.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
    std::string ext = path.substr(dot + 1);
    for (char& c : ext) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return ext;
}

struct ExtensionAlias {
    const char* extension;
    int major;
    int preferredSubtype;  // 0: none
};

// Extensions in common use that libsndfile's own table spells differently.
constexpr ExtensionAlias kAliases[] = {
    {"aif", SF_FORMAT_AIFF, 0},
    {"ogg", SF_FORMAT_OGG, SF_FORMAT_VORBIS},
    {"opus", SF_FORMAT_OGG, SF_FORMAT_OPUS},
    {"mp3", SF_FORMAT_MPEG, SF_FORMAT_MPEG_LAYER_III},
};

struct Container {
    int major = 0;
    int preferredSubtype = 0;
};

// `known` collects every extension understood, for the error message.
std::optional<Container> containerForExtension(const std::string& ext,
                                               std::vector<std::string>& known) {
    for (const ExtensionAlias& a : kAliases) known.push_back(a.extension);
    for (const ExtensionAlias& a : kAliases)
        if (ext == a.extension) return Container{a.major, a.preferredSubtype};
    int count = 0;
    sf_command(nullptr, SFC_GET_FORMAT_MAJOR_COUNT, &count, sizeof count);
    std::optional<Container> found;
    for (int i = 0; i < count; ++i) {
        SF_FORMAT_INFO info{};
        info.format = i;
        sf_command(nullptr, SFC_GET_FORMAT_MAJOR, &info, sizeof info);
        const std::string listed = info.extension ? info.extension : "";
        if (listed == "raw") continue;  // headerless: could not be read back
        if (!found && listed == ext) found = Container{info.format & SF_FORMAT_TYPEMASK, 0};
        if (std::find(known.begin(), known.end(), listed) == known.end()) known.push_back(listed);
    }
    return found;
}

bool containerHolds(int major, int subtype, int sampleRate) {
    SF_INFO info{};
    info.channels = 2;
    info.samplerate = sampleRate;
    info.format = major | subtype;
    return sf_format_check(&info) == SF_TRUE;
}

int subtypeFor(RequestedFormat f) {
    switch (f) {
    case RequestedFormat::Float: return SF_FORMAT_FLOAT;
    case RequestedFormat::Pcm24: return SF_FORMAT_PCM_24;
    case RequestedFormat::Pcm16: return SF_FORMAT_PCM_16;
    }
    return SF_FORMAT_FLOAT;
}

std::string subtypeName(int subtype) {
    SF_FORMAT_INFO info{};
    info.format = subtype;
    if (sf_command(nullptr, SFC_GET_FORMAT_INFO, &info, sizeof info) == 0 && info.name)
        return info.name;
    return "unknown samples";
}

std::string majorName(int major) {
    SF_FORMAT_INFO info{};
    info.format = major;
    if (sf_command(nullptr, SFC_GET_FORMAT_INFO, &info, sizeof info) == 0 && info.name)
        return info.name;
    return "unknown container";
}

// Integer PCM formats that are written through SampleQuantiser; 0 for the rest.
int pcmBits(int subtype) {
    switch (subtype) {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8:
    case SF_FORMAT_DPCM_8: return 8;
    case SF_FORMAT_DWVW_12: return 12;
    case SF_FORMAT_PCM_16:
    case SF_FORMAT_DWVW_16:
    case SF_FORMAT_DPCM_16:
    case SF_FORMAT_ALAC_16: return 16;
    case SF_FORMAT_ALAC_20: return 20;
    case SF_FORMAT_PCM_24:
    case SF_FORMAT_DWVW_24:
    case SF_FORMAT_ALAC_24: return 24;
    case SF_FORMAT_PCM_32:
    case SF_FORMAT_ALAC_32: return 32;
    default: return 0;
    }
}

bool isFloatSubtype(int subtype) {
    return subtype == SF_FORMAT_FLOAT || subtype == SF_FORMAT_DOUBLE;
}

std::string soundFileError(SNDFILE* file) { return sf_strerror(file); }

// libsndfile's reason for a failed write, without its "System error : "
// frame around the system's own text.
std::string writeFailureReason(SNDFILE* file) {
    std::string reason = soundFileError(file);
    constexpr std::string_view kSystemError = "System error : ";
    if (reason.rfind(kSystemError, 0) == 0) {
        reason.erase(0, kSystemError.size());
        if (!reason.empty() && reason.back() == '.') reason.pop_back();
    }
    return reason;
}

// Bytes a sample of `subtype` takes in a file, at most.
std::int64_t bytesPerSampleAtMost(int subtype) {
    switch (subtype) {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8:
    case SF_FORMAT_ULAW:
    case SF_FORMAT_ALAW:
    case SF_FORMAT_IMA_ADPCM:
    case SF_FORMAT_MS_ADPCM:
    case SF_FORMAT_GSM610: return 1;
    case SF_FORMAT_PCM_16: return 2;
    case SF_FORMAT_PCM_24: return 3;
    case SF_FORMAT_PCM_32:
    case SF_FORMAT_FLOAT: return 4;
    default: return 8;  // doubles, and codecs whose size varies
    }
}

// Containers whose header counts the file's length in 32 bits: the whole file
// less 8 bytes must stay within 2^32 - 1. The header itself is allowed 64 KiB.
constexpr int kContainersWith32BitSizes[] = {SF_FORMAT_WAV, SF_FORMAT_WAVEX, SF_FORMAT_AIFF};
constexpr std::int64_t kLargest32BitFile = (std::int64_t{1} << 32) - 1 + 8;
constexpr std::int64_t kHeaderAllowance = 1 << 16;

// Stereo frames that fit the container whole.
std::int64_t framesThatFit(const OutputFormat& format) {
    if (std::find(std::begin(kContainersWith32BitSizes), std::end(kContainersWith32BitSizes),
                  format.major) == std::end(kContainersWith32BitSizes))
        return INT64_MAX;
    return (kLargest32BitFile - kHeaderAllowance) / (2 * bytesPerSampleAtMost(format.subtype));
}

// Containers that hold any length, by extension.
struct GrowingContainer {
    const char* extension;
    int major;
};
constexpr GrowingContainer kGrowingContainers[] = {
    {"rf64", SF_FORMAT_RF64}, {"w64", SF_FORMAT_W64}, {"caf", SF_FORMAT_CAF}};

// libsndfile reports a failed open in one process-wide error; files opened in
// parallel take turns, so each failure reads its own cause.
std::mutex openMutex;

// libsndfile shortens the frame count of a WAV or AIFF file cut short to what is
// there and says so only in its log: the audio chunk's size "(should be ...)"
// smaller, or a chunk larger than the file.
bool logShowsTruncation(SNDFILE* file) {
    std::string log(16384, '\0');
    sf_command(file, SFC_GET_LOG_INFO, log.data(), static_cast<int>(log.size()));
    log.resize(log.find('\0'));
    std::size_t start = 0;
    while (start < log.size()) {
        std::size_t end = log.find('\n', start);
        if (end == std::string::npos) end = log.size();
        std::string_view line(log.data() + start, end - start);
        line.remove_prefix(std::min(line.find_first_not_of(' '), line.size()));
        const bool audioChunk = line.rfind("data", 0) == 0 || line.rfind("SSND", 0) == 0;
        if ((audioChunk && line.find("(should be") != std::string_view::npos) ||
            line.find("> file length") != std::string_view::npos)
            return true;
        start = end + 1;
    }
    return false;
}

}  // namespace

InputFile::InputFile(const std::string& path) : path_(path) {
    {
        std::lock_guard<std::mutex> lock(openMutex);
        file_ = sf_open(path.c_str(), SFM_READ, &info_);
        if (!file_) throw CliError(path + ": cannot read: " + soundFileError(nullptr));
    }
    auto reject = [&](const std::string& why) {
        sf_close(file_);
        file_ = nullptr;
        return CliError(path + ": " + why);
    };
    if (info_.channels < 1 || info_.channels > 2)
        throw reject(std::to_string(info_.channels) +
                     " channels; only mono and stereo can be rendered");
    if (info_.samplerate <= 0) throw reject("invalid sample rate");
    if (logShowsTruncation(file_))
        throw reject("truncated: the file ends before its audio data does");
}

InputFile::~InputFile() {
    if (file_) sf_close(file_);
}

void InputFile::checkRead() {
    if (sf_error(file_) != SF_ERR_NO_ERROR)
        throw CliError(path_ + ": read failed: " + soundFileError(file_));
}

std::int64_t InputFile::read(float* interleaved, std::int64_t frames) {
    const sf_count_t n = sf_readf_float(file_, interleaved, frames);
    checkRead();
    return n;
}

std::int64_t InputFile::read(double* interleaved, std::int64_t frames) {
    const sf_count_t n = sf_readf_double(file_, interleaved, frames);
    checkRead();
    return n;
}

OutputFormat chooseOutputFormat(const std::string& path, int inputSubtype,
                                std::optional<RequestedFormat> requested, int sampleRate) {
    const std::string ext = lowerExtension(path);
    std::vector<std::string> known;
    const std::optional<Container> container = containerForExtension(ext, known);
    if (!container) {
        std::sort(known.begin(), known.end());
        std::string list;
        for (const std::string& k : known) list += (list.empty() ? "" : ", ") + k;
        throw CliError(path + ": unknown output format '" + (ext.empty() ? "" : "." + ext) +
                       "' (known: " + list + ")");
    }

    if (requested) {
        const int subtype = subtypeFor(*requested);
        if (!containerHolds(container->major, subtype, sampleRate))
            throw CliError(path + ": " + majorName(container->major) + " cannot hold " +
                           subtypeName(subtype) + " at " + std::to_string(sampleRate) + " Hz");
        return {container->major, subtype};
    }
    const int candidates[] = {container->preferredSubtype,
                              inputSubtype,
                              SF_FORMAT_PCM_24,
                              SF_FORMAT_PCM_16,
                              SF_FORMAT_FLOAT,
                              SF_FORMAT_VORBIS,
                              SF_FORMAT_OPUS,
                              SF_FORMAT_MPEG_LAYER_III};
    for (int subtype : candidates)
        if (subtype != 0 && containerHolds(container->major, subtype, sampleRate))
            return {container->major, subtype};
    throw CliError(path + ": " + majorName(container->major) + " cannot hold stereo at " +
                   std::to_string(sampleRate) + " Hz");
}

namespace {

CliError tooLongFor(const std::string& path, const OutputFormat& format, int sampleRate,
                    std::int64_t frames) {
    std::vector<std::string> holders;
    for (const GrowingContainer& c : kGrowingContainers)
        if (containerHolds(c.major, format.subtype, sampleRate))
            holders.push_back(std::string(".") + c.extension);
    std::string choice;
    for (std::size_t i = 0; i < holders.size(); ++i)
        choice += (i == 0 ? "" : i + 1 == holders.size() ? " or " : ", ") + holders[i];
    return CliError("cannot write " + path + ": " + std::to_string(frames) +
                    " frames pass the 4 GiB that " + majorName(format.major) + " can hold" +
                    (choice.empty() ? "" : "; write " + choice));
}

}  // namespace

OutputFormat formatForLength(const std::string& path, const OutputFormat& format, int sampleRate,
                             std::int64_t frames) {
    if (frames <= framesThatFit(format)) return format;
    if (format.major == SF_FORMAT_WAV && containerHolds(SF_FORMAT_RF64, format.subtype, sampleRate))
        return {SF_FORMAT_RF64, format.subtype, frames == SF_COUNT_MAX};
    if (frames == SF_COUNT_MAX) return format;  // checked as it is written
    throw tooLongFor(path, format, sampleRate, frames);
}

OutputFile::OutputFile(const std::string& path, const OutputFormat& format, int sampleRate,
                       std::uint64_t ditherSeed)
    : pending_(path),
      format_(format),
      sampleRate_(sampleRate),
      framesThatFit_(framesThatFit(format)) {
    SF_INFO info{};
    info.channels = 2;
    info.samplerate = sampleRate;
    info.format = format.major | format.subtype;
    {
        std::lock_guard<std::mutex> lock(openMutex);
        file_ = sf_open_fd(pending_.fd(), SFM_WRITE, &info, SF_FALSE);
        if (!file_)
            throw CliError("cannot write " + pending_.target() + ": " +
                           writeFailureReason(nullptr));
    }
    if (format.downgradesToWav) sf_command(file_, SFC_RF64_AUTO_DOWNGRADE, nullptr, SF_TRUE);
    // The peak chunk carries a time stamp, which would make every run's bytes differ.
    sf_command(file_, SFC_SET_ADD_PEAK_CHUNK, nullptr, SF_FALSE);
    if (const int bits = pcmBits(format.subtype)) {
        quantiser_.emplace(bits, ditherSeed);
    } else if (!isFloatSubtype(format.subtype)) {
        // Lossy codecs take floats; libsndfile then clips instead of wrapping.
        sf_command(file_, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    }
}

OutputFile::~OutputFile() {
    if (file_) sf_close(file_);
}

void OutputFile::checkWrite(std::int64_t written, std::int64_t expected) {
    if (written != expected || sf_error(file_) != SF_ERR_NO_ERROR) {
        const std::string why = sf_error(file_) != SF_ERR_NO_ERROR ? writeFailureReason(file_)
                                                                   : "short write (disk full?)";
        throw CliError("cannot write " + pending_.target() + ": " + why);
    }
    // A length not known ahead stops where the container's sizes would wrap.
    framesWritten_ += written;
    if (framesWritten_ > framesThatFit_)
        throw tooLongFor(pending_.target(), format_, sampleRate_, framesWritten_);
    // Every second or so of 96 kHz stereo, the disk starts on what is written.
    constexpr std::int64_t kWritebackFrames = 1 << 17;
    framesSinceWriteback_ += written;
    if (framesSinceWriteback_ >= kWritebackFrames) {
        pending_.startWriteback();
        framesSinceWriteback_ = 0;
    }
}

template <class Sample>
void OutputFile::writeBlock(const Sample* left, const Sample* right, std::int64_t frames) {
    const std::size_t n = static_cast<std::size_t>(frames);
    if (quantiser_) {
        intFrames_.resize(2 * n);
        const int shift = 32 - quantiser_->bits();
        std::int64_t largest = 0;
        for (std::size_t i = 0; i < n; ++i) {
            const std::int32_t l = quantiser_->quantise(static_cast<double>(left[i]));
            const std::int32_t r = quantiser_->quantise(static_cast<double>(right[i]));
            largest = std::max({largest, std::abs(std::int64_t{l}), std::abs(std::int64_t{r})});
            intFrames_[2 * i] = static_cast<int>(static_cast<std::uint32_t>(l) << shift);
            intFrames_[2 * i + 1] = static_cast<int>(static_cast<std::uint32_t>(r) << shift);
        }
        peak_ = std::max(peak_, quantiser_->toUnit(largest));
        checkWrite(sf_writef_int(file_, intFrames_.data(), frames), frames);
        return;
    }
    std::vector<Sample>& frameBuffer = [&]() -> std::vector<Sample>& {
        if constexpr (std::is_same_v<Sample, float>)
            return floatFrames_;
        else
            return doubleFrames_;
    }();
    frameBuffer.resize(2 * n);
    double largest = peak_;
    for (std::size_t i = 0; i < n; ++i) {
        frameBuffer[2 * i] = left[i];
        frameBuffer[2 * i + 1] = right[i];
        largest = std::max({largest, std::fabs(static_cast<double>(left[i])),
                            std::fabs(static_cast<double>(right[i]))});
    }
    peak_ = largest;
    if constexpr (std::is_same_v<Sample, float>)
        checkWrite(sf_writef_float(file_, frameBuffer.data(), frames), frames);
    else
        checkWrite(sf_writef_double(file_, frameBuffer.data(), frames), frames);
}

void OutputFile::write(const float* left, const float* right, std::int64_t frames) {
    writeBlock(left, right, frames);
}

void OutputFile::write(const double* left, const double* right, std::int64_t frames) {
    writeBlock(left, right, frames);
}

void OutputFile::commit() {
    const int closed = sf_close(file_);
    file_ = nullptr;
    if (closed != 0)
        throw CliError("cannot write " + pending_.target() + ": " + sf_error_number(closed));
    pending_.commit();
}

}  // namespace tandrel::cli
