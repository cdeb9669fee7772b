/*
 * Carries out the changes an operator makes to the prompt library: writing, deleting, retrying
 * samples and replacing reference photos. An action first collects its input, then runs inside
 * state_.run, where it writes to the store, usually asks for a sync, reads the data back into the
 * console state and sets a status. The console can close during any wait, so the coroutines check
 * that it is still shown before they put anything into the state. A reference photo is uploaded
 * before the store is touched, so a failed upload leaves the recorded photo as it was.
 */
#include "app/admin/admin_prompt_library.h"

#include "app/admin/admin_console_state.h"
#include "app/admin/admin_prompt_dialogs.h"
#include "app/admin/admin_sync_scope.h"
#include "app/admin/default_prompt.h"
#include "app/admin/file_picker.h"
#include "app/admin/prompt_image_cache.h"
#include "app/cloud/firebase_storage_rest_client.h"
#include "app/cloud/id_token_claims.h"
#include "app/l10n/app_localizations.h"
#include "app/storage/prompt_library_store.h"
#include "app/support/task_guard.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <chrono>

namespace mivo::admin {

QString AdminPromptOptions::defaultStorageRoot() {
    QString root = QStringLiteral(MIVO_CLOUD_BASE_URL);
    // Removes every trailing slash, so "host/api//" becomes "host/api" and a path can be appended
    // with a single slash.
    while (root.endsWith(QLatin1Char('/'))) {
        root.chop(1);
    }
    return root;
}

QString AdminPromptOptions::defaultBucket() {
    return QStringLiteral(MIVO_CLOUD_BUCKET);
}

// For example, account "u1", style "s7", stamp "42" and extension "JPEG" give
// "prompt-references/u1/s7/42.jpg".
QString promptReferenceObjectPath(const QString& uid, const QString& styleId, const QString& stamp,
                                  const QString& extension) {
    QString ext = extension.toLower();
    if (ext == QLatin1String("jpeg")) {
        ext = QStringLiteral("jpg");
    }
    return QStringLiteral("prompt-references/%1/%2/%3.%4").arg(uid, styleId, stamp, ext);
}

QString promptReferenceContentType(const QString& extension) {
    const QString ext = extension.toLower();
    if (ext == QLatin1String("png")) {
        return QStringLiteral("image/png");
    }
    if (ext == QLatin1String("webp")) {
        return QStringLiteral("image/webp");
    }
    return QStringLiteral("image/jpeg");
}

// The keyboard comes as a function and is called each time the editor opens, so the dialog gets
// the environment of that moment.
AdminPromptLibrary::AdminPromptLibrary(AdminConsoleState& state, QWidget* context,
                                       std::function<shell::BoothKeyboardEnvironment()> keyboard,
                                       AdminPromptOptions options, QObject* parent)
    : QObject(parent), state_(state), context_(context), keyboard_(std::move(keyboard)),
      options_(std::move(options)) {
    // Filled in once here, which lets changePromptReference use the picker without a null check.
    if (!options_.filePicker) {
        options_.filePicker = std::make_shared<FileDialogFilePicker>(context);
    }
}

AdminPromptLibrary::~AdminPromptLibrary() = default;

PromptImageCache& AdminPromptLibrary::imageCache() const {
    // The cache in the options is a plain pointer that this class does not own, so it must outlive
    // the library.
    return options_.imageCache ? *options_.imageCache : PromptImageCache::shared();
}

void AdminPromptLibrary::setTab(PromptLibraryTab tab) {
    // Choosing the current tab again emits nothing; tabChanged always stands for a real change.
    if (tab_ == tab) {
        return;
    }
    tab_ = tab;
    Q_EMIT tabChanged();
}

QCoro::Task<> AdminPromptLibrary::syncNow() {
    // Without a sync scope the task simply finishes, so callers can wait for it unconditionally.
    if (AdminSyncScope* scope = state_.syncScope()) {
        QCoro::Task<> syncing = scope->syncNow();
        co_await syncing;
    }
}

QCoro::Task<> AdminPromptLibrary::reloadPromptLibrary() {
    storage::PromptLibraryStore& store = state_.inputs().promptLibrary;
    QList<storage::PromptLibraryEntry> library = store.loadPromptLibrary();
    PromptReferenceDefaults defaults = store.loadPromptReferenceDefaults();
    // The store is read either way, but a console no longer shown does not get the result.
    if (state_.shown()) {
        state_.setPromptLibrary(std::move(library), std::move(defaults));
    }
    co_return;
}

QCoro::Task<>
AdminPromptLibrary::showPromptEditor(std::optional<storage::PromptLibraryEntry> existing,
                                     bool useSimplePrompt) {
    // context_ is a QPointer and turns null when the console's view is destroyed; there is then
    // nothing to open a dialog over.
    if (!context_ || !state_.shown()) {
        co_return;
    }
    const support::TaskTicket alive = state_.whileShown(this);
    QCoro::Task<std::optional<PromptEditorResult>> asking =
        showPromptEditorDialog(context_, existing, useSimplePrompt, keyboard_());
    const std::optional<PromptEditorResult> typed = co_await asking;
    // The ticket was taken before the dialog opened and is tested before anything else is used,
    // because the console may have gone during the wait.
    if (!alive || !typed) {
        co_return;
    }
    // The texts arrive trimmed, so one made only of spaces counts as missing too. The store is not
    // touched in this case.
    if (typed->name.isEmpty() || typed->prompt.isEmpty()) {
        state_.setStatus(state_.texts().adminStatusPromptFieldsRequired(), AdminStatusTone::error);
        co_return;
    }
    const PromptEditorResult values = *typed;
    // A lambda coroutine finds its captures in the lambda object, not in its own frame, so the
    // function has to stay alive until its task has finished.
    QCoro::Task<> running = state_.run([this, existing, values]() -> QCoro::Task<> {
        storage::PromptLibraryStore& store = state_.inputs().promptLibrary;
        if (existing) {
            store.updatePrompt(existing->id, values.name, values.prompt, values.useSimplePrompt);
        } else {
            store.createPrompt(values.name, values.prompt, values.useSimplePrompt);
        }
        QCoro::Task<> syncing = syncNow();
        co_await syncing;
        // Loaded only after the sync has ended, so the console shows the store as it stands after
        // the cycle.
        QCoro::Task<> loading = state_.loadAdminData();
        co_await loading;
        if (state_.shown()) {
            state_.setStatus(existing ? state_.texts().adminStatusPromptUpdated()
                                      : state_.texts().adminStatusPromptCreated(),
                             AdminStatusTone::success);
        }
    });
    co_await running;
}

QCoro::Task<> AdminPromptLibrary::confirmDeletePrompt(storage::PromptLibraryEntry entry) {
    if (!context_ || !state_.shown()) {
        co_return;
    }
    const support::TaskTicket alive = state_.whileShown(this);
    QCoro::Task<bool> asking = confirmPromptDeletion(
        context_, state_.texts(), shownPromptName(state_.texts(), entry.id, entry.name));
    const bool confirmed = co_await asking;
    if (!alive || !confirmed) {
        co_return;
    }
    // No sync now: the deletion reaches the cloud with the next cycle.
    storage::PromptLibraryStore& store = state_.inputs().promptLibrary;
    // The two flags are sync (false) and full reload (true). The id is copied into the write,
    // while the store is held by reference and must outlive the action.
    QCoro::Task<> running = runStoreAction([&store, id = entry.id] { store.deletePrompt(id); },
                                           false, true, state_.texts().adminStatusPromptDeleted());
    co_await running;
}

// The common course of the simple actions. If write() throws, the sync, the reload and the success
// status are all skipped and the exception passes to state_.run through the task.
QCoro::Task<> AdminPromptLibrary::runStoreAction(std::function<void()> write, bool sync,
                                                 bool fullReload, QString status) {
    QCoro::Task<> running = state_.run([=, this]() -> QCoro::Task<> {
        write();
        if (sync) {
            QCoro::Task<> syncing = syncNow();
            co_await syncing;
        }
        // The full reload fetches all admin data; the other branch reads only the library and the
        // default reference.
        QCoro::Task<> loading = fullReload ? state_.loadAdminData() : reloadPromptLibrary();
        co_await loading;
        if (state_.shown()) {
            state_.setStatus(status, AdminStatusTone::success);
        }
    });
    co_await running;
}

// Not a coroutine itself: it passes on the task of runStoreAction, and entry is gone once it
// returns. That is why the write holds its own copy of the id.
QCoro::Task<> AdminPromptLibrary::regeneratePromptPreview(storage::PromptLibraryEntry entry) {
    storage::PromptLibraryStore& store = state_.inputs().promptLibrary;
    return runStoreAction([&store, id = entry.id] { store.regeneratePromptPreview(id); }, true,
                          true, state_.texts().adminStatusPromptPreviewRegenerating());
}

QCoro::Task<> AdminPromptLibrary::restorePromptReference(storage::PromptLibraryEntry entry) {
    storage::PromptLibraryStore& store = state_.inputs().promptLibrary;
    return runStoreAction([&store, id = entry.id] { store.restorePromptReference(id); }, true,
                          false, state_.texts().adminStatusPromptReferenceRestored());
}

QCoro::Task<> AdminPromptLibrary::restoreDefaultPromptReference() {
    storage::PromptLibraryStore& store = state_.inputs().promptLibrary;
    // A default-constructed value replaces the address, object path and stamp that uploadReference
    // recorded for the account.
    return runStoreAction([&store] { store.setPromptReferenceDefaults(PromptReferenceDefaults{}); },
                          true, false, state_.texts().adminStatusDefaultReferenceRestored());
}

QCoro::Task<>
AdminPromptLibrary::changePromptReference(std::optional<storage::PromptLibraryEntry> prompt) {
    // Refused before the picker opens, so the operator is not asked for a file while another
    // action is running.
    if (state_.busy() || !state_.shown()) {
        co_return;
    }
    const support::TaskTicket alive = state_.whileShown(this);
    // This copy keeps the picker alive through the wait, even if the library and its options are
    // destroyed meanwhile.
    const std::shared_ptr<FilePicker> picker = options_.filePicker;
    QCoro::Task<std::optional<QString>> picking = picker->pickFile(
        state_.texts().adminChangePhotoAction(), {QStringLiteral("jpg"), QStringLiteral("jpeg"),
                                                  QStringLiteral("png"), QStringLiteral("webp")});
    const std::optional<QString> path = co_await picking;
    if (!alive || !path || path->isEmpty()) {
        co_return;
    }
    // Checked on the file's metadata, before anything is read. Exactly 15728640 bytes still
    // passes, one more does not. A file that has vanished reports size 0, passes here and fails
    // when uploadReference opens it.
    if (QFileInfo(*path).size() > kLargestReferencePhoto) {
        state_.setStatus(state_.texts().adminStatusReferencePhotoTooLarge(),
                         AdminStatusTone::error);
        co_return;
    }
    QCoro::Task<> running = state_.run([this, file = *path, prompt]() -> QCoro::Task<> {
        QCoro::Task<> uploading = uploadReference(file, prompt);
        co_await uploading;
    });
    co_await running;
}

// Must run inside state_.run: a missing token, account or address ends in a status and a plain
// return, but file and upload errors are thrown for the wrapper to handle.
QCoro::Task<>
AdminPromptLibrary::uploadReference(QString path,
                                    std::optional<storage::PromptLibraryEntry> prompt) {
    const l10n::AppLocalizations& texts = state_.texts();
    std::optional<QString> token;
    // The shared pointer is copied so that the auth object survives the wait for the token. With
    // no auth object or no token function, token stays empty and the check below reports it.
    if (const std::shared_ptr<const cloud::CloudUploadAuth> auth = state_.inputs().cloudAuth;
        auth && auth->currentIdToken) {
        QCoro::Task<std::optional<QString>> asking = auth->currentIdToken();
        token = co_await asking;
    }
    if (!state_.shown()) {
        co_return;
    }
    if (!token || token->isEmpty()) {
        state_.setStatus(texts.adminStatusReferenceUploadNeedsInternet(), AdminStatusTone::error);
        co_return;
    }
    // The account id is taken from the token itself, so the folder in the object path belongs to
    // the account that uploads.
    const std::optional<QString> uid = cloud::uidFromIdToken(*token);
    if (!uid || uid->isEmpty()) {
        state_.setStatus(texts.adminStatusReferenceUploadNoAccount(), AdminStatusTone::error);
        co_return;
    }
    const QString extension = QFileInfo(path).suffix().toLower();
    const QString contentType = promptReferenceContentType(extension);
    // Microseconds since the epoch, so 1.5 seconds would give "1500000". A later photo of the same
    // style thus gets a new path instead of overwriting the earlier object, and the same stamp is
    // recorded in the store.
    const QString stamp = QString::number(std::chrono::duration_cast<std::chrono::microseconds>(
                                              std::chrono::system_clock::now().time_since_epoch())
                                              .count());
    const QString objectPath = promptReferenceObjectPath(
        *uid, prompt ? prompt->id : QStringLiteral("default"), stamp, extension);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw std::runtime_error(file.errorString().toStdString());
    }
    const QByteArray bytes = file.readAll();
    // readAll() returns whatever it got before an error, so without this check a truncated photo
    // could be uploaded.
    if (file.error() != QFileDevice::NoError) {
        throw std::runtime_error(file.errorString().toStdString());
    }
    file.close();

    // A client of its own for this upload, closed whatever happens.
    const QString answered = *token;
    cloud::FirebaseStorageRestClient storage(cloud::FirebaseStorageRestClient::Config{
        options_.storageRoot, options_.bucket,
        [answered]() -> QCoro::Task<std::optional<QString>> {
            co_return std::optional<QString>(answered);
        },
        nullptr, cloud::kStorageRequestTimeout});
    QString url;
    try {
        QCoro::Task<QString> uploading = storage.uploadObject(bytes, contentType, objectPath);
        url = co_await uploading;
    } catch (...) {
        storage.close();
        throw;
    }
    storage.close();
    if (!state_.shown()) {
        co_return;
    }
    if (url.isEmpty()) {
        state_.setStatus(texts.adminStatusReferenceUploadNoUrl(), AdminStatusTone::error);
        co_return;
    }
    // Reached only with a usable address, so the store never points to a photo whose upload
    // failed.
    storage::PromptLibraryStore& store = state_.inputs().promptLibrary;
    if (prompt) {
        store.setPromptReference(prompt->id, url, objectPath, stamp);
    } else {
        store.setPromptReferenceDefaults(PromptReferenceDefaults{url, objectPath, stamp});
    }
    QCoro::Task<> syncing = syncNow();
    co_await syncing;
    QCoro::Task<> loading = reloadPromptLibrary();
    co_await loading;
    if (state_.shown()) {
        state_.setStatus(prompt ? texts.adminStatusPromptReferenceChanged()
                                : texts.adminStatusDefaultReferenceChanged());
    }
}

} // namespace mivo::admin
