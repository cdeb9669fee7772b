// What the update check reads from a site that does not stop sending: the manifest fails at its
// limit, and the installer goes to its file through a bounded buffer; neither makes the booth
// grow by more than a small multiple of what it holds at a time.
#include "app/design/errors.h"
#include "app/shell/installer_download.h"
#include "app/shell/update_manifest.h"
#include "app/support/http_client.h"
#include "platform/scoped_temp_folder.h"
#include "testing/endless_http_server.h"
#include "testing/run_task.h"

#include <QCryptographicHash>
#include <gtest/gtest.h>

// AddressSanitizer keeps freed blocks in a quarantine of 256 MiB, so the peak resident memory
// of a run that reads much and holds little would measure what it let go: the tests of how much
// the booth holds keep the quarantine small.
extern "C" const char* __asan_default_options() {
    return "quarantine_size_mb=4";
}

namespace mivo::shell {
namespace {

using mivo::testing::EndlessHttpServer;
using mivo::testing::PeakResidentMemory;
using mivo::testing::runTask;

constexpr long long kMiB = 1 << 20;

const std::string kChunkedHead = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n"
                                 "Connection: close\r\nTransfer-Encoding: chunked\r\n\r\n";

TEST(UpdateLimitsTest, AManifestThatNeverEndsFailsAtItsLimit) {
    // 300 MiB offered, one "notes" text that never closes.
    EndlessHttpServer site([](const std::string&) { return std::string(); },
                           kChunkedHead +
                               EndlessHttpServer::chunk("{\"version\":\"9.0.0\",\"notes\":\""),
                           EndlessHttpServer::chunk(std::string(64 << 10, 'x')), 300 * kMiB);
    UpdateSite where;
    where.manifestUrl = QUrl(site.url() + QStringLiteral("/download/update-manifest.json"));
    const PeakResidentMemory peak;
    try {
        runTask(MivoUpdateManifest::load(where));
        ADD_FAILURE() << "the manifest was read";
    } catch (const support::HttpBodyTooLargeError& error) {
        EXPECT_NE(std::string(error.what()).find("larger than 65536 bytes"), std::string::npos)
            << error.what();
    }
    std::printf("manifest: %zu bytes sent, peak grew by %lld KiB\n", site.endlessBytesSent(),
                peak.growth() / 1024);
    EXPECT_LT(site.endlessBytesSent(), std::size_t(16 * kMiB)) << "the booth stopped reading";
    EXPECT_LT(peak.growth(), 8 * kMiB);
}

TEST(UpdateLimitsTest, TheInstallerGoesToItsFileThroughABoundedBuffer) {
    platform::ScopedTempFolder temp;
    qputenv("TMPDIR", QByteArray::fromStdString(temp.path().string()));
    const std::string piece(1 << 20, 'i');
    const long long total = 128 * kMiB;
    QCryptographicHash digest(QCryptographicHash::Sha256);
    for (long long sent = 0; sent < total; sent += kMiB) {
        digest.addData(QByteArrayView(piece.data(), qsizetype(piece.size())));
    }
    EndlessHttpServer site([](const std::string&) { return std::string(); },
                           "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n"
                           "Connection: close\r\nContent-Length: " +
                               std::to_string(total) + "\r\n\r\n",
                           piece, std::size_t(total));
    MivoUpdateManifest manifest;
    manifest.version = QStringLiteral("9.0.0");
    manifest.installerUrl = site.url() + QStringLiteral("/MivoboxSetup.run");
    manifest.sha256 = QString::fromLatin1(digest.result().toHex());
    const PeakResidentMemory peak;
    const std::filesystem::path file =
        runTask(MivoUpdater::downloadInstaller(manifest, UpdateSite{}), 120000);
    std::printf("installer: %lld MiB written, peak grew by %lld KiB\n",
                (long long)std::filesystem::file_size(file) / kMiB, peak.growth() / 1024);
    EXPECT_EQ((long long)std::filesystem::file_size(file), total);
    EXPECT_LT(peak.growth(), 32 * kMiB) << "the body waited in the network, not in memory";
    qunsetenv("TMPDIR");
}

} // namespace
} // namespace mivo::shell
