#include "core/hardware/printjob/cups_job.h"

#include <cctype>
#include <cups/cups.h>
#include <memory>
#include <sys/mman.h>
#include <unistd.h>

namespace nativecore::hardware::printjob {
namespace {

struct DestsFree {
    void operator()(cups_dest_t* dest) const { cupsFreeDests(1, dest); }
};

std::string lastError() {
    const char* text = cupsLastErrorString();
    return text == nullptr || *text == '\0' ? std::string("the print spooler did not answer")
                                            : std::string(text);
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

bool printerExists(const std::string& printer) {
    const std::unique_ptr<cups_dest_t, DestsFree> dest(
        cupsGetNamedDest(CUPS_HTTP_DEFAULT, printer.c_str(), nullptr));
    return dest != nullptr;
}

std::optional<std::string> queuePpd(const std::string& printer) {
    // The PPD travels into memory only: no file name another user could guess or replace.
    const int fd = memfd_create("mivobox-ppd", MFD_CLOEXEC);
    if (fd < 0) {
        return std::nullopt;
    }
    const std::string resource = "/printers/" + pathSegment(printer) + ".ppd";
    std::optional<std::string> text;
    if (cupsGetFd(CUPS_HTTP_DEFAULT, resource.c_str(), fd) == HTTP_STATUS_OK &&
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

void submitPng(const std::string& printer, const std::string& title, const JobOptions& options,
               const std::vector<std::uint8_t>& png) {
    int count = 0;
    cups_option_t* list = nullptr;
    for (const auto& [name, value] : options) {
        count = cupsAddOption(name.c_str(), value.c_str(), count, &list);
    }
    const int job = cupsCreateJob(CUPS_HTTP_DEFAULT, printer.c_str(), title.c_str(), count, list);
    cupsFreeOptions(count, list);
    if (job == 0) {
        throw SpoolerError("the spooler refused the job: " + lastError());
    }
    if (cupsStartDocument(CUPS_HTTP_DEFAULT, printer.c_str(), job, title.c_str(), "image/png", 1) !=
        HTTP_STATUS_CONTINUE) {
        cupsCancelJob2(CUPS_HTTP_DEFAULT, printer.c_str(), job, 0);
        throw SpoolerError("the spooler refused the document: " + lastError());
    }
    if (cupsWriteRequestData(CUPS_HTTP_DEFAULT, reinterpret_cast<const char*>(png.data()),
                             png.size()) != HTTP_STATUS_CONTINUE) {
        cupsFinishDocument(CUPS_HTTP_DEFAULT, printer.c_str());
        cupsCancelJob2(CUPS_HTTP_DEFAULT, printer.c_str(), job, 0);
        throw SpoolerError("the document could not be sent: " + lastError());
    }
    if (cupsFinishDocument(CUPS_HTTP_DEFAULT, printer.c_str()) > IPP_STATUS_OK_EVENTS_COMPLETE) {
        throw SpoolerError("the spooler did not take the document: " + lastError());
    }
}

} // namespace nativecore::hardware::printjob
