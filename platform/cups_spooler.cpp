/*
 * Asks a CUPS server over HTTP and IPP for its printers, the default printer, one queue's state
 * with its unfinished jobs, and a printer's PPD text. Each query first gets the libcups function
 * table, then opens a connection through connect(), and copies what it needs out of the answer
 * before connection and response are released. Both are held by unique_ptrs whose deleters carry
 * the libcups function to call. Only queue() says why it failed; the other queries turn a failure
 * into an empty list or nullopt.
 */
#include "platform/cups_spooler.h"

#include "platform/cups_library.h"
#include "platform/utf8_text.h"

#include <cctype>
#include <memory>
#include <string_view>
#include <sys/mman.h>
#include <unistd.h>

namespace platform {
namespace {

// The deleters hold function pointers because libcups is opened at run time and its names cannot
// be linked. A Connection or Message that owns something must therefore be built together with its
// deleter, as connect() and message() do.
struct HttpClose {
    decltype(&::httpClose) close;
    void operator()(http_t* http) const { close(http); }
};
struct IppDelete {
    decltype(&::ippDelete) remove;
    void operator()(ipp_t* ipp) const { remove(ipp); }
};
using Connection = std::unique_ptr<http_t, HttpClose>;
using Message = std::unique_ptr<ipp_t, IppDelete>;

// libcups keeps the server name per thread and reads it once; forgetting it makes this thread
// read CUPS_SERVER and the client configuration again, as every call should.
Connection connect(const CupsLibrary& cups) {
    cups.cupsSetServer(nullptr);
    // Blocking mode with a 30000 ms limit on connecting, over IPv4 or IPv6. A failure gives a null
    // Connection, which callers test before using it.
    return Connection(cups.httpConnect2(cups.cupsServer(), cups.ippPort(), nullptr, AF_UNSPEC,
                                        cups.cupsEncryption(), 1, 30000, nullptr),
                      HttpClose{cups.httpClose});
}

// Takes ownership of a response. A null one, from a request that got no answer, is fine:
// unique_ptr does not call its deleter on null.
Message message(const CupsLibrary& cups, ipp_t* response) {
    return Message(response, IppDelete{cups.ippDelete});
}

// First value of the attribute. ippGetString gives null for an attribute that holds no strings,
// and building a std::string from null would be undefined, so that case becomes an empty text.
std::string text(const CupsLibrary& cups, ipp_attribute_t* attribute) {
    const char* value = cups.ippGetString(attribute, 0, nullptr);
    return value == nullptr ? std::string() : replaceInvalidUtf8(value);
}

// All string values of the attribute in their order, less "none", the IPP keyword for having no
// reason. A lone "none" thus gives an empty list, so callers can take an empty list to mean
// nothing to report.
std::vector<std::string> keywords(const CupsLibrary& cups, ipp_attribute_t* attribute) {
    std::vector<std::string> values;
    for (int i = 0; i < cups.ippGetCount(attribute); ++i) {
        const char* value = cups.ippGetString(attribute, i, nullptr);
        if (value != nullptr && std::string_view(value) != "none") {
            values.push_back(replaceInvalidUtf8(value));
        }
    }
    return values;
}

// libcups keeps its last error per thread, so this has to run on the thread of the failed call and
// before another libcups request there replaces the text.
std::string lastError(const CupsLibrary& cups) {
    const char* text = cups.cupsLastErrorString();
    return text == nullptr || *text == '\0' ? std::string("the print spooler did not answer")
                                            : replaceInvalidUtf8(text);
}

// Every attribute group of one tag in a response, one callback per group.
template <class Each>
void forEachGroup(const CupsLibrary& cups, ipp_t* response, ipp_tag_t tag, Each each) {
    // The attributes belong to the response and the vector is reused, so the callback must copy
    // what it wants to keep. It must not search or walk the same response either, since libcups
    // keeps one current position per message.
    std::vector<ipp_attribute_t*> group;
    for (ipp_attribute_t* attribute = cups.ippFirstAttribute(response);;
         attribute = cups.ippNextAttribute(response)) {
        if (attribute == nullptr || cups.ippGetGroupTag(attribute) != tag ||
            cups.ippGetName(attribute) == nullptr) {
            // A group ends at an attribute of another tag, at a nameless separator or at the end
            // of the response. With job-id, job-state, separator, job-id the callback runs twice,
            // with two attributes and then with one; the empty check keeps neighbouring separators
            // from making empty groups.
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

// Sends Get-Jobs for the printer at uri over the connection queue() already opened, and turns each
// job group of the answer into one SpooledJob. A failed request gives an empty list, so the
// queue's own state is still reported.
std::vector<SpooledJob> unfinishedJobs(const CupsLibrary& cups, http_t* http, const char* uri) {
    ipp_t* request = cups.ippNewRequest(IPP_OP_GET_JOBS);
    cups.ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri);
    cups.ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "which-jobs", nullptr,
                      "not-completed");
    static const char* const wanted[] = {"job-id", "job-state", "job-state-reasons"};
    cups.ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                       static_cast<int>(std::size(wanted)), nullptr, wanted);
    const Message response = message(cups, cups.cupsDoRequest(http, request, "/"));
    std::vector<SpooledJob> jobs;
    // The IPP success codes end at this one, so an answer such as "ok, but some attributes were
    // ignored" still counts as success.
    if (!response || cups.ippGetStatusCode(response.get()) > IPP_STATUS_OK_EVENTS_COMPLETE) {
        return jobs;
    }
    forEachGroup(cups, response.get(), IPP_TAG_JOB,
                 [&](const std::vector<ipp_attribute_t*>& group) {
                     SpooledJob job;
                     for (ipp_attribute_t* attribute : group) {
                         const std::string_view key = cups.ippGetName(attribute);
                         if (key == "job-state") {
                             job.state = cups.ippGetInteger(attribute, 0);
                         } else if (key == "job-state-reasons") {
                             job.reasons = keywords(cups, attribute);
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
        // Unsigned, because a byte such as 0xC3 is negative where char is signed: std::isalnum
        // would be undefined for it, and the shift below would index before the table. "Booth 1/A"
        // becomes "Booth%201%2FA".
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

// Fetches the PPD over HTTP into an anonymous memory file and reads it back. A missing library, a
// refused connection, an unknown printer and a read error all give nullopt.
std::optional<std::string> CupsSpooler::ppd(const std::string& name) {
    const CupsLibrary* library = CupsLibrary::get();
    if (library == nullptr) {
        return std::nullopt;
    }
    const CupsLibrary& cups = *library;
    const Connection http = connect(cups);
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
    // cupsGetFd leaves the file offset behind the last byte it wrote; without going back to the
    // start the read below would find nothing.
    if (cups.cupsGetFd(http.get(), resource.c_str(), fd) == HTTP_STATUS_OK &&
        lseek(fd, 0, SEEK_SET) == 0) {
        text.emplace();
        char buffer[8192];
        ssize_t n = 0;
        while ((n = read(fd, buffer, sizeof buffer)) > 0) {
            text->append(buffer, static_cast<std::size_t>(n));
        }
        // A read error drops what was gathered, so that a cut-off PPD is not taken for a whole
        // one.
        if (n < 0) {
            text.reset();
        }
    }
    close(fd);
    return text;
}

// Gives the queue's state and jobs, or the text of the error. The first request asks for the
// printer's attributes, the second, in unfinishedJobs(), for its jobs over the same connection and
// address.
std::variant<SpooledQueue, std::string> CupsSpooler::queue(const std::string& name) {
    const CupsLibrary* library = CupsLibrary::get();
    if (library == nullptr) {
        return CupsLibrary::loadError();
    }
    const CupsLibrary& cups = *library;
    const Connection http = connect(cups);
    if (!http) {
        return lastError(cups);
    }
    char uri[HTTP_MAX_URI];
    if (cups.httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", 0,
                              "/printers/%s", name.c_str()) != HTTP_URI_STATUS_OK) {
        return std::string("the printer name does not make a spooler address");
    }
    ipp_t* request = cups.ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
    cups.ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri);
    static const char* const wanted[] = {"printer-state", "printer-state-reasons",
                                         "printer-is-accepting-jobs"};
    cups.ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                       static_cast<int>(std::size(wanted)), nullptr, wanted);
    const Message response = message(cups, cups.cupsDoRequest(http.get(), request, "/"));
    if (!response || cups.ippGetStatusCode(response.get()) > IPP_STATUS_OK_EVENTS_COMPLETE) {
        return lastError(cups);
    }
    SpooledQueue queue;
    // Each lookup names the value type it expects, so an attribute that is absent or of another
    // type is not found and the field keeps its default.
    if (ipp_attribute_t* state =
            cups.ippFindAttribute(response.get(), "printer-state", IPP_TAG_ENUM)) {
        queue.state = cups.ippGetInteger(state, 0);
    }
    if (ipp_attribute_t* reasons =
            cups.ippFindAttribute(response.get(), "printer-state-reasons", IPP_TAG_KEYWORD)) {
        queue.reasons = keywords(cups, reasons);
    }
    if (ipp_attribute_t* accepting =
            cups.ippFindAttribute(response.get(), "printer-is-accepting-jobs", IPP_TAG_BOOLEAN)) {
        queue.acceptingJobs = cups.ippGetBoolean(accepting, 0) != 0;
    }
    queue.jobs = unfinishedJobs(cups, http.get(), uri);
    return queue;
}

// Builds the list from one CUPS-Get-Printers request. An empty result can mean that there are no
// printers or that the spooler could not be asked.
std::vector<SpooledPrinter> CupsSpooler::printers() {
    std::vector<SpooledPrinter> printers;
    const CupsLibrary* library = CupsLibrary::get();
    if (library == nullptr) {
        return printers;
    }
    const CupsLibrary& cups = *library;
    const Connection http = connect(cups);
    if (!http) {
        return printers;
    }
    ipp_t* request = cups.ippNewRequest(IPP_OP_CUPS_GET_PRINTERS);
    static const char* const wanted[] = {"printer-name", "printer-make-and-model", "device-uri"};
    cups.ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                       static_cast<int>(std::size(wanted)), nullptr, wanted);
    // cupsDoRequest takes the request and frees it.
    const Message response = message(cups, cups.cupsDoRequest(http.get(), request, "/"));
    if (!response || cups.ippGetStatusCode(response.get()) > IPP_STATUS_OK_EVENTS_COMPLETE) {
        return printers;
    }
    // The response holds one attribute group per printer, the groups parted by separators.
    std::optional<SpooledPrinter> current;
    for (ipp_attribute_t* attribute = cups.ippFirstAttribute(response.get()); attribute != nullptr;
         attribute = cups.ippNextAttribute(response.get())) {
        const char* name = cups.ippGetName(attribute);
        if (cups.ippGetGroupTag(attribute) != IPP_TAG_PRINTER || name == nullptr) {
            // The reset matters: moving the value out leaves the optional engaged, and the next
            // printer's attributes would otherwise land in the moved-from entry.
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
            current->name = text(cups, attribute);
        } else if (key == "printer-make-and-model") {
            current->driver = text(cups, attribute);
        } else if (key == "device-uri") {
            current->port = text(cups, attribute);
        }
    }
    // The last group may end with the response and no separator after it, so its printer is added
    // here.
    if (current) {
        printers.push_back(std::move(*current));
    }
    return printers;
}

std::optional<std::string> CupsSpooler::defaultPrinter() {
    const CupsLibrary* library = CupsLibrary::get();
    if (library == nullptr) {
        return std::nullopt;
    }
    const CupsLibrary& cups = *library;
    const Connection http = connect(cups);
    if (!http) {
        return std::nullopt;
    }
    // Honours the user's own default (LPDEST, PRINTER, lpoptions) before the server's.
    const char* name = cups.cupsGetDefault2(http.get());
    // The name lies in storage libcups owns, so it is not freed here.
    if (name == nullptr || *name == '\0') {
        return std::nullopt;
    }
    return replaceInvalidUtf8(name);
}

// Built on the first call, which the language makes thread-safe for a local static. CupsSpooler
// adds no data members, so callers on several threads share nothing through it.
PrintSpooler& systemPrintSpooler() {
    static CupsSpooler spooler;
    return spooler;
}

} // namespace platform
