#pragma once

#include <chrono>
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
    int times = 1;

    static Injection fromJson(const Json& json);
};

class Injections {
  public:
    void add(Injection injection);
    void clear();
    // The first injection matching the call, used up once.
    std::optional<Injection> take(const std::string& method, const std::string& target);

  private:
    std::mutex mutex_;
    std::deque<Injection> pending_;
};

} // namespace devcloud
