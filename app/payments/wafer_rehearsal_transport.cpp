/*
 * Puts a file interface for an operator on top of the simulated reader. Controller commands enter
 * through write(), which records the new phase, lets the base class answer and then publishes;
 * operator decisions enter through the repeating poll, which claims the command file, applies it
 * and publishes the result. Both paths change the same phase, request and outcome fields. Status
 * writes queue one behind another through publishChain_, while runningPoll_ keeps polls from
 * overlapping and lets close() wait for the last one. open() has to come first, since it makes the
 * instance ID that commands must name.
 */
#include "app/payments/wafer_rehearsal_transport.h"

#include "app/design/errors.h"
#include "platform/crypto.h"
#include "platform/replace_state_file.h"
#include "platform/timestamp.h"

#include <QCoreApplication>
#include <QCoro/QCoroTimer>
#include <fstream>
#include <sstream>
#include <system_error>

namespace mivo::payments {

namespace {

constexpr std::chrono::milliseconds kRehearsalForever{-1};
constexpr char kRequestChanged[] = "Request changed; inspect current status first.";

// Sixteen random bytes give 32 lowercase hex digits, so an ID from an earlier session or request
// will not match by chance.
std::string newId() {
    return platform::toLowerHex(platform::secureRandomBytes(16));
}

// An empty optional becomes an explicit JSON null, so the status keeps the same keys whether or
// not a value is known.
nlohmann::ordered_json orNull(const auto& value) {
    return value ? nlohmann::ordered_json(*value) : nlohmann::ordered_json(nullptr);
}

// A refusal that the command file's author can act on.
class Refusal : public std::runtime_error {
  public:
    explicit Refusal(const std::string& message) : std::runtime_error("Bad state: " + message) {}
};

// Needs at + 1 to lie inside bytes; write() checks the size first. The casts matter from 0x80 up:
// 13 88 gives 19 * 256 + 136 = 5000, where a signed 0x88 would give 4744.
int highFirst(const QByteArray& bytes, qsizetype at) {
    return static_cast<std::uint8_t>(bytes[at]) * 256 + static_cast<std::uint8_t>(bytes[at + 1]);
}

} // namespace

WaferRehearsalTransport::WaferRehearsalTransport(std::filesystem::path rehearsalFolder,
                                                 std::shared_ptr<support::TimerFactory> timers,
                                                 std::shared_ptr<const support::Clock> clock,
                                                 QObject* parent)
    : WaferSimulatedTransport(kRehearsalIdentity, parent), folder_(std::move(rehearsalFolder)),
      timers_(timers ? std::move(timers) : std::make_shared<support::QtTimerFactory>()),
      clock_(clock ? std::move(clock) : std::make_shared<support::SystemClock>()) {
    // The chain starts out completed, because the first status has no earlier write to wait for
    // and would otherwise never be written.
    publishChain_.complete({});
}

WaferRehearsalTransport::~WaferRehearsalTransport() = default;

QCoro::Task<> WaferRehearsalTransport::open(QString port) {
    if (port != QLatin1String(kRehearsalPort)) {
        throw design::StateError("Invalid rehearsal port.");
    }
    // A command left over from before this session is deleted here, before polling starts, so it
    // cannot decide a new vend.
    std::filesystem::create_directories(folder_);
    std::filesystem::remove(commandFile());
    QCoro::Task<> opening = WaferSimulatedTransport::open(port);
    co_await opening;
    connected_ = true;
    instanceId_ = newId();
    phase_ = "disabled";
    // The tool must read the new instance ID before it can write an acceptable command, so the
    // status goes out before the poll timer starts.
    QCoro::Task<> publishing = publish();
    co_await publishing;
    pollTimer_ = timers_->startRepeating(kPollInterval, [this] { tick(); });
}

QCoro::Task<> WaferRehearsalTransport::write(QByteArray bytes) {
    lastWireCommand_ = bytes.toHex(' ').toStdString();
    // A missing byte reads as -1, which equals no command code, so short or empty input falls
    // through without a state change.
    const auto at = [&](qsizetype index) {
        return index < bytes.size() ? static_cast<std::uint8_t>(bytes[index]) : -1;
    };
    if (at(0) == 0x14 && bytes.size() >= 2) {
        setReaderEnabled(at(1) == 0x01);
    } else if (at(0) == 0x13) {
        switch (at(1)) {
        // Each vend request gets a new ID, which makes decisions meant for an earlier request
        // refusable. For 13 00 13 88 00 01 the price is 5000 and the product 1.
        case 0x00:
            requestId_ = newId();
            if (bytes.size() >= 4) {
                price_ = highFirst(bytes, 2);
            }
            if (bytes.size() >= 6) {
                product_ = highFirst(bytes, 4);
            }
            phase_ = "waiting_for_card";
            lastOutcome_.reset();
            break;
        case 0x01:
            phase_ = "cancelling";
            break;
        case 0x02:
            phase_ = "completing";
            lastOutcome_ = "delivery_succeeded";
            break;
        case 0x03:
            phase_ = "reversing";
            lastOutcome_ = "delivery_failed_reversed";
            break;
        default:
            break;
        }
    }
    // The phase is set before the base class answers, because answering 13 01 calls decline() and
    // 13 04 calls endSession() within this call. decline() relies on seeing "cancelling" here.
    QCoro::Task<> answering = WaferSimulatedTransport::write(bytes);
    co_await answering;
    QCoro::Task<> publishing = publish();
    co_await publishing;
}

QCoro::Task<> WaferRehearsalTransport::close() {
    // Stopping the timer first means no new poll can begin while the running one is awaited. That
    // poll may still publish, so waiting for it keeps "disconnected" the last status written.
    pollTimer_.reset();
    if (runningPoll_) {
        const Link running = *runningPoll_;
        co_await running.wait(kRehearsalForever);
    }
    connected_ = false;
    readerEnabled_ = false;
    phase_ = "disconnected";
    QCoro::Task<> closing = WaferSimulatedTransport::close();
    co_await closing;
    QCoro::Task<> publishing = publish();
    co_await publishing;
}

QCoro::Task<QStringList> WaferRehearsalTransport::availablePorts() {
    co_return QStringList{QString::fromLatin1(kRehearsalPort)};
}

// Changes the state without publishing it; for a disconnect command, poll() publishes once the
// command has been applied.
void WaferRehearsalTransport::disconnect() {
    connected_ = false;
    readerEnabled_ = false;
    phase_ = "disconnected";
    WaferSimulatedTransport::disconnect();
}

void WaferRehearsalTransport::decline() {
    // Must read phase_ before the next line overwrites it: a decline during "cancelling" came from
    // the controller's own cancel, any other is recorded as a refusal of the card.
    lastOutcome_ = phase_ == "cancelling" ? "cancelled" : "declined";
    phase_ = "declined";
    WaferSimulatedTransport::decline();
}

void WaferRehearsalTransport::endSession() {
    phase_ = readerEnabled_ ? "idle" : "disabled";
    WaferSimulatedTransport::endSession();
}

void WaferRehearsalTransport::setReaderEnabled(bool enabled) {
    readerEnabled_ = enabled;
    phase_ = enabled ? "idle" : "disabled";
}

void WaferRehearsalTransport::tick() {
    // A poll can outlast the 200 ms interval while a status write is being retried; such ticks are
    // skipped, not queued.
    if (runningPoll_ && !runningPoll_->isSettled()) {
        return;
    }
    // poll() starts running inside the call and reads runningPoll_ at once, so the fresh Link has
    // to be in place first.
    runningPoll_ = Link();
    poll();
}

void WaferRehearsalTransport::stopPolling() {
    pollTimer_.reset();
}

QCoro::Task<> WaferRehearsalTransport::poll() {
    const Link done = *runningPoll_;
    const std::filesystem::path processing = folder_ / "command.processing";
    try {
        if (!std::filesystem::exists(commandFile())) {
            // Counts just the polls that find no command. Every fifth one renews the status, about
            // once a second at 200 ms, so updatedAt keeps moving while nothing happens.
            ++pollCount_;
            if (pollCount_ % 5 == 0) {
                QCoro::Task<> publishing = publish();
                co_await publishing;
            }
        } else {
            // A failed rename is not an error: the command file stays where it is and the next
            // tick tries again.
            std::error_code renameError;
            std::filesystem::rename(commandFile(), processing, renameError);
            if (!renameError) {
                std::ifstream in(processing, std::ios::binary);
                std::stringstream text;
                text << in.rdbuf();
                if (in.bad()) {
                    throw std::system_error(std::make_error_code(std::errc::io_error),
                                            "cannot read " + processing.string());
                }
                controlResult_ = applyCommand(text.str());
                std::filesystem::remove(processing);
                QCoro::Task<> publishing = publish();
                co_await publishing;
            }
        }
    } catch (const std::exception&) {
        // The tool and the booth no longer agree on the files: stop rather than guess.
        stopPolling();
        disconnect();
    }
    // Reached after success and after a caught failure alike; without it close() would wait
    // forever and tick() would skip every later poll.
    Link finishing = done;
    finishing.complete({});
}

// Turns every standard exception, from bad JSON to a refusal, into a result with accepted false,
// so a bad command does not stop polling. The checks run from command ID to instance, request and
// action, and the first to fail gives the error.
nlohmann::ordered_json WaferRehearsalTransport::applyCommand(const std::string& text) {
    nlohmann::ordered_json id = nullptr;
    try {
        const nlohmann::ordered_json command = nlohmann::ordered_json::parse(text);
        if (!command.is_object()) {
            throw std::runtime_error("The command is not a JSON object.");
        }
        // Taken before any check so that a refusal can carry it back, even when it is not a
        // string: an id of 7 is refused but echoed as 7.
        if (command.contains("id")) {
            id = command["id"];
        }
        if (!id.is_string()) {
            throw Refusal("Missing command ID.");
        }
        // Lives outside the lambda because valueOf() returns a reference to it for absent keys. A
        // missing instanceId therefore compares as null and is refused once open() has set one.
        const nlohmann::ordered_json noValue = nullptr;
        const auto valueOf = [&](const char* key) -> const nlohmann::ordered_json& {
            return command.contains(key) ? command[key] : noValue;
        };
        if (valueOf("instanceId") != orNull(instanceId_)) {
            throw Refusal(kRequestChanged);
        }
        const nlohmann::ordered_json& action = valueOf("action");
        if (action != "reset" && valueOf("requestId") != orNull(requestId_)) {
            throw Refusal(kRequestChanged);
        }
        if (action == "approve" || action == "decline") {
            if (phase_ != "waiting_for_card") {
                throw Refusal("No payment is waiting for a decision.");
            }
            if (action == "approve") {
                // Checked before phase_ changes, so a refused approval leaves the phase as it was.
                if (!pendingVendPrice()) {
                    throw Refusal("No pending simulated vend.");
                }
                // Set before approve() emits, since a directly connected listener may react with a
                // command that moves the phase on.
                phase_ = "approved";
                approve();
            } else {
                decline();
            }
        } else if (action == "disconnect") {
            disconnect();
        } else if (action == "reset") {
            resetReader();
            phase_ = "disabled";
            readerEnabled_ = false;
            lastOutcome_ = "reset";
        } else {
            throw Refusal("Unknown rehearsal action.");
        }
        return {{"id", id}, {"accepted", true}};
    } catch (const std::exception& error) {
        return {{"id", id.is_null() ? nlohmann::ordered_json(nullptr) : id},
                {"accepted", false},
                {"error", error.what()}};
    }
}

nlohmann::ordered_json WaferRehearsalTransport::status() const {
    return {
        {"simulation", true},
        {"pid", QCoreApplication::applicationPid()},
        {"updatedAt", platform::isoTimestampUtc(clock_->now())},
        {"connected", connected_},
        {"readerEnabled", readerEnabled_},
        {"phase", phase_},
        {"instanceId", orNull(instanceId_)},
        {"requestId", orNull(requestId_)},
        {"priceMinor", orNull(price_)},
        {"currency", "CZK"},
        {"productId", orNull(product_)},
        {"lastOutcome", orNull(lastOutcome_)},
        {"lastWireCommand", orNull(lastWireCommand_)},
        {"controlResult", controlResult_},
    };
}

QCoro::Task<> WaferRehearsalTransport::publish() {
    // Built now, so that the file shows the state of this moment even when written later.
    std::string text = status().dump() + "\n";
    // Taking the old tail and installing the new one happens without a suspension between them, so
    // two overlapping publishes cannot wait on the same predecessor.
    const Link previous = publishChain_;
    Link mine;
    publishChain_ = mine;
    QCoro::Task<> writing = writeStatus(std::move(text), previous, mine);
    co_await writing;
}

QCoro::Task<> WaferRehearsalTransport::writeStatus(std::string text, Link previous, Link mine) {
    co_await previous.wait(kRehearsalForever);
    const std::filesystem::path temporary = folder_ / "status.tmp";
    // Makes up to 21 attempts with 20 pauses of 25 ms, so a blocked file delays the chain by about
    // half a second. The pause sits after the try block because co_await is not allowed inside a
    // handler.
    for (int attempt = 0; attempt <= kWriteRetries; ++attempt) {
        try {
            platform::replaceStateFile(statusFile(), text,
                                       {.mode = 0666, .temporary = temporary, .exclusive = false});
            break;
        } catch (const std::system_error&) {
            // Another program (a virus scanner, the tool reading the file) may hold it a
            // moment; after the last try this update is dropped and the next one replaces it.
        }
        if (attempt < kWriteRetries) {
            co_await QCoro::sleepFor(kWriteRetryDelay);
        }
    }
    // Completed even when the update was dropped; otherwise every later status would stay queued
    // behind this one.
    mine.complete({});
}

} // namespace mivo::payments
