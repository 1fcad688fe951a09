/*
 * Reads and writes audio through libsndfile, and settles beforehand which container and sample
 * encoding an output gets. Output runs in a fixed order: chooseOutputFormat picks the format,
 * formatForLength adapts it to the expected length, OutputFile opens it, tags go in, blocks are
 * written and commit closes it. Each block passes through writeBlock, which quantises PCM itself
 * or hands floating samples on, and then through checkWrite, which turns failures into CliErrors.
 * Inputs are made seekable first, then opened and vetted in the constructor. Opens on both sides
 * share one mutex, because libsndfile keeps the cause of a failed open process-wide.
 */
#include "cli/AudioFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string_view>

#include "cli/CliError.h"

namespace tandrel::cli {
namespace {

// A dot ahead of the last slash belongs to a directory, so "mix.v2/take" has no extension, while
// "mix.v2/take.WAV" gives "wav". Only ASCII letters are folded, whatever the locale.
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

// A zero preferredSubtype means the container has no favourite, and chooseOutputFormat goes on to
// its next candidate.
struct Container {
    int major = 0;
    int preferredSubtype = 0;
};

// The container of an extension or -t name; `known` collects every name
// understood, for the error message. The headerless raw is for -t only: a
// file named .raw could not be read back.
std::optional<Container> containerForName(const std::string& ext, bool withRaw,
                                          std::vector<std::string>& known) {
    // The aliases are listed before any return, but a match on one returns with libsndfile's own
    // names still missing. The list is complete only when no alias matched, which is when an error
    // message needs it.
    for (const ExtensionAlias& a : kAliases) known.push_back(a.extension);
    for (const ExtensionAlias& a : kAliases)
        if (ext == a.extension) return Container{a.major, a.preferredSubtype};
    int count = 0;
    sf_command(nullptr, SFC_GET_FORMAT_MAJOR_COUNT, &count, sizeof count);
    std::optional<Container> found;
    for (int i = 0; i < count; ++i) {
        SF_FORMAT_INFO info{};
        // The index goes in through the format field, and libsndfile replaces it with the code of
        // the container at that index.
        info.format = i;
        sf_command(nullptr, SFC_GET_FORMAT_MAJOR, &info, sizeof info);
        const std::string listed = info.extension ? info.extension : "";
        if (listed == "raw" && !withRaw) continue;
        // The first match wins, but the loop runs on so that `known` still receives the remaining
        // names.
        if (!found && listed == ext) found = Container{info.format & SF_FORMAT_TYPEMASK, 0};
        // Containers can share an extension, and an alias may already have put it in the list, so
        // each name is added once.
        if (std::find(known.begin(), known.end(), listed) == known.end()) known.push_back(listed);
    }
    return found;
}

// Asks libsndfile whether container, encoding, rate and channel count go together, without opening
// a file. The channel count is fixed at two because every output here is stereo.
bool containerHolds(int major, int subtype, int sampleRate) {
    SF_INFO info{};
    info.channels = 2;
    info.samplerate = sampleRate;
    info.format = major | subtype;
    return sf_format_check(&info) == SF_TRUE;
}

std::string joined(std::vector<std::string> names) {
    std::sort(names.begin(), names.end());
    std::string list;
    for (const std::string& n : names) list += (list.empty() ? "" : ", ") + n;
    return list;
}

// The order in which an error message lists what a container does hold.
constexpr RequestedFormat kRequestable[] = {RequestedFormat::Pcm8,  RequestedFormat::Pcm16,
                                            RequestedFormat::Pcm24, RequestedFormat::Pcm32,
                                            RequestedFormat::Float, RequestedFormat::Double};

// The subtype that -b asks of a container, where it holds one: 8 bits are
// signed or unsigned as the container keeps them.
std::optional<int> subtypeFor(RequestedFormat f, int major, int sampleRate) {
    // Gives the first listed subtype the container accepts. For 8 bits in WAV, signed is refused
    // and unsigned is taken; AIFF already accepts signed.
    auto first = [&](std::initializer_list<int> subtypes) -> std::optional<int> {
        for (int subtype : subtypes)
            if (containerHolds(major, subtype, sampleRate)) return subtype;
        return std::nullopt;
    };
    switch (f) {
    case RequestedFormat::Pcm8: return first({SF_FORMAT_PCM_S8, SF_FORMAT_PCM_U8});
    case RequestedFormat::Pcm16: return first({SF_FORMAT_PCM_16});
    case RequestedFormat::Pcm24: return first({SF_FORMAT_PCM_24});
    case RequestedFormat::Pcm32: return first({SF_FORMAT_PCM_32});
    case RequestedFormat::Float: return first({SF_FORMAT_FLOAT});
    case RequestedFormat::Double: return first({SF_FORMAT_DOUBLE});
    }
    return std::nullopt;
}

std::string majorName(int major) {
    SF_FORMAT_INFO info{};
    info.format = major;
    // This command returns 0 on success, unlike sf_format_check, which answers SF_TRUE.
    if (sf_command(nullptr, SFC_GET_FORMAT_INFO, &info, sizeof info) == 0 && info.name)
        return info.name;
    return "unknown container";
}

// Integer PCM formats that are written through SampleQuantiser; 0 for the rest.
int pcmBits(int subtype) {
    // The width returned here decides the route in OutputFile: nonzero creates a quantiser, and
    // writeBlock shifts each sample up by 32 less this width. A subtype missing from the list goes
    // to libsndfile as floating samples instead.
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

// libsndfile's error of `file` (nullptr: of the last failed open) in our
// words; a system error reads as the system's reason, `error` (errno).
std::string soundFileError(SNDFILE* file, int error) {
    // With a null file this reads the process-wide error, so the caller must still hold openMutex
    // from the failed open. Callers also clear errno before the libsndfile call, so that 0 here
    // means the system gave no reason.
    switch (sf_error(file)) {
    case SF_ERR_UNRECOGNISED_FORMAT: return "not an audio file libsndfile knows";
    case SF_ERR_SYSTEM: return error ? std::strerror(error) : "the system refused";
    case SF_ERR_UNSUPPORTED_ENCODING: return "its samples are in an encoding libsndfile lacks";
    default: return "damaged, or a variant of its format that libsndfile cannot decode";
    }
}

// A pipe's reader cannot skip back, so an input that is a pipe (standard
// input, or a named one) is first copied into an unnamed temporary file:
// every container libsndfile reads then comes through, each with its
// length. Takes `fd` and gives a descriptor that seeks.
int seekableInput(int fd, const std::string& name) {
    // Moving by 0 from the current position changes nothing and fails on a pipe, which makes it a
    // harmless test. A seekable descriptor is returned as it is, at its present offset.
    if (lseek(fd, 0, SEEK_CUR) >= 0) return fd;
    const char* dir = std::getenv("TMPDIR");
    const std::string folder = dir && *dir ? dir : "/tmp";
    // O_TMPFILE makes a file that has no name in the folder, so it vanishes with its last
    // descriptor and no error path has to delete it.
    const int copy = open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    // Closes both descriptors and returns the exception for the caller to throw. The error number
    // comes in as an argument because close may overwrite errno.
    auto fail = [&](const std::string& what, int error) {
        close(fd);
        if (copy >= 0) close(copy);
        return CliError(what + ": " + std::strerror(error));
    };
    const std::string copying = "cannot copy " + name + " to a temporary file in " + folder;
    if (copy < 0) throw fail(copying, errno);
    std::vector<char> buffer(1 << 16);
    for (;;) {
        const ssize_t n = ::read(fd, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw fail("cannot read " + name, errno);
        if (n == 0) break;
        // A write may take only part of the buffer: of 65536 bytes read, 40000 might go out first
        // and the other 25536 on the next turn.
        for (ssize_t done = 0; done < n;) {
            const ssize_t w =
                ::write(copy, buffer.data() + done, static_cast<std::size_t>(n - done));
            if (w < 0 && errno == EINTR) continue;
            // A write that takes nothing sets no errno, so it is reported as a full disk; retrying
            // it could loop for ever.
            if (w <= 0) throw fail(copying, w < 0 ? errno : ENOSPC);
            done += w;
        }
    }
    close(fd);
    // The copy's offset stands at its end after the writes, and libsndfile starts reading from
    // where the descriptor is.
    lseek(copy, 0, SEEK_SET);
    return copy;
}

// stat follows links, so a link to a device counts as the device. A path that does not exist is
// simply not one.
bool isCharacterDevice(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISCHR(st.st_mode);
}

// Sockets count as pipes because they cannot seek either.
bool isPipe(int fd) {
    struct stat st;
    return fstat(fd, &st) == 0 && (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode));
}

// Bytes a sample of `subtype` takes in a file, at most.
std::int64_t bytesPerSampleAtMost(int subtype) {
    // framesThatFit divides by this, so the figure must err upwards: too large a size merely
    // lowers the limit, while too small a one would let the container's 32-bit sizes wrap. ADPCM
    // and GSM take less than a byte a sample and are rounded up to one.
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
// 2^32 - 1 + 8 is 4294967303 bytes: the size field leaves out the 8 bytes of the outer chunk's own
// name and size. The sum is done in 64 bits, since 1 << 32 does not fit an int.
constexpr std::int64_t kLargest32BitFile = (std::int64_t{1} << 32) - 1 + 8;
constexpr std::int64_t kHeaderAllowance = 1 << 16;

// Stereo frames that fit the container whole.
std::int64_t framesThatFit(const OutputFormat& format) {
    if (std::find(std::begin(kContainersWith32BitSizes), std::end(kContainersWith32BitSizes),
                  format.major) == std::end(kContainersWith32BitSizes))
        return INT64_MAX;
    // For 16-bit stereo this is 4294901767 / 4 = 1073725441 frames, for 24-bit 4294901767 / 6 =
    // 715816961; the division rounds down, so a partial frame never counts.
    return (kLargest32BitFile - kHeaderAllowance) / (2 * bytesPerSampleAtMost(format.subtype));
}

// Containers that hold any length, by extension.
struct GrowingContainer {
    const char* extension;
    int major;
};
// tooLongFor offers these as alternatives, in this order, after checking that each holds the
// wanted subtype.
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
    // libsndfile ends the text with a NUL; the padding after it is cut so that the loop below sees
    // only log lines.
    log.resize(log.find('\0'));
    std::size_t start = 0;
    while (start < log.size()) {
        std::size_t end = log.find('\n', start);
        if (end == std::string::npos) end = log.size();
        std::string_view line(log.data() + start, end - start);
        // For a line of nothing but spaces the search gives npos, which min brings down to the
        // line's length; remove_prefix must not be asked for more.
        line.remove_prefix(std::min(line.find_first_not_of(' '), line.size()));
        // rfind at position 0 is a test for a prefix. A corrected size counts only on the audio
        // chunk, as other chunks can be repaired without loss of sound.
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
    const std::string name = fileName(path, false);
    // Standard input is duplicated because the descriptor is closed along with the file, and the
    // process's own descriptor 0 must stay open.
    int fd = path == kStandardStream ? dup(STDIN_FILENO) : open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw CliError("cannot read " + name + ": " + std::strerror(errno));
    struct stat st;
    // Opening a directory for reading succeeds, so it is caught here and reported as a directory
    // instead of as an unknown audio format.
    if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        close(fd);
        throw CliError("cannot read " + name + ": " + std::strerror(EISDIR));
    }
    fd = seekableInput(fd, name);
    {
        // The lock covers both the open and the reading of its error; released in between, another
        // thread's open could replace the cause.
        std::lock_guard<std::mutex> lock(openMutex);
        errno = 0;
        file_ = sf_open_fd(fd, SFM_READ, &info_, SF_TRUE);
        // A failed open has closed the descriptor.
        if (!file_) throw CliError("cannot read " + name + ": " + soundFileError(nullptr, errno));
    }
    // A destructor does not run for an object whose constructor throws, so the checks below close
    // the file by hand before throwing.
    auto reject = [&](const std::string& why) {
        sf_close(file_);
        file_ = nullptr;
        return CliError(why);
    };
    if (info_.channels < 1 || info_.channels > 2)
        throw reject("cannot render " + name + ": " + std::to_string(info_.channels) +
                     " channels; only mono and stereo can be rendered");
    if (info_.samplerate <= 0) throw reject("cannot read " + name + ": invalid sample rate");
    if (logShowsTruncation(file_))
        throw reject("cannot read " + name + ": truncated, the file ends before its audio data");
    // The tag numbers run without a gap from first to last, and a tag the file lacks gives null.
    // The text is copied into tags_, since libsndfile's pointer is good only while the file is
    // open.
    for (int tag = SF_STR_FIRST; tag <= SF_STR_LAST; ++tag)
        if (const char* text = sf_get_string(file_, tag)) tags_.emplace_back(tag, text);
}

InputFile::~InputFile() {
    if (file_) sf_close(file_);
}

// A short count is not an error by itself, since it also marks the end of the file; libsndfile's
// error state tells the two apart.
void InputFile::checkRead() {
    if (sf_error(file_) != SF_ERR_NO_ERROR)
        throw CliError("cannot read " + fileName(path_, false) + ": " +
                       soundFileError(file_, errno));
}

// Counts are in frames, so the buffer needs room for `frames` times channels() samples.
std::int64_t InputFile::read(float* interleaved, std::int64_t frames) {
    errno = 0;
    const sf_count_t n = sf_readf_float(file_, interleaved, frames);
    checkRead();
    return n;
}

std::int64_t InputFile::read(double* interleaved, std::int64_t frames) {
    errno = 0;
    const sf_count_t n = sf_readf_double(file_, interleaved, frames);
    checkRead();
    return n;
}

std::string fileName(const std::string& path, bool isOutput) {
    if (path != kStandardStream) return path;
    return isOutput ? "standard output" : "standard input";
}

void checkOutputType(const std::string& type) {
    std::vector<std::string> known;
    if (!containerForName(type, true, known))
        throw usageError("-t " + type + ": unknown type (known: " + joined(known) + ")");
}

// lstat looks at a link itself, so a link whose target is missing still counts as something there.
bool outputWouldReplace(const std::string& path) {
    struct stat st;
    return path != kStandardStream && lstat(path.c_str(), &st) == 0 && !S_ISCHR(st.st_mode);
}

OutputFormat chooseOutputFormat(const std::string& path, const std::optional<std::string>& type,
                                int inputFormat, std::optional<RequestedFormat> requested,
                                int sampleRate) {
    const std::string name = fileName(path, true);
    std::vector<std::string> known;
    std::optional<Container> container;
    // The container is used below without a further test in this branch, so `type` must already
    // have passed checkOutputType.
    if (type) {
        container = containerForName(*type, true, known);
    } else {
        const std::string ext = lowerExtension(path);
        container = containerForName(ext, false, known);
        // Only a name without any extension falls back on the input's container: "/dev/null" does,
        // while "take.xyz" is an error, as is a plain file called "take". No preferred subtype is
        // set, so the input's own encoding is tried first.
        if (!container && ext.empty() && (path == kStandardStream || isCharacterDevice(path)))
            container = Container{inputFormat & SF_FORMAT_TYPEMASK, 0};
        if (!container)
            throw CliError("cannot write " + name + ": unknown output format '" +
                           (ext.empty() ? "" : "." + ext) + "' (known: " + joined(known) +
                           "; or name one with -t)");
    }

    // An explicit request is met exactly or refused; it is never replaced by a near one. The error
    // lists the widths that would work at this rate.
    if (requested) {
        if (const std::optional<int> subtype = subtypeFor(*requested, container->major, sampleRate))
            return {container->major, *subtype};
        std::string holds;
        for (RequestedFormat f : kRequestable)
            if (subtypeFor(f, container->major, sampleRate))
                holds += (holds.empty() ? "" : ", ") + std::string(formatName(f));
        throw CliError("cannot write " + name + ": " + majorName(container->major) +
                       " cannot hold -b " + formatName(*requested) + " at " +
                       std::to_string(sampleRate) + " Hz (" +
                       (holds.empty() ? "it takes no -b" : "it holds -b " + holds) + ")");
    }
    // Tried from left to right, skipping zeros. A Vorbis input written to .flac has no preferred
    // subtype, FLAC refuses Vorbis, and 24-bit PCM is taken. For .ogg the preference comes first,
    // so even an Opus input becomes Vorbis where the rate allows it.
    const int candidates[] = {container->preferredSubtype,
                              inputFormat & SF_FORMAT_SUBMASK,
                              SF_FORMAT_PCM_24,
                              SF_FORMAT_PCM_16,
                              SF_FORMAT_FLOAT,
                              SF_FORMAT_VORBIS,
                              SF_FORMAT_OPUS,
                              SF_FORMAT_MPEG_LAYER_III};
    for (int subtype : candidates)
        if (subtype != 0 && containerHolds(container->major, subtype, sampleRate))
            return {container->major, subtype};
    throw CliError("cannot write " + name + ": " + majorName(container->major) +
                   " cannot hold stereo at " + std::to_string(sampleRate) + " Hz");
}

namespace {

CliError tooLongFor(const std::string& path, const OutputFormat& format, int sampleRate,
                    std::int64_t frames) {
    std::vector<std::string> holders;
    for (const GrowingContainer& c : kGrowingContainers)
        if (containerHolds(c.major, format.subtype, sampleRate))
            holders.push_back(std::string(".") + c.extension);
    std::string choice;
    // Joins three holders as ".rf64, .w64 or .caf" and two as ".rf64 or .w64"; with none, the
    // advice is left out of the message.
    for (std::size_t i = 0; i < holders.size(); ++i)
        choice += (i == 0 ? "" : i + 1 == holders.size() ? " or " : ", ") + holders[i];
    return CliError("cannot write " + path + ": " + std::to_string(frames) +
                    " frames pass the 4 GiB that " + majorName(format.major) + " can hold" +
                    (choice.empty() ? "" : "; write " + choice));
}

// Whether libsndfile writes `major | subtype` to a pipe, tried on one of our own.
bool streamsToPipe(int major, int subtype, int sampleRate) {
    // Nobody reads this pipe, so it is non-blocking: a header too large for its buffer fails
    // instead of hanging. The reading end is closed last, because closing the file may still
    // write, and a pipe without a reader raises SIGPIPE.
    int ends[2];
    if (pipe2(ends, O_NONBLOCK | O_CLOEXEC) != 0) return false;
    SF_INFO info{};
    info.channels = 2;
    info.samplerate = sampleRate;
    info.format = major | subtype;
    // Open or not, libsndfile closes the descriptor it owns.
    SNDFILE* f = sf_open_fd(ends[1], SFM_WRITE, &info, SF_TRUE);
    if (f) sf_close(f);
    close(ends[0]);
    return f != nullptr;
}

// The -t names whose containers libsndfile writes to a pipe, with `subtype`
// where they hold it, else with the first they hold of the usual ones.
std::string typesThatStream(int subtype, int sampleRate) {
    std::vector<std::string> names, streaming;
    // Called only to fill `names`; the result is not used.
    containerForName("", true, names);
    for (const std::string& type : names) {
        std::vector<std::string> ignored;
        const std::optional<Container> c = containerForName(type, true, ignored);
        if (!c) continue;
        for (int candidate : {subtype, c->preferredSubtype, int{SF_FORMAT_PCM_16},
                              int{SF_FORMAT_PCM_U8}, int{SF_FORMAT_VORBIS}}) {
            // The first subtype the container holds settles the matter: it is tried on a pipe
            // once, and the break then ends the search whether or not it streamed.
            if (!candidate || !containerHolds(c->major, candidate, sampleRate)) continue;
            if (streamsToPipe(c->major, candidate, sampleRate)) streaming.push_back(type);
            break;
        }
    }
    return joined(streaming);
}

// FLAC's encoder seeks back at the end to fill in its header. On a pipe that
// fails, and the header's bytes would land after the audio; writes after a
// refused seek are dropped, which leaves a clean stream of unknown length.
}  // namespace

// State that libsndfile hands back to the callbacks below. It sits outside the unnamed namespace
// because the header declares it for OutputFile's pipe_. `fd` is borrowed and never closed through
// it; `error` keeps the errno of a failed write, since the write callback can return only a count.
struct PipeStream {
    int fd;
    sf_count_t position = 0;
    bool seekRefused = false;
    int error = 0;
};

namespace {

sf_count_t pipeLength(void*) { return -1; }

// Grants a seek only if it leads to where the stream already is, such as SEEK_CUR by 0. A seek
// from the end gets the target -1, which no position equals. One refusal sets seekRefused for
// good, and pipeWrite drops what follows.
sf_count_t pipeSeek(sf_count_t offset, int whence, void* user) {
    auto* p = static_cast<PipeStream*>(user);
    const sf_count_t target = whence == SEEK_SET   ? offset
                              : whence == SEEK_CUR ? p->position + offset
                                                   : -1;
    if (target == p->position) return target;
    p->seekRefused = true;
    return -1;
}

sf_count_t pipeRead(void*, sf_count_t, void*) { return 0; }

sf_count_t pipeWrite(const void* bytes, sf_count_t count, void* user) {
    auto* p = static_cast<PipeStream*>(user);
    // The full count is claimed so that the encoder takes its header update as written and closes
    // without an error.
    if (p->seekRefused) return count;
    sf_count_t done = 0;
    while (done < count) {
        const ssize_t n = ::write(p->fd, static_cast<const char*>(bytes) + done,
                                  static_cast<std::size_t>(count - done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // The short count tells libsndfile of the failure; the reason stays here for
            // checkWrite and commit to report.
            p->error = n < 0 ? errno : ENOSPC;
            break;
        }
        done += n;
    }
    p->position += done;
    return done;
}

sf_count_t pipeTell(void* user) { return static_cast<PipeStream*>(user)->position; }

// The order of the callbacks is fixed by SF_VIRTUAL_IO. One table serves every stream, as the
// state of each arrives through the user pointer.
SF_VIRTUAL_IO pipeIo{pipeLength, pipeSeek, pipeRead, pipeWrite, pipeTell};

}  // namespace

OutputFormat formatForLength(const std::string& path, const OutputFormat& format, int sampleRate,
                             std::int64_t frames) {
    // With 24-bit samples, 800000000 frames pass the 715816961 that fit and a WAV becomes RF64;
    // with 16-bit samples the same length stays WAV. For containers without a limit even
    // SF_COUNT_MAX passes here.
    if (frames <= framesThatFit(format)) return format;
    // Only an unknown length asks for the downgrade; a length known to be too long is plain RF64
    // from the start.
    if (format.major == SF_FORMAT_WAV && containerHolds(SF_FORMAT_RF64, format.subtype, sampleRate))
        return {SF_FORMAT_RF64, format.subtype, frames == SF_COUNT_MAX};
    if (frames == SF_COUNT_MAX) return format;  // checked as it is written
    throw tooLongFor(path, format, sampleRate, frames);
}

OutputFile::OutputFile(const std::string& path, const OutputFormat& format, int sampleRate,
                       std::uint64_t ditherSeed, bool dither)
    : path_(path), format_(format), sampleRate_(sampleRate), framesThatFit_(framesThatFit(format)) {
    int fd = STDOUT_FILENO;
    if (path != kStandardStream) {
        // A device must be opened in place, since renaming a finished file over it would replace
        // the device itself.
        if (isCharacterDevice(path)) {
            deviceFd_ = open(path.c_str(), O_WRONLY | O_CLOEXEC);
            if (deviceFd_ < 0) throw CliError("cannot write " + path + ": " + std::strerror(errno));
            fd = deviceFd_;
        } else {
            pending_.emplace(path);
            fd = pending_->fd();
        }
    }
    const std::string name = writtenName();
    SF_INFO info{};
    info.channels = 2;
    info.samplerate = sampleRate;
    info.format = format.major | format.subtype;
    const bool toPipe = isPipe(fd);
    {
        // The trial opens on a pipe also change the process-wide error, so they run under the same
        // lock. streamsToPipe does not lock for itself; this mutex cannot be taken twice by one
        // thread.
        std::lock_guard<std::mutex> lock(openMutex);
        if (toPipe && !streamsToPipe(format.major, format.subtype, sampleRate))
            throw CliError("cannot write " + name + ": libsndfile cannot stream " +
                           majorName(format.major) + " to a pipe (it streams " +
                           typesThatStream(format.subtype, sampleRate) +
                           "; or redirect to a file)");
        // Cleared after the trials, which may have left an errno of their own.
        errno = 0;
        if (toPipe && format.major == SF_FORMAT_FLAC) {
            // The callbacks hold a raw pointer to this object, so it has to live until file_ is
            // closed.
            pipe_ = std::make_unique<PipeStream>(PipeStream{fd});
            file_ = sf_open_virtual(&pipeIo, SFM_WRITE, &info, pipe_.get());
        } else {
            // libsndfile closes the descriptor it is given when an open
            // fails, so it gets a copy of its own.
            const int copy = dup(fd);
            if (copy < 0) throw CliError("cannot write " + name + ": " + std::strerror(errno));
            file_ = sf_open_fd(copy, SFM_WRITE, &info, SF_TRUE);
        }
        if (!file_) throw CliError("cannot write " + name + ": " + soundFileError(nullptr, errno));
    }
    // The choice has to be made before any audio is written; libsndfile then settles the header
    // when the file closes.
    if (format.downgradesToWav) sf_command(file_, SFC_RF64_AUTO_DOWNGRADE, nullptr, SF_TRUE);
    // The peak chunk carries a time stamp, which would make every run's bytes differ.
    sf_command(file_, SFC_SET_ADD_PEAK_CHUNK, nullptr, SF_FALSE);
    // Three cases: PCM is quantised here, lossy codecs are clipped by libsndfile, and float or
    // double files get neither, so peaks above full scale survive in them.
    if (const int bits = pcmBits(format.subtype)) {
        quantiser_.emplace(bits, ditherSeed, dither);
    } else if (!isFloatSubtype(format.subtype)) {
        // Lossy codecs take floats; libsndfile then clips instead of wrapping.
        sf_command(file_, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    }
}

// The file is closed in the body, ahead of the members' own destruction, because closing can still
// write through pipe_. After commit file_ is null and there is nothing left to close.
OutputFile::~OutputFile() {
    if (file_) sf_close(file_);
    if (deviceFd_ >= 0) close(deviceFd_);
}

std::string OutputFile::writtenName() const {
    return pending_ ? pending_->target() : fileName(path_, true);
}

void OutputFile::setTags(const TextTags& tags) {
    // A container without a place for a tag refuses it, and that is all.
    for (const auto& [tag, text] : tags) sf_set_string(file_, tag, text.c_str());
}

// Callers pass errno as it stood right after the write, before building messages can disturb it.
// An error recorded by pipeWrite takes precedence, being the write's own reason.
void OutputFile::checkWrite(std::int64_t written, std::int64_t expected, int error) {
    const std::string name = writtenName();
    if (pipe_ && pipe_->error) error = pipe_->error;
    if (sf_error(file_) != SF_ERR_NO_ERROR)
        throw CliError("cannot write " + name + ": " + soundFileError(file_, error));
    if (written != expected)
        throw CliError("cannot write " + name + ": " + std::to_string(written) + " of " +
                       std::to_string(expected) + " frames taken (disk full?)");
    // A length not known ahead stops where the container's sizes would wrap.
    framesWritten_ += written;
    // Containers with no limit carry INT64_MAX here, so the test never stops them.
    if (framesWritten_ > framesThatFit_)
        throw tooLongFor(name, format_, sampleRate_, framesWritten_);
    // Every second or so of 96 kHz stereo, the disk starts on what is written.
    constexpr std::int64_t kWritebackFrames = 1 << 17;
    framesSinceWriteback_ += written;
    // 131072 frames last about 1.4 seconds at 96 kHz. Streams and devices are left out, having no
    // pending file.
    if (pending_ && framesSinceWriteback_ >= kWritebackFrames) {
        pending_->startWriteback();
        framesSinceWriteback_ = 0;
    }
}

template <class Sample>
void OutputFile::writeBlock(const Sample* left, const Sample* right, std::int64_t frames) {
    const std::size_t n = static_cast<std::size_t>(frames);
    if (quantiser_) {
        intFrames_.resize(2 * n);
        // libsndfile takes ints at full 32-bit scale and keeps the top bits, so samples are
        // aligned to the left: for 24 bits the shift is 8, and 1 becomes 256. The shift is done
        // unsigned because shifting a negative int left was undefined before C++20.
        const int shift = 32 - quantiser_->bits();
        for (std::size_t i = 0; i < n; ++i) {
            // One quantiser serves both channels, and separate statements fix the order as left,
            // then right, so each run feeds it the samples in the same sequence.
            const std::int32_t l = quantiser_->quantise(static_cast<double>(left[i]));
            const std::int32_t r = quantiser_->quantise(static_cast<double>(right[i]));
            intFrames_[2 * i] = static_cast<int>(static_cast<std::uint32_t>(l) << shift);
            intFrames_[2 * i + 1] = static_cast<int>(static_cast<std::uint32_t>(r) << shift);
        }
        // The meter gets the quantised values, dither and rounding included, scaled back by 2^-31:
        // a 16-bit 16384 is stored as 1073741824 and measured as 0.5.
        if (meter_) {
            doubleFrames_.resize(2 * n);
            for (std::size_t i = 0; i < 2 * n; ++i)
                doubleFrames_[i] = static_cast<double>(intFrames_[i]) * 0x1p-31;
            meter_->add(doubleFrames_.data(), frames);
        }
        errno = 0;
        const sf_count_t written = sf_writef_int(file_, intFrames_.data(), frames);
        checkWrite(written, frames, errno);
        return;
    }
    // Picks the member buffer that matches the sample type. Being members, the buffers keep their
    // memory from block to block.
    std::vector<Sample>& frameBuffer = [&]() -> std::vector<Sample>& {
        if constexpr (std::is_same_v<Sample, float>)
            return floatFrames_;
        else
            return doubleFrames_;
    }();
    frameBuffer.resize(2 * n);
    for (std::size_t i = 0; i < n; ++i) {
        frameBuffer[2 * i] = left[i];
        frameBuffer[2 * i + 1] = right[i];
    }
    if (meter_) meter_->add(frameBuffer.data(), frames);
    errno = 0;
    sf_count_t written;
    if constexpr (std::is_same_v<Sample, float>)
        written = sf_writef_float(file_, frameBuffer.data(), frames);
    else
        written = sf_writef_double(file_, frameBuffer.data(), frames);
    checkWrite(written, frames, errno);
}

void OutputFile::write(const float* left, const float* right, std::int64_t frames) {
    writeBlock(left, right, frames);
}

void OutputFile::write(const double* left, const double* right, std::int64_t frames) {
    writeBlock(left, right, frames);
}

void OutputFile::commit() {
    errno = 0;
    // Closing writes out what is buffered and completes the header, so it can fail as any write
    // can. It must succeed before the rename below, or an incomplete file would take the target's
    // place.
    const int closed = sf_close(file_);
    const int error = pipe_ && pipe_->error ? pipe_->error : errno;
    // Cleared before the throw, so that the destructor does not close the same file a second time.
    // Nothing can be written after this.
    file_ = nullptr;
    if (closed != 0)
        throw CliError("cannot write " + writtenName() + ": " +
                       (error ? std::strerror(error) : "libsndfile could not finish the file"));
    if (pending_) pending_->commit();
}

}  // namespace tandrel::cli
