#pragma once

#include "app/editor/editor_asset_ref.h"
#include "app/editor/picture_source.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>
#include <filesystem>
#include <memory>
#include <optional>

class QWidget;

namespace mivo::admin {

class AdminConsoleState;
class FilePicker;

// What the two editors' asset callbacks reach outside the console; the defaults are the booth's.
struct AdminVisualAssetOptions {
    // Picks the files; none: a file dialog over the console.
    std::shared_ptr<FilePicker> filePicker;
    // Where "screen_assets" lies; none: the platform's application-support folder.
    std::optional<std::filesystem::path> applicationSupport;
};

// The layout-set editor's and the screen editor's files: a picked image copied into the current
// event's "assets" folder, a picked file of the screen editor copied into "screen_assets" of the
// application-support folder, and the picture of a path, which is looked up again on every call
// so that a file deleted meanwhile gives none. A copy that fails reaches the editor as a failure.
class AdminVisualAssets {
  public:
    // The image files the layout editor offers.
    static const QStringList& imageExtensions();

    // The file dialog opens over the context when no picker is given.
    AdminVisualAssets(AdminConsoleState& console, AdminVisualAssetOptions options,
                      QWidget* context);

    // The copy's path as "<event folder>/assets/asset-<UTC µs><ext>"; none when nothing (or an
    // empty path) was picked.
    QCoro::Task<std::optional<QString>> pickAndCopyLayoutAsset();
    // The copy as "screen_assets/<epoch ms>_<file name>" with the picked file's name; none when
    // nothing was picked. A copy never replaces an earlier one: a name already taken moves on to
    // the next millisecond.
    QCoro::Task<std::optional<editor::EditorAssetRef>>
    pickAndCopyScreenAsset(QStringList extensions);
    // The asset id is not used. A file at the path gives its picture; none otherwise.
    static std::optional<editor::PictureSource>
    resolveLocalAsset(const std::optional<QString>& assetId, const std::optional<QString>& path);

    std::filesystem::path screenAssetsFolder() const;

  private:
    AdminConsoleState& console_;
    AdminVisualAssetOptions options_;
};

} // namespace mivo::admin
