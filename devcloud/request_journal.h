#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <httplib.h>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

// What the test-control interface keeps: the journal of requests received and the answers to
// inject into coming calls.
namespace devcloud {

using Json = nlohmann::ordered_json;

class RequestJournal {
  public:
    // Records a request (method, raw target, headers, body, multipart parts) and gives its index.
    // Parts are the multipart form's parts in the order they were sent.
    std::size_t record(const httplib::Request& request,
                       const httplib::MultipartFormDataItems& parts);
    void setStatus(std::size_t index, int status);
    Json entries() const;
    void clear();

  private:
    mutable std::mutex mutex_;
    std::vector<Json> entries_;
    std::size_t offset_ = 0; // index of entries_[0], so indexes stay valid across a clear
};

// One injected behaviour for the next calls that match.
struct Injection {
    std::string method;         // empty matches every method
    std::string targetContains; // empty matches every target
    std::optional<int> status;  // answer with this status instead of handling the call
    std::string body;
    std::string contentType = "application/json";
    std::chrono::milliseconds delay{0};
    // Held until the test releases it ("hold": true), after any delay: by the first release
    // after the call took the injection.
    bool held = false;
    std::uint64_t releasesWhenTaken = 0;
    int times = 1;

    static Injection fromJson(const Json& json);
};

class Injections {
  public:
    void add(Injection injection);
    void clear();
    // The first injection matching the call, used up once.
    std::optional<Injection> take(const std::string& method, const std::string& target);

    // A held call waits here until it is released, or until the cloud stops.
    void waitForRelease(const Injection& held);
    void release();
    void shutdown();

  private:
    std::mutex mutex_;
    std::deque<Injection> pending_;
    std::condition_variable released_;
    std::uint64_t releases_ = 0;
    bool shutdown_ = false;
};

} // namespace devcloud
