/*
 * Turns a photo file into a sharpened temporary PNG for printing. The pixels are decoded, brought
 * to RGB, blurred in two integer passes and compared sample by sample with the blurred copy. The
 * passes are split into bands of rows, and each band writes only its own rows, so the bands need
 * no locking. Failures in any step travel as exceptions up to sharpen_for_print, which turns them
 * into text.
 */
#include "core/hardware/print_sharpening.h"

#include "core/hardware/file_bytes.h"
#include "core/hardware/image_codec.h"
#include "core/hardware/image_transforms.h"
#include "core/hardware/parallel_rows.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <exception>
#include <fcntl.h>
#include <system_error>
#include <unistd.h>

namespace nativecore::hardware {
namespace {

// exp(-x^2 / 1.28) for x = -1, 0, 1, normalised, in thousandths: the arithmetic stays exact.
constexpr int sideWeight = 239;
constexpr int centreWeight = 522;
// Since 239 + 522 + 239 is exactly 1000, dividing by the sum leaves a flat area at its old value.
constexpr int weightSum = 2 * sideWeight + centreWeight; // 1000
// A thread's least share of a pass: fewer rows are not worth a thread.
constexpr std::uint32_t kRowsPerThread = 64;

// Counts every temporary copy of this process, so that concurrent prints never share a name.
std::atomic<std::uint64_t> temporaryCopies{0};

// Part of the file name: it keeps a process that got a reused process id away from files left by
// an earlier one. A clock before 1970 gives 0, and the counter still tells the copies of one
// process apart.
std::uint64_t nanosSinceEpoch() {
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                        std::chrono::system_clock::now().time_since_epoch())
                        .count();
    return ns < 0 ? 0 : static_cast<std::uint64_t>(ns);
}

// Creates the file or throws. O_EXCL makes an existing name an error, and each failure after the
// open removes the file, so no partial image stays behind.
void writeNewFile(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        throw std::system_error(errno, std::generic_category(),
                                "could not create " + path.string());
    }
    std::size_t done = 0;
    while (done < bytes.size()) {
        // One write may take fewer bytes than offered, so the loop goes on from the count already
        // written.
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // A result of 0 sets no errno and would loop forever, so it is reported as an I/O error.
        // errno is saved first because close and unlink may overwrite it.
        if (n <= 0) {
            const int error = n < 0 ? errno : EIO;
            ::close(fd);
            ::unlink(path.c_str());
            throw std::system_error(error, std::generic_category(),
                                    "could not write " + path.string());
        }
        done += static_cast<std::size_t>(n);
    }
    // Some file systems report a delayed write error only on close, so a failure here counts as a
    // failed write.
    if (::close(fd) != 0) {
        const int error = errno;
        ::unlink(path.c_str());
        throw std::system_error(error, std::generic_category(), "could not write " + path.string());
    }
}

} // namespace

std::uint8_t unsharpSample(std::uint8_t source, std::uint8_t blurred) {
    const int d = int{source} - int{blurred};
    if (d >= -2 && d <= 2) {
        return source;
    }
    // source + 0.35 d in hundredths, and the whole sum rounded half away from zero: rounding
    // 0.35 d alone would send a negative half step (118 over 128 is 114.5) the wrong way.
    const int hundredths = 100 * int{source} + 35 * d;
    // Integer division cuts towards zero, so the half must carry the sign of the sum. Source 100
    // over blurred 97 gives 10105, then 10155 / 100 = 101. Source 0 over 255 gives -8925, then
    // -89, which the clamp brings to 0.
    const int rounded = (hundredths + (hundredths < 0 ? -50 : 50)) / 100;
    return static_cast<std::uint8_t>(std::clamp(rounded, 0, 255));
}

RasterImage gaussianBlurForSharpening(const RasterImage& image) {
    const std::uint32_t w = image.width;
    const std::uint32_t h = image.height;
    const int c = image.channels;
    RasterImage blurred(w, h, c);
    if (w == 0 || h == 0) {
        return blurred;
    }
    const std::size_t rowSamples = image.rowBytes();
    // The horizontal pass of every row, in thousandths. Each pass's rows are independent: the
    // print is waiting, so they are shared out among the processors.
    std::vector<std::uint32_t> horizontal(rowSamples * h);
    parallelRows(h, kRowsPerThread, [&](std::uint32_t begin, std::uint32_t end) {
        for (std::uint32_t y = begin; y < end; ++y) {
            const std::uint8_t* row = image.row(y);
            std::uint32_t* out = horizontal.data() + y * rowSamples;
            for (std::uint32_t x = 0; x < w; ++x) {
                // The edge is tested before subtracting: x is unsigned, and 0 - 1 would wrap to a
                // huge index.
                const std::uint32_t left = x == 0 ? 0 : x - 1;
                const std::uint32_t right = x + 1 == w ? x : x + 1;
                for (int k = 0; k < c; ++k) {
                    // Kept unrounded, at most 255 * 1000 = 255000, so that rounding happens once,
                    // after the second pass.
                    out[x * c + k] = sideWeight * row[left * c + k] +
                                     centreWeight * row[x * c + k] +
                                     sideWeight * row[right * c + k];
                }
            }
        }
    });
    constexpr std::uint32_t scale = weightSum * weightSum;
    // Needs the first pass finished for all rows: the rows above and below may belong to another
    // band.
    parallelRows(h, kRowsPerThread, [&](std::uint32_t begin, std::uint32_t end) {
        for (std::uint32_t y = begin; y < end; ++y) {
            const std::uint32_t* up = horizontal.data() + (y == 0 ? 0 : y - 1) * rowSamples;
            const std::uint32_t* mid = horizontal.data() + y * rowSamples;
            const std::uint32_t* down = horizontal.data() + (y + 1 == h ? y : y + 1) * rowSamples;
            std::uint8_t* out = blurred.row(y);
            for (std::size_t i = 0; i < rowSamples; ++i) {
                const std::uint32_t sum =
                    sideWeight * up[i] + centreWeight * mid[i] + sideWeight * down[i];
                // The sum is at most 255 * 1000000, which fits 32 bits even with the half added.
                // For example 99500000 becomes 100000000 / 1000000 = 100.
                out[i] = static_cast<std::uint8_t>((sum + scale / 2) / scale);
            }
        }
    });
    return blurred;
}

RasterImage unsharpMask(const RasterImage& image) {
    // The blurred picture is also the output buffer. That works because each sample depends only
    // on the source and blurred values at its own index, so overwriting it disturbs no other.
    RasterImage result = gaussianBlurForSharpening(image);
    const std::size_t rowSamples = image.rowBytes();
    parallelRows(image.height, kRowsPerThread, [&](std::uint32_t begin, std::uint32_t end) {
        for (std::size_t i = begin * rowSamples; i < end * rowSamples; ++i) {
            result.pixels[i] = unsharpSample(image.pixels[i], result.pixels[i]);
        }
    });
    return result;
}

std::filesystem::path systemTempFolder(const platform::KnownFolders& folders) {
    // The folder is not checked here; one that does not exist shows up as a failed create in
    // writeNewFile.
    if (auto folder = folders.variable("TMPDIR")) {
        return *folder;
    }
    return "/tmp";
}

std::variant<std::filesystem::path, std::string>
sharpen_for_print(const std::filesystem::path& path, const platform::KnownFolders& folders) {
    try {
        const std::vector<std::uint8_t> bytes = readFileBytes(path);
        const RasterImage sharpened = unsharpMask(toRgb(decodeImage(bytes)));
        // The copy lives for one print and is read once: the spooler takes it as it is.
        const std::vector<std::uint8_t> png = encodePngRgb(sharpened, PngEffort::fast);
        // The process id separates processes, the time separates runs and the counter separates
        // threads that read the same time.
        const std::string name = "mivobox-print-" + std::to_string(::getpid()) + "-" +
                                 std::to_string(nanosSinceEpoch()) + "-" +
                                 std::to_string(temporaryCopies.fetch_add(1)) + ".png";
        const std::filesystem::path target = systemTempFolder(folders) / name;
        writeNewFile(target, png);
        return target;
    } catch (const std::exception& error) {
        // The caller treats the text as a reason to print the original, so an unreadable image or
        // a full disk does not end the print.
        return std::string(error.what());
    }
}

} // namespace nativecore::hardware
