#include "platform/cups_spooler.h"

#include "platform/utf8_text.h"

#include <cctype>
#include <cups/cups.h>
#include <memory>
#include <string_view>
#include <sys/mman.h>
#include <unistd.h>

namespace platform {
namespace {

struct HttpClose {
    void operator()(http_t* http) const { httpClose(http); }
};
struct IppDelete {
    void operator()(ipp_t* ipp) const { ippDelete(ipp); }
};
using Connection = std::unique_ptr<http_t, HttpClose>;
using Message = std::unique_ptr<ipp_t, IppDelete>;

// libcups keeps the server name per thread and reads it once; forgetting it makes this thread
// read CUPS_SERVER and the client configuration again, as every call should.
Connection connect() {
    cupsSetServer(nullptr);
    return Connection(httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1,
                                   30000, nullptr));
}

std::string text(ipp_attribute_t* attribute) {
    const char* value = ippGetString(attribute, 0, nullptr);
    return value == nullptr ? std::string() : replaceInvalidUtf8(value);
}

std::vector<std::string> keywords(ipp_attribute_t* attribute) {
    std::vector<std::string> values;
    for (int i = 0; i < ippGetCount(attribute); ++i) {
        const char* value = ippGetString(attribute, i, nullptr);
        if (value != nullptr && std::string_view(value) != "none") {
            values.push_back(replaceInvalidUtf8(value));
        }
    }
    return values;
}

std::string lastError() {
    const char* text = cupsLastErrorString();
    return text == nullptr || *text == '\0' ? std::string("the print spooler did not answer")
                                            : replaceInvalidUtf8(text);
}

// Every attribute group of one tag in a response, one callback per group.
template <class Each>
void forEachGroup(ipp_t* response, ipp_tag_t tag, Each each) {
    std::vector<ipp_attribute_t*> group;
    for (ipp_attribute_t* attribute = ippFirstAttribute(response);;
         attribute = ippNextAttribute(response)) {
        if (attribute == nullptr || ippGetGroupTag(attribute) != tag ||
            ippGetName(attribute) == nullptr) {
            if (!group.empty()) {
                each(group);
                group.clear();
            }
            if (attribute == nullptr) {
                return;
            }
            continue;
        }
        group.push_back(attribute);
    }
}

std::vector<SpooledJob> unfinishedJobs(http_t* http, const char* uri) {
    ipp_t* request = ippNewRequest(IPP_OP_GET_JOBS);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "which-jobs", nullptr,
                 "not-completed");
    static const char* const wanted[] = {"job-id", "job-state", "job-state-reasons"};
    ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                  static_cast<int>(std::size(wanted)), nullptr, wanted);
    const Message response(cupsDoRequest(http, request, "/"));
    std::vector<SpooledJob> jobs;
    if (!response || ippGetStatusCode(response.get()) > IPP_STATUS_OK_EVENTS_COMPLETE) {
        return jobs;
    }
    forEachGroup(response.get(), IPP_TAG_JOB, [&](const std::vector<ipp_attribute_t*>& group) {
        SpooledJob job;
        for (ipp_attribute_t* attribute : group) {
            const std::string_view key = ippGetName(attribute);
            if (key == "job-state") {
                job.state = ippGetInteger(attribute, 0);
            } else if (key == "job-state-reasons") {
                job.reasons = keywords(attribute);
            }
        }
        jobs.push_back(std::move(job));
    });
    return jobs;
}

// The name as one path segment: every byte outside the unreserved characters percent-encoded,
// so that no name can reach another resource of the server.
std::string pathSegment(const std::string& name) {
    static const char* const hex = "0123456789ABCDEF";
    std::string segment;
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        if (std::isalnum(byte) || c == '-' || c == '_' || c == '.' || c == '~') {
            segment += c;
        } else {
            segment += '%';
            segment += hex[byte >> 4];
            segment += hex[byte & 0xF];
        }
    }
    return segment;
}

} // namespace

std::optional<std::string> CupsSpooler::ppd(const std::string& name) {
    const Connection http = connect();
    if (!http) {
        return std::nullopt;
    }
    // The PPD travels into memory only: no file name another user could guess or replace.
    const int fd = memfd_create("mivobox-ppd", MFD_CLOEXEC);
    if (fd < 0) {
        return std::nullopt;
    }
    const std::string resource = "/printers/" + pathSegment(name) + ".ppd";
    std::optional<std::string> text;
    if (cupsGetFd(http.get(), resource.c_str(), fd) == HTTP_STATUS_OK &&
        lseek(fd, 0, SEEK_SET) == 0) {
        text.emplace();
        char buffer[8192];
        ssize_t n = 0;
        while ((n = read(fd, buffer, sizeof buffer)) > 0) {
            text->append(buffer, static_cast<std::size_t>(n));
        }
        if (n < 0) {
            text.reset();
        }
    }
    close(fd);
    return text;
}

std::variant<SpooledQueue, std::string> CupsSpooler::queue(const std::string& name) {
    const Connection http = connect();
    if (!http) {
        return lastError();
    }
    char uri[HTTP_MAX_URI];
    if (httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", 0,
                         "/printers/%s", name.c_str()) != HTTP_URI_STATUS_OK) {
        return std::string("the printer name does not make a spooler address");
    }
    ipp_t* request = ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri);
    static const char* const wanted[] = {"printer-state", "printer-state-reasons",
                                         "printer-is-accepting-jobs"};
    ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                  static_cast<int>(std::size(wanted)), nullptr, wanted);
    const Message response(cupsDoRequest(http.get(), request, "/"));
    if (!response || ippGetStatusCode(response.get()) > IPP_STATUS_OK_EVENTS_COMPLETE) {
        return lastError();
    }
    SpooledQueue queue;
    if (ipp_attribute_t* state = ippFindAttribute(response.get(), "printer-state", IPP_TAG_ENUM)) {
        queue.state = ippGetInteger(state, 0);
    }
    if (ipp_attribute_t* reasons =
            ippFindAttribute(response.get(), "printer-state-reasons", IPP_TAG_KEYWORD)) {
        queue.reasons = keywords(reasons);
    }
    if (ipp_attribute_t* accepting =
            ippFindAttribute(response.get(), "printer-is-accepting-jobs", IPP_TAG_BOOLEAN)) {
        queue.acceptingJobs = ippGetBoolean(accepting, 0) != 0;
    }
    queue.jobs = unfinishedJobs(http.get(), uri);
    return queue;
}

std::vector<SpooledPrinter> CupsSpooler::printers() {
    std::vector<SpooledPrinter> printers;
    const Connection http = connect();
    if (!http) {
        return printers;
    }
    ipp_t* request = ippNewRequest(IPP_OP_CUPS_GET_PRINTERS);
    static const char* const wanted[] = {"printer-name", "printer-make-and-model", "device-uri"};
    ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                  static_cast<int>(std::size(wanted)), nullptr, wanted);
    // cupsDoRequest takes the request and frees it.
    const Message response(cupsDoRequest(http.get(), request, "/"));
    if (!response || ippGetStatusCode(response.get()) > IPP_STATUS_OK_EVENTS_COMPLETE) {
        return printers;
    }
    // The response holds one attribute group per printer, the groups parted by separators.
    std::optional<SpooledPrinter> current;
    for (ipp_attribute_t* attribute = ippFirstAttribute(response.get()); attribute != nullptr;
         attribute = ippNextAttribute(response.get())) {
        const char* name = ippGetName(attribute);
        if (ippGetGroupTag(attribute) != IPP_TAG_PRINTER || name == nullptr) {
            if (current) {
                printers.push_back(std::move(*current));
                current.reset();
            }
            continue;
        }
        if (!current) {
            current.emplace();
        }
        const std::string_view key = name;
        if (key == "printer-name") {
            current->name = text(attribute);
        } else if (key == "printer-make-and-model") {
            current->driver = text(attribute);
        } else if (key == "device-uri") {
            current->port = text(attribute);
        }
    }
    if (current) {
        printers.push_back(std::move(*current));
    }
    return printers;
}

std::optional<std::string> CupsSpooler::defaultPrinter() {
    const Connection http = connect();
    if (!http) {
        return std::nullopt;
    }
    // Honours the user's own default (LPDEST, PRINTER, lpoptions) before the server's.
    const char* name = cupsGetDefault2(http.get());
    if (name == nullptr || *name == '\0') {
        return std::nullopt;
    }
    return replaceInvalidUtf8(name);
}

PrintSpooler& systemPrintSpooler() {
    static CupsSpooler spooler;
    return spooler;
}

} // namespace platform
