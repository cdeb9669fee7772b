#include "devcloud/dev_cloud.h"

#include "devcloud/backend.h"
#include "devcloud/catalogue_function.h"
#include "devcloud/document_service.h"
#include "devcloud/error_collector.h"
#include "devcloud/guest_payment_function.h"
#include "devcloud/identity_service.h"
#include "devcloud/realtime_database.h"
#include "devcloud/referral_function.h"
#include "devcloud/site_pages.h"
#include "devcloud/storage_service.h"
#include "devcloud/test_control.h"
#include "devcloud/text_util.h"
#include "devcloud/update_site.h"
#include "devcloud/upload_function.h"

#include <SQLiteCpp/Exception.h>
#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <iostream>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace devcloud {
namespace {

// Why a bind failed is not told by the server; a bind of our own on the same terms tells it.
bool portInUse(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return false;
    }
    const int yes = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(std::uint16_t(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool taken =
        ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 &&
        errno == EADDRINUSE;
    ::close(fd);
    return taken;
}

std::uint64_t declaredLength(const httplib::Request& request) {
    const std::string text = request.get_header_value("Content-Length");
    std::uint64_t length = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), length);
    return error == std::errc() && end == text.data() + text.size() ? length : 0;
}

enum class BodyRead { complete, tooLarge, broken };

// Appends to a text that grows by doubling, but never to more room than the limit: the room of
// a body kept up to the limit stays within twice the limit while it is moved to a larger one.
void appendWithin(std::string& text, const char* data, std::size_t length, std::size_t limit) {
    if (text.size() + length > text.capacity()) {
        text.reserve(std::min(limit, std::max(2 * text.capacity(), text.size() + length)));
    }
    text.append(data, length);
}

// Reads the body into the copy of the request, or its parts in the order sent; stops as soon
// as more than the limit has come.
BodyRead readBody(const httplib::Request& request, const httplib::ContentReader& reader,
                  std::size_t limit, httplib::Request& copy,
                  httplib::MultipartFormDataItems& parts) {
    std::size_t received = 0;
    const auto take = [&](std::size_t length) {
        received += length;
        return received <= limit;
    };
    bool read = false;
    if (request.is_multipart_form_data()) {
        read = reader(
            [&](const httplib::MultipartFormData& part) {
                parts.push_back(part);
                return true;
            },
            [&](const char* data, std::size_t length) {
                if (!take(length)) {
                    return false;
                }
                appendWithin(parts.back().content, data, length, limit);
                return true;
            });
        for (const auto& part : parts) {
            copy.files.emplace(part.name, part);
        }
    } else {
        // A body that says how long it is gets its room at once.
        copy.body.reserve(std::size_t(std::min<std::uint64_t>(declaredLength(request), limit)));
        read = reader([&](const char* data, std::size_t length) {
            if (!take(length)) {
                return false;
            }
            appendWithin(copy.body, data, length, limit);
            return true;
        });
    }
    if (read) {
        return BodyRead::complete;
    }
    // The server refuses a declared length over its limit itself, with 413.
    return received > limit || declaredLength(request) > limit ? BodyRead::tooLarge
                                                               : BodyRead::broken;
}

// The rest of a body that was cut off is not read: the connection ends with the answer.
void refuseTooLarge(httplib::Response& response, std::size_t limit) {
    sendError(response, 413,
              "The request is larger than the " + std::to_string(limit) +
                  " bytes that devcloud takes.");
    response.set_header("Connection", "close");
}

} // namespace

struct DevCloud::Impl {
    explicit Impl(Settings settings)
        : backend(std::move(settings)), identity(backend), documents(backend), storage(backend),
          upload(backend, documents, storage), referral(backend), realtime(backend),
          update(backend), catalogue(backend), payment(backend), errors(backend),
          control(backend, documents, storage) {
        for (ControlRoutes* routes : std::initializer_list<ControlRoutes*>{
                 &realtime, &update, &pages, &catalogue, &payment, &errors}) {
            control.add(*routes);
        }
    }

    void dispatch(const httplib::Request& request, httplib::Response& response,
                  const httplib::MultipartFormDataItems& parts = {});
    void route(const httplib::Request& request, httplib::Response& response, std::string_view path);

    Backend backend;
    IdentityService identity;
    DocumentService documents;
    StorageService storage;
    UploadFunction upload;
    ReferralFunction referral;
    RealtimeDatabase realtime;
    UpdateSite update;
    SitePages pages;
    CatalogueFunction catalogue;
    GuestPaymentFunction payment;
    ErrorCollector errors;
    TestControl control;
    httplib::Server server;
    std::thread thread;
    std::atomic<bool> listening{false};
    int port = 0;
    bool started = false;
};

void DevCloud::Impl::dispatch(const httplib::Request& request, httplib::Response& response,
                              const httplib::MultipartFormDataItems& parts) {
    // Routing looks at the raw target: the decoded path has already turned "%2F" into "/".
    const std::string_view path = rawPath(request.target);
    const bool controlCall = startsWith(path, TestControl::kPrefix);
    if (controlCall && !backend.settings().testControl) {
        sendError(response, 404, "Not Found.");
        return;
    }
    std::optional<std::size_t> entry;
    if (backend.settings().testControl && !controlCall) {
        // Taken before the call shows in the journal: a test that sees it there and releases
        // held calls releases this one.
        std::optional<Injection> injected =
            control.injections().take(request.method, request.target);
        entry = control.journal().record(request, parts);
        if (injected) {
            if (injected->delay.count() > 0) {
                std::this_thread::sleep_for(injected->delay);
            }
            if (injected->held) {
                control.injections().waitForRelease(*injected);
            }
            if (injected->status) {
                response.status = *injected->status;
                response.set_content(injected->body, injected->contentType);
                control.journal().setStatus(*entry, response.status);
                return;
            }
        }
    }
    try {
        route(request, response, path);
    } catch (const ApiError& error) {
        sendError(response, error.status, error.what());
    } catch (const Json::exception& error) {
        sendError(response, 400, std::string("Malformed request: ") + error.what());
    } catch (const SQLite::Exception& error) {
        std::cerr << "devcloud: database error: " << error.what() << std::endl;
        sendError(response, 500, "Internal database error.");
    } catch (const std::exception& error) {
        std::cerr << "devcloud: " << error.what() << std::endl;
        sendError(response, 500, "Internal error.");
    }
    if (entry) {
        control.journal().setStatus(*entry, response.status);
    }
}

void DevCloud::Impl::route(const httplib::Request& request, httplib::Response& response,
                           std::string_view path) {
    if ((backend.settings().testControl && control.handle(request, response, path)) ||
        identity.handle(request, response, path) || documents.handle(request, response, path) ||
        storage.handle(request, response, path) || upload.handle(request, response, path) ||
        referral.handle(request, response, path) || realtime.handle(request, response, path) ||
        update.handle(request, response, path) || pages.handle(request, response, path) ||
        catalogue.handle(request, response, path) || payment.handle(request, response, path) ||
        errors.handle(request, response, path)) {
        return;
    }
    sendError(response, 404, "Not Found.");
}

DevCloud::DevCloud(Settings settings) : impl_(std::make_unique<Impl>(std::move(settings))) {
    Impl* impl = impl_.get();
    const auto handler = [impl](const httplib::Request& request, httplib::Response& response) {
        impl->dispatch(request, response);
    };
    impl->server.Get(".*", handler);
    // Bodies are read here, up to the limit, so that the parts of a multipart form keep the
    // order in which they were sent (the parsed form of httplib sorts them by name) and so that
    // no body, chunked or not, can grow devcloud past the limit: the server's own limit holds
    // only for bodies that declare their length.
    const std::size_t limit = impl->backend.settings().maxRequestBytes;
    const auto withBody = [impl, limit](const httplib::Request& request,
                                        httplib::Response& response,
                                        const httplib::ContentReader& reader) {
        httplib::Request copy = request;
        httplib::MultipartFormDataItems parts;
        switch (readBody(request, reader, limit, copy, parts)) {
        case BodyRead::complete:
            impl->dispatch(copy, response, parts);
            break;
        case BodyRead::tooLarge:
            refuseTooLarge(response, limit);
            break;
        case BodyRead::broken:
            sendError(response, 400, "The request body could not be read.");
            response.set_header("Connection", "close");
            break;
        }
    };
    impl->server.Post(".*", withBody);
    impl->server.Put(".*", withBody);
    impl->server.Patch(".*", withBody);
    impl->server.Delete(".*", withBody);
    impl->server.Options(".*", handler);
    impl->server.set_payload_max_length(limit);
    // A client that asks first is told before it sends a body that is too large.
    impl->server.set_expect_100_continue_handler(
        [limit](const httplib::Request& request, httplib::Response& response) {
            if (declaredLength(request) > limit) {
                refuseTooLarge(response, limit);
                return 413;
            }
            return 100;
        });
    // The server's default would share the port (SO_REUSEPORT) with a devcloud already running
    // there, and the two would split the booth's calls between them: take it alone or not at all.
    impl->server.set_socket_options([](socket_t sock) {
        const int yes = 1;
        ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
    // An answer's head and body go out in separate writes; without this the body waits for the
    // client's delayed acknowledgement, some 40 ms a call on loopback.
    impl->server.set_tcp_nodelay(true);
    impl->server.set_keep_alive_timeout(
        std::max(1, impl->backend.settings().idleConnectionSeconds));
    const auto threads = std::size_t(std::max(2, impl->backend.settings().threads));
    impl->server.new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
}

DevCloud::~DevCloud() {
    stop();
}

std::string DevCloud::start() {
    if (impl_->started) {
        return impl_->backend.baseUrl();
    }
    const int wanted = impl_->backend.settings().port;
    if (wanted == 0) {
        impl_->port = impl_->server.bind_to_any_port("127.0.0.1");
    } else if (impl_->server.bind_to_port("127.0.0.1", wanted)) {
        impl_->port = wanted;
    } else {
        impl_->port = -1;
    }
    if (impl_->port <= 0) {
        if (wanted != 0 && portInUse(wanted)) {
            throw PortTaken(wanted);
        }
        throw std::runtime_error("devcloud cannot bind 127.0.0.1:" + std::to_string(wanted));
    }
    impl_->backend.setBaseUrl("http://127.0.0.1:" + std::to_string(impl_->port));
    impl_->listening = true;
    impl_->thread = std::thread([impl = impl_.get()] {
        impl->server.listen_after_bind();
        impl->listening = false;
    });
    // stop() only reaches a server that is already listening; wait for that, so that a stop
    // right after the start cannot be lost.
    while (!impl_->server.is_running() && impl_->listening) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    impl_->started = true;
    return impl_->backend.baseUrl();
}

void DevCloud::stop() {
    if (!impl_ || !impl_->started) {
        return;
    }
    // Workers that wait (streams, answers held back on purpose) leave first, or the server
    // would wait for them.
    impl_->realtime.shutdown();
    impl_->update.shutdown();
    impl_->control.injections().shutdown();
    impl_->server.stop();
    if (impl_->thread.joinable()) {
        impl_->thread.join();
    }
    impl_->started = false;
}

const std::string& DevCloud::baseUrl() const {
    return impl_->backend.baseUrl();
}

int DevCloud::port() const {
    return impl_->port;
}

} // namespace devcloud
