#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// A card terminal on the far side of a pseudo-terminal pair: the booth opens `ttyPath()` like
// any serial port, and the simulator answers on the master side from a thread of its own. It
// speaks the Qibixx adapter's text lines or the Waferstar adapter's MDB frames. The booth sends
// MDB commands without any framing, so the simulator finds where each one ends from its command
// byte and the known command lengths, never from read boundaries.
namespace mivo::testing {

class TerminalSimulator {
  public:
    enum class Dialect { qibixx, wafer };
    // What the terminal does with a vend request.
    enum class Scenario {
        approve,            // the guest pays the asked amount
        decline,            // the card is declined
        waitForCard,        // the request is acknowledged and no card is presented
        cancel,             // the guest cancels at the reader
        timeOut,            // no vend command is ever answered (Qibixx: neither cancel nor end)
        unsolicitedPayment, // a card session starts although no vend was asked for
        garbage,            // the answer is not the protocol
        hangUp,             // the line goes dead
    };

    struct Reader {
        int level = 3;
        std::uint16_t currency = 0x1203;
        int scale = 1;
        int decimals = 2;
        int maxResponseSeconds = 30;
        int options = 0x0D;
        std::uint32_t featureBits = 0x20; // Always Idle
        std::string manufacturer = "NYX";
        std::string serial = "0000A1-23456"; // 12 characters
        std::string model = "ONYX        ";  // 12 characters
        bool resetsWhenDisabled = false;     // JUST RESET after acknowledging READER DISABLE
    };

    struct Options {
        Dialect dialect = Dialect::wafer;
        Scenario scenario = Scenario::approve;
        Reader reader;
    };

    explicit TerminalSimulator(Options options);
    ~TerminalSimulator();
    TerminalSimulator(const TerminalSimulator&) = delete;
    TerminalSimulator& operator=(const TerminalSimulator&) = delete;

    const std::string& ttyPath() const { return ttyPath_; }

    // What the booth sent, one entry a command: a Qibixx line as text, an MDB command as
    // upper-case hexadecimal bytes separated by blanks ("13 00 13 88 00 01").
    std::vector<std::string> received() const;
    // Waits until at least `count` commands have arrived; false when the time ran out.
    bool waitForReceived(std::size_t count, std::chrono::milliseconds timeout) const;

    // Writes one line and a carriage return and line feed to the booth.
    void sendLine(const std::string& line);
    // From now on the reader reports another serial number.
    void changeSerial(const std::string& serial);
    // From now on vend requests go this way.
    void setScenario(Scenario scenario);
    // Qibixx: the reader's card session ends by itself (it times out, or staff power-cycle it):
    // the reader is idle again and says so.
    void endSession();
    // Closes the terminal's side: the booth's next read fails, and the path is gone for good
    // (no later pseudo-terminal of this machine gets it while the simulator lives).
    void hangUp();

  private:
    void run();
    void handleBytes();
    void answerQibixx(const std::string& line);
    void answerVendCommand(const std::string& line);
    void answerMdb(const std::vector<std::uint8_t>& command);
    void vendRequested(std::uint16_t price);
    void record(std::string entry);
    void writeRaw(const std::string& bytes);
    std::string peripheralIdLine();
    Scenario scenario() const;
    void setQibixxState(const std::string& state);
    std::string qibixxState() const;

    Options options_;
    std::atomic<int> master_{-1};
    int slave_ = -1; // held until the end: the booth's close is no hang-up, the path not reused
    std::string ttyPath_;
    std::string buffer_;               // unframed bytes from the booth; simulator thread only
    std::string qibixxState_ = "INIT"; // guarded by mutex_

    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<std::string> received_;
    std::mutex writeMutex_;
    std::atomic<bool> stopping_{false};
    std::atomic<bool> hungUp_{false};
    std::thread thread_;
};

} // namespace mivo::testing
