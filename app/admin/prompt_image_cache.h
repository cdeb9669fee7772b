#pragma once

#include <QCoro/QCoroTask>
#include <QImage>
#include <QString>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <stdexcept>

// The disk cache of the AI styles area's remote pictures (reference photos, samples, the public
// catalogue's before and after pictures): each address fetched once and then served from disk,
// four downloads at a time, oversized or slow downloads refused, never a half-written picture
// under its final name, and the folder kept below a size by deleting the least recently used.
namespace mivo::admin {

struct PromptImageCacheLimits {
    int downloadsAtATime = 4;
    // The answer's status and headers.
    std::chrono::milliseconds head{10000};
    // Between two parts of the body, and for the whole body from its first read.
    std::chrono::milliseconds betweenParts{20000};
    std::chrono::milliseconds body{30000};
    // Between two parts of a refused answer's body, read and dropped.
    std::chrono::milliseconds refusedBetweenParts{10000};
    std::int64_t largestPicture = 33554432;
    std::int64_t largestFolder = 536870912;
};

// An answer that gives no picture: a status other than 200, or a picture over the limit.
class PromptImageHttpError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

class PromptImageCache {
  public:
    // The process-wide cache in the application support folder; made at first use, never
    // released.
    static PromptImageCache& shared();

    // folder: where the pictures live (created with its parents at first use).
    explicit PromptImageCache(std::filesystem::path folder, PromptImageCacheLimits limits = {});
    ~PromptImageCache();
    PromptImageCache(const PromptImageCache&) = delete;
    PromptImageCache& operator=(const PromptImageCache&) = delete;

    // The cached file of the address, downloaded first when it is not there. Callers of an
    // address whose download runs or waits share its result. Throws std::invalid_argument for
    // an address that is not HTTP(S), PromptImageHttpError, support::HttpTimeoutError,
    // support::HttpClientError, or design::FormatError for bytes that are no picture.
    QCoro::Task<std::filesystem::path> load(QString url);

    // "<lower-case hex SHA-256 of the address's UTF-8 bytes>.image".
    static QString fileNameFor(const QString& url);

    // The cache's insides, shared with its running downloads (which may outlive the cache).
    struct State;

  private:
    std::shared_ptr<State> state_;
};

// A picture shown from the cache. Decoded pictures are kept in memory by source and width; a
// failed load is never kept, so the next display tries the whole load again.
class CachedPromptImage {
  public:
    CachedPromptImage(QString url, PromptImageCache& cache)
        : url_(std::move(url)), cache_(&cache) {}

    const QString& url() const { return url_; }
    bool operator==(const CachedPromptImage& other) const {
        return url_ == other.url_ && cache_ == other.cache_;
    }

    // The picture at the width (keeping its proportions; 0: full size). Throws as load does,
    // or design::FormatError when the file cannot be decoded.
    QCoro::Task<QImage> loadImage(int width = 0) const;

  private:
    QString url_;
    PromptImageCache* cache_;
};

} // namespace mivo::admin
