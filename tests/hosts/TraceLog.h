#pragma once
// The log of a trace shim: one line per call a host makes, from any thread,
// with runs of identical lines written once with their count, so a render of
// thousands of blocks stays readable.

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <string>

class TraceLog {
public:
    void write(const char* format, ...) __attribute__((format(printf, 2, 3))) {
        char text[1024];
        va_list args;
        va_start(args, format);
        std::vsnprintf(text, sizeof text, format, args);
        va_end(args);
        while (busy_.test_and_set(std::memory_order_acquire)) {
        }
        if (file_ != nullptr) {
            if (last_ == text) {
                ++repeats_;
            } else {
                flushRepeats();
                std::fprintf(file_, "%s\n", text);
                std::fflush(file_);
                last_ = text;
            }
        }
        busy_.clear(std::memory_order_release);
    }

    // Every instance in the process writes to the one log.
    void open(const std::string& path) {
        if (file_ == nullptr) file_ = std::fopen(path.c_str(), "a");
    }

    ~TraceLog() {
        if (file_ == nullptr) return;
        flushRepeats();
        std::fclose(file_);
    }

private:
    void flushRepeats() {
        if (repeats_ > 0) std::fprintf(file_, "  (the line above %u more times)\n", repeats_);
        repeats_ = 0;
    }

    std::FILE* file_ = nullptr;
    std::atomic_flag busy_ = ATOMIC_FLAG_INIT;
    std::string last_;
    unsigned repeats_ = 0;
};
