#pragma once
// The one kind of failure the renderer reports: a one-line message (already
// naming the file or option at fault) and the process exit code.

#include <stdexcept>
#include <string>

namespace tandrel::cli {

enum ExitCode : int {
    kExitSuccess = 0,
    kExitRenderFailure = 1,  // a file could not be read, written or rendered
    kExitUsage = 2,          // bad option, parameter name or value
};

class CliError : public std::runtime_error {
public:
    CliError(const std::string& message, int exitCode = kExitRenderFailure)
        : std::runtime_error(message), exitCode_(exitCode) {}
    int exitCode() const { return exitCode_; }

private:
    int exitCode_;
};

inline CliError usageError(const std::string& message) { return CliError(message, kExitUsage); }

}  // namespace tandrel::cli
