#pragma once

#include <chrono>
#include <cstdint>

// The camera's property, control and command codes the helper uses, and its waits.
namespace lenslink::codes {

inline constexpr std::uint32_t halfPress = 0x0001;  // 2 presses half-way, 1 lets go
inline constexpr std::uint32_t focusState = 0x0707; // read only
inline constexpr std::uint64_t focusLocked = 0x102;
inline constexpr std::uint64_t focusLockedAlso = 0x103;
inline constexpr std::uint32_t studioFlashFirst = 0x01A5;
inline constexpr std::uint32_t studioFlashSecond = 0x010B;
inline constexpr std::uint32_t studioFlashThird = 0x0118;
inline constexpr std::uint32_t forcedRelease = 0xD2C2; // value 2 presses, 1 lets go
inline constexpr std::uint32_t releaseCommand = 0;     // parameter 1 presses, 0 lets go
inline constexpr std::uint32_t transferWarning = 0x00020011;

inline constexpr std::uint8_t enumerationSeconds = 3;
inline constexpr const char16_t* filePrefix = u"MIVO";

} // namespace lenslink::codes

namespace lenslink::waits {

using std::chrono::milliseconds;
inline constexpr milliseconds connection{12000};
inline constexpr milliseconds afterConnect{1000};
inline constexpr milliseconds disconnection{3000};
inline constexpr milliseconds afterPropertySet{80};
inline constexpr milliseconds liveViewRetry{100};
inline constexpr int liveViewTries = 20;
inline constexpr milliseconds focusLimit{3000};
inline constexpr milliseconds focusPoll{75};
inline constexpr milliseconds afterForced{100};
inline constexpr milliseconds releaseGap{40};
inline constexpr milliseconds attempt{2000};
inline constexpr milliseconds download{12000};

} // namespace lenslink::waits
