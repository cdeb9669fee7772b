/*
 * Builds each MDB cashless command as a fresh byte vector: command byte, subcommand byte, then any
 * data. The functions keep no state, so sending them in the right order is up to the caller.
 */
#include "app/payments/mdb_commands.h"

#include <cstring>

namespace mivo::payments::mdb {

namespace {

// The shift puts the high byte first whatever the host's byte order: 5000 is 0x1388 and goes out
// as 13 88.
void appendWord(MdbBytes& bytes, std::uint16_t word) {
    bytes.push_back(static_cast<std::uint8_t>(word >> 8));
    bytes.push_back(static_cast<std::uint8_t>(word & 0xFF));
}

} // namespace

MdbBytes readerDisable() {
    return {0x14, 0x00};
}

MdbBytes readerEnable() {
    return {0x14, 0x01};
}

MdbBytes setupConfigData() {
    // VMC feature level 3, a display of 0 columns and 0 rows, no display information.
    return {0x11, 0x00, 0x03, 0x00, 0x00, 0x00};
}

MdbBytes setupMaxMinPrices() {
    return {0x11, 0x01, 0xFF, 0xFE, 0x00, 0x00};
}

MdbBytes expansionRequestId() {
    MdbBytes bytes{0x17, 0x00};
    // strlen leaves out the terminating zero, so the command is 2 + 27 + 2 = 31 bytes.
    const std::size_t length = std::strlen(kBoothIdentity);
    bytes.insert(bytes.end(), kBoothIdentity, kBoothIdentity + length);
    bytes.push_back(0x01);
    bytes.push_back(0x00);
    return bytes;
}

MdbBytes expansionEnableAlwaysIdle() {
    return {0x17, 0x04, 0x00, 0x00, 0x00, 0x20};
}

MdbBytes vendRequest(std::uint16_t price, std::uint16_t item) {
    MdbBytes bytes{0x13, 0x00};
    appendWord(bytes, price);
    appendWord(bytes, item);
    return bytes;
}

MdbBytes vendCancel() {
    return {0x13, 0x01};
}

MdbBytes vendSuccess(std::uint16_t item) {
    MdbBytes bytes{0x13, 0x02};
    appendWord(bytes, item);
    return bytes;
}

MdbBytes vendFailure() {
    return {0x13, 0x03};
}

MdbBytes sessionComplete() {
    return {0x13, 0x04};
}

} // namespace mivo::payments::mdb
