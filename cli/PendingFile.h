#pragma once
// A file that appears under its name only when complete: it is written to a
// temporary file beside the target and renamed over it on commit, so a failed
// or interrupted run leaves the target (which may be the input) as it was.
// A target that is a symbolic link is followed to the file it names, and that
// file is the one replaced; the link stays.

#include <string>

namespace tandrel::cli {

class PendingFile {
public:
    // Throws a CliError naming the target when it exists and is not a regular
    // file (a FIFO, a directory, a device), when it is a file the user may not
    // write, or when the temporary cannot be created. Streams such as standard
    // output are written directly, not through a PendingFile.
    explicit PendingFile(const std::string& target);
    ~PendingFile();  // removes the temporary unless committed
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;

    int fd() const { return fd_; }
    // The file that is replaced: the target with its links followed.
    const std::string& target() const { return target_; }

    // A file that replaces another (the input itself, say) reaches the disk
    // before the rename, so a crash cannot leave an empty target where data
    // was; a new file is not worth that wait. This starts the disk on what is
    // written so far, so that commit has little left to wait for.
    void startWriteback();

    // Flushes a replacing file to disk, gives the file the target's
    // permissions and renames it into place. Throws a CliError on any
    // failure; the temporary is then removed.
    void commit();

    // Interrupts (SIGINT, SIGTERM, SIGHUP) remove every pending temporary first.
    static void removeTemporariesOnInterrupt();

private:
    std::string target_;
    std::string temporary_;
    int fd_ = -1;
    int slot_ = -1;
    bool replacesFile_ = false;
    bool committed_ = false;
};

// Writes `bytes` to `target` through a PendingFile.
void writeFileAtomically(const std::string& target, const std::string& bytes);

}  // namespace tandrel::cli
