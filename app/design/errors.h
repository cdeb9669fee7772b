#pragma once

#include <stdexcept>

// The application's two kinds of failure. Every room above this one throws
// these rather than inventing its own: callers (the admin console's action
// wrapper, the guest screen's step handler) catch them, report the message and
// carry on.
namespace mivo::design {

// Data that cannot be read: a JSON value of the wrong kind, text that is no
// JSON, a file in an unexpected form.
class FormatError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// A call that does not fit the object's state or the function's contract.
class StateError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

} // namespace mivo::design
