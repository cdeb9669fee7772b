#include "platform/cups_spooler.h"

#include "platform/utf8_text.h"

#include <cups/cups.h>
#include <memory>
#include <string_view>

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

} // namespace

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
