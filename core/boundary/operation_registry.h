#pragma once

#include "core/boundary/byte_reader.h"
#include "core/boundary/operation_table.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <vector>

// Which numbered operations this build of the core serves, and how. An operation joins the
// registry when the code behind it exists; the call layer answers the others with a failure that
// names them.
namespace nativecore::boundary {

// Thrown by an operation that fails with an error text of its own; the call layer replies with
// that text as an error. Anything else an operation throws is an abort and becomes a failure.
class OperationError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// An operation with its arguments decoded: runs the work and returns the encoded result (empty
// for an operation whose result is nothing).
using OperationBody = std::function<std::vector<std::uint8_t>()>;

// Decodes an operation's arguments, in the order of the operation table, and returns the work to
// run with them. It runs on the calling thread, so the caller's argument buffer is not needed
// once it returns; the work runs later on the call pool.
using OperationDecoder = std::function<OperationBody(ByteReader& arguments)>;

enum class CallMode {
    posted,      // served through the call pool, the reply comes on a worker
    synchronous, // served on the caller's thread by the synchronous entry only
};

class OperationRegistry {
  public:
    struct Entry {
        CallMode mode = CallMode::posted;
        OperationDecoder decode;
    };

    // Throws std::logic_error when the number is already registered.
    void add(OperationNumber number, CallMode mode, OperationDecoder decode);

    // The registered operation, or nullptr for a number without one (including numbers
    // outside the table).
    const Entry* find(std::uint32_t number) const;

  private:
    std::array<std::optional<Entry>, lastOperation> entries_;
};

} // namespace nativecore::boundary
