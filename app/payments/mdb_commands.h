#pragma once

#include "app/payments/wafer_line.h"

#include <cstdint>

// The MDB cashless commands that the booth, as the bus's vending machine controller, writes to
// the Waferstar adapter: the command byte and its data, no checksum and no framing.
namespace mivo::payments::mdb {

// The booth's own identity, sent with EXPANSION REQUEST ID: manufacturer, serial number and
// model number as one text (27 characters), then software version 1.0.
inline constexpr char kBoothIdentity[] = "MIV000000000001MIVOBOX     ";

MdbBytes readerDisable();
MdbBytes readerEnable();
MdbBytes setupConfigData();
MdbBytes setupMaxMinPrices();
MdbBytes expansionRequestId();
MdbBytes expansionEnableAlwaysIdle();
// Price and item number, each high byte first.
MdbBytes vendRequest(std::uint16_t price, std::uint16_t item);
MdbBytes vendCancel();
MdbBytes vendSuccess(std::uint16_t item);
MdbBytes vendFailure();
MdbBytes sessionComplete();

} // namespace mivo::payments::mdb
