#pragma once
// The CLAP plug-in of this build, loaded once per test program, and a
// fresh instance of it after a given srand, as the comparisons with the VST
// 2.4 plug-in need.

#include <cstdlib>
#include <memory>

#include "ClapTestHost.h"

namespace tandrel::claphost {

inline const ClapLibrary& testLibrary() {
    static const ClapLibrary library(TANDREL_CLAP_PLUGIN);
    return library;
}

// A host and one instance created through it.
struct TestInstance {
    explicit TestInstance(unsigned seed = 1) {
        std::srand(seed);
        plugin = std::make_unique<ClapInstance>(testLibrary(), host);
    }
    TestHost host;
    std::unique_ptr<ClapInstance> plugin;
    ClapInstance* operator->() const { return plugin.get(); }
};

}  // namespace tandrel::claphost
