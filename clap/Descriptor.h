#pragma once
// What the CLAP factory says of its one plug-in: the ID hosts store in
// their projects, which never changes, and the feature words they sort
// plug-ins by. Name, vendor and version come from params/PluginIdentity.h.

namespace tandrel {

inline constexpr const char* kClapPluginId = "com.quillworks.tandrel";
inline constexpr const char* kClapDescription = "Tandrel stereo bus processor";
// The main category first; then what the chain does, and its channel layout.
inline constexpr const char* kClapFeatures[] = {"audio-effect", "equalizer", "compressor",
                                                "limiter",      "stereo",    nullptr};

}  // namespace tandrel
