/*
 * Turns a picked file into a copy that the editors can refer to, and a stored path back into a
 * picture. Both picks take the same path: open the picker, wait, give up if nothing was chosen or
 * the console state has gone, then copy. The layout pick leaves the copy's place and name to the
 * event store, while the screen pick works out both itself. Failures leave as exceptions through
 * the awaited task.
 */
#include "app/admin/admin_visual_assets.h"

#include "app/admin/admin_console_state.h"
#include "app/admin/file_picker.h"
#include "app/l10n/app_localizations.h"
#include "app/l10n/editor_localizations.h"
#include "app/l10n/localizations.h"
#include "app/storage/event_store.h"
#include "platform/known_folders.h"

#include <QFileInfo>
#include <stdexcept>

namespace mivo::admin {

const QStringList& AdminVisualAssets::imageExtensions() {
    static const QStringList extensions = {QStringLiteral("png"),  QStringLiteral("jpg"),
                                           QStringLiteral("jpeg"), QStringLiteral("webp"),
                                           QStringLiteral("bmp"),  QStringLiteral("gif")};
    return extensions;
}

// After this the picker is set in either case, so both picks use it without a null check.
AdminVisualAssets::AdminVisualAssets(AdminConsoleState& console, AdminVisualAssetOptions options,
                                     QWidget* context)
    : console_(console), options_(std::move(options)) {
    if (!options_.filePicker) {
        options_.filePicker = std::make_shared<FileDialogFilePicker>(context);
    }
}

// Gives the path without creating the folder; the screen pick does that just before it copies.
std::filesystem::path AdminVisualAssets::screenAssetsFolder() const {
    const std::filesystem::path support = options_.applicationSupport
                                              ? *options_.applicationSupport
                                              : platform::KnownFolders().applicationSupport();
    return support / "screen_assets";
}

QCoro::Task<std::optional<QString>> AdminVisualAssets::pickAndCopyLayoutAsset() {
    // The coroutine's own share keeps the picker alive through the wait.
    const std::shared_ptr<FilePicker> picker = options_.filePicker;
    const QString title =
        l10n::lookupEditorLocalizations(console_.texts().localeName()).pickImageButton();
    // Taken before the dialog opens: the console state can go while the operator is choosing, and
    // the pick then counts as none.
    const support::TaskTicket alive = support::TaskTicket::whileAlive(&console_);
    QCoro::Task<std::optional<QString>> picking = picker->pickFile(title, imageExtensions());
    const std::optional<QString> path = co_await picking;
    if (!path || path->isEmpty() || !alive) {
        co_return std::nullopt;
    }
    const std::filesystem::path copy =
        console_.inputs().events.copyLayoutAssetToCurrentEvent(path->toStdU16String());
    co_return QString::fromStdU16String(copy.u16string());
}

QCoro::Task<std::optional<editor::EditorAssetRef>>
AdminVisualAssets::pickAndCopyScreenAsset(QStringList extensions) {
    const std::shared_ptr<FilePicker> picker = options_.filePicker;
    const QString title =
        l10n::lookupEditorLocalizations(console_.texts().localeName()).pickImageButton();
    const support::TaskTicket alive = support::TaskTicket::whileAlive(&console_);
    QCoro::Task<std::optional<QString>> picking = picker->pickFile(title, extensions);
    const std::optional<QString> path = co_await picking;
    if (!path || path->isEmpty() || !alive) {
        co_return std::nullopt;
    }
    const std::filesystem::path source(path->toStdU16String());
    // Tested before the folder is made, so a file that has vanished, or a directory, creates
    // nothing on disk. The throw reaches the caller at its co_await.
    if (!std::filesystem::is_regular_file(source)) {
        throw std::invalid_argument("Screen asset does not exist: " + path->toStdString());
    }
    const std::filesystem::path folder = screenAssetsFolder();
    std::filesystem::create_directories(folder);
    const std::u16string name = source.filename().u16string();
    auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(
                      console_.clock().now().time_since_epoch())
                      .count();
    std::filesystem::path target;
    // Two picks within one millisecond would otherwise share a name, and the second copy would
    // change the picture of the element that got the first.
    do {
        // The number grows after its use, so the first try carries the clock's own value: with
        // "1000_a.png" taken, the next try is "1001_a.png". Different file names in the same
        // millisecond do not clash.
        target = folder / (QString::number(millis++).toStdU16String() + u"_" + name);
    } while (std::filesystem::exists(target));
    std::filesystem::copy_file(source, target);
    // The editor gets the picked file's own name, without the number: "1001_a.png" is shown as
    // "a.png".
    co_return editor::EditorAssetRef{QString::fromStdU16String(target.u16string()),
                                     QString::fromStdU16String(name)};
}

std::optional<editor::PictureSource>
AdminVisualAssets::resolveLocalAsset(const std::optional<QString>&,
                                     const std::optional<QString>& path) {
    if (!path || path->isEmpty()) {
        return std::nullopt;
    }
    // Asked again on every call: a file deleted since the last one gives the placeholder.
    if (!QFileInfo(*path).isFile()) {
        return std::nullopt;
    }
    return editor::PictureSource::file(*path);
}

} // namespace mivo::admin
