#pragma once

#include "app/admin/public_prompt_catalog.h"

#include <QCoro/QCoroTask>
#include <QUrl>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>

namespace mivo::support {
class HttpClient;
}

namespace mivo::admin {

// Where the catalogue comes from and how long its requests may take; the defaults are the
// booth's (the cloud functions of the build's settings, the application support folder, the
// copy built into the application).
struct PublicPromptCatalogSources {
    QUrl functionUrl = defaultFunctionUrl();
    // The last catalogue text the function gave.
    std::filesystem::path cacheFile = defaultCacheFile();
    // The copy delivered with the application.
    QString deliveredFile = QStringLiteral(":/assets/ai_prompts/public-prompt-catalog.json");
    // A load with nothing local waits this long for the function; the background refresh less.
    std::chrono::milliseconds fetchTimeout{12000};
    std::chrono::milliseconds refreshTimeout{5000};

    static QUrl defaultFunctionUrl();
    static std::filesystem::path defaultCacheFile();
};

// Loads the public catalogue: the cached or delivered copy at once, refreshed in the background
// from the catalogue function; the function directly when nothing local can be read.
class PublicPromptCatalogService {
  public:
    using UpdateCallback = std::function<void(PublicPromptCatalog)>;

    explicit PublicPromptCatalogService(PublicPromptCatalogSources sources = {});
    ~PublicPromptCatalogService();
    PublicPromptCatalogService(const PublicPromptCatalogService&) = delete;
    PublicPromptCatalogService& operator=(const PublicPromptCatalogService&) = delete;

    // The local catalogue, with a newer one handed to onUpdate later (at most once per call);
    // without one, the function's. Throws design::FormatError, support::HttpClientError (and
    // its time-out) or PublicPromptCatalogHttpError.
    QCoro::Task<PublicPromptCatalog> load(UpdateCallback onUpdate);
    // Releases the HTTP client; a refresh still running ends quietly.
    void close();

  private:
    PublicPromptCatalogSources sources_;
    // Shared with a running refresh, which may outlive the service.
    std::shared_ptr<support::HttpClient> client_;
};

// The function answered with a status outside 200 to 299.
class PublicPromptCatalogHttpError : public std::runtime_error {
  public:
    PublicPromptCatalogHttpError(int status, const std::string& message)
        : std::runtime_error(message), status_(status) {}
    int status() const { return status_; }

  private:
    int status_;
};

// A body's text in the character set its content type names; UTF-8 when it names none.
QString textOfBody(const QByteArray& body, const QByteArray& contentType);

// The JSON text in compact form, members in their given order; a text that is no JSON as it is.
QString canonicalCatalogueText(const QString& text);

} // namespace mivo::admin
