#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The Qibixx adapter's text line dialect, which the payment controller always speaks (the
// Waferstar transport translates it). Free of Qt, so that it can be fuzzed on its own. Every
// failure is a FormatError with the dialect's own text.
namespace mivo::payments {

// The commands, each written as the text and one line feed (see commandLine).
namespace qibixx {
inline constexpr char kStatus[] = "D,STATUS";
inline constexpr char kMasterOn[] = "D,2";
inline constexpr char kMasterOff[] = "D,0";
inline constexpr char kReaderEnable[] = "D,READER,1";
inline constexpr char kCancelRequest[] = "D,REQ,-1";
inline constexpr char kVendSuccess[] = "D,END";
inline constexpr char kVendFailure[] = "D,END,-1";

// "D,REQ,<amount>,<productId>".
std::string vendRequest(std::string_view amountText, std::int64_t productId);
// The bytes of one command: the text and a line feed (no carriage return).
std::string commandLine(std::string_view command);
} // namespace qibixx

// The reader's monetary setup as the adapter reports it after "#".
struct QibixxSetup {
    int level = 0;
    std::string currencyCode; // four upper-case hexadecimal digits
    int scale = 0;
    int decimals = 0;
    int maxResponseSeconds = 0;
    int options = 0;
    bool selectionFirst = false;

    // From the seven texts that follow "#".
    static QibixxSetup parse(const std::vector<std::string>& values);
    // Succeeds when card payments of this price are possible; else the first problem.
    void validateForPayment(std::int64_t priceMinor) const;
    // The MDB price (1 to 65534) of a price in minor units.
    std::int64_t rawPrice(std::int64_t priceMinor) const;
    // The amount text of a vend request: "50.00" for 5000.
    std::string amount(std::int64_t priceMinor) const;

    bool operator==(const QibixxSetup&) const = default;
};

// One reply line addressed to the controller.
struct QibixxMessage {
    std::string state; // INIT, IDLE, RESET, VEND, CREDIT, RESULT, ERROR or ALREADY_ON
    std::optional<int> result;
    std::optional<std::int64_t> amountMinor;
    std::optional<QibixxSetup> setup;
    bool error = false;

    // None for a line whose first field is not "D".
    static std::optional<QibixxMessage> parse(std::string_view line);

    bool operator==(const QibixxMessage&) const = default;
};

// The minor units of an approved amount text: "50.5" gives 5050.
std::int64_t parsePaymentAmountMinor(std::string_view text);

// Splits received bytes into reply lines: a line feed or carriage return ends a line, printable
// ASCII builds it, at most 1024 bytes of it; anything else fails the chunk.
class QibixxLineDecoder {
  public:
    static constexpr std::size_t kMaxLineBytes = 1024;

    // The lines completed by this chunk, in order. On failure the buffer is emptied and the
    // chunk's completed lines are lost too.
    std::vector<std::string> add(std::string_view bytes);

    const std::string& buffer() const { return buffer_; }

  private:
    std::string buffer_;
};

} // namespace mivo::payments
