#pragma once

#include "app/l10n/app_localizations.h"
#include "app/storage/session_code_store.h"
#include "app/support/clock.h"
#include "platform/known_folders.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace mivo::admin {

class FolderPicker;

// What the session codes panel finds around it.
struct SessionCodesPanelEnvironment {
    // Where the code database lies (the application-support folder's).
    platform::KnownFolders folders = platform::KnownFolders();
    // Asks where the export goes; none gives the booth's file dialog over the panel.
    FolderPicker* folderPicker = nullptr;
    // The export file's time stamp; the system clock when none.
    std::shared_ptr<const support::Clock> clock;
    // The panel's texts; the operator's language (l10n::boothLocalizations) when none.
    const l10n::AppLocalizations* texts = nullptr;
};

// The session codes panel's behaviour: the event's code status, loaded through the store off the
// UI thread, and the operator's actions on it. Every action runs through run(), which shows busy,
// reloads the status afterwards and turns a failure into the error line. Several actions may run
// at once (the view disables the controls while busy instead of refusing).
class SessionCodesPanelState : public QObject {
    Q_OBJECT

  public:
    SessionCodesPanelState(QString eventId, SessionCodesPanelEnvironment environment,
                           QObject* parent = nullptr);
    ~SessionCodesPanelState() override;

    const QString& eventId() const { return eventId_; }
    const std::optional<storage::SessionCodeStatus>& status() const { return status_; }
    const std::optional<QString>& errorText() const { return error_; }
    const std::optional<QString>& infoText() const { return info_; }
    bool busy() const { return busy_; }
    bool hasUnusedCodes() const { return status_ && status_->unused > 0; }
    const l10n::AppLocalizations& texts() const;

    // The first load.
    QCoro::Task<> start();
    // Another event: its status replaces the old one, which is dropped at once.
    QCoro::Task<> setEventId(QString eventId);

    QCoro::Task<> setGlobalEnabled(bool on);
    QCoro::Task<> setEventEnabled(bool on);
    QCoro::Task<> generate();
    // The unused codes into a new file in a folder the operator picks.
    QCoro::Task<> exportCodes(FolderPicker& picker);
    // The unused codes onto the system clipboard.
    QCoro::Task<> copyCodes();

  Q_SIGNALS:
    void changed();

  private:
    QCoro::Task<> run(std::function<QCoro::Task<>()> operation);
    const storage::SessionCodeStore& store();

    QString eventId_;
    SessionCodesPanelEnvironment environment_;
    std::optional<storage::SessionCodeStore> store_;
    std::optional<storage::SessionCodeStatus> status_;
    std::optional<QString> error_;
    std::optional<QString> info_;
    bool busy_ = false;
};

} // namespace mivo::admin
