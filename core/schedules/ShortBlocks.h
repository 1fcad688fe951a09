#pragma once

#include <cstddef>

namespace tandrel {

// Below this many frames a block's band passes and dynamics run one frame at
// a time: staggering the passes or splitting the dynamics into two loops
// would cost more steps than it overlaps.
inline constexpr std::size_t kLeanFrames = 8;

}  // namespace tandrel
