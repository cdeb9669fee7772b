#include "app/cloud/referral_service.h"

#include "app/design/json.h"
#include "app/devices/booth_log.h"
#include "app/storage/record_id.h"

#include <QFile>
#include <exception>
#include <optional>
#include <stdexcept>
#include <system_error>

namespace mivo::cloud {

namespace {

// The referral function answers with a short status.
constexpr qint64 kMaxAnswerBytes = 64 << 10;

bool fileExists(const std::filesystem::path& file) {
    std::error_code error;
    return std::filesystem::exists(file, error) && !error;
}

QString pathText(const std::filesystem::path& path) {
    return QString::fromStdString(path.string());
}

QByteArray readWholeFile(const std::filesystem::path& file) {
    QFile in(pathText(file));
    if (!in.open(QIODevice::ReadOnly)) {
        throw std::runtime_error("cannot read " + file.string() + ": " +
                                 in.errorString().toStdString());
    }
    return in.readAll();
}

// The code, or none when the content is no JSON object with a non-empty text "code"; why not
// goes into reason.
std::optional<QString> readCode(const QByteArray& content, QString& reason) {
    const auto parsed = design::json::tryParse(std::string_view(content.data(), content.size()));
    if (!parsed) {
        reason = QStringLiteral("not JSON");
        return std::nullopt;
    }
    if (!parsed->is_object()) {
        reason = QStringLiteral("not a JSON object");
        return std::nullopt;
    }
    const auto code = parsed->find("code");
    if (code == parsed->end() || !code->is_string()) {
        reason = QStringLiteral("no text member \"code\"");
        return std::nullopt;
    }
    const QString text = design::json::toQString(*code);
    if (text.isEmpty()) {
        reason = QStringLiteral("the code is empty");
        return std::nullopt;
    }
    return text;
}

// The outside program may have meant something by a file we cannot read, so it is moved out of
// the way under a name of its own rather than deleted.
void setAside(const std::filesystem::path& file) {
    const std::filesystem::path aside =
        file.parent_path() /
        (file.filename().string() + ".rejected-" + std::to_string(storage::utcEpochMicrosNow()));
    std::error_code error;
    std::filesystem::rename(file, aside, error);
    if (error) {
        devices::authLog(QStringLiteral("referral: could not set the pending file aside (") +
                         QString::fromStdString(error.message()) +
                         QStringLiteral("); it stays at ") + pathText(file));
        return;
    }
    devices::authLog(QStringLiteral("referral: the unreadable pending file is kept as ") +
                     pathText(aside));
}

} // namespace

ReferralService::ReferralService(Config config) : config_(std::move(config)) {
    if (!config_.client) {
        config_.client = std::make_shared<HttpClient>();
    }
}

// Where the pending file is looked for. On Windows the rules read, in order:
//   1. PROGRAMDATA set and not empty, and PROGRAMDATA\Mivobox\pending_referral.json exists:
//      that file;
//   2. otherwise, APPDATA set and not empty: APPDATA\Mivobox\pending_referral.json when it
//      exists or when PROGRAMDATA is unset or empty;
//   3. otherwise, PROGRAMDATA set and not empty: PROGRAMDATA\Mivobox\pending_referral.json,
//      which does not exist;
//   4. otherwise pending_referral.json in the application-support folder.
// On Linux a variable that is unset (or empty) takes its XDG default instead of being absent:
// PROGRAMDATA names $XDG_STATE_HOME or ~/.local/state, APPDATA $XDG_CONFIG_HOME or ~/.config.
// So both folders always exist as names, and the rules become:
//   1. <common data>/Mivobox/pending_referral.json when it exists;
//   2. else <roaming data>/Mivobox/pending_referral.json when it exists; its second condition
//      (PROGRAMDATA unset) never holds, since an unset PROGRAMDATA names the XDG state folder;
//   3. else the missing file of rule 1, so that nothing is sent;
//   4. never reached: the application-support folder is not searched.
// The one visible change: with PROGRAMDATA empty and APPDATA set, a file in the XDG state
// folder is taken before the APPDATA one; when neither exists nothing is sent, as before.
std::filesystem::path ReferralService::pendingReferralFile(const platform::KnownFolders& folders) {
    const std::filesystem::path common =
        folders.commonAppData() / "Mivobox" / kPendingReferralFileName;
    if (fileExists(common)) {
        return common;
    }
    const std::filesystem::path roaming =
        folders.roamingAppData() / "Mivobox" / kPendingReferralFileName;
    if (fileExists(roaming)) {
        return roaming;
    }
    return common;
}

QCoro::Task<> ReferralService::reportPendingCodeIfAny(IdTokenSource currentIdToken) {
    try {
        const std::filesystem::path file =
            pendingReferralFile(platform::KnownFolders(config_.environment));
        if (!fileExists(file)) {
            co_return;
        }
        QString reason;
        const std::optional<QString> code = readCode(readWholeFile(file), reason);
        if (!code) {
            devices::authLog(QStringLiteral("referral: pending file unreadable/empty, removing"));
            devices::authLog(QStringLiteral("referral: ") + pathText(file) + QStringLiteral(": ") +
                             reason);
            setAside(file);
            co_return;
        }
        const std::optional<QString> token = co_await currentIdToken();
        if (!token || token->isEmpty()) {
            devices::authLog(
                QStringLiteral("referral: no id token available, will retry next login"));
            co_return;
        }
        HttpRequest request;
        request.method = "POST";
        request.url = QUrl(config_.functionUrl);
        request.headers = {{"Authorization", "Bearer " + token->toUtf8()},
                           {"Content-Type", "application/json"}};
        request.body = QByteArray::fromStdString(
            design::json::dump(design::Json{{"code", design::json::text(*code)}}));
        const HttpResponse response =
            co_await config_.client->send(request, config_.timeout, kMaxAnswerBytes);
        if (!isSuccessStatus(response.status)) {
            devices::authLog(QStringLiteral("referral: attach failed code=") + *code +
                             QStringLiteral(" status=") + QString::number(response.status) +
                             QStringLiteral(", will retry next login"));
            co_return;
        }
        std::filesystem::remove(file);
        devices::authLog(QStringLiteral("referral: code=") + *code +
                         QStringLiteral(" attached, pending file removed"));
    } catch (const std::exception& error) {
        devices::authLog(QStringLiteral("referral: report failed: ") +
                         QString::fromUtf8(error.what()) +
                         QStringLiteral(" (will retry next login)"));
    } catch (...) {
        devices::authLog(QStringLiteral("referral: report failed: unknown error (will retry "
                                        "next login)"));
    }
}

} // namespace mivo::cloud
