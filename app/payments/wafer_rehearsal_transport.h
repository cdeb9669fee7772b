#pragma once

#include "app/payments/wafer_simulated_transport.h"
#include "app/support/clock.h"
#include "app/support/pending_completion.h"
#include "app/support/timer_factory.h"

#include <chrono>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <variant>

// The file-driven rehearsal: the simulated Waferstar reader, whose vends an operator decides by
// hand through an outside tool. The booth publishes its state in "status.json" (always replaced
// whole, by renaming "status.tmp" over it) and takes the tool's decisions from "command.json"
// (by renaming it to "command.processing" before reading it), so that neither side ever reads a
// half-written file.
namespace mivo::payments {

inline constexpr char kRehearsalMarkerFileName[] = "wafer-rehearsal.enabled";
inline constexpr char kRehearsalFolderName[] = "wafer-rehearsal";
inline constexpr char kRehearsalPort[] = "WAFER-SIMULATOR";

class WaferRehearsalTransport final : public WaferSimulatedTransport {
    Q_OBJECT

  public:
    static constexpr char kRehearsalIdentity[] = "SIM000000000001WAFER-FAKE  ";
    static constexpr std::chrono::milliseconds kPollInterval{200};
    static constexpr std::chrono::milliseconds kWriteRetryDelay{25};
    static constexpr int kWriteRetries = 20;

    // `timers` run the command poll and `clock` stamps the status; the event loop's timers and
    // the system clock when none are given.
    explicit WaferRehearsalTransport(std::filesystem::path rehearsalFolder,
                                     std::shared_ptr<support::TimerFactory> timers = nullptr,
                                     std::shared_ptr<const support::Clock> clock = nullptr,
                                     QObject* parent = nullptr);
    ~WaferRehearsalTransport() override;

    // Only "WAFER-SIMULATOR"; otherwise throws StateError.
    QCoro::Task<> open(QString port) override;
    QCoro::Task<> write(QByteArray bytes) override;
    QCoro::Task<> close() override;
    QCoro::Task<QStringList> availablePorts() override;

    void decline() override;
    void endSession() override;
    void disconnect() override;

    const std::filesystem::path& rehearsalFolder() const { return folder_; }
    std::filesystem::path commandFile() const { return folder_ / "command.json"; }
    std::filesystem::path statusFile() const { return folder_ / "status.json"; }
    const std::string& phase() const { return phase_; }
    const std::optional<std::string>& instanceId() const { return instanceId_; }
    const std::optional<std::string>& requestId() const { return requestId_; }
    int pollCount() const { return pollCount_; }

  private:
    using Link = support::PendingCompletion<std::monostate>;

    void tick();
    QCoro::Task<> poll();
    // The control result of one command file.
    nlohmann::ordered_json applyCommand(const std::string& text);
    // The status as of now, written after every status published before it.
    QCoro::Task<> publish();
    QCoro::Task<> writeStatus(std::string text, Link previous, Link mine);
    nlohmann::ordered_json status() const;
    void setReaderEnabled(bool enabled);
    void stopPolling();

    const std::filesystem::path folder_;
    std::shared_ptr<support::TimerFactory> timers_;
    std::shared_ptr<const support::Clock> clock_;

    bool connected_ = false;
    bool readerEnabled_ = false;
    std::string phase_ = "disconnected";
    std::optional<std::string> instanceId_;
    std::optional<std::string> requestId_;
    std::optional<int> price_;
    std::optional<int> product_;
    std::optional<std::string> lastOutcome_;
    std::optional<std::string> lastWireCommand_;
    nlohmann::ordered_json controlResult_; // null until the first command
    std::unique_ptr<support::RepeatingTimer> pollTimer_;
    std::optional<Link> runningPoll_;
    Link publishChain_;
    int pollCount_ = 0;
};

} // namespace mivo::payments
