/*
 * Gives tests one set of fixtures that work on the same state: a client from makeClient() talks to
 * cloud_ and keeps its session under temp_, while the query helpers read back what reached cloud_
 * and what went into the captured logs. Settings and session file are built anew on each call from
 * those members, so a test can call sessionFile() to look at the very path a client was given. The
 * members are protected, so a fixture derives from the class and uses them directly.
 */
#pragma once

#include "app/l10n/localizations.h"
#include "app/shell/mivo_firebase_auth_client.h"
#include "app/support/clock.h"
#include "devcloud/test_cloud.h"
#include "platform/scoped_temp_folder.h"
#include "testing/booth_log_capture.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

// What the sign-in gate's and the login screen's tests share: devcloud with its test account,
// a private folder for the session file, the booth logs captured, and the Czech table.
namespace mivo::root::testing {

class RootTestBase {
  protected:
    shell::MivoAuthSettings authSettings() const {
        return shell::MivoAuthSettings::atOneHost(QString::fromStdString(cloud_.baseUrl()),
                                                  QString::fromStdString(cloud_.settings().apiKey));
    }

    shell::AuthSessionFile sessionFile() const {
        return shell::AuthSessionFile(
            temp_.path() / "appdata" / "Mivobox" / "auth_session.json",
            temp_.path() / "support" / "Mivobox" / "auth_session.json",
            platform::DataProtector(temp_.path() / "config" / "Mivobox" / "data-protection.key"));
    }

    std::unique_ptr<shell::MivoFirebaseAuthClient> makeClient() const {
        return std::make_unique<shell::MivoFirebaseAuthClient>(authSettings(), sessionFile(),
                                                               clock_);
    }

    // The requests that reached the identity service or the reset function.
    std::vector<std::string> accountRequests() {
        // Keeps the journal's order and its repeats, so a test can compare the whole sequence of
        // calls.
        std::vector<std::string> found;
        for (const auto& entry : cloud_.journal()) {
            const std::string target = entry["target"].get<std::string>();
            if (target.find("/v1/accounts:") != std::string::npos ||
                target.find("requestPasswordReset") != std::string::npos) {
                // Drops the query: "/v1/accounts:x?key=k" is kept as "/v1/accounts:x". Without a
                // '?', find gives npos and substr keeps the whole target.
                found.push_back(target.substr(0, target.find('?')));
            }
        }
        return found;
    }

    std::size_t requestsTo(const std::string& path) {
        // One local copy, so that begin() and end() belong to the same container.
        const auto journal = cloud_.journal();
        return std::size_t(std::count_if(journal.begin(), journal.end(), [&](const auto& entry) {
            return entry["target"].template get<std::string>().find(path) != std::string::npos;
        }));
    }

    // The message must equal a whole captured entry; a part of one does not count.
    bool logged(const std::string& message) const {
        const auto lines = logs_.messages("auth.log");
        return std::find(lines.begin(), lines.end(), message) != lines.end();
    }

    // Declared before the other members and so destroyed last, after the logs and the cloud.
    platform::ScopedTempFolder temp_{"root-test"};
    mivo::testing::BoothLogCapture logs_;
    devcloud::TestCloud cloud_;
    std::shared_ptr<support::SystemClock> clock_ = std::make_shared<support::SystemClock>();
    const l10n::AppLocalizations& strings_ = l10n::lookupAppLocalizations(u"cs");
};

} // namespace mivo::root::testing
