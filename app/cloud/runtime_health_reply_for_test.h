#pragma once

#include "app/devices/boundary_bytes_for_test.h"

#include <QByteArray>
#include <bit>
#include <cstdint>

// What the fake native core answers the health monitor's runtime health call with, for the tests
// that run the monitor.
namespace mivo::cloud::testsupport {

inline constexpr std::uint64_t MiB = 1048576;
inline constexpr std::uint32_t kRuntimeHealthOp = 22;

// The head of a runtime health reply: the given system CPU, 8 GiB of which 4 are free, and the
// booth's own process; its children and the largest groups follow.
inline devices::testing::Bytes healthReplyHead(float systemCpu) {
    devices::testing::Bytes bytes;
    bytes.u8(0)
        .u32(std::bit_cast<std::uint32_t>(systemCpu))
        .u64(8192 * MiB)
        .u64(4096 * MiB)
        .u64(2048 * MiB)
        .u64(10 * MiB)
        .u32(4242)
        .boolean(false)
        .text("Mivobox")
        .u32(0)
        .u64(300 * MiB)
        .u64(60);
    return bytes;
}

// A runtime health reply: the given system CPU, 8 GiB of which 4 are free, no children.
inline QByteArray healthReply(float systemCpu) {
    return healthReplyHead(systemCpu)
        .u32(0)
        .u32(1)
        .text("Chrome.exe")
        .u32(3)
        .u32(std::bit_cast<std::uint32_t>(2.25f))
        .u64(700 * MiB)
        .data();
}

} // namespace mivo::cloud::testsupport
