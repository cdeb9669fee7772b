#pragma once

#include "app/admin/admin_prompt_options.h"
#include "app/shell/booth_keyboard_dialog.h"
#include "app/storage/prompt_library_entry.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <functional>
#include <optional>

class QWidget;

namespace mivo::admin {

class AdminConsoleState;
class PromptImageCache;

// The two views of the AI styles area.
enum class PromptLibraryTab { mine, gallery };

// The largest reference photo that is uploaded: 15 MiB.
inline constexpr qint64 kLargestReferencePhoto = 15728640;

// The object path of a reference photo: "prompt-references/<account>/<style id or
// "default">/<stamp>.<extension>", the extension lower-cased with "jpeg" written "jpg".
QString promptReferenceObjectPath(const QString& uid, const QString& styleId, const QString& stamp,
                                  const QString& extension);
// "image/png" for png, "image/webp" for webp, "image/jpeg" for anything else.
QString promptReferenceContentType(const QString& extension);

// The My styles view's behaviour: the library's reload, the editor and the delete confirmation,
// sample retries, reference photos of a style or of the account (picked, size-checked, uploaded
// to the object storage, recorded in the store). Every change goes to the store first, then the
// cloud sync is asked for a cycle; each action runs through the console's action wrapper and ends
// with its status line. The view chosen lives here, for as long as the console.
class AdminPromptLibrary : public QObject {
    Q_OBJECT

  public:
    // The context is the console's view, over which the dialogs open.
    AdminPromptLibrary(AdminConsoleState& state, QWidget* context,
                       std::function<shell::BoothKeyboardEnvironment()> keyboard,
                       AdminPromptOptions options, QObject* parent = nullptr);
    ~AdminPromptLibrary() override;

    AdminConsoleState& state() const { return state_; }
    const AdminPromptOptions& options() const { return options_; }
    PromptImageCache& imageCache() const;

    PromptLibraryTab tab() const { return tab_; }
    void setTab(PromptLibraryTab tab);

    // The store's library and default reference, put into the state together while it is shown.
    QCoro::Task<> reloadPromptLibrary();
    // The create (no entry) or edit dialog, then the store, a sync, the reload and the status.
    QCoro::Task<> showPromptEditor(std::optional<storage::PromptLibraryEntry> existing = {},
                                   bool useSimplePrompt = true);
    QCoro::Task<> confirmDeletePrompt(storage::PromptLibraryEntry entry);
    QCoro::Task<> regeneratePromptPreview(storage::PromptLibraryEntry entry);
    QCoro::Task<> restorePromptReference(storage::PromptLibraryEntry entry);
    // For the style, or for the account's default without one.
    QCoro::Task<> changePromptReference(std::optional<storage::PromptLibraryEntry> prompt = {});
    QCoro::Task<> restoreDefaultPromptReference();

  signals:
    void tabChanged();

  private:
    QCoro::Task<> syncNow();
    // Through the action wrapper: the store write, a sync when asked, the full reload or the
    // library's, then the status.
    QCoro::Task<> runStoreAction(std::function<void()> write, bool sync, bool fullReload,
                                 QString status);
    QCoro::Task<> uploadReference(QString path, std::optional<storage::PromptLibraryEntry> prompt);

    AdminConsoleState& state_;
    QPointer<QWidget> context_;
    std::function<shell::BoothKeyboardEnvironment()> keyboard_;
    AdminPromptOptions options_;
    PromptLibraryTab tab_ = PromptLibraryTab::mine;
};

} // namespace mivo::admin
