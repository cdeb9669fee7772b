// The support chat in a build without a web view: there is no runtime, so the dialog says so.
#include "app/admin/support_chat_page.h"

#include <stdexcept>

namespace mivo::admin {

std::optional<QString> supportChatRuntimeVersion() {
    return std::nullopt;
}

std::unique_ptr<SupportChatPage> createSupportChatPage(const std::filesystem::path&) {
    throw std::runtime_error("This build has no web view.");
}

} // namespace mivo::admin
