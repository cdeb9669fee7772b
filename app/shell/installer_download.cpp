/*
 * Fetches an installer over HTTP into a new private folder, hashing the bytes as they arrive, and
 * hands back its path after the digest matches. Signal handlers on the reply do the streaming and
 * may abort it, leaving a flag that says why, while the coroutine sleeps until the reply finishes.
 * It then drains the last bytes, closes the file and checks the outcome, with its own aborts first
 * and the digest last, removing the folder when a check fails.
 */
#include "app/shell/installer_download.h"

#include "app/design/errors.h"
#include "app/support/http_client.h"
#include "app/support/pending_completion.h"
#include "platform/known_folders.h"

#include <QCryptographicHash>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <memory>

namespace mivo::shell {

namespace fs = std::filesystem;

QString MivoUpdater::installerFileName(const QString& version) {
    // Version "1/2:3" gives "MivoboxSetup-1_2_3", and ".." gives "MivoboxSetup-_".
    QString part = version;
    // Path separators and the characters that no file system of ours takes in a name.
    for (QChar& c : part) {
        if (c == u'/' || c == u'\\' || c == u':' || c == u'*' || c == u'?' || c == u'"' ||
            c == u'<' || c == u'>' || c == u'|' || c.unicode() < 32) {
            c = u'_';
        }
    }
    if (part == QLatin1String(".") || part == QLatin1String("..")) {
        part = QStringLiteral("_");
    }
    return QStringLiteral("MivoboxSetup-") + part;
}

QCoro::Task<fs::path> MivoUpdater::downloadInstaller(MivoUpdateManifest manifest, UpdateSite site) {
    const QUrl address(manifest.installerUrl);
    // Checked before the folder is made, so a bad address leaves nothing on disk.
    if (!address.isValid() || address.scheme().isEmpty()) {
        throw design::FormatError("Installer address is not valid.");
    }
    const fs::path folder = platform::makePrivateTempFolder("mivobox-update");
    const fs::path file = folder / installerFileName(manifest.version).toStdString();

    QNetworkAccessManager network;
    QNetworkRequest request(address);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::NoLessSafeRedirectPolicy);
    // Declared after the manager so that it is destroyed first: the manager is the reply's parent
    // and would otherwise delete it, leaving this pointer to delete it again.
    const std::unique_ptr<QNetworkReply> reply(network.get(request));
    // Qt stops reading the socket while this much waits, so a server faster than the disk
    // cannot fill the memory.
    reply->setReadBufferSize(support::HttpClient::kStreamReadBufferBytes);

    QFile out(QString::fromStdString(file.string()));
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        throw design::FormatError("Cannot write the installer: " + out.errorString().toStdString());
    }
    QCryptographicHash digest(QCryptographicHash::Sha256);
    bool writeFailed = false;
    bool headTimedOut = false;

    // The head must come within its limit; the body may take as long as it takes.
    QTimer headTimer;
    headTimer.setSingleShot(true);
    QObject::connect(&headTimer, &QTimer::timeout, reply.get(), [&] {
        // The flag is set before abort(), which makes the reply finish and so wakes the coroutine
        // that reads the flag.
        headTimedOut = true;
        reply->abort();
    });
    QObject::connect(reply.get(), &QNetworkReply::metaDataChanged, &headTimer, &QTimer::stop);
    QObject::connect(reply.get(), &QNetworkReply::readyRead, reply.get(), [&] {
        headTimer.stop();
        const QByteArray chunk = reply->readAll();
        digest.addData(chunk);
        if (out.write(chunk) != chunk.size()) {
            writeFailed = true;
            reply->abort();
        }
    });
    support::PendingCompletion<std::monostate> finished;
    QObject::connect(reply.get(), &QNetworkReply::finished, reply.get(),
                     [finished]() mutable { finished.complete({}); });
    headTimer.start(site.installerHeadTimeout);
    co_await finished.wait(std::chrono::milliseconds(-1));

    // Bytes that came after the last readyRead are still in the reply, and the digest must take
    // them in before its result is read.
    const QByteArray rest = reply->readAll();
    digest.addData(rest);
    out.write(rest);
    out.close();

    // Generic, so that each error is thrown with its own type. It always throws, so the checks
    // below need no return after it.
    const auto fail = [&](auto error) {
        std::error_code ignored;
        fs::remove_all(folder, ignored);
        throw error;
    };
    // An abort also sets an error on the reply, so the flags are looked at before the reply's own
    // state.
    if (headTimedOut) {
        fail(InstallerNetworkError("Installer download timed out waiting for the server."));
    }
    if (writeFailed) {
        fail(design::FormatError("Cannot write the installer: " + out.errorString().toStdString()));
    }
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // No status means that no HTTP response came, as with a refused connection.
    if (!status.isValid()) {
        fail(InstallerNetworkError(
            ("Installer download failed: " + support::loggableUrl(address) + ": " +
             reply->errorString().replace(address.toString(), support::loggableUrl(address)))
                .toStdString()));
    }
    if (status.toInt() < 200 || status.toInt() > 299) {
        fail(design::FormatError("Installer download returned " + std::to_string(status.toInt()) +
                                 "."));
    }
    // A 2xx status comes with the head; the body can still break off after it.
    if (reply->error() != QNetworkReply::NoError) {
        fail(InstallerNetworkError(
            ("Installer download failed: " + reply->errorString()).toStdString()));
    }
    const QString computed = QString::fromLatin1(digest.result().toHex());
    // toHex() gives lower case, so the manifest's digest is lowered before the two are compared.
    if (manifest.sha256.isEmpty() || computed != manifest.sha256.toLower()) {
        fail(design::FormatError("Installer checksum does not match."));
    }
    co_return file;
}

} // namespace mivo::shell
