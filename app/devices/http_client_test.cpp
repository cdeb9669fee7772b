/*
 * Exercises the HTTP client against a local test cloud and against a closed port, and checks the
 * encoding of queries. The cloud is told beforehand how to treat the next request, by status or by
 * delay, and runTask waits for each asynchronous send.
 */
#include "app/design/errors.h"
#include "app/devices/http_client.h"
#include "devcloud/test_cloud.h"
#include "testing/run_task.h"

#include <QTcpServer>
#include <QTimer>
#include <gtest/gtest.h>

namespace mivo::devices {
namespace {

using mivo::testing::runTask;
using namespace std::chrono;

// A loopback port that nothing listens on (taken and given back again).
quint16 closedPort() {
    // listen without a port number lets the system pick a free one, so no fixed port can clash.
    QTcpServer server;
    EXPECT_TRUE(server.listen(QHostAddress::LocalHost));
    const quint16 port = server.serverPort();
    server.close();
    return port;
}

TEST(HttpClientTest, AnAnswerOfAnyStatusIsReturnedWithItsBody) {
    devcloud::TestCloud cloud;
    cloud.failNext("GET", "/anything", 418, "teapot");
    HttpClient client;
    const auto response = runTask(client.send(
        {"GET", QUrl(QString::fromStdString(cloud.baseUrl() + "/anything")), {}, {}}, seconds(20)));
    EXPECT_EQ(response.status, 418);
    EXPECT_EQ(response.body, "teapot");
}

TEST(HttpClientTest, AFailedConnectionNamesTheAddressWithoutItsSecrets) {
    HttpClient client;
    const QUrl url(QStringLiteral("http://user:pw@127.0.0.1:%1/v0/b/x/o?key=api-key-1&token=t-2")
                       .arg(closedPort()));
    try {
        runTask(client.send({"GET", url, {{"Authorization", "Bearer secret-3"}}, {}}, seconds(20)));
        // Without this a send that succeeded would let the test pass unchecked.
        ADD_FAILURE() << "no failure";
    } catch (const HttpTimeoutError&) {
        ADD_FAILURE() << "a refused connection is no time-out";
    } catch (const HttpClientError& error) {
        const std::string text = error.what();
        // rfind from position 0 tests the start of the text; the host directly after the slashes
        // also shows that user and password were left out.
        EXPECT_EQ(text.rfind("GET http://127.0.0.1:", 0), 0u) << text;
        EXPECT_NE(text.find("/v0/b/x/o"), std::string::npos) << text;
        for (const char* secret : {"api-key-1", "t-2", "secret-3", "pw"}) {
            EXPECT_EQ(text.find(secret), std::string::npos) << secret << " in " << text;
        }
    }
}

TEST(HttpClientTest, ClosingEndsRunningRequestsAndRefusesNewOnes) {
    devcloud::TestCloud cloud;
    cloud.delayNext("GET", "/slow", seconds(3));
    HttpClient client;
    const HttpRequest request{
        "GET", QUrl(QString::fromStdString(cloud.baseUrl() + "/slow")), {}, {}};
    auto running = client.send(request, seconds(20));
    // 50 ms falls well inside the 3 s delay, so the request is still waiting for its answer when
    // the client closes.
    QTimer::singleShot(50, [&] { client.close(); });
    EXPECT_THROW(runTask(std::move(running)), design::StateError);
    EXPECT_TRUE(client.isClosed());
    EXPECT_THROW(runTask(client.send(request, seconds(20))), design::StateError);
}

TEST(HttpClientTest, QueriesKeepTheirOrderAndEncodeEachPart) {
    // A repeated key stays repeated, a space becomes %20 and not a plus sign, and é becomes its
    // two UTF-8 bytes.
    EXPECT_EQ(encodedQuery({{"updateMask.fieldPaths", "uid"},
                            {"updateMask.fieldPaths", "email"},
                            {"name", "a/b c&d=é"}}),
              "updateMask.fieldPaths=uid&updateMask.fieldPaths=email&name=a%2Fb%20c%26d%3D%C3%A9");
}

} // namespace
} // namespace mivo::devices
