#include "core/hardware/printjob/cups_job.h"

#include <cups/cups.h>
#include <memory>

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

} // namespace

bool printerExists(const std::string& printer) {
    const std::unique_ptr<cups_dest_t, DestsFree> dest(
        cupsGetNamedDest(CUPS_HTTP_DEFAULT, printer.c_str(), nullptr));
    return dest != nullptr;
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
