#pragma once

#include "app/devices/booth_log.h"
#include "platform/scoped_temp_folder.h"
#include "testing/file_text.h"

#include <memory>
#include <sstream>
#include <string>
#include <vector>

// For tests that check what was logged: while it lives, every booth log line goes to a private
// temporary folder instead of the booth's own, and the writer it replaced comes back when it
// ends (also when the test fails half-way).
namespace mivo::testing {

class BoothLogCapture {
  public:
    explicit BoothLogCapture(
        std::shared_ptr<const support::Clock> clock = std::make_shared<support::SystemClock>(),
        devices::BreadcrumbSink breadcrumbs = [](const devices::Breadcrumb&) {})
        : previous_(devices::setBoothLogWriter(std::make_shared<devices::BoothLogWriter>(
              folder_.path(), std::move(clock), std::move(breadcrumbs)))) {}
    ~BoothLogCapture() { devices::setBoothLogWriter(previous_); }
    BoothLogCapture(const BoothLogCapture&) = delete;
    BoothLogCapture& operator=(const BoothLogCapture&) = delete;

    const std::filesystem::path& folder() const { return folder_.path(); }
    bool exists(const char* log) const { return std::filesystem::exists(folder_.path() / log); }
    std::string text(const char* log) const { return readFileText(folder_.path() / log); }

    // The messages of the log's lines, without the two time stamps in front.
    std::vector<std::string> messages(const char* log) const {
        std::vector<std::string> found;
        std::istringstream lines(text(log));
        for (std::string line; std::getline(lines, line);) {
            const auto afterLocal = line.find(' ');
            const auto afterEpoch =
                afterLocal == std::string::npos ? afterLocal : line.find(' ', afterLocal + 1);
            found.push_back(afterEpoch == std::string::npos ? line : line.substr(afterEpoch + 1));
        }
        return found;
    }

  private:
    platform::ScopedTempFolder folder_{"booth-logs"};
    std::shared_ptr<devices::BoothLogWriter> previous_;
};

} // namespace mivo::testing
