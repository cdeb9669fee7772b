#pragma once

#include "platform/print_spooler.h"

#include <cstdint>
#include <string>
#include <variant>

// The spooler facts that the printer status decides on, in the Windows spooler's bit terms:
// the printer's status word, the OR of its queued jobs' status words and the number of queued
// jobs. CUPS reports states and reason keywords instead; one mapping table turns them into these
// bits, so that the decision itself reads the same whatever spooler is below.
namespace nativecore::hardware {

namespace spooler_bits {
inline constexpr std::uint32_t paused = 0x1;
inline constexpr std::uint32_t error = 0x2;
inline constexpr std::uint32_t paperJam = 0x8;
inline constexpr std::uint32_t paperOut = 0x10;
inline constexpr std::uint32_t paperProblem = 0x40;
inline constexpr std::uint32_t offline = 0x80;
inline constexpr std::uint32_t outputBinFull = 0x800;
inline constexpr std::uint32_t noToner = 0x40000;
inline constexpr std::uint32_t outOfMemory = 0x200000;
inline constexpr std::uint32_t doorOpen = 0x400000;
// The job status bits that count.
inline constexpr std::uint32_t jobMask = 0x663;
} // namespace spooler_bits

struct SpoolerState {
    std::uint32_t printer_status = 0;
    std::uint32_t job_status = 0;
    std::uint32_t jobs = 0;

    friend bool operator==(const SpoolerState&, const SpoolerState&) = default;
};

// The mapping of one queue as the spooler reports it.
SpoolerState spoolerStateOf(const platform::SpooledQueue& queue);

// The printer's spooler state, or the error text "Windows could not open printer '<name>':
// <reason>" when the spooler cannot describe it.
std::variant<SpoolerState, std::string> read_spooler_state(platform::PrintSpooler& spooler,
                                                           const std::string& name);

} // namespace nativecore::hardware
