/*
 * Tests the collector at two levels. The first tests post envelopes to a running TestCloud and
 * read the kept reports back; the parameterized ones call parseEnvelope() directly with small
 * texts, where line ends and lengths are easy to vary. envelope() and auth() build what a
 * well-formed request needs, so each refusal test spoils one thing only.
 */
#include "devcloud/error_collector.h"
#include "devcloud/test_http.h"

#include <gtest/gtest.h>

namespace devcloud {
namespace {

using namespace testhttp;

// An envelope as the booth's error-reporting client writes it: header, item header with the
// payload's length, payload.
std::string envelope(const Json& event) {
    // The payload is dumped once and reused, so the length in the item header matches the bytes
    // that follow it.
    const std::string payload = event.dump();
    const Json item = {
        {"type", "event"}, {"length", payload.size()}, {"content_type", "application/json"}};
    return Json{{"event_id", event["event_id"]}, {"sent_at", "2026-01-01T00:00:00.000Z"}}.dump() +
           "\n" + item.dump() + "\n" + payload + "\n";
}

// The key stands last in the header, so the collector has to read it up to the end of the text.
httplib::Headers auth(const std::string& key) {
    return {{"X-Sentry-Auth", "Sentry sentry_version=7, sentry_client=mivobox, sentry_key=" + key}};
}

TEST(ErrorCollectorTest, PostedReportCanBeReadBack) {
    TestCloud cloud;
    const Json event = {{"event_id", "0f3c"},
                        {"level", "error"},
                        {"exception", {{"values", {{{"type", "CameraError"}, {"value", "busy"}}}}}},
                        {"tags", {{"operation", "camera.capture"}}}};
    const auto posted =
        cloud.client()->Post("/api/1/envelope/", auth(cloud.settings().errorReportKey),
                             envelope(event), "application/x-sentry-envelope");
    ASSERT_EQ(posted->status, 200) << posted->body;
    EXPECT_EQ(json(posted)["id"], "0f3c");

    const auto reports = cloud.errorReports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0]["project"], "1");
    EXPECT_EQ(reports[0]["header"]["event_id"], "0f3c");
    ASSERT_EQ(reports[0]["items"].size(), 1u);
    EXPECT_EQ(reports[0]["items"][0]["header"]["type"], "event");
    // The payload comes back as parsed JSON equal to the event sent, not as a string holding it.
    EXPECT_EQ(reports[0]["items"][0]["payload"], event);
}

TEST(ErrorCollectorTest, WrongKeyOrNoEnvelopeIsRefusedAndNotKept) {
    TestCloud cloud;
    // The envelope is good, so the wrong key alone must cause the 401. The second post turns this
    // round: right key, bad body, 400.
    const std::string good = envelope({{"event_id", "1"}});
    EXPECT_EQ(cloud.client()
                  ->Post("/api/1/envelope/", auth("0000"), good, "application/x-sentry-envelope")
                  ->status,
              401);
    EXPECT_EQ(cloud.client()
                  ->Post("/api/1/envelope/", auth(cloud.settings().errorReportKey), "not json",
                         "application/x-sentry-envelope")
                  ->status,
              400);
    // Checked after both posts, so neither refusal may have left a row behind.
    EXPECT_TRUE(cloud.errorReports().empty());
}

// One text for parseEnvelope(). The item count is compared only when the text is valid; for the
// others the 0 has no effect.
struct EnvelopeCase {
    const char* name;
    std::string text;
    bool valid;
    std::size_t items;
};

class EnvelopeParseTest : public ::testing::TestWithParam<EnvelopeCase> {};

TEST_P(EnvelopeParseTest, Parses) {
    const auto parsed = parseEnvelope(GetParam().text);
    ASSERT_EQ(parsed.has_value(), GetParam().valid);
    if (parsed) {
        EXPECT_EQ((*parsed)["items"].size(), GetParam().items);
    }
}

// In lengthWithNewlineInside the payload is the three bytes "a\nb", so a parser that cut at line
// ends would stop too early and fail on "b". In lengthPastTheEnd the payload starts at byte 17 of
// 19, and 17 + 99 goes past the end. A bad item header spoils the whole envelope, while a header
// with no items is still valid.
INSTANTIATE_TEST_SUITE_P(
    Envelopes, EnvelopeParseTest,
    ::testing::Values(
        EnvelopeCase{"lengthWithNewlineInside",
                     "{}\n{\"type\":\"attachment\",\"length\":3}\na\nb\n", true, 1},
        EnvelopeCase{"withoutLength", "{}\n{\"type\":\"event\"}\n{\"a\":1}\n", true, 1},
        EnvelopeCase{"twoItemsNoFinalNewline",
                     "{}\n{\"type\":\"event\"}\n{}\n{\"type\":\"x\",\"length\":2}\nab", true, 2},
        EnvelopeCase{"headerOnly", "{\"event_id\":\"x\"}", true, 0},
        EnvelopeCase{"lengthPastTheEnd", "{}\n{\"length\":99}\nab", false, 0},
        EnvelopeCase{"badItemHeader", "{}\nnope\n{}", false, 0},
        EnvelopeCase{"notJson", "hello", false, 0}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace devcloud
