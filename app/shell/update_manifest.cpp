/*
 * Fetches the update manifest, checks its fields and decides whether its version is newer than the
 * running one. load() sends the request with a time and size limit, rejects a status that is not a
 * success, and passes the parsed body to fromJson(). Unusable content is thrown as a FormatError,
 * which the update check catches. Versions are compared as three numbers, not as text.
 */
#include "app/shell/update_manifest.h"

#include "app/design/errors.h"
#include "app/support/http_client.h"

#include <QStringList>

namespace mivo::shell {

namespace {

// The manifest is a few short fields.
constexpr qint64 kMaxManifestBytes = 64 << 10;

// A field that is absent, is not a string or holds only white space is treated the same: each
// throws with the given message.
QString requiredText(const design::Json& object, const char* key, const char* missing) {
    const design::Json* value = design::json::present(object, key);
    const QString text =
        value && value->is_string() ? design::json::toQString(*value).trimmed() : QString();
    if (text.isEmpty()) {
        throw design::FormatError(missing);
    }
    return text;
}

// Absence is allowed and gives an empty string, but a value of another type throws: "notes": 5
// makes the whole manifest fail.
QString optionalText(const design::Json& object, const char* key) {
    const design::Json* value = design::json::present(object, key);
    if (!value) {
        return {};
    }
    if (!value->is_string()) {
        throw design::FormatError(std::string("Update manifest field ") + key + " must be text.");
    }
    return design::json::toQString(*value).trimmed();
}

} // namespace

// MIVO_PUBLIC_SITE_URL must be a string literal, because the compiler joins it with the path that
// follows.
UpdateSite UpdateSite::fromBuildSettings() {
    UpdateSite site;
    site.manifestUrl = QUrl(QStringLiteral(MIVO_PUBLIC_SITE_URL "/download/update-manifest.json"));
    return site;
}

MivoUpdateManifest MivoUpdateManifest::fromJson(const design::Json& object) {
    if (!object.is_object()) {
        throw design::FormatError("Update manifest is not a JSON object.");
    }
    MivoUpdateManifest manifest;
    manifest.version = requiredText(object, "version", "Update manifest is missing version.");
    manifest.installerUrl =
        requiredText(object, "installerUrl", "Update manifest is missing installerUrl.");
    manifest.sha256 = optionalText(object, "sha256");
    const design::Json* mandatory = design::json::present(object, "mandatory");
    // Only a JSON true makes the update mandatory. The text "true" or the number 1 counts as false
    // and, unlike a wrongly typed text field, raises no error.
    manifest.mandatory = mandatory && mandatory->is_boolean() && mandatory->get<bool>();
    manifest.notes = optionalText(object, "notes");
    return manifest;
}

QCoro::Task<MivoUpdateManifest> MivoUpdateManifest::load(UpdateSite site) {
    support::HttpClient client;
    support::HttpRequest request;
    request.method = "GET";
    request.url = site.manifestUrl;
    // The size limit is 64 << 10, which is 65536 bytes. Client and request are locals of this
    // coroutine, so they stay alive while it is suspended.
    QCoro::Task<support::HttpResponse> sending =
        client.send(request, site.manifestTimeout, kMaxManifestBytes);
    const support::HttpResponse response = co_await sending;
    if (!support::isSuccessStatus(response.status)) {
        throw design::FormatError("Update manifest returned " + std::to_string(response.status) +
                                  ".");
    }
    const design::Json body = design::json::parse(response.body.toStdString());
    MivoUpdateManifest manifest = fromJson(body);
    co_return manifest;
}

// Cuts build and pre-release suffixes, then reads up to three parts: "1.0.23-beta+5" becomes {1,
// 0, 23}. Missing parts stay 0, so "2.1" is {2, 1, 0}, and further parts are ignored.
std::array<long long, 3> versionNumbers(const QString& version) {
    QString core = version.section(u'+', 0, 0).section(u'-', 0, 0);
    const QStringList parts = core.split(u'.');
    std::array<long long, 3> numbers{0, 0, 0};
    for (int index = 0; index < 3 && index < parts.size(); ++index) {
        bool ok = false;
        // Text that is no number, or one too large for long long, clears ok and counts as 0
        // instead of failing the check.
        const long long value = parts[index].toLongLong(&ok);
        numbers[static_cast<std::size_t>(index)] = ok ? value : 0;
    }
    return numbers;
}

bool MivoUpdateManifest::isNewerThan(const QString& currentVersion) const {
    // std::array compares element by element from the left, so 1.0.23 is newer than 1.0.9, which a
    // text comparison would get wrong. With suffixes cut, 1.0.23-beta and 1.0.23 are equal and
    // neither is newer.
    return versionNumbers(version) > versionNumbers(currentVersion);
}

} // namespace mivo::shell
