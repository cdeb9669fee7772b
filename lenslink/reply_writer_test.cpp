/*
 * Checks that ReplyWriter keeps lines whole when events, replies and errors are written at the
 * same time. Three threads share one writer over a deliberately slow sink, and afterwards every
 * collected line must match one of three known forms.
 */
#include "lenslink/reply_writer.h"

#include <gtest/gtest.h>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

namespace lenslink {
namespace {

// Hands a line on one byte at a time, so that two writers without a common lock would mix.
class TricklingSink final : public LineSink {
  public:
    void writeLine(std::string_view line) override {
        for (const char c : line) {
            text_ += c;
            // Invites a thread switch after each byte, which makes a missing lock likely to show.
            std::this_thread::yield();
        }
    }
    const std::string& text() const { return text_; }

  private:
    // Has no lock of its own; it relies on the writer's lock while the threads run and on the
    // joins before it is read.
    std::string text_;
};

TEST(ReplyWriter, LinesFromSeveralThreadsStayWhole) {
    TricklingSink sink;
    ReplyWriter writer(sink);
    constexpr int perThread = 200;
    std::vector<std::thread> threads;
    threads.emplace_back([&] {
        for (int i = 0; i < perThread; ++i) {
            writer.writeEventLine("DOWNLOADING");
        }
    });
    threads.emplace_back([&] {
        for (int i = 0; i < perThread; ++i) {
            writer.writeOkLine("CAPTURE\t/d/MIVO00001.JPG\tforced=0");
        }
    });
    threads.emplace_back([&] {
        for (int i = 0; i < perThread; ++i) {
            writer.writeErrorLine("Sony camera\tdisconnected");
        }
    });
    for (auto& thread : threads) {
        thread.join();
    }
    // The OK body keeps its tabs as field separators, while the tab in the error message becomes a
    // space.
    const std::set<std::string> forms = {"EVENT\tDOWNLOADING",
                                         "OK\tCAPTURE\t/d/MIVO00001.JPG\tforced=0",
                                         "ERR\tSony camera disconnected"};
    std::istringstream lines(sink.text());
    int count = 0;
    for (std::string line; std::getline(lines, line); ++count) {
        ASSERT_TRUE(forms.count(line)) << "torn line: " << line;
    }
    // Three threads with 200 lines each make 600; the count catches lost lines, which the form
    // check cannot see.
    EXPECT_EQ(count, 3 * perThread);
}

} // namespace
} // namespace lenslink
