#pragma once

#include <mutex>
#include <string>
#include <string_view>

namespace lenslink {

// Where whole output lines go.
class LineSink {
  public:
    virtual ~LineSink() = default;
    // Writes one whole line (with its line end) and flushes it.
    virtual void writeLine(std::string_view line) = 0;
};

// Writes to a file descriptor, all bytes of a line before it returns. A reader that has gone away
// costs the line and nothing else.
class FdLineSink final : public LineSink {
  public:
    explicit FdLineSink(int fd) : fd_(fd) {}
    void writeLine(std::string_view line) override;

  private:
    int fd_;
};

// The writers of reply and event lines. One lock keeps every line whole, whichever thread writes.
class ReplyWriter {
  public:
    explicit ReplyWriter(LineSink& sink) : sink_(sink) {}

    void writeOkLine(std::string_view body);
    void writeErrorLine(std::string_view message);
    // Callable from any thread.
    void writeEventLine(std::string_view name);

  private:
    void write(const std::string& line);

    LineSink& sink_;
    std::mutex outputMutex_;
};

} // namespace lenslink
