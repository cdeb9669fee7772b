#pragma once

#include "lenslink/camera_session.h"
#include "lenslink/line_framer.h"
#include "lenslink/reply_writer.h"

#include <optional>
#include <string>
#include <string_view>

namespace lenslink {

// Where command lines come from.
class LineSource {
  public:
    virtual ~LineSource() = default;
    // The next line without its line end; absent at the end of input or on a read error.
    virtual std::optional<std::string> readLine() = 0;
};

// Reads lines from a file descriptor through a LineFramer.
class FdLineSource final : public LineSource {
  public:
    explicit FdLineSource(int fd) : fd_(fd) {}
    std::optional<std::string> readLine() override;

  private:
    int fd_;
    bool ended_ = false;
    LineFramer framer_;
};

// Runs one input line and writes its reply; false once the line was QUIT.
bool runCommandLine(std::string_view line, CameraSession& session, ReplyWriter& writer);

// Reads and runs command lines until QUIT or the end of input, then shuts the session down.
// Returns the exit code, always 0.
int runCommandLoop(LineSource& input, CameraSession& session, ReplyWriter& writer);

} // namespace lenslink
