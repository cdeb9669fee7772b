/*
 * Downloads pictures into a folder and hands out their paths or decoded images. load joins a
 * pending request for the same address or queues a new one; drain starts queued jobs up to the
 * limit, and runJob settles each and calls drain again. loadOne answers from the folder, or
 * downloads, checks and stores the file. They share one State, held by shared_ptr so that a job
 * can outlive the cache object. Nothing is locked, so calls belong on one thread with an event
 * loop. CachedPromptImage::loadImage adds a process-wide memory cache of decoded pictures.
 */
#include "app/admin/prompt_image_cache.h"

#include "app/design/errors.h"
#include "app/support/http_client.h"
#include "app/support/pending_completion.h"
#include "platform/known_folders.h"

#include <QBuffer>
#include <QCache>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFile>
#include <QImageReader>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <deque>
#include <map>
#include <system_error>
#include <vector>

namespace mivo::admin {

// Everything the jobs of one cache share. Coroutines and timers hold it by shared_ptr and never
// refer back to the PromptImageCache itself.
struct PromptImageCache::State {
    PromptImageCacheLimits limits;
    std::filesystem::path folder;
    bool folderMade = false;
    QNetworkAccessManager network;
    // Addresses waiting for a free download slot, oldest first.
    std::deque<QString> queue;
    // Holds an entry for each address from its request until its job ends, queued or running,
    // which is how a second request finds the first.
    std::map<QString, support::PendingCompletion<std::filesystem::path>> pending;
    bool pruneStarted = false;
    // Jobs started and not yet ended; drain raises it and runJob lowers it.
    int running = 0;
};

namespace {

using State = PromptImageCache::State;
using std::chrono::milliseconds;

// Lets a download leave by exception at any point: abort stops a transfer still under way, and
// deleteLater puts off the deletion because the code may be running inside one of the reply's own
// signals.
struct DeleteLater {
    void operator()(QNetworkReply* reply) const {
        if (reply != nullptr) {
            reply->abort();
            reply->deleteLater();
        }
    }
};
using Reply = std::unique_ptr<QNetworkReply, DeleteLater>;

// Waits until the reply signals (its head or a part of its body, as asked) or ends, for at most
// the limit; false when the time ran out.
QCoro::Task<bool> replyMoves(QNetworkReply* reply, bool head, milliseconds limit) {
    // The lambda's copy and this one stand for the same completion, so a signal wakes the wait
    // below.
    support::PendingCompletion<bool> moved;
    // The receiver of the connections: it dies with this coroutine, which disconnects them, so
    // repeated waits on one reply do not pile up handlers.
    QObject context;
    const auto signal = [moved]() mutable { moved.complete(true); };
    if (head) {
        QObject::connect(reply, &QNetworkReply::metaDataChanged, &context, signal);
    } else {
        QObject::connect(reply, &QIODevice::readyRead, &context, signal);
    }
    // Connected in both modes, since a reply that fails or ends may never send the other signal.
    // Callers look at the reply's state before waiting, because a signal already sent does not
    // come again.
    QObject::connect(reply, &QNetworkReply::finished, &context, signal);
    co_return (co_await moved.wait(limit)).has_value();
}

QString loggable(const QUrl& url) {
    return support::loggableUrl(url);
}

void throwTimeout(const QString& text) {
    throw support::HttpTimeoutError(text.toStdString());
}

// The body broke off: the answer had begun, so any error of the reply is the connection's.
void throwIfBroken(QNetworkReply& reply, const QUrl& url) {
    if (reply.error() != QNetworkReply::NoError) {
        throw support::detail::replyFailure(QStringLiteral("GET ") + loggable(url), url,
                                            reply.errorString());
    }
}

// A refused answer's body is read and dropped so the connection can be reused, with a limit
// between parts; it then fails the download whatever happened to the body.
QCoro::Task<> drainRefusedBody(QNetworkReply* reply, milliseconds betweenParts) {
    // A finished reply can still hold unread bytes, so both conditions are needed. Reading also
    // makes room in the bounded buffer, without which a longer body would stop arriving.
    while (!reply->isFinished() || reply->bytesAvailable() > 0) {
        if (reply->bytesAvailable() > 0) {
            reply->readAll();
            continue;
        }
        const bool moved = co_await replyMoves(reply, false, betweenParts);
        if (!moved) {
            co_return;
        }
    }
}

// Downloads the address's bytes within the limits.
QCoro::Task<QByteArray> downloadBytes(std::shared_ptr<State> state, QUrl url) {
    const PromptImageCacheLimits limits = state->limits;
    support::HttpRequest request{"GET", url, {}, {}};
    Reply reply(support::detail::startReply(state->network, request));
    // Parts of the body are taken as they come rather than gathered by the reply.
    reply->setReadBufferSize(256 * 1024);
    // The head may already be there, in which case no further signal for it can be counted on.
    bool hasHead = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid();
    if (!hasHead) {
        hasHead = co_await replyMoves(reply.get(), true, limits.head);
    }
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // A reply that ended without a status is left out of this branch: its connection failed, and
    // the next check reports that error instead of a timeout.
    if (!hasHead || (!status.isValid() && !reply->isFinished())) {
        throwTimeout(QStringLiteral("GET %1: no answer within %2 ms")
                         .arg(loggable(url))
                         .arg(limits.head.count()));
    }
    if (!status.isValid()) {
        throw support::detail::replyFailure(QStringLiteral("GET ") + loggable(url), url,
                                            reply->errorString());
    }
    // Only 200 counts as a picture; any other status, even another successful one, ends in the
    // error below.
    if (status.toInt() != 200) {
        co_await drainRefusedBody(reply.get(), limits.refusedBetweenParts);
        throw PromptImageHttpError(
            QStringLiteral("Preview request failed (%1)").arg(status.toInt()).toStdString());
    }
    const QVariant declared = reply->header(QNetworkRequest::ContentLengthHeader);
    // Refuses an oversized picture before its body is read. The server may send no length, so the
    // loop below counts the bytes as well.
    if (declared.isValid() && declared.toLongLong() > limits.largestPicture) {
        throw PromptImageHttpError("Preview image is too large");
    }
    QByteArray bytes;
    // Measures the body as a whole, while betweenParts limits each single pause; a server sending
    // small parts steadily would meet only the second limit.
    QElapsedTimer reading;
    reading.start();
    while (true) {
        if (reply->bytesAvailable() > 0) {
            if (reading.elapsed() > limits.body.count()) {
                throwTimeout(QStringLiteral("Preview download timed out"));
            }
            // Asks for at most one byte more than is allowed, which is enough to notice an excess
            // without holding it all. With a limit of 1000 and 900 bytes read, it takes up to 101,
            // and a total of 1001 is refused.
            bytes += reply->read(limits.largestPicture + 1 - bytes.size());
            if (bytes.size() > limits.largestPicture) {
                throw PromptImageHttpError("Preview image is too large");
            }
            continue;
        }
        // Looked at only once the buffer is empty, so the last bytes of a finished reply are not
        // lost.
        if (reply->isFinished()) {
            break;
        }
        const bool moved = co_await replyMoves(reply.get(), false, limits.betweenParts);
        if (!moved) {
            throwTimeout(QStringLiteral("GET %1: no part of the body within %2 ms")
                             .arg(loggable(url))
                             .arg(limits.betweenParts.count()));
        }
    }
    // A connection lost midway also finishes the reply. Without this check the shortened bytes
    // would be returned, and their intact header would let them through checkPicture.
    throwIfBroken(*reply, url);
    co_return bytes;
}

// Bytes that the image decoders recognise by their header.
void checkPicture(const QByteArray& bytes) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // Looks at the start of the data without decoding the picture, so damage further in shows up
    // only in loadImage.
    if (!reader.canRead()) {
        throw design::FormatError(reader.errorString().toStdString());
    }
}

// Writes under a temporary name and renames at the end, so the target name never stands for a
// half-written file. An empty target left in the folder is replaced by the rename.
void writeWhole(const std::filesystem::path& temporary, const std::filesystem::path& target,
                const QByteArray& bytes) {
    QFile file(QString::fromStdString(temporary.string()));
    // QFile buffers its writes, so a full disk may show only at the flush; the byte count alone
    // would not prove that the data was stored.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(bytes) != bytes.size() || !file.flush()) {
        throw std::runtime_error("Preview image could not be stored: " +
                                 file.errorString().toStdString());
    }
    // Closed before the rename, because Windows does not rename a file that is held open this way.
    file.close();
    std::filesystem::rename(temporary, target);
}

// Deletes the least recently used pictures until the folder holds at most the limit. Any file
// system error ends it quietly.
void prune(const std::filesystem::path& folder, std::int64_t limit) {
    struct Entry {
        std::filesystem::path path;
        std::int64_t size;
        std::filesystem::file_time_type used;
    };
    std::error_code error;
    std::vector<Entry> entries;
    std::int64_t total = 0;
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end;
         it.increment(error)) {
        const auto& path = it->path();
        // Skips the ".partial" files of downloads under way, which are neither counted nor
        // deleted.
        if (!it->is_regular_file(error) || path.extension() != ".image") {
            continue;
        }
        const auto size = static_cast<std::int64_t>(it->file_size(error));
        const auto used = it->last_write_time(error);
        if (error) {
            return;
        }
        entries.push_back({path, size, used});
        total += size;
    }
    if (error) {
        return;
    }
    // Oldest use first. loadOne refreshes the write time on each hit from the disk, so that time
    // stands for the last use and not for the download.
    std::sort(entries.begin(), entries.end(),
              [](const Entry& a, const Entry& b) { return a.used < b.used; });
    for (const Entry& entry : entries) {
        // Stops as soon as the rest fits: with a limit of 100 and files of 50, 40 and 30 from
        // oldest to newest, removing the 50 leaves 70 and the others stay.
        if (total <= limit) {
            return;
        }
        // A file that is already gone gives false without an error; it still counts as freed and
        // the loop goes on.
        if (!std::filesystem::remove(entry.path, error) && error) {
            return;
        }
        total -= entry.size;
    }
}

// Creates the folder at its first use. If that throws, folderMade stays false and the next job
// tries again.
const std::filesystem::path& cacheFolder(State& state) {
    if (!state.folderMade) {
        std::filesystem::create_directories(state.folder);
        state.folderMade = true;
    }
    return state.folder;
}

QCoro::Task<std::filesystem::path> loadOne(std::shared_ptr<State> state, QString url) {
    const QUrl address(url);
    const QString scheme = address.scheme().toLower();
    // An empty or relative address has no scheme and fails here too, before the folder is created
    // or the network is used.
    if (scheme != QStringLiteral("http") && scheme != QStringLiteral("https")) {
        throw std::invalid_argument("Expected an HTTP image URL");
    }
    const std::filesystem::path folder = cacheFolder(*state);
    // The name comes from the text as given, not from the parsed URL, so two spellings of one
    // address are two files, just as they are two keys in the pending map.
    const std::filesystem::path target = folder / PromptImageCache::fileNameFor(url).toStdString();
    std::error_code error;
    // For a missing file file_size returns the largest value of its type, which is above 0, so the
    // error has to be checked as well. An empty file counts as missing and is downloaded again.
    if (std::filesystem::file_size(target, error) > 0 && !error) {
        // Its last use, for the prune.
        std::filesystem::last_write_time(target, std::filesystem::file_time_type::clock::now(),
                                         error);
        co_return target;
    }
    // The name is fixed for each address; the pending map keeps two jobs of this cache from
    // writing it at once.
    std::filesystem::path temporary = target;
    temporary += ".partial";
    try {
        const QByteArray bytes = co_await downloadBytes(state, address);
        // Comes before the write, so an error page sent with status 200 never becomes a cached
        // file.
        checkPicture(bytes);
        writeWhole(temporary, target, bytes);
    } catch (...) {
        // Often there is nothing to remove, as when the download itself failed. The overload with
        // an error code does not throw, so the first exception is the one passed on.
        std::filesystem::remove(temporary, error);
        throw;
    }
    // The first finished download of this State schedules the one prune of its life; answers from
    // the disk return earlier and never do.
    if (!state->pruneStarted) {
        state->pruneStarted = true;
        // Not waited for: the download is done; the prune only deletes files that were whole
        // when it listed the folder.
        QTimer::singleShot(0, [state, folder] { prune(folder, state->limits.largestFolder); });
    }
    co_return target;
}

void drain(const std::shared_ptr<State>& state);

// Runs one address from its slot to its end. Both outcomes go through the completion, so no
// exception leaves this detached coroutine from the download and the slot is given back either
// way.
QCoro::Task<> runJob(std::shared_ptr<State> state, QString url) {
    // A copy of the entry that load has put in the map before calling drain. The waiting callers
    // hold copies too, so erasing the entry below does not take the result from them.
    support::PendingCompletion<std::filesystem::path> pending = state->pending.at(url);
    try {
        pending.complete(co_await loadOne(state, url));
    } catch (...) {
        pending.fail(std::current_exception());
    }
    // A later request of the address starts from the disk again.
    state->pending.erase(url);
    --state->running;
    // The freed slot goes to the next address in the queue; without this call a queue longer than
    // the limit would stop after the first jobs.
    drain(state);
}

// With a limit of 2 and five addresses queued, this starts two, and each job that ends starts one
// more. A job answered from the disk can end inside this loop and call drain again, so both
// conditions are read afresh on every round.
void drain(const std::shared_ptr<State>& state) {
    while (state->running < state->limits.downloadsAtATime && !state->queue.empty()) {
        QString url = std::move(state->queue.front());
        state->queue.pop_front();
        ++state->running;
        (void)runJob(state, std::move(url));
    }
}

// Decoded pictures by source and width, shared by every view.
struct DecodedPictures {
    QCache<QString, QImage> pictures{256 * 1024}; // in KiB
};

DecodedPictures& decodedPictures() {
    static DecodedPictures cache;
    return cache;
}

} // namespace

// Created on the first call and never destroyed, so its network manager is not torn down among the
// static objects at exit.
PromptImageCache& PromptImageCache::shared() {
    static auto* cache = new PromptImageCache(platform::KnownFolders().applicationSupport() /
                                              "prompt-image-cache-v1");
    return *cache;
}

PromptImageCache::PromptImageCache(std::filesystem::path folder, PromptImageCacheLimits limits)
    : state_(std::make_shared<State>()) {
    state_->folder = std::move(folder);
    state_->limits = limits;
}

// Downloads under way are not stopped: their coroutines hold the State, which goes away with the
// last of them.
PromptImageCache::~PromptImageCache() = default;

// SHA-256 in hex gives 64 characters whatever the address contains, so no part of it can act as a
// path. The ending must match the one prune looks for, and changing the hash would leave every
// stored picture unfound.
QString PromptImageCache::fileNameFor(const QString& url) {
    return QString::fromLatin1(
               QCryptographicHash::hash(url.toUtf8(), QCryptographicHash::Sha256).toHex()) +
           QStringLiteral(".image");
}

QCoro::Task<std::filesystem::path> PromptImageCache::load(QString url) {
    // Held by the coroutine itself, so nothing after an await reads the cache object.
    const std::shared_ptr<State> state = state_;
    auto found = state->pending.find(url);
    if (found != state->pending.end()) {
        // A copy, because runJob erases the map entry when the job ends. Callers that join get the
        // same path or the same failure and cause no second download.
        const support::PendingCompletion<std::filesystem::path> running = found->second;
        co_return *(co_await running.wait(milliseconds(-1)));
    }
    // Taken before the job starts: a file already on the disk completes it (and leaves the map)
    // before drain returns.
    const support::PendingCompletion<std::filesystem::path> pending;
    state->pending.emplace(url, pending);
    state->queue.push_back(url);
    drain(state);
    co_return *(co_await pending.wait(milliseconds(-1)));
}

// Returns the picture at most width pixels wide, or at full size when width is 0 or less.
QCoro::Task<QImage> CachedPromptImage::loadImage(int width) const {
    // The cache's own address is part of the key, so two caches with different folders do not
    // answer for each other, and each width is kept as a separate picture.
    const QString key = QString::number(reinterpret_cast<quintptr>(cache_)) + u' ' +
                        QString::number(width) + u' ' + url_;
    if (const QImage* kept = decodedPictures().pictures.object(key)) {
        // Returned by value: a later insert may evict the object behind the pointer.
        co_return *kept;
    }
    PromptImageCache* cache = cache_;
    const std::filesystem::path file = co_await cache->load(url_);
    QImageReader reader(QString::fromStdString(file.string()));
    reader.setAutoTransform(true);
    // Only shrinks. A picture 1600 by 1200 asked for at 400 is read as 400 by 300, the unlimited
    // height leaving the width to decide; one 300 wide keeps its size.
    if (width > 0 && reader.size().isValid() && reader.size().width() > width) {
        reader.setScaledSize(reader.size().scaled(width, INT_MAX, Qt::KeepAspectRatio));
    }
    QImage picture = reader.read();
    // Reached when the header was recognised but the rest does not decode; nothing enters the
    // memory cache then.
    if (picture.isNull()) {
        throw design::FormatError(reader.errorString().toStdString());
    }
    // The cost is in KiB: 400 by 300 at 4 bytes a pixel counts 468, and a picture under 1 KiB
    // counts 1 so that it is not free. QCache owns the copy and deletes it at once if it exceeds
    // the whole capacity, which is why picture itself is returned.
    decodedPictures().pictures.insert(key, new QImage(picture),
                                      std::max<qsizetype>(1, picture.sizeInBytes() / 1024));
    co_return picture;
}

} // namespace mivo::admin
