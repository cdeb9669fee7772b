/*
 * Gives devcloud's tests short ways to build requests and read answers. Documents turns a path and
 * typed fields into calls on the document REST routes, with the bearer token it was given, and
 * returns the raw HTTP result so that a test can check the status itself. The free functions build
 * typed values for those calls, and decode response bodies and token payloads.
 */
#pragma once

// Small helpers shared by devcloud's own tests.

#include "devcloud/crypto.h"
#include "devcloud/test_cloud.h"
#include "devcloud/text_util.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <string>
#include <vector>

namespace devcloud::testhttp {

inline httplib::Headers bearer(const std::string& token) {
    return {{"Authorization", "Bearer " + token}};
}

// A call without an answer is reported as a test failure and gives null, so the test goes on
// instead of crashing. A body that is not JSON gives a discarded value, not an exception.
inline Json json(const httplib::Result& result) {
    if (!result) {
        ADD_FAILURE() << "no answer: " << httplib::to_string(result.error());
        return nullptr;
    }
    return Json::parse(result->body, nullptr, false);
}

inline Json str(const std::string& text) {
    return Json{{"stringValue", text}};
}
// 64-bit integers travel as text in the typed form, so 5 becomes {"integerValue": "5"}.
inline Json integer(long long value) {
    return Json{{"integerValue", std::to_string(value)}};
}
inline Json map(const Json& fields) {
    return Json{{"mapValue", {{"fields", fields}}}};
}

// The decoded payload of a token.
inline Json tokenPayload(const std::string& token) {
    // Takes the text between the first two dots: for "h.p.s" they are at 1 and 3, which leaves
    // "p". The signature is not checked.
    const auto first = token.find('.');
    const auto second = token.find('.', first + 1);
    const auto payload = base64UrlDecode(token.substr(first + 1, second - first - 1));
    return payload ? Json::parse(*payload, nullptr, false) : Json();
}

// Document calls as the booth's client makes them.
class Documents {
  public:
    Documents(TestCloud& cloud, std::string token)
        : cloud_(cloud), token_(std::move(token)),
          root_("/v1/projects/" + cloud.settings().projectId + "/databases/(default)/documents") {}

    httplib::Result get(const std::string& path) {
        return cloud_.client()->Get(root_ + "/" + path, bearer(token_));
    }
    httplib::Result patch(const std::string& path, const Json& fields,
                          const std::vector<std::string>& mask = {}) {
        std::string target = root_ + "/" + path;
        // The first mask entry opens the query with '?', later ones join with '&'.
        char separator = '?';
        for (const auto& field : mask) {
            // The std::string is needed: a char added to a plain literal would be pointer
            // arithmetic, not joined text.
            target += separator + std::string("updateMask.fieldPaths=") + percentEncode(field);
            separator = '&';
        }
        return cloud_.client()->Patch(target, bearer(token_), Json{{"fields", fields}}.dump(),
                                      "application/json");
    }
    httplib::Result remove(const std::string& path) {
        return cloud_.client()->Delete(root_ + "/" + path, bearer(token_));
    }
    httplib::Result query(const Json& structuredQuery) {
        // The action follows the root directly, with no slash before the colon.
        return cloud_.client()->Post(root_ + ":runQuery", bearer(token_),
                                     Json{{"structuredQuery", structuredQuery}}.dump(),
                                     "application/json");
    }
    httplib::Result commit(const Json& body) {
        return cloud_.client()->Post(root_ + ":commit", bearer(token_), body.dump(),
                                     "application/json");
    }
    // The fields of a document, or null when the read did not give 200.
    Json fields(const std::string& path) {
        const auto result = get(path);
        if (!result || result->status != 200) {
            return nullptr;
        }
        // A document stored without fields gives an empty object, which keeps it distinct from the
        // null of a failed read.
        return json(result).value("fields", Json::object());
    }
    const std::string& root() const { return root_; }

  private:
    // Held by reference, so the cloud must outlive this object.
    TestCloud& cloud_;
    std::string token_;
    std::string root_;
};

} // namespace devcloud::testhttp
