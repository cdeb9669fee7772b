/*
 * Reaches CUPS through the functions that CupsLibrary::get hands out. When that gives null, a
 * lookup answers false while a submission throws the load error. A submission follows a fixed
 * order: collect the options, create the job, start its document, send the bytes, finish the
 * document. When starting or sending fails, the job already exists in the spooler and is cancelled
 * before SpoolerError is thrown.
 */
#include "core/hardware/printjob/cups_job.h"

#include "platform/cups_library.h"

#include <memory>

namespace nativecore::hardware::printjob {
namespace {

using platform::CupsLibrary;

// The free function comes from the loaded library, so the deleter carries its pointer. The count
// is 1 because cupsGetNamedDest returns a single destination.
struct DestsFree {
    decltype(&::cupsFreeDests) free;
    void operator()(cups_dest_t* dest) const { free(1, dest); }
};

std::string lastError(const CupsLibrary& cups) {
    const char* text = cups.cupsLastErrorString();
    return text == nullptr || *text == '\0' ? std::string("the print spooler did not answer")
                                            : std::string(text);
}

} // namespace

bool printerExists(const std::string& printer) {
    // Without the spooler's library no queue can be reached, so none exists for this program.
    const CupsLibrary* library = CupsLibrary::get();
    if (library == nullptr) {
        return false;
    }
    const CupsLibrary& cups = *library;
    const std::unique_ptr<cups_dest_t, DestsFree> dest(
        cups.cupsGetNamedDest(CUPS_HTTP_DEFAULT, printer.c_str(), nullptr),
        DestsFree{cups.cupsFreeDests});
    return dest != nullptr;
}

void submitPng(const std::string& printer, const std::string& title, const JobOptions& options,
               const std::vector<std::uint8_t>& png) {
    const CupsLibrary* library = CupsLibrary::get();
    if (library == nullptr) {
        throw SpoolerError(CupsLibrary::loadError());
    }
    const CupsLibrary& cups = *library;
    int count = 0;
    cups_option_t* list = nullptr;
    // cupsAddOption may move the array and returns the new count, so both go into the next call.
    // Without options they stay 0 and null.
    for (const auto& [name, value] : options) {
        count = cups.cupsAddOption(name.c_str(), value.c_str(), count, &list);
    }
    const int job =
        cups.cupsCreateJob(CUPS_HTTP_DEFAULT, printer.c_str(), title.c_str(), count, list);
    // The job request has been sent by now, so the options are released before either outcome is
    // handled.
    cups.cupsFreeOptions(count, list);
    if (job == 0) {
        throw SpoolerError("the spooler refused the job: " + lastError(cups));
    }
    if (cups.cupsStartDocument(CUPS_HTTP_DEFAULT, printer.c_str(), job, title.c_str(), "image/png",
                               1) != HTTP_STATUS_CONTINUE) {
        cups.cupsCancelJob2(CUPS_HTTP_DEFAULT, printer.c_str(), job, 0);
        throw SpoolerError("the spooler refused the document: " + lastError(cups));
    }
    if (cups.cupsWriteRequestData(CUPS_HTTP_DEFAULT, reinterpret_cast<const char*>(png.data()),
                                  png.size()) != HTTP_STATUS_CONTINUE) {
        cups.cupsFinishDocument(CUPS_HTTP_DEFAULT, printer.c_str());
        cups.cupsCancelJob2(CUPS_HTTP_DEFAULT, printer.c_str(), job, 0);
        throw SpoolerError("the document could not be sent: " + lastError(cups));
    }
    // IPP success codes end at this value, so a success with a remark, such as a substituted
    // attribute, also passes.
    if (cups.cupsFinishDocument(CUPS_HTTP_DEFAULT, printer.c_str()) >
        IPP_STATUS_OK_EVENTS_COMPLETE) {
        throw SpoolerError("the spooler did not take the document: " + lastError(cups));
    }
}

} // namespace nativecore::hardware::printjob
