#include "cli/PendingFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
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

// "cannot create out/x.wav: No such file or directory"
CliError systemError(const std::string& target, const char* what, int error) {
    return CliError(std::string("cannot ") + what + " " + target + ": " + std::strerror(error));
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

PendingFile::PendingFile(std::string target) : target_(std::move(target)) {
    struct stat st;
    replacesFile_ = stat(target_.c_str(), &st) == 0 && S_ISREG(st.st_mode);
    // A short fixed name, so that any target name the file system allows has
    // a temporary beside it; the same directory keeps the rename atomic.
    temporary_ = directoryOf(target_) + "/.tdrl-XXXXXX";
    std::vector<char> name(temporary_.begin(), temporary_.end());
    name.push_back('\0');
    fd_ = mkstemp(name.data());
    if (fd_ < 0) throw systemError(target_, "create", errno);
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
        throw systemError(target_, "set the permissions of", errno);
    if (replacesFile_ && fsync(fd_) != 0) throw systemError(target_, "write", errno);
    const int fd = fd_;
    fd_ = -1;
    if (close(fd) != 0) throw systemError(target_, "write", errno);
    if (rename(temporary_.c_str(), target_.c_str()) != 0)
        throw systemError(target_, "replace", errno);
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
        if (n <= 0) throw systemError(target, "write", n < 0 ? errno : ENOSPC);
        written += static_cast<std::size_t>(n);
    }
    file.commit();
}

}  // namespace tandrel::cli
