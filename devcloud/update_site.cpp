/*
 * Serves an update manifest and the installer it names, with settings that tests can read and
 * change while requests run. The manifest and the download both go through installerPath and
 * installerBytes, so the path, digest and bytes agree for the same settings. One mutex guards the
 * settings and the stop flag, and one condition variable wakes held-back or slow answers when
 * either changes.
 */
#include "devcloud/update_site.h"

#include "devcloud/crypto.h"
#include "devcloud/text_util.h"

#include <algorithm>
#include <cctype>

namespace devcloud {

// Version "1.0/22" gives a name ending in "1.0_22.exe". The handler compares request paths with
// this same result, so a change here moves the manifest's link and the served path together.
std::string installerPath(const std::string& version) {
    std::string name = version;
    for (char& c : name) {
        // The cast matters where char is signed: a UTF-8 byte above 0x7F would be negative and
        // pass for a control character.
        if (std::string_view("/\\:*?\"<>|").find(c) != std::string_view::npos ||
            static_cast<unsigned char>(c) < 0x20) {
            c = '_';
        }
    }
    return "/download/MivoboxSetup-" + percentEncode(name) + ".exe";
}

// Repeats one line and cuts the last copy to fit. For version "1.0.22" the line has 50 bytes, so a
// size of 120 is made of 50, 50 and 20.
std::string installerBytes(const std::string& version, std::size_t size) {
    const std::string line = "MZ devcloud stand-in installer for Mivobox " + version + "\n";
    std::string out;
    out.reserve(size);
    while (out.size() < size) {
        out += line.substr(0, std::min(line.size(), size - out.size()));
    }
    return out;
}

Json UpdateSite::manifest(const Update& update) const {
    Json manifest = {{"version", update.version},
                     {"installerUrl", backend_.publicSite() + installerPath(update.version)}};
    const std::string digest = sha256Hex(installerBytes(update.version, update.installerBytes));
    // With "none" no branch applies and the manifest has no sha256 key at all.
    if (update.sha256 == "match") {
        manifest["sha256"] = digest;
    } else if (update.sha256 == "upper") {
        std::string upper = digest;
        std::transform(upper.begin(), upper.end(), upper.begin(),
                       [](unsigned char c) { return char(std::toupper(c)); });
        manifest["sha256"] = upper;
    } else if (update.sha256 == "wrong") {
        manifest["sha256"] = sha256Hex("not the installer");
    }
    manifest["mandatory"] = update.mandatory;
    manifest["notes"] = update.notes;
    return manifest;
}

bool UpdateSite::handle(const httplib::Request& request, httplib::Response& response,
                        std::string_view path) {
    if (!startsWith(path, "/download/")) {
        return false;
    }
    if (request.method != "GET") {
        throw ApiError(405, "Method not allowed.");
    }
    std::unique_lock lock(mutex_);
    if (path == kManifestPath) {
        // Built under the lock so that it shows one consistent set of settings, then sent without
        // it so that a slow client blocks nobody.
        const Json body = manifest(update_);
        lock.unlock();
        response.set_header("Cache-Control", "no-store");
        sendJson(response, 200, body);
        return true;
    }
    if (path != installerPath(update_.version)) {
        throw ApiError(404, "No such download.");
    }
    // A server that took the connection and never answers: the booth must give up by itself.
    changed_.wait(lock, [&] { return stopping_ || !update_.headNeverComes; });
    // The wait also ends on shutdown, so the flag is tested before an installer is sent. Waiting
    // releases the mutex, which lets a control request lift the hold.
    if (stopping_) {
        throw ApiError(503, "devcloud is stopping.");
    }
    lock.unlock();
    sendInstaller(response);
    return true;
}

void UpdateSite::sendInstaller(httplib::Response& response) {
    std::unique_lock lock(mutex_);
    // Works from a copy, so settings posted later change neither the length nor the bytes of a
    // download under way.
    const Update update = update_;
    lock.unlock();
    // The content provider runs after this function has returned; its captured shared pointer
    // keeps the bytes alive until then.
    auto bytes =
        std::make_shared<std::string>(installerBytes(update.version, update.installerBytes));
    // At least one byte per call, or the offset would never advance.
    const std::size_t chunk = std::max<std::size_t>(1, update.chunkBytes);
    const auto delay = std::chrono::milliseconds(std::max(0, update.chunkDelayMs));
    response.status = 200;
    response.set_content_provider(
        bytes->size(), "application/octet-stream",
        [this, bytes, chunk, delay](std::size_t offset, std::size_t length,
                                    httplib::DataSink& sink) {
            // The library calls again with the offset moved on: 256 KiB in 16 KiB chunks takes 16
            // calls.
            const std::size_t count = std::min(chunk, length);
            if (!sink.write(bytes->data() + offset, count)) {
                return false;
            }
            // False aborts the download, which happens when a pause is cut short by shutdown.
            // There is no pause after the last chunk.
            return delay.count() == 0 || offset + count >= bytes->size() || pause(delay);
        });
}

bool UpdateSite::pause(std::chrono::milliseconds delay) {
    std::unique_lock lock(mutex_);
    // wait_for returns the predicate's value, hence the negation. The predicate also keeps a
    // settings change, which notifies the same condition, from ending the pause early.
    return !changed_.wait_for(lock, delay, [&] { return stopping_; });
}

void UpdateSite::shutdown() {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    changed_.notify_all();
}

bool UpdateSite::control(const std::string& route, const httplib::Request& request,
                         httplib::Response& response) {
    if (route != "update") {
        return false;
    }
    std::unique_lock lock(mutex_);
    if (request.method == "POST") {
        // The body is parsed without the lock, and the settings are copied only after it is taken
        // again, so two concurrent posts build on each other.
        lock.unlock();
        const Json body = controlBody(request);
        lock.lock();
        // Fields left out keep their value. Changes go to a copy, so a refused request leaves the
        // current settings whole.
        Update next = update_;
        next.version = body.value("version", next.version);
        next.notes = body.value("notes", next.notes);
        next.mandatory = body.value("mandatory", next.mandatory);
        next.sha256 = body.value("sha256", next.sha256);
        next.installerBytes = body.value("installerBytes", next.installerBytes);
        next.chunkBytes = body.value("chunkBytes", next.chunkBytes);
        next.chunkDelayMs = body.value("chunkDelayMs", next.chunkDelayMs);
        next.headNeverComes = body.value("headNeverComes", next.headNeverComes);
        if (next.version.empty() || next.installerBytes == 0 || next.chunkBytes == 0 ||
            (next.sha256 != "match" && next.sha256 != "upper" && next.sha256 != "wrong" &&
             next.sha256 != "none")) {
            throw ApiError(400, "Invalid update settings.");
        }
        update_ = next;
        changed_.notify_all();
    } else if (request.method != "GET") {
        throw ApiError(405, "Method not allowed.");
    }
    const Json settings = {{"version", update_.version},
                           {"notes", update_.notes},
                           {"mandatory", update_.mandatory},
                           {"sha256", update_.sha256},
                           {"installerBytes", update_.installerBytes},
                           {"chunkBytes", update_.chunkBytes},
                           {"chunkDelayMs", update_.chunkDelayMs},
                           {"headNeverComes", update_.headNeverComes}};
    sendJson(response, 200, Json{{"update", settings}, {"manifest", manifest(update_)}});
    return true;
}

} // namespace devcloud
