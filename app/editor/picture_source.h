#pragma once

#include <QString>
#include <QUrl>
#include <functional>
#include <optional>

namespace mivo::editor {

// Where a picture of a design comes from: a local file or a web address. A handle, not pixels:
// the pixels are decoded once and kept by PictureCache, so views and canvases rebuilt on every
// change carry handles and decode nothing.
class PictureSource {
  public:
    static PictureSource file(QString path) { return PictureSource(Kind::file, std::move(path)); }
    static PictureSource web(QUrl url) { return PictureSource(std::move(url)); }

    bool isFile() const { return kind_ == Kind::file; }
    bool isWeb() const { return kind_ == Kind::web; }
    // The file path of a file picture; empty for a web picture.
    const QString& path() const { return path_; }
    // The address of a web picture; empty for a file picture.
    const QUrl& url() const { return url_; }

    bool operator==(const PictureSource& other) const = default;

  private:
    enum class Kind { file, web };
    PictureSource(Kind kind, QString path) : kind_(kind), path_(std::move(path)) {}
    explicit PictureSource(QUrl url) : kind_(Kind::web), url_(std::move(url)) {}

    Kind kind_;
    QString path_;
    QUrl url_;
};

// What every editor resolver answers: the picture of an asset, by its asset id and its path
// (either may be none), or none when it has no picture.
using PictureResolver = std::function<std::optional<PictureSource>(
    const std::optional<QString>& assetId, const std::optional<QString>& path)>;

} // namespace mivo::editor
