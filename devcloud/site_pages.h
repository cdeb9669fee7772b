#pragma once

#include "devcloud/backend.h"
#include "devcloud/control_routes.h"

#include <mutex>
#include <vector>

// The rest of the maker's web site that the booth opens: the support chat page
// ("/podpora.html?lang=<code>") and the published pictures ("/photos/ai-prompt-<key>.jpg").
//
// The chat page keeps the message box that the booth's keyboard types into
// (window.mivoSupportChat.text() and insertText(text)), asks the booth for its keyboard with a
// {"type": "keyboard", "text"} message when the box is touched, and sends each message to
// "/support/messages", where devcloud keeps it and answers as support would.
//
// Test control:
//   GET /__devcloud/supportMessages    {"messages": [{lang, text, at}]}
namespace devcloud {

class SitePages : public ControlRoutes {
  public:
    bool handle(const httplib::Request& request, httplib::Response& response,
                std::string_view path);
    bool control(const std::string& route, const httplib::Request& request,
                 httplib::Response& response) override;

  private:
    void supportPage(const httplib::Request& request, httplib::Response& response) const;
    void supportMessage(const httplib::Request& request, httplib::Response& response);

    std::mutex mutex_;
    std::vector<Json> messages_;
};

} // namespace devcloud
