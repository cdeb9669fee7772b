#pragma once

#include <deque>
#include <optional>
#include <string>
#include <string_view>

namespace lenslink {

// Cuts a byte stream into lines at each line feed. A CR directly before the line feed is not part
// of the line; a last line without a line feed is still a line once the stream has ended. Lines
// may be of any length.
class LineFramer {
  public:
    void feed(std::string_view bytes);
    // Called once the stream has ended: a pending partial line becomes the last line.
    void finish();
    std::optional<std::string> next();

  private:
    std::string partial_;
    std::deque<std::string> lines_;
};

} // namespace lenslink
