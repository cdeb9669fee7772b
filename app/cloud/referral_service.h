#pragma once

#include "app/cloud/http_client.h"
#include "app/cloud/id_token_source.h"
#include "platform/known_folders.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <chrono>
#include <filesystem>
#include <memory>

namespace mivo::cloud {

inline constexpr char kPendingReferralFileName[] = "pending_referral.json";
// How long the referral function may take to answer.
inline constexpr std::chrono::milliseconds kReferralTimeout{std::chrono::seconds(10)};

// Hands over a referral code that a program outside the booth (the installer or the maker's web
// download) left in "pending_referral.json" before the first sign-in: {"code": "<text>"}. The
// code is sent to the referral function with the operator's ID token, and the file is removed
// once the function has accepted it; after a missing token, a refused call or any other failure
// the file stays and the next sign-in or session restore tries again. A file whose content
// holds no code is never sent; it is set aside beside itself (see reportPendingCodeIfAny), so
// that it stops being retried and its content is still there for whoever wrote it.
class ReferralService {
  public:
    struct Config {
        // The referral function's address, ending in "/attachReferralCode".
        QString functionUrl;
        // The HTTP client to use; none makes a new one. Whoever made it closes it.
        std::shared_ptr<HttpClient> client;
        platform::EnvironmentLookup environment = platform::processEnvironment();
        std::chrono::milliseconds timeout = kReferralTimeout;
    };

    explicit ReferralService(Config config);

    // The place of the pending file, by the environment; the file need not exist.
    static std::filesystem::path pendingReferralFile(const platform::KnownFolders& folders);

    // Never fails; every outcome but "no pending file" is a line of the sign-in log.
    QCoro::Task<> reportPendingCodeIfAny(IdTokenSource currentIdToken);

  private:
    Config config_;
};

} // namespace mivo::cloud
