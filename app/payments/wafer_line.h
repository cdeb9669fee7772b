#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

// The Waferstar MDB-RS232 adapter's receive side: every line it writes is a run of two-digit
// hexadecimal bytes. This framing is kept apart from the transport and free of Qt, so that it can
// be fuzzed on its own. Every failure is a FormatError with the adapter's own texts.
namespace mivo::payments {

using MdbBytes = std::vector<std::uint8_t>;

// One line of the adapter, classified.
struct WaferLine {
    enum class Kind {
        ack,         // the single byte 00
        nak,         // the single byte FF: rejected, or the reader did not answer
        otherDevice, // traffic of another MDB address; to be ignored
        activity,    // the reader's answer to the adapter's own polls: one event
        reply,       // the reader's answer to the booth's last command
    };
    static constexpr std::size_t kMaxBytes = 80;

    Kind kind = Kind::ack;
    // activity: the event without the leading 10 and without its checksum; reply: the data
    // without its checksum; otherwise empty.
    MdbBytes data;

    // `knownLevel` is the reader's feature level when its setup is known; it fixes the length of
    // BEGIN SESSION and PERIPHERAL ID.
    static WaferLine parse(std::string_view line, std::optional<int> knownLevel);
};

// The length of the reader data that begins with `first`, or none for a byte the reader does not
// send.
std::optional<std::size_t> mdbDataLength(std::uint8_t first, std::optional<int> knownLevel);

// The low 8 bits of the sum of the bytes.
std::uint8_t mdbChecksum(const std::uint8_t* bytes, std::size_t count);

// Reads the reader events of a run one after the other, so that the events before a bad one are
// still handled.
class MdbEventRun {
  public:
    MdbEventRun(const MdbBytes& data, std::optional<int> knownLevel)
        : data_(data), knownLevel_(knownLevel) {}

    // The next event, or none after the last; throws at an event that is not one or is cut off.
    std::optional<MdbBytes> next();

  private:
    const MdbBytes& data_;
    std::optional<int> knownLevel_;
    std::size_t offset_ = 0;
};

} // namespace mivo::payments
