// tandrel-render-manual FILE: writes the manual page of tandrel-render.

#include <cstdio>

#include "cli/Usage.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: tandrel-render-manual FILE\n", stderr);
        return 2;
    }
    const std::string page = tandrel::cli::manualPage();
    std::FILE* out = std::fopen(argv[1], "w");
    // Closing belongs to the test because buffered bytes may be written out only then, so a full
    // disk can first show as a failure of fclose.
    if (!out || std::fwrite(page.data(), 1, page.size(), out) != page.size() ||
        std::fclose(out) != 0) {
        std::perror(argv[1]);
        return 1;
    }
    return 0;
}
