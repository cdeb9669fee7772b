#pragma once

#include "devcloud/settings.h"

#include <memory>
#include <stdexcept>
#include <string>

// devcloud, the booth's cloud back end on loopback. It binds 127.0.0.1 only.
//
// Base paths below its address:
//   /v1/accounts:signUp | :signInWithPassword | :sendOobCode | :update   identity (key=<API key>)
//   /v1/token                                                            token refresh (key=...)
//   /v1/projects/<project>/databases/(default)/documents[/<path>]        document database
//       ...documents:runQuery, ...documents:commit
//   /v0/b/<bucket>/o[/<encoded name>]                                    object storage
//   /functions/uploadBoothPhoto[/<code>?status=1]                        upload function
//   /functions/requestPasswordReset                                      password reset
//   /functions/attachReferralCode                                        referral
//   /functions/guestPayment                                              guest payment
//   /functions/publicPromptCatalog                                       AI style catalogue
//   /rtdb/<path>.json?auth=<ID token>                                    realtime database
//   /api/<project>/envelope/                                             error reports
// and the maker's web site:
//   /f/<code>                                                            public download page
//   /download/update-manifest.json, /download/MivoboxSetup-<v>.exe       update
//   /podpora.html?lang=<code>, /support/messages                         support chat page
//   /photos/ai-prompt-<key>.jpg                                          starter style samples
//   /checkout/<session id>                                               checkout page
//   /__devcloud/...                                                      test control (flag)
namespace devcloud {

// The wanted port is in use, by another devcloud or anything else.
struct PortTaken : std::runtime_error {
    explicit PortTaken(int port)
        : std::runtime_error("127.0.0.1:" + std::to_string(port) + " is already in use"),
          port(port) {}
    int port;
};

class DevCloud {
  public:
    explicit DevCloud(Settings settings);
    ~DevCloud();
    DevCloud(const DevCloud&) = delete;
    DevCloud& operator=(const DevCloud&) = delete;

    // Binds and starts answering on a thread of its own; gives the base address,
    // "http://127.0.0.1:<port>". Throws PortTaken when the port is in use, and another error
    // when it cannot be bound for another reason.
    std::string start();
    // Stops answering and waits for the server thread; safe to call twice.
    void stop();

    const std::string& baseUrl() const;
    int port() const;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace devcloud
