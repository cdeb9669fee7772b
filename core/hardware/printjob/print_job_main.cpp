// mivobox-printjob: prints one image on one CUPS queue as one named job. On a DNP DS620 it also
// chooses the driver's 2-inch cut for this job, best effort: a cut that cannot be chosen prints
// with the driver's defaults, since a dropped print is worse than a wrongly cut one. Its standard
// output lines go into the native core's print log; a failure is reported on standard error
// with a non-zero exit code.
#include "core/hardware/file_bytes.h"
#include "core/hardware/image_codec.h"
#include "core/hardware/image_transforms.h"
#include "core/hardware/printjob/cups_job.h"
#include "core/hardware/printjob/cut_choice.h"
#include "core/hardware/printjob/print_job_request.h"
#include "platform/cups_spooler.h"

#include <algorithm>
#include <exception>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <variant>

namespace printjob = nativecore::hardware::printjob;
using namespace nativecore::hardware;

namespace {

constexpr int jobFailed = 1;
constexpr int usageFailed = 2;

// The driver's option and choice for this job, or why the cut is left to the driver.
std::optional<std::pair<std::string, std::string>>
chooseCut(const printjob::PrintJobRequest& request) {
    const auto chosen =
        printjob::chooseCut(request.dnpEnhancements, request.cutOption, request.cutPaper,
                            [&] { return platform::CupsSpooler().ppd(request.printer); });
    if (const auto* skipped = std::get_if<std::string>(&chosen)) {
        std::cout << "cutter-skip: " << *skipped << "\n";
        return std::nullopt;
    }
    const auto& cut = std::get<printjob::CutChoice>(chosen);
    return std::make_pair(cut.option, cut.choice);
}

// The header of an 8-bit RGB PNG that is not taller than wide, as the print's sharpened copy is:
// such a file is already what the page shows, and goes to the spooler as it is.
bool isUprightRgbPng(const std::vector<std::uint8_t>& bytes) {
    static constexpr std::uint8_t signature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    // Signature, then the first chunk: length, "IHDR", width, height, bit depth, colour type.
    if (bytes.size() < 33 ||
        !std::equal(std::begin(signature), std::end(signature), bytes.begin()) ||
        !std::equal(bytes.begin() + 12, bytes.begin() + 16, "IHDR")) {
        return false;
    }
    const auto bigEndian = [&](std::size_t at) {
        return std::uint32_t{bytes[at]} << 24 | std::uint32_t{bytes[at + 1]} << 16 |
               std::uint32_t{bytes[at + 2]} << 8 | std::uint32_t{bytes[at + 3]};
    };
    const std::uint32_t width = bigEndian(16);
    const std::uint32_t height = bigEndian(20);
    constexpr std::uint8_t rgb = 2;
    return width > 0 && height > 0 && height <= width && bytes[24] == 8 && bytes[25] == rgb;
}

// The picture as the page shows it: a portrait picture is turned a quarter turn clockwise so
// that it fills the landscape sheet; the spooler fits it to the page. Only a picture that needs
// the turn (or is no plain RGB PNG) is decoded and made anew: the rest is the file's own bytes.
std::vector<std::uint8_t> pageImage(const std::filesystem::path& path) {
    std::vector<std::uint8_t> bytes = readFileBytes(path);
    if (isUprightRgbPng(bytes)) {
        return bytes;
    }
    RasterImage image = toRgb(decodeImage(bytes));
    if (image.height > image.width) {
        image = orientUpright(std::move(image), 6, false);
    }
    // Sent to the spooler once and gone: made quickly rather than small.
    return encodePngRgb(image, PngEffort::fast);
}

void writeDryRun(const std::filesystem::path& folder, const printjob::PrintJobRequest& request,
                 const printjob::JobOptions& options, const std::vector<std::uint8_t>& png) {
    std::filesystem::create_directories(folder);
    std::ofstream page(folder / "page.png", std::ios::binary | std::ios::trunc);
    page.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    std::ofstream list(folder / "options.txt", std::ios::trunc);
    list << "printer=" << request.printer << "\n"
         << "title=" << request.document << "\n"
         << "document-format=image/png\n";
    for (const auto& [name, value] : options) {
        list << name << "=" << value << "\n";
    }
    if (!page || !list) {
        throw std::runtime_error("could not write the dry run to " + folder.string());
    }
}

} // namespace

int main(int argc, char** argv) {
    printjob::PrintJobRequest request;
    try {
        request = printjob::parsePrintJobRequest(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const printjob::UsageError& error) {
        std::cerr << "mivobox-printjob: " << error.what() << "\n";
        return usageFailed;
    }
    try {
        const auto cut = chooseCut(request);
        const std::vector<std::uint8_t> png = pageImage(request.image);
        if (!printjob::printerExists(request.printer)) {
            std::cerr << "Printer is not valid: " << request.printer << "\n";
            return jobFailed;
        }
        // Fitted whole onto the page, centred, with no margins of the filter's own.
        printjob::JobOptions options = {{"print-scaling", "fit"},
                                        {"page-left", "0"},
                                        {"page-right", "0"},
                                        {"page-top", "0"},
                                        {"page-bottom", "0"}};
        if (cut) {
            options.push_back(*cut);
            std::cout << "cutter=" << (request.cutPaper ? "CUT_2INCH" : "CUT_STANDARD") << "\n";
        }
        if (request.dryRun) {
            writeDryRun(*request.dryRun, request, options, png);
        } else {
            printjob::submitPng(request.printer, request.document, options, png);
        }
        std::cout << std::flush;
        return 0;
    } catch (const std::exception& error) {
        std::cout << std::flush;
        std::cerr << error.what() << "\n";
        return jobFailed;
    }
}
