#pragma once

#include <QString>

namespace mivo::devices {

// A status in the native core's vocabulary ("core.ready", "camera.*", "printer.*"), through
// which the localised status texts are looked up (hardware_messages.h).
class HardwareMessage {
  public:
    virtual ~HardwareMessage() = default;
    // The dotted status code.
    virtual const QString& code() const = 0;
    // The text some codes fill (an error text, a printer name, ...); "" when the code has none.
    virtual const QString& detail() const = 0;
    // The native core's English message, shown for a code without a text of our own.
    virtual const QString& message() const = 0;

  protected:
    HardwareMessage() = default;
    HardwareMessage(const HardwareMessage&) = default;
    HardwareMessage& operator=(const HardwareMessage&) = default;
};

} // namespace mivo::devices
