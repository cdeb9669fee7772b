#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

// The payment serial operations as the blocking calls that run on a worker thread: the native
// core's own, or a stand-in for them. Each gives nothing or the value on success and the
// operation's error text on failure.
namespace mivo::payments {

using SerialBytes = std::vector<std::uint8_t>;
using SerialFailure = std::optional<std::string>;

class BlockingPaymentSerialPort {
  public:
    virtual ~BlockingPaymentSerialPort() = default;

    virtual SerialFailure open(const std::string& port, std::uint32_t baud) = 0;
    virtual std::variant<SerialBytes, std::string> read() = 0;
    virtual SerialFailure write(const SerialBytes& bytes) = 0;
    virtual SerialFailure close() = 0;
    virtual std::vector<std::string> ports() = 0;
};

} // namespace mivo::payments
