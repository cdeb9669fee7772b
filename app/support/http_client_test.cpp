/*
 * Drives HttpClient::send, HttpStream and encodedQuery against servers that the tests start for
 * themselves, or against a closed port. Single requests go through runTask, which yields the
 * coroutine's result or rethrows its exception. Stream tests open the stream the same way, then
 * spin the event loop with qWaitFor, because the handlers run from that loop on the test's own
 * thread. The 20-second limits are upper bounds for a slow machine, not expected durations.
 */
#include "app/design/errors.h"
#include "app/support/http_client.h"
#include "app/support/http_stream.h"
#include "devcloud/test_cloud.h"
#include "testing/closed_port.h"
#include "testing/endless_http_server.h"
#include "testing/run_task.h"

#include <QTcpServer>
#include <QTimer>
#include <gtest/gtest.h>

namespace mivo::support {
namespace {

using mivo::testing::closedPort;
using mivo::testing::runTask;
using namespace std::chrono;

// 65536 bytes. The limit test looks for this number spelled out in the error text, so the two
// change together.
constexpr qint64 kLimit = 64 << 10;

// 418 is outside the 2xx range, so this shows that send hands back an error status as an ordinary
// answer instead of throwing.
TEST(HttpClientTest, AnAnswerOfAnyStatusIsReturnedWithItsBody) {
    devcloud::TestCloud cloud;
    cloud.failNext("GET", "/anything", 418, "teapot");
    HttpClient client;
    const auto response = runTask(
        client.send({"GET", QUrl(QString::fromStdString(cloud.baseUrl() + "/anything")), {}, {}},
                    seconds(20), kLimit));
    EXPECT_EQ(response.status, 418);
    EXPECT_EQ(response.body, "teapot");
}

// Secrets sit in each place a request can carry them: the user information, the query and a
// header. The error text must keep the method, host and path but none of these.
TEST(HttpClientTest, AFailedConnectionNamesTheAddressWithoutItsSecrets) {
    HttpClient client;
    const QUrl url(QStringLiteral("http://user:pw@127.0.0.1:%1/v0/b/x/o?key=api-key-1&token=t-2")
                       .arg(closedPort()));
    // HttpTimeoutError derives from HttpClientError, so its handler has to come first; otherwise a
    // time-out would pass as the expected failure.
    try {
        runTask(client.send({"GET", url, {{"Authorization", "Bearer secret-3"}}, {}}, seconds(20),
                            kLimit));
        ADD_FAILURE() << "no failure";
    } catch (const HttpTimeoutError&) {
        ADD_FAILURE() << "a refused connection is no time-out";
    } catch (const HttpClientError& error) {
        const std::string text = error.what();
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test.
        EXPECT_EQ(text.rfind("GET http://127.0.0.1:", 0), 0u) << text;
        EXPECT_NE(text.find("/v0/b/x/o"), std::string::npos) << text;
        for (const char* secret : {"api-key-1", "t-2", "secret-3", "pw"}) {
            EXPECT_EQ(text.find(secret), std::string::npos) << secret << " in " << text;
        }
    }
}

// The server holds its answer for 3 seconds and the client closes after 50 ms, so the running
// request can end in time only through close. Both it and the later request must fail with
// StateError, not with a network error.
TEST(HttpClientTest, ClosingEndsRunningRequestsAndRefusesNewOnes) {
    devcloud::TestCloud cloud;
    cloud.delayNext("GET", "/slow", seconds(3));
    HttpClient client;
    const HttpRequest request{
        "GET", QUrl(QString::fromStdString(cloud.baseUrl() + "/slow")), {}, {}};
    // A QCoro task starts when it is called, so the request is already under way before the timer
    // is set. The request is passed as a copy and can be sent again below.
    auto running = client.send(request, seconds(20), kLimit);
    QTimer::singleShot(50, [&] { client.close(); });
    EXPECT_THROW(runTask(std::move(running)), design::StateError);
    EXPECT_TRUE(client.isClosed());
    EXPECT_THROW(runTask(client.send(request, seconds(20), kLimit)), design::StateError);
}

// An answer is read up to the call's limit: one at the limit is returned whole, one past it
// fails, whether its head announced the length or not.
TEST(HttpClientTest, AnAnswerPastTheCallsLimitFails) {
    struct Case {
        const char* name;
        qint64 bodyBytes;
        bool chunked;
        bool fails;
    };
    // The limit is inclusive: 65536 bytes pass and 65537 fail. A chunked answer announces no
    // length, so there the excess shows only by counting what arrives; the last case sends 4 MiB.
    for (const Case& c : {Case{"at the limit", kLimit, false, false},
                          Case{"one past it, announced", kLimit + 1, false, true},
                          Case{"one past it, chunked", kLimit + 1, true, true},
                          Case{"far past it, chunked", 64 * kLimit, true, true}}) {
        SCOPED_TRACE(c.name);
        const std::string body(std::size_t(c.bodyBytes), 'x');
        // The callback refers to body and c, which are declared before the server and so outlive
        // it.
        mivo::testing::EndlessHttpServer server([&](const std::string&) {
            return c.chunked ? mivo::testing::EndlessHttpServer::chunkedAnswer(body)
                             : mivo::testing::EndlessHttpServer::plainAnswer(body);
        });
        HttpClient client;
        const HttpRequest request{"GET", QUrl(server.url() + QStringLiteral("/big")), {}, {}};
        if (c.fails) {
            try {
                runTask(client.send(request, seconds(20), kLimit));
                ADD_FAILURE() << "no failure";
            } catch (const HttpBodyTooLargeError& error) {
                EXPECT_NE(std::string(error.what()).find("larger than 65536 bytes"),
                          std::string::npos)
                    << error.what();
            }
        } else {
            EXPECT_EQ(runTask(client.send(request, seconds(20), kLimit)).body.size(), kLimit);
        }
    }
}

// The body of an event stream as it arrives, and how the stream ended.
struct StreamRecord {
    QByteArray body;
    bool ended = false;
    std::exception_ptr error;

    // The handlers capture this, so the record must neither move nor go away while the stream can
    // still call them.
    HttpStream::Handlers handlers() {
        return {[this](const QByteArray& piece) { body += piece; },
                [this](std::exception_ptr failure) {
                    ended = true;
                    error = failure;
                }};
    }
};

// The client is declared after the cloud and is therefore destroyed first, while its server still
// exists.
class HttpStreamTest : public ::testing::Test {
  protected:
    // The value is written before the stream opens, so the first event already contains "first"
    // and a test need not cause one.
    std::unique_ptr<HttpStream> open() {
        const QUrl url(QString::fromStdString(
            cloud_.realtimeUrl() + "/eventCollaboration/e1.json?auth=" + cloud_.account().idToken));
        cloud_.writeRealtime("eventCollaboration/e1/state/a", "first");
        return runTask(client_.openStream({"GET", url, {{"Accept", "text/event-stream"}}, {}}));
    }

    devcloud::TestCloud cloud_;
    HttpClient client_;
};

// The second write happens while the stream is open, so seeing it proves that pieces are handed on
// without waiting for the end. A close by the server is a normal end and leaves the error null.
TEST_F(HttpStreamTest, TheBodyIsHandedOnAsItArrivesAndTheEndOnce) {
    auto stream = open();
    EXPECT_EQ(stream->status(), 200);
    StreamRecord record;
    stream->listen(record.handlers());
    ASSERT_TRUE(QTest::qWaitFor([&] { return record.body.contains("first"); }, 20000));
    cloud_.writeRealtime("eventCollaboration/e1/state/a", "second");
    ASSERT_TRUE(QTest::qWaitFor([&] { return record.body.contains("second"); }, 20000));
    EXPECT_FALSE(record.ended) << "the body is handed on before it ends";
    ASSERT_EQ(cloud_.signalStreams("close"), 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return record.ended; }, 20000));
    EXPECT_FALSE(record.error) << "the server ended the body";
}

TEST_F(HttpStreamTest, ClosingTheClientEndsTheStreamWithAStateError) {
    auto stream = open();
    StreamRecord record;
    stream->listen(record.handlers());
    // Waiting for a first piece makes sure that close meets a stream that is already delivering.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !record.body.isEmpty(); }, 20000));
    client_.close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return record.ended; }, 20000));
    EXPECT_THROW(std::rethrow_exception(record.error), design::StateError);
}

// The data handler destroys the stream while the stream's own delivery code is still on the call
// stack. After that neither handler may be called again.
TEST_F(HttpStreamTest, AHandlerMayDestroyTheStream) {
    auto stream = open();
    int pieces = 0;
    stream->listen(
        {[&](const QByteArray&) {
             ++pieces;
             stream.reset();
         },
         [&](std::exception_ptr) { ADD_FAILURE() << "a destroyed stream ends silently"; }});
    ASSERT_TRUE(QTest::qWaitFor([&] { return !stream; }, 20000));
    // The server learns that the client went only when a write to the closed socket fails,
    // which may take more than the first write after the close: it keeps being given news.
    int writes = 0;
    // The condition has a side effect: each poll that still finds an open stream writes a new
    // value, which makes the server try the dead socket again.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            if (cloud_.openStreams() == 0) {
                return true;
            }
            cloud_.writeRealtime("eventCollaboration/e1/state/a",
                                 "update " + std::to_string(++writes));
            return false;
        },
        20000));
    // Still one piece, although further updates were written after the stream was destroyed.
    EXPECT_EQ(pieces, 1);
}

// The repeated key stays twice and in order. A space becomes %20 rather than a plus sign, and é is
// encoded as its two UTF-8 bytes, %C3%A9.
TEST(HttpClientTest, QueriesKeepTheirOrderAndEncodeEachPart) {
    EXPECT_EQ(encodedQuery({{"updateMask.fieldPaths", "uid"},
                            {"updateMask.fieldPaths", "email"},
                            {"name", "a/b c&d=é"}}),
              "updateMask.fieldPaths=uid&updateMask.fieldPaths=email&name=a%2Fb%20c%26d%3D%C3%A9");
}

} // namespace
} // namespace mivo::support
