#include "cli/PendingFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <vector>

#include "cli/CliError.h"

namespace tandrel::cli {
namespace {

// Paths of the temporaries in flight, readable from a signal handler.
constexpr int kSlotCount = 4096;
std::array<std::atomic<const char*>, kSlotCount> pendingPaths{};

int claimSlot(const char* path) {
    for (int i = 0; i < kSlotCount; ++i) {
        const char* expected = nullptr;
        if (pendingPaths[static_cast<std::size_t>(i)].compare_exchange_strong(expected, path))
            return i;
    }
    return -1;  // not removed on interrupt, still removed on every ordinary exit path
}

void releaseSlot(int slot) {
    if (slot >= 0) pendingPaths[static_cast<std::size_t>(slot)].store(nullptr);
}

extern "C" void removeTemporariesAndDie(int signal) {
    for (auto& slot : pendingPaths)
        if (const char* path = slot.load()) unlink(path);
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

std::string directoryOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// "cannot create out/x.wav: No such file or directory": what was tried, on
// which file, and the system's reason.
CliError systemError(const char* attempt, const std::string& path, int error) {
    return CliError(std::string(attempt) + " " + path + ": " + std::strerror(error));
}

// The path a chain of symbolic links ends at, which need not exist yet; a
// relative link is read from the link's own folder, as the system reads it.
std::string followLinks(const std::string& path) {
    constexpr int kMostLinks = 40;  // the system's own limit on a path
    std::string at = path;
    for (int links = 0; links <= kMostLinks; ++links) {
        struct stat st;
        if (lstat(at.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return at;
        std::error_code error;
        const std::filesystem::path to = std::filesystem::read_symlink(at, error);
        if (error) throw CliError("cannot follow the link " + at + ": " + error.message());
        at = to.is_absolute() ? to.string() : directoryOf(at) + "/" + to.string();
    }
    throw systemError("cannot follow the links of", path, ELOOP);
}

const char* fileKind(mode_t mode) {
    if (S_ISDIR(mode)) return "a directory";
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISCHR(mode)) return "a character device";
    if (S_ISBLK(mode)) return "a block device";
    if (S_ISSOCK(mode)) return "a socket";
    return "a special file";
}

// Whether `path` holds a file to replace (false: none yet). Only a regular
// file the user may write is replaced. A file with no write permission for
// anyone is read-only for root too, who passes every access check: rendering
// over it is refused alike for everyone.
bool mayReplace(const std::string& path) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0) {
        if (errno == ENOENT) return false;
        throw systemError("cannot create", path, errno);
    }
    if (!S_ISREG(st.st_mode))
        throw CliError("cannot write " + path + ": it is " + fileKind(st.st_mode) +
                       ", not a regular file");
    if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)
        throw CliError("cannot replace " + path + ": the file is read-only");
    if (faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0)
        throw systemError("cannot replace", path, errno);
    return true;
}

// An existing target keeps its permissions; a new one gets what open() would give.
mode_t modeForTarget(const std::string& target) {
    struct stat st;
    if (stat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return st.st_mode & 07777;
    // umask can only be read by setting it; that is done once, so files
    // committed in parallel never see the mask set to 0 by another.
    static const mode_t mask = [] {
        const mode_t m = umask(0);
        umask(m);
        return m;
    }();
    return 0666 & ~mask;
}

}  // namespace

PendingFile::PendingFile(const std::string& target)
    : target_(followLinks(target)), replacesFile_(mayReplace(target_)) {
    // A short fixed name, so that any target name the file system allows has
    // a temporary beside it; the same directory keeps the rename atomic.
    temporary_ = directoryOf(target_) + "/.tdrl-XXXXXX";
    std::vector<char> name(temporary_.begin(), temporary_.end());
    name.push_back('\0');
    fd_ = mkstemp(name.data());
    if (fd_ < 0) throw systemError("cannot create", target_, errno);
    temporary_ = name.data();
    slot_ = claimSlot(temporary_.c_str());
}

PendingFile::~PendingFile() {
    if (fd_ >= 0) close(fd_);
    if (!committed_) unlink(temporary_.c_str());
    releaseSlot(slot_);
}

void PendingFile::startWriteback() {
    if (replacesFile_) sync_file_range(fd_, 0, 0, SYNC_FILE_RANGE_WRITE);
}

void PendingFile::commit() {
    if (fchmod(fd_, modeForTarget(target_)) != 0)
        throw systemError("cannot set the permissions of", target_, errno);
    if (replacesFile_ && fsync(fd_) != 0) throw systemError("cannot write", target_, errno);
    const int fd = fd_;
    fd_ = -1;
    if (close(fd) != 0) throw systemError("cannot write", target_, errno);
    if (rename(temporary_.c_str(), target_.c_str()) != 0)
        throw systemError(replacesFile_ ? "cannot replace" : "cannot create", target_, errno);
    committed_ = true;
}

void PendingFile::removeTemporariesOnInterrupt() {
    for (int s : {SIGINT, SIGTERM, SIGHUP}) std::signal(s, removeTemporariesAndDie);
}

void writeFileAtomically(const std::string& target, const std::string& bytes) {
    PendingFile file(target);
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t n = write(file.fd(), bytes.data() + written, bytes.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) throw systemError("cannot write", file.target(), n < 0 ? errno : ENOSPC);
        written += static_cast<std::size_t>(n);
    }
    file.commit();
}

}  // namespace tandrel::cli
