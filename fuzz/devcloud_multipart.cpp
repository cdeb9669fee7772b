// devcloud's reading of a multipart upload: the bytes are the body of a signed-in booth's photo
// upload (multipart/form-data, boundary "mivo-form"), sent to devcloud in this process over
// loopback, so that they pass through the server's multipart reader, devcloud's body reader that
// keeps the parts in order, and the upload function's reading of the form. Any body is answered
// with success or a refusal of the request (4xx), never with an internal error or a crash.
#include "devcloud/test_cloud.h"

#include <cstdint>
#include <cstdlib>
#include <httplib.h>
#include <memory>
#include <string>

namespace {

// A fresh devcloud now and then, so that the uploads it keeps in memory stay few.
constexpr int kInputsPerCloud = 5000;

struct Session {
    std::unique_ptr<devcloud::TestCloud> cloud;
    std::unique_ptr<httplib::Client> client;
    httplib::Headers headers;
    int inputs = 0;
};

Session& session() {
    static Session current;
    if (!current.cloud || current.inputs >= kInputsPerCloud) {
        current.client.reset();
        current.cloud.reset();
        current.cloud = std::make_unique<devcloud::TestCloud>();
        current.client = current.cloud->client();
        current.client->set_keep_alive(true);
        current.client->set_tcp_nodelay(true);
        current.headers = {{"Authorization", "Bearer " + current.cloud->account().idToken}};
        current.inputs = 0;
    }
    ++current.inputs;
    return current;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Session& s = session();
    const std::string body(reinterpret_cast<const char*>(data), size);
    auto result = s.client->Post("/functions/uploadBoothPhoto", s.headers, body,
                                 "multipart/form-data; boundary=mivo-form");
    if (!result) {
        // A kept-alive connection that the server closed after an earlier answer fails at the
        // transport before this body reached devcloud; the body is sent once more on a new one.
        s.client = s.cloud->client();
        s.client->set_keep_alive(true);
        s.client->set_tcp_nodelay(true);
        result = s.client->Post("/functions/uploadBoothPhoto", s.headers, body,
                                "multipart/form-data; boundary=mivo-form");
    }
    if (!result || result->status >= 500 || result->status < 200) {
        std::abort();
    }
    s.cloud->clearJournal();
    return 0;
}
