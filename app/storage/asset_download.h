#pragma once

#include <QCoro/QCoroTask>
#include <QUrl>
#include <chrono>
#include <filesystem>

namespace mivo::storage {

// Fetches the address with an HTTP GET into file: the body streams into a temporary file beside
// it, which replaces file only once the whole answer has arrived. Nothing is left at file on
// failure. Throws BoothRepositoryException(eventAssetDownloadFailed) with the status for an answer
// outside 200 to 299, std::runtime_error for no answer, no complete answer within timeout, or a
// write error. The connection is closed in every case.
QCoro::Task<> downloadToFile(QUrl url, std::filesystem::path file,
                             std::chrono::milliseconds timeout);

} // namespace mivo::storage
