/*
 * Turns one text line of the adapter into classified bytes and cuts a run of reader data into
 * single events. parse first converts the whole line through hexBytes, then decides by the first
 * byte and the byte count, and checks the checksum where one is due. MdbEventRun later walks the
 * resulting data with the same length table, so both sides depend on the same reader level.
 */
#include "app/payments/wafer_line.h"

#include "app/design/errors.h"

#include <cctype>

namespace mivo::payments {

namespace {

using design::FormatError;

constexpr std::uint8_t kActivity = 0x10;

int hexDigit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

bool isBlank(char c) {
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

MdbBytes hexBytes(std::string_view line) {
    MdbBytes bytes;
    std::size_t index = 0;
    while (true) {
        while (index < line.size() && isBlank(line[index])) {
            ++index;
        }
        if (index == line.size()) {
            break;
        }
        std::size_t end = index;
        while (end < line.size() && !isBlank(line[end])) {
            ++end;
        }
        const std::string_view piece = line.substr(index, end - index);
        // A piece of any other length gets -1 for both digits, so "001" fails like a non-hex
        // piece. The size test comes before the push: byte 80 is taken and byte 81 throws.
        const int high = piece.size() == 2 ? hexDigit(piece[0]) : -1;
        const int low = piece.size() == 2 ? hexDigit(piece[1]) : -1;
        if (high < 0 || low < 0 || bytes.size() == WaferLine::kMaxBytes) {
            throw FormatError("Invalid Wafer hex framing.");
        }
        bytes.push_back(static_cast<std::uint8_t>(high * 16 + low));
        index = end;
    }
    // A line of blanks holds no byte and so no meaning.
    if (bytes.empty()) {
        throw FormatError("Invalid Wafer hex framing.");
    }
    return bytes;
}

// Each byte accepted here must have a length in mdbDataLength, because next() dereferences that
// result unchecked. 01 and 09 have lengths too but are no events.
bool isEventByte(std::uint8_t first) {
    switch (first) {
    case 0x00:
    case 0x03:
    case 0x04:
    case 0x05:
    case 0x06:
    case 0x07:
        return true;
    default:
        return false;
    }
}

} // namespace

std::uint8_t mdbChecksum(const std::uint8_t* bytes, std::size_t count) {
    unsigned sum = 0;
    for (std::size_t index = 0; index < count; ++index) {
        sum += bytes[index];
    }
    return static_cast<std::uint8_t>(sum & 0xFF);
}

std::optional<std::size_t> mdbDataLength(std::uint8_t first, std::optional<int> knownLevel) {
    switch (first) {
    case 0x00: // JUST RESET
    case 0x04: // SESSION CANCEL REQUEST
    case 0x06: // VEND DENIED
    case 0x07: // END SESSION
        return 1;
    case 0x01: // READER CONFIG DATA
        return 8;
    case 0x03: // BEGIN SESSION: the long form carries the payment media data of level 2 and up
        return !knownLevel || *knownLevel < 2 ? 3 : 10;
    case 0x05: // VEND APPROVED
        return 3;
    case 0x09: // PERIPHERAL ID: level 3 adds the optional feature bits
        // An unknown level compares unequal to 3 and so gives the 30-byte form.
        return knownLevel == 3 ? 34 : 30;
    default:
        return std::nullopt;
    }
}

WaferLine WaferLine::parse(std::string_view line, std::optional<int> knownLevel) {
    const MdbBytes bytes = hexBytes(line);
    const std::uint8_t first = bytes.front();
    // Decided before any checksum test, so a lone 60 passes, but the whole line has already had to
    // be valid hex.
    if (first == 0x08 || first == 0x30 || first == 0x60) {
        return {Kind::otherDevice, {}};
    }
    if (bytes.size() == 1 && first == 0x00) {
        return {Kind::ack, {}};
    }
    if (bytes.size() == 1 && first == 0xFF) {
        return {Kind::nak, {}};
    }
    if (first == kActivity) {
        if (bytes.size() == 1) {
            throw FormatError("Empty MDB activity.");
        }
        const auto length = mdbDataLength(bytes[1], knownLevel);
        if (!length) {
            throw FormatError("Unsupported MDB activity.");
        }
        const std::size_t rest = bytes.size() - 1;
        // The checksum is optional here: 10 05 13 88 and 10 05 13 88 A0 give the same event, since
        // 05 + 13 + 88 = A0.
        if (rest == *length + 1 && mdbChecksum(bytes.data() + 1, *length) != bytes.back()) {
            throw FormatError("MDB checksum mismatch.");
        }
        if (rest != *length && rest != *length + 1) {
            throw FormatError("Unexpected MDB activity length.");
        }
        return {Kind::activity, MdbBytes(bytes.begin() + 1, bytes.begin() + 1 + *length)};
    }
    // A reply must carry its checksum, but its length is not compared with the table, as it may
    // hold several events.
    if (bytes.size() < 2 || mdbChecksum(bytes.data(), bytes.size() - 1) != bytes.back()) {
        throw FormatError("MDB checksum mismatch.");
    }
    return {Kind::reply, MdbBytes(bytes.begin(), bytes.end() - 1)};
}

std::optional<MdbBytes> MdbEventRun::next() {
    if (offset_ == data_.size()) {
        return std::nullopt;
    }
    const std::uint8_t first = data_[offset_];
    if (!isEventByte(first)) {
        throw FormatError("Unsupported MDB event.");
    }
    const std::size_t length = *mdbDataLength(first, knownLevel_);
    // offset_ is below the size here, so the subtraction cannot wrap. A throw leaves offset_ in
    // place.
    if (data_.size() - offset_ < length) {
        throw FormatError("Truncated MDB event.");
    }
    MdbBytes event(data_.begin() + offset_, data_.begin() + offset_ + length);
    offset_ += length;
    return event;
}

} // namespace mivo::payments
