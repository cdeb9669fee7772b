#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

// The print-job program's side of CUPS: the server that CUPS_SERVER (or the client
// configuration) names.
namespace nativecore::hardware::printjob {

class SpoolerError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

using JobOptions = std::vector<std::pair<std::string, std::string>>;

// The spooler knows a queue of this name.
bool printerExists(const std::string& printer);

// Submits one PNG document as a job named title with these options. Throws SpoolerError with
// the spooler's reason.
void submitPng(const std::string& printer, const std::string& title, const JobOptions& options,
               const std::vector<std::uint8_t>& png);

} // namespace nativecore::hardware::printjob
