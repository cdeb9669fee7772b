#include "app/admin/public_prompt_catalog_service.h"

#include "app/design/errors.h"
#include "app/design/json.h"
#include "app/support/http_client.h"
#include "platform/known_folders.h"

#include <QFile>
#include <QSaveFile>
#include <QStringDecoder>
#include <nlohmann/json.hpp>
#include <optional>
#include <system_error>

namespace mivo::admin {
namespace {

// The catalogue lists styles and their texts; its pictures are fetched apart.
constexpr qint64 kMaxCatalogueBytes = 8 << 20;

// Reads a file's text, none when it cannot be read.
std::optional<QString> readText(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    return QString::fromUtf8(file.readAll());
}

QString pathText(const std::filesystem::path& path) {
    return QString::fromStdString(path.string());
}

struct LocalCatalogue {
    PublicPromptCatalog catalog;
    QString text;
};

// The cache, then the delivered copy: the first that reads and parses.
std::optional<LocalCatalogue> readLocal(const PublicPromptCatalogSources& sources) {
    for (const QString& path : {pathText(sources.cacheFile), sources.deliveredFile}) {
        const std::optional<QString> text = readText(path);
        if (!text) {
            continue;
        }
        try {
            return LocalCatalogue{PublicPromptCatalog::parse(*text), *text};
        } catch (const design::FormatError&) {
            // The next source, then.
        }
    }
    return std::nullopt;
}

// Replaces the cache file whole (never a half-written one); a file system that refuses is no
// failure of the load.
void writeCache(const std::filesystem::path& file, const QString& text) {
    std::error_code error;
    std::filesystem::create_directories(file.parent_path(), error);
    QSaveFile out(pathText(file));
    // Unbuffered, so that a short write is seen here and the old file stays as it was.
    if (!out.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        return;
    }
    const QByteArray bytes = text.toUtf8();
    if (out.write(bytes) != bytes.size()) {
        out.cancelWriting();
    }
    out.commit();
}

support::HttpRequest catalogueRequest(const QUrl& url) {
    return support::HttpRequest{"GET", url, {}, {}};
}

QCoro::Task<> refreshInBackground(std::shared_ptr<support::HttpClient> client,
                                  PublicPromptCatalogSources sources,
                                  PublicPromptCatalogService::UpdateCallback onUpdate,
                                  QString localText) {
    try {
        const support::HttpResponse response = co_await client->send(
            catalogueRequest(sources.functionUrl), sources.refreshTimeout, kMaxCatalogueBytes);
        if (!support::isSuccessStatus(response.status)) {
            co_return;
        }
        const QString body = textOfBody(response.body, response.contentType);
        if (canonicalCatalogueText(body) == canonicalCatalogueText(localText)) {
            // Also makes the cache when the local catalogue was the delivered copy.
            writeCache(sources.cacheFile, body);
            co_return;
        }
        PublicPromptCatalog catalog = PublicPromptCatalog::parse(body);
        writeCache(sources.cacheFile, body);
        if (onUpdate) {
            onUpdate(std::move(catalog));
        }
    } catch (...) {
        // The operator keeps the local catalogue.
    }
}

} // namespace

QUrl PublicPromptCatalogSources::defaultFunctionUrl() {
    return QUrl(QStringLiteral(MIVO_CLOUD_FUNCTIONS_URL "/publicPromptCatalog"));
}

std::filesystem::path PublicPromptCatalogSources::defaultCacheFile() {
    return platform::KnownFolders().applicationSupport() / "public-prompt-catalog.json";
}

QString textOfBody(const QByteArray& body, const QByteArray& contentType) {
    for (QByteArray parameter : contentType.split(';')) {
        parameter = parameter.trimmed();
        if (!parameter.toLower().startsWith("charset=")) {
            continue;
        }
        QByteArray name = parameter.mid(8).trimmed();
        if (name.size() >= 2 && name.startsWith('"') && name.endsWith('"')) {
            name = name.mid(1, name.size() - 2);
        }
        QStringDecoder decoder(name.constData());
        if (decoder.isValid()) {
            return decoder.decode(body);
        }
    }
    // JSON's own encoding, whatever the server left out.
    return QString::fromUtf8(body);
}

QString canonicalCatalogueText(const QString& text) {
    const auto json = design::json::tryParse(text.toStdString());
    if (!json) {
        return text;
    }
    return QString::fromStdString(
        json->dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

PublicPromptCatalogService::PublicPromptCatalogService(PublicPromptCatalogSources sources)
    : sources_(std::move(sources)), client_(std::make_shared<support::HttpClient>()) {}

PublicPromptCatalogService::~PublicPromptCatalogService() {
    close();
}

void PublicPromptCatalogService::close() {
    client_->close();
}

QCoro::Task<PublicPromptCatalog> PublicPromptCatalogService::load(UpdateCallback onUpdate) {
    if (std::optional<LocalCatalogue> local = readLocal(sources_)) {
        (void)refreshInBackground(client_, sources_, std::move(onUpdate), local->text);
        co_return std::move(local->catalog);
    }
    // Nothing local: the function's answer, or its failure.
    const std::shared_ptr<support::HttpClient> client = client_;
    const PublicPromptCatalogSources sources = sources_;
    const support::HttpResponse response = co_await client->send(
        catalogueRequest(sources.functionUrl), sources.fetchTimeout, kMaxCatalogueBytes);
    if (!support::isSuccessStatus(response.status)) {
        throw PublicPromptCatalogHttpError(response.status, "Public prompt catalogue returned " +
                                                                std::to_string(response.status) +
                                                                ".");
    }
    const QString body = textOfBody(response.body, response.contentType);
    PublicPromptCatalog catalog = PublicPromptCatalog::parse(body);
    writeCache(sources.cacheFile, body);
    co_return catalog;
}

} // namespace mivo::admin
