/*
 * Lets a controller that speaks text commands and d,STATUS lines drive a card reader through the
 * adapter's hex lines. write maps each text to MDB commands, which command() queues and exchange()
 * sends one at a time, waiting for a reply. In the other direction receive() parses lines, settles
 * the waiting reply and passes events to handleEvents(), which moves the payment state on and
 * emits status lines. A vend needs a completed configure() first. The first fail() silences the
 * transport and ends the command in progress.
 */
#include "app/payments/wafer_payment_transport.h"

#include "app/design/errors.h"
#include "app/payments/mdb_commands.h"

#include <QPointer>
#include <QTimer>
#include <cctype>
#include <exception>

namespace mivo::payments {

namespace {

using design::FormatError;
using design::StateError;

// Given to waits that are ended by something else: a reply by its deadline timer, fail() or
// close(), a chain link by the command that owns it.
constexpr std::chrono::milliseconds kForever{-1};
constexpr char kInvalidResponse[] =
    "Invalid MDB response; reconnect and review any active payment.";
constexpr char kDisconnected[] = "Wafer is disconnected.";
// Tested against the word that configure() builds from identity bytes 30 to 33, so the bit lies in
// byte 33.
constexpr std::uint32_t kAlwaysIdleBit = 0x20;

bool isAck(const MdbBytes& data) {
    return data == MdbBytes{0x00};
}

// The emptiness test must come before data[0] is read.
bool isAckOr(const MdbBytes& data, std::uint8_t first, std::uint8_t other) {
    return isAck(data) || (!data.empty() && (data[0] == first || data[0] == other));
}

// The exact size lets configure() index up to config[7] without further checks.
bool isConfigData(const MdbBytes& data) {
    return data.size() == 8 && data[0] == 0x01;
}

// At least 30 bytes are certain after this, enough for the label; the feature bytes 30 to 33 exist
// only in the 34-byte form.
bool isPeripheralId(const MdbBytes& data) {
    return (data.size() == 30 || data.size() == 34) && data[0] == 0x09;
}

QByteArray toBytes(const MdbBytes& bytes) {
    return QByteArray(reinterpret_cast<const char*>(bytes.data()),
                      static_cast<qsizetype>(bytes.size()));
}

// Both digits are kept, so the currency bytes 12 03 join to "1203", the form that configure()
// compares.
std::string hexByte(std::uint8_t byte) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    return {kDigits[byte >> 4], kDigits[byte & 0x0F]};
}

std::int64_t power10(int exponent) {
    std::int64_t value = 1;
    for (int index = 0; index < exponent; ++index) {
        value *= 10;
    }
    return value;
}

// "50.00" for 5000 minor units.
std::string amountText(std::int64_t minor) {
    const std::int64_t hundredths = minor % 100;
    // The padding keeps two decimals: 5005 gives 50 and 5, and so "50.05" instead of "50.5".
    return std::to_string(minor / 100) + "." + (hundredths < 10 ? "0" : "") +
           std::to_string(hundredths);
}

// Trimming lets write() compare whole commands whatever blanks or line ends surround them.
std::string trimmedAscii(const QByteArray& bytes) {
    return QString::fromLatin1(bytes).trimmed().toStdString();
}

std::vector<std::string> splitAtCommas(const std::string& text) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    while (true) {
        const std::size_t comma = text.find(',', start);
        // Empty fields are kept, so "a,,b" gives three. Without a further comma the count is far
        // too large, and substr cuts it at the end of the text.
        fields.push_back(text.substr(start, comma - start));
        if (comma == std::string::npos) {
            return fields;
        }
        start = comma + 1;
    }
}

std::optional<std::int64_t> decimalInteger(const std::string& text) {
    // Eighteen digits stay below the 64-bit limit of about 9.2 * 10^18, so stoll cannot overflow.
    // Signs and blanks are refused as well.
    if (text.empty() || text.size() > 18 ||
        !std::all_of(text.begin(), text.end(),
                     [](unsigned char c) { return std::isdigit(c) != 0; })) {
        return std::nullopt;
    }
    return std::stoll(text);
}

// A byte of the reader's identity as text: ASCII as it is, anything else the replacement mark.
QChar identityChar(std::uint8_t byte) {
    return byte < 0x80 ? QChar(byte) : QChar(QChar::ReplacementCharacter);
}

// Needs an identity that passed isPeripheralId, as it reads up to byte 15. The serial keeps only
// ASCII letters and digits, so padding and replacement marks drop out; the manufacturer part is
// kept whole.
QString readerLabelOf(const MdbBytes& id) {
    QString manufacturer;
    for (std::size_t index = 1; index <= 3; ++index) {
        manufacturer.append(identityChar(id[index]));
    }
    QString serial;
    for (std::size_t index = 4; index <= 15; ++index) {
        const QChar c = identityChar(id[index]);
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
            serial.append(c);
        }
    }
    return QStringLiteral("Nayax ") + manufacturer + QLatin1Char(' ') + serial;
}

} // namespace

WaferPaymentTransport::WaferPaymentTransport(std::unique_ptr<PaymentTransport> inner,
                                             Options options,
                                             std::shared_ptr<support::TimerFactory> timers,
                                             QObject* parent)
    : PaymentTransport(parent), inner_(std::move(inner)), options_(options),
      timers_(timers ? std::move(timers) : std::make_shared<support::QtTimerFactory>()) {
    // The chain starts with a finished link, otherwise the first command would wait forever.
    commandChain_.complete({});
}

WaferPaymentTransport::~WaferPaymentTransport() = default;

// Empty until configure() has read the configuration data. From then on the level sets the lengths
// that the parser and the event reader expect.
std::optional<int> WaferPaymentTransport::knownLevel() const {
    return readerSetup_ ? std::optional<int>(readerSetup_->level) : std::nullopt;
}

// Callers must make sure that readerSetup_ is set. With scale 1 and 2 decimals, 5000 gives 5000 *
// 1 * 100 / 100 = 5000 minor units. With 3 decimals, 5 gives 500 / 1000, which is no whole minor
// unit, so the result is empty.
std::optional<std::int64_t> WaferPaymentTransport::minorUnits(std::uint32_t mdbAmount) const {
    const std::int64_t numerator = static_cast<std::int64_t>(mdbAmount) * readerSetup_->scale * 100;
    const std::int64_t denominator = power10(readerSetup_->decimals);
    if (numerator % denominator != 0) {
        return std::nullopt;
    }
    return numerator / denominator;
}

QCoro::Task<> WaferPaymentTransport::open(QString port) {
    if (opened_) {
        throw StateError("Wafer connection is already open.");
    }
    // Set before the first suspension, so that a second open is refused and bytes arriving during
    // the opening are not dropped by receive().
    opened_ = true;
    connect(inner_.get(), &PaymentTransport::received, this, &WaferPaymentTransport::receive);
    connect(inner_.get(), &PaymentTransport::failed, this,
            [this] { fail(QStringLiteral("Wafer serial connection lost.")); });
    connect(inner_.get(), &PaymentTransport::ended, this,
            [this] { fail(QStringLiteral("Wafer serial connection closed.")); });
    std::exception_ptr error;
    try {
        QCoro::Task<> opening = inner_->open(port);
        co_await opening;
    } catch (...) {
        // A handler may not contain co_await, so the exception is kept and the clean-up runs after
        // it. The same pattern returns in the other coroutines here.
        error = std::current_exception();
    }
    if (error) {
        co_await close();
        std::rethrow_exception(error);
    }
}

QCoro::Task<> WaferPaymentTransport::close() {
    // Cleared first: commands still queued then throw when their turn comes, and fail() and
    // emitStatus() stay silent during the shutdown.
    opened_ = false;
    if (waitingReply_) {
        // Settled through a copy of the handle, since the command that this releases clears
        // waitingReply_.
        Reply reply = *waitingReply_;
        reply.fail(std::make_exception_ptr(StateError("Wafer connection closed.")));
    }
    disconnect(inner_.get(), nullptr, this, nullptr);
    co_await inner_->close();
    // Waiting for the last link lets every command queued so far run to its end before close()
    // returns.
    const ChainLink tail = commandChain_;
    co_await tail.wait(kForever);
}

QCoro::Task<QStringList> WaferPaymentTransport::availablePorts() {
    co_return co_await inner_->availablePorts();
}

// Tasks are named before they are awaited throughout: GCC 12 mishandles temporaries with
// destructors (byte lists, predicates) inside a co_await expression.
QCoro::Task<MdbBytes> WaferPaymentTransport::command(MdbBytes bytes, Accepts accepts) {
    // Joined at the call, so that commands reach the wire one at a time in call order, whether
    // the one before succeeded or failed.
    const ChainLink previous = commandChain_;
    // With A, B and C called in a row, B waits for the link of A and C for that of B. The new link
    // becomes the tail before the first suspension, which fixes the order.
    ChainLink mine;
    commandChain_ = mine;
    co_await previous.wait(kForever);
    std::exception_ptr error;
    MdbBytes data;
    try {
        QCoro::Task<MdbBytes> exchanging = exchange(std::move(bytes), std::move(accepts));
        data = co_await exchanging;
    } catch (...) {
        error = std::current_exception();
    }
    // Completed on success and on failure alike; if an error skipped this, each later command and
    // close() would hang.
    mine.complete({});
    if (error) {
        std::rethrow_exception(error);
    }
    co_return data;
}

QCoro::Task<MdbBytes> WaferPaymentTransport::exchange(MdbBytes bytes, Accepts accepts) {
    // Checked when the turn comes and not at the call, because the transport can fail or close
    // while a command is queued.
    if (!opened_ || failed_) {
        throw StateError(kDisconnected);
    }
    Reply reply;
    // Registered before the write, so that a reply arriving while the write is still pending finds
    // its command.
    waitingReply_ = reply;
    replyAccepts_ = accepts ? std::move(accepts) : Accepts(isAck);
    // The wait counts from here, before the bytes go out.
    std::unique_ptr<support::RepeatingTimer> deadline =
        timers_->startRepeating(kReplyWait, [reply] {
            // Settled from the event loop, not inside the tick: the waiting command resumes
            // and drops this timer, which must not happen while it is still firing.
            QTimer::singleShot(0, [reply]() mutable {
                reply.fail(std::make_exception_ptr(
                    StateError("Wafer command timed out: no reply within 5 seconds.")));
            });
        });
    try {
        QCoro::Task<> writing = inner_->write(toBytes(bytes));
        co_await writing;
    } catch (...) {
        // A write error goes into the reply too, so it comes out at the same wait as a timeout, a
        // rejection or a close.
        Reply failing = reply;
        failing.fail(std::current_exception());
    }
    std::exception_ptr error;
    std::optional<MdbBytes> data;
    try {
        data = co_await reply.wait(kForever);
    } catch (...) {
        error = std::current_exception();
    }
    // The timer repeats, so it is dropped as soon as the reply is settled.
    deadline.reset();
    // Cleared only if it is still this command's own reply. Later lines then find no waiting
    // command.
    if (waitingReply_ && *waitingReply_ == reply) {
        waitingReply_.reset();
        replyAccepts_ = {};
    }
    if (error) {
        std::rethrow_exception(error);
    }
    co_return *data;
}

// Refusals come out as a StateError or FormatError for the caller; they do not by themselves fail
// the connection.
QCoro::Task<> WaferPaymentTransport::write(QByteArray bytes) {
    const std::string text = trimmedAscii(bytes);
    if (!opened_ || failed_) {
        throw StateError(kDisconnected);
    }
    // In this mode no branch sends anything to the reader. A status query is answered only once a
    // reset of the reader has been seen, and any other command throws.
    if (options_.reviewRecovery) {
        if (text != qibixx::kStatus) {
            throw StateError("Read-only payment recovery.");
        }
        if (readerReset_) {
            emitStatus("IDLE", false);
        }
        co_return;
    }
    if (text == qibixx::kStatus) {
        co_await statusQuery();
    } else if (text == qibixx::kMasterOn) {
        co_await configure();
    } else if (text == qibixx::kMasterOff) {
        QCoro::Task<MdbBytes> step = command(mdb::readerDisable());
        co_await step;
        // Blocks new vends and stops the identity check in status queries until configure() has
        // succeeded again.
        configured_ = false;
        stateText_ = "INIT";
    } else if (text == qibixx::kReaderEnable) {
        // The setup enables the reader itself.
        throw StateError("Wafer setup did not complete.");
    } else if (text == qibixx::kCancelRequest) {
        co_await cancel();
    } else if (text.starts_with("D,REQ,")) {
        QCoro::Task<> requesting = requestVend(text);
        co_await requesting;
    } else if (text == qibixx::kVendSuccess || text == qibixx::kVendFailure) {
        QCoro::Task<> settling = settle(text == qibixx::kVendSuccess);
        co_await settling;
    } else {
        throw StateError("Unsupported Wafer payment operation.");
    }
}

QCoro::Task<> WaferPaymentTransport::statusQuery() {
    // Once set up, every status query proves that the same reader is still on the bus.
    if (configured_) {
        QCoro::Task<MdbBytes> identityStep = command(mdb::expansionRequestId(), isPeripheralId);
        const MdbBytes identity = co_await identityStep;
        // All identity bytes are compared, including the feature bits of the long form, so a
        // changed capability counts like a different reader.
        if (!readerIdentity_ || identity != *readerIdentity_) {
            // fail() ends the connection, while the throw below only ends this query and keeps the
            // old state from being reported.
            fail(QStringLiteral(
                "Reader identity or capabilities changed; reconnect before payment."));
            throw StateError("Reader identity changed.");
        }
    }
    emitStatus(stateText_, true);
}

QCoro::Task<> WaferPaymentTransport::configure() {
    // While this is set, a JUST RESET from the reader is recorded but not reported as RESET.
    configuring_ = true;
    std::exception_ptr error;
    try {
        QCoro::Task<MdbBytes> step = command(mdb::readerDisable());
        co_await step;
        QCoro::Task<MdbBytes> configStep = command(mdb::setupConfigData(), isConfigData);
        const MdbBytes config = co_await configStep;
        QibixxSetup setup;
        setup.level = config[1];
        setup.currencyCode = hexByte(config[2]) + hexByte(config[3]);
        setup.scale = config[4];
        setup.decimals = config[5];
        setup.maxResponseSeconds = config[6];
        setup.options = config[7];
        setup.selectionFirst = false;
        // Stored before the identity is requested, so that knownLevel() already gives the right
        // length for that answer.
        readerSetup_ = setup;

        QCoro::Task<MdbBytes> identityStep = command(mdb::expansionRequestId(), isPeripheralId);
        const MdbBytes identity = co_await identityStep;
        readerIdentity_ = identity;
        readerLabel_ = readerLabelOf(identity);
        // The feature word is sent high byte first. The short form has none and counts as no
        // features, which makes the reader unsuitable below.
        featureBits_ = identity.size() == 34
                           ? (std::uint32_t{identity[30]} << 24) |
                                 (std::uint32_t{identity[31]} << 16) |
                                 (std::uint32_t{identity[32]} << 8) | std::uint32_t{identity[33]}
                           : 0;
        const bool suitable = setup.level == 3 && (featureBits_ & kAlwaysIdleBit) != 0;
        const bool czech = setup.currencyCode == "1203";
        const bool restores = (setup.options & 1) != 0;
        statusText_ = QStringLiteral("Waferstar connected • %1 • MDB %2 • currency %3 • scale %4 • "
                                     "decimals %5.\n")
                          .arg(readerLabel_)
                          .arg(setup.level)
                          .arg(QString::fromStdString(setup.currencyCode))
                          .arg(setup.scale)
                          .arg(setup.decimals);
        if (!czech) {
            statusText_ += QStringLiteral("Configure CZK (MDB 1203) in Nayax Core. ");
        }
        if (!suitable) {
            statusText_ += QStringLiteral("Enable MDB level 3 and Always Idle in Nayax Core. ");
        }
        if (!restores) {
            statusText_ += QStringLiteral("Failed-vend restoration is required. ");
        }
        if (suitable && czech && restores) {
            // One unit of the reader's scale must itself be a valid MDB price.
            const std::int64_t oneUnit = std::int64_t{setup.scale} * 100;
            setup.rawPrice(oneUnit);
            QCoro::Task<MdbBytes> prices = command(mdb::setupMaxMinPrices());
            co_await prices;
            QCoro::Task<MdbBytes> alwaysIdle = command(mdb::expansionEnableAlwaysIdle());
            co_await alwaysIdle;
            alwaysIdle_ = true;
            // The copy replaces readerSetup_ only after its validation has returned, so a throw
            // leaves selection-first off in the stored setup.
            QibixxSetup payable = setup;
            payable.selectionFirst = true;
            payable.validateForPayment(oneUnit);
            readerSetup_ = payable;
            // With checkOnly the reader stays disabled, yet configured_ is still set, so status
            // queries go on checking its identity.
            if (!options_.checkOnly) {
                QCoro::Task<MdbBytes> step = command(mdb::readerEnable());
                co_await step;
            }
            // Reached only when each setup command before it got its expected reply.
            configured_ = true;
        }
        // An unsuitable reader is reported with selection-first off, which the controller's own
        // check refuses; the operator reads the advice in the status text.
        stateText_ = "IDLE";
        emitStatus("IDLE", true);
    } catch (...) {
        error = std::current_exception();
    }
    configuring_ = false;
    if (error) {
        std::rethrow_exception(error);
    }
}

QCoro::Task<> WaferPaymentTransport::requestVend(const std::string& text) {
    // Refused before anything is parsed or changed; vendOpen() keeps a second request from
    // overwriting the pending one.
    if (options_.checkOnly || !configured_ || !alwaysIdle_ || vendOpen()) {
        throw StateError("Wafer is not ready for a new payment.");
    }
    const std::vector<std::string> fields = splitAtCommas(text);
    // "D,REQ,50.00,7" gives the four fields D, REQ, 50.00 and 7; the last two are the price and
    // the product.
    if (fields.size() != 4) {
        throw FormatError("Invalid vend request.");
    }
    const std::int64_t priceMinor = parsePaymentAmountMinor(fields[2]);
    const std::optional<std::int64_t> item = decimalInteger(fields[3]);
    if (!item) {
        throw FormatError("Invalid vend request.");
    }
    readerSetup_->validateForPayment(priceMinor);
    // The range also makes the 16-bit cast below exact; 0xFFFF is left out.
    if (*item < 1 || *item > 0xFFFE) {
        throw FormatError("Invalid product.");
    }
    const std::int64_t mdbPrice = readerSetup_->rawPrice(priceMinor);
    // The vend state is set before the bytes go out, because handleEvents() can see the approval
    // before this coroutine resumes. Emitting VEND here also puts it ahead of the RESULT line.
    pendingPriceMinor_ = priceMinor;
    pendingProductId_ = *item;
    vendApproved_ = false;
    cancelSent_ = false;
    stateText_ = "VEND";
    emitStatus("VEND", false);
    // An approval or denial may come in place of the plain acknowledgement. It settles this
    // command and is then handled as an event as well, which produces the RESULT line.
    QCoro::Task<MdbBytes> step = command(
        mdb::vendRequest(static_cast<std::uint16_t>(mdbPrice), static_cast<std::uint16_t>(*item)),
        [](const MdbBytes& data) { return isAckOr(data, 0x05, 0x06); });
    co_await step;
}

QCoro::Task<> WaferPaymentTransport::settle(bool success) {
    // Needs an approval that has not been settled yet; once the session is ending, a second
    // success or failure is refused.
    if (!vendApproved_ || !pendingProductId_ || sessionEnding_) {
        throw StateError("No approved payment to settle.");
    }
    if (success) {
        QCoro::Task<MdbBytes> step =
            command(mdb::vendSuccess(static_cast<std::uint16_t>(*pendingProductId_)));
        co_await step;
    } else {
        QCoro::Task<MdbBytes> step = command(mdb::vendFailure());
        co_await step;
    }
    // Reached only after the reader has acknowledged the outcome; a throw above skips it.
    co_await endSession();
}

QCoro::Task<> WaferPaymentTransport::cancel() {
    if (cancelSent_) {
        co_return;
    }
    // Set before sending, so that a cancel from the controller and one from the reader lead to a
    // single command. The next vend request or the end of the session clears it.
    cancelSent_ = true;
    // The answer may be an approval that crossed with the cancel, so 05 is accepted as well as 06
    // and the acknowledgement.
    QCoro::Task<MdbBytes> step =
        command(mdb::vendCancel(), [](const MdbBytes& data) { return isAckOr(data, 0x05, 0x06); });
    co_await step;
}

QCoro::Task<> WaferPaymentTransport::endSession() {
    if (sessionEnding_) {
        co_return;
    }
    // Raised before sending, since END SESSION may itself be the reply and handleEvents() must
    // then find it expected. An acknowledgement alone does not clear it; only the END SESSION
    // event does.
    sessionEnding_ = true;
    QCoro::Task<MdbBytes> step = command(mdb::sessionComplete(), [](const MdbBytes& data) {
        return isAck(data) || (!data.empty() && data[0] == 0x07);
    });
    co_await step;
}

// handleEvents() starts this without awaiting it, so no caller would see an exception; a failed
// step is turned into fail() instead.
QCoro::Task<> WaferPaymentTransport::followUp(bool cancelling) {
    // The transport may be destroyed while the step is waiting, so the guard is tested before
    // fail() is called.
    QPointer<WaferPaymentTransport> self(this);
    bool failedStep = false;
    try {
        if (cancelling) {
            co_await cancel();
        } else {
            co_await endSession();
        }
    } catch (const std::exception&) {
        failedStep = true;
    }
    if (self && failedStep) {
        fail(QStringLiteral("Reader session closure failed; verify the payment in Nayax Core."));
    }
}

void WaferPaymentTransport::receive(const QByteArray& chunk) {
    if (!opened_ || failed_) {
        return;
    }
    std::vector<std::string> lines;
    try {
        lines = decoder_.add(std::string_view(chunk.constData(), chunk.size()));
    } catch (const FormatError&) {
        fail(QString::fromLatin1(kInvalidResponse));
        return;
    }
    for (const std::string& line : lines) {
        // Handling one line can close or fail the transport, and the remaining lines of the chunk
        // are then dropped.
        if (!opened_ || failed_) {
            return;
        }
        try {
            handleLine(line);
        } catch (const FormatError&) {
            fail(QString::fromLatin1(kInvalidResponse));
            return;
        }
    }
}

// The caller must have checked that a reply is waiting. The copy stays valid when the resumed
// command clears waitingReply_.
void WaferPaymentTransport::settleReply(const MdbBytes& data) {
    Reply reply = *waitingReply_;
    reply.complete(data);
}

void WaferPaymentTransport::handleLine(const std::string& line) {
    const WaferLine parsed = WaferLine::parse(line, knownLevel());
    switch (parsed.kind) {
    case WaferLine::Kind::otherDevice:
        return;
    case WaferLine::Kind::ack:
        // A command waiting for data, such as the configuration request, does not accept a bare 00
        // and goes on waiting. An acknowledgement that nobody waits for is ignored.
        if (waitingReply_ && replyAccepts_ && replyAccepts_(MdbBytes{0x00})) {
            settleReply(MdbBytes{0x00});
        }
        return;
    case WaferLine::Kind::nak:
        // With a command waiting, only that command fails; without one, the whole connection does.
        if (waitingReply_) {
            Reply reply = *waitingReply_;
            reply.fail(std::make_exception_ptr(
                StateError("Wafer command rejected or reader did not respond.")));
        } else {
            fail(QStringLiteral("Wafer reports a reader communication failure."));
        }
        return;
    case WaferLine::Kind::activity:
    case WaferLine::Kind::reply:
        break;
    }
    const MdbBytes& data = parsed.data;
    // Data that settles a reply still goes on below, so an approval sent as the answer to a vend
    // request also reaches handleEvents().
    if (waitingReply_ && replyAccepts_ && replyAccepts_(data)) {
        settleReply(data);
    }
    if (!opened_ || failed_) {
        return;
    }
    // The parser gives at least one data byte for both remaining kinds. Configuration and identity
    // data must stop here, because the event reader would throw on 01 and 09.
    if (data[0] == 0x01) {
        if (configured_) {
            fail(QStringLiteral("Reader configuration changed; reconnect before taking payment."));
        }
        return;
    }
    if (data[0] == 0x09) {
        return;
    }
    handleEvents(data);
}

void WaferPaymentTransport::handleEvents(const MdbBytes& data) {
    MdbEventRun run(data, knownLevel());
    while (const std::optional<MdbBytes> event = run.next()) {
        // Tested for each event, since an earlier one in the same run may have failed or closed
        // the transport.
        if (!opened_ || failed_) {
            return;
        }
        switch ((*event)[0]) {
        case 0x00: // JUST RESET
            readerReset_ = true;
            // Until configure() has run again, vend requests are refused and status queries skip
            // the identity check.
            configured_ = false;
            alwaysIdle_ = false;
            if (options_.reviewRecovery) {
                emitStatus("IDLE", false);
            } else if (!configuring_) {
                stateText_ = "RESET";
                emitStatus("RESET", false);
            }
            break;
        case 0x03: // BEGIN SESSION
            // Emitted before fail(), because emitStatus() says nothing once the transport has
            // failed.
            emitStatus("CREDIT,-1", false);
            if (!vendOpen()) {
                fail(QStringLiteral("Unrequested card session; review it in Nayax Core."));
            }
            break;
        case 0x04: // SESSION CANCEL REQUEST
            if (!vendOpen()) {
                emitStatus("CREDIT,-1", false);
                fail(QStringLiteral("Unrequested reader cancellation; review the reader session."));
            } else if (!cancelSent_ && !vendApproved_) {
                // Follows the reader's request only while no cancel has gone out and nothing is
                // approved; after an approval the payment ends through settle().
                followUp(true);
            }
            break;
        case 0x05: { // VEND APPROVED
            const std::uint32_t amount = (std::uint32_t{(*event)[1]} << 8) | (*event)[2];
            // The readerSetup_ test also protects minorUnits(), which dereferences it.
            if (!readerSetup_ || !vendOpen() || amount == 0xFFFF) {
                fail(QStringLiteral("Unmatched reader approval; review payment in Nayax Core."));
                return;
            }
            const std::optional<std::int64_t> minor = minorUnits(amount);
            if (!minor) {
                fail(QStringLiteral("Reader approval has an unsupported fractional amount."));
                return;
            }
            vendApproved_ = true;
            // For 05 13 88 the amount is 0x1388 = 5000; with scale 1 and 2 decimals this becomes
            // "RESULT,1,50.00".
            stateText_ = "RESULT,1," + amountText(*minor);
            emitStatus(stateText_, false);
            break;
        }
        case 0x06: // VEND DENIED
            if (!vendOpen()) {
                fail(QStringLiteral("Unmatched reader decline; review the terminal session."));
                return;
            }
            stateText_ = "RESULT,-1";
            emitStatus(stateText_, false);
            if (!vendApproved_) {
                // Without an approval settle() refuses to run, so the session is ended from here.
                followUp(false);
            }
            break;
        case 0x07: // END SESSION
            // An end that was not asked for is reported as IDLE first, and counts as a failure
            // only while a vend is open. The rest of the run is dropped.
            if (!sessionEnding_) {
                emitStatus("IDLE", false);
                if (vendOpen()) {
                    fail(QStringLiteral(
                        "Reader closed the payment unexpectedly; review its outcome."));
                }
                return;
            }
            // All vend state is cleared before the status goes out, so a receiver that reacts at
            // once can already start the next payment.
            stateText_ = "IDLE";
            sessionEnding_ = false;
            vendApproved_ = false;
            cancelSent_ = false;
            pendingPriceMinor_.reset();
            pendingProductId_.reset();
            emitStatus("IDLE", true);
            break;
        }
    }
}

void WaferPaymentTransport::fail(const QString& message) {
    // Only the first failure counts, and only on an open transport.
    if (!opened_ || failed_) {
        return;
    }
    // Set before the reply is settled and the signal emitted, so that code run by either finds the
    // transport already failed.
    failed_ = true;
    statusText_ = message;
    if (waitingReply_) {
        Reply reply = *waitingReply_;
        reply.fail(std::make_exception_ptr(StateError(message.toStdString())));
    }
    emit failed(message);
}

void WaferPaymentTransport::emitStatus(const std::string& text, bool withSetup) {
    // A failed transport says nothing more; the controller has to connect anew.
    if (!opened_ || failed_) {
        return;
    }
    std::string line = "d,STATUS," + text;
    // The setup part is left out until configuration data has been read. The data 01 03 12 03 01
    // 02 1E 0D gives "d,STATUS,IDLE,#,3,1203,1,2,30,13,0", with a final 1 once the reader has
    // passed the payment check.
    if (withSetup && readerSetup_) {
        const QibixxSetup& s = *readerSetup_;
        line += ",#," + std::to_string(s.level) + "," + s.currencyCode + "," +
                std::to_string(s.scale) + "," + std::to_string(s.decimals) + "," +
                std::to_string(s.maxResponseSeconds) + "," + std::to_string(s.options) + "," +
                (s.selectionFirst ? "1" : "0");
    }
    emit received(QByteArray::fromStdString(line + "\n"));
}

} // namespace mivo::payments
