/*
 * Builds a zip archive in a byte array by giving minizip a set of file callbacks that work on
 * memory instead of a disk file. encodeStoredZip() puts a MemoryFile on its stack and passes it as
 * the opaque pointer; openMemory() hands it back as the stream, and the other callbacks share its
 * bytes and position. Each entry is opened, written and finished in turn, and zipClose() then adds
 * the central directory, so the bytes are a complete archive only after that call.
 */
#include "app/design/stored_zip.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <string>
#include <zip.h>

namespace mivo::design {

namespace {

// General-purpose flag bit 11: names and comments are UTF-8.
constexpr uLong kUtf8NameFlag = 1u << 11;
// "Version made by": host system 3 (Unix), so that readers take the external attributes' upper
// half as a Unix mode; zip format version 2.0.
constexpr uLong kMadeByUnix = (3u << 8) | 20u;
// Octal: read and write for the owner, read for everybody else.
constexpr uLong kUnixMode0644 = 0644u;

// The archive in memory, seen by minizip as a seekable file.
struct MemoryFile {
    QByteArray bytes;
    ZPOS64_T position = 0;
};

voidpf ZCALLBACK openMemory(voidpf opaque, const void*, int) {
    return opaque;
}

// Gives a short count at the end: with 100 bytes held and position 90, a request for 20 copies 10.
// The position is tested first because the unsigned subtraction would wrap if it lay past the end.
uLong ZCALLBACK readMemory(voidpf, voidpf stream, void* buffer, uLong size) {
    auto* file = static_cast<MemoryFile*>(stream);
    const auto length = static_cast<ZPOS64_T>(file->bytes.size());
    if (file->position >= length) {
        return 0;
    }
    const uLong count = static_cast<uLong>(std::min<ZPOS64_T>(size, length - file->position));
    std::memcpy(buffer, file->bytes.constData() + file->position, count);
    file->position += count;
    return count;
}

// Overwrites or extends, as minizip goes back to fill in an entry's CRC and sizes once its data is
// written. With 100 bytes held, 12 bytes written at position 14 leave the length at 100. A count
// smaller than asked tells minizip that the write failed.
uLong ZCALLBACK writeMemory(voidpf, voidpf stream, const void* buffer, uLong size) {
    auto* file = static_cast<MemoryFile*>(stream);
    const ZPOS64_T end = file->position + size;
    if (end > static_cast<ZPOS64_T>(std::numeric_limits<qsizetype>::max())) {
        return 0;
    }
    if (end > static_cast<ZPOS64_T>(file->bytes.size())) {
        file->bytes.resize(static_cast<qsizetype>(end));
    }
    std::memcpy(file->bytes.data() + file->position, buffer, size);
    file->position = end;
    return size;
}

ZPOS64_T ZCALLBACK tellMemory(voidpf, voidpf stream) {
    return static_cast<MemoryFile*>(stream)->position;
}

// Returns 0 for success, as fseek does; an unknown origin leaves the position alone.
long ZCALLBACK seekMemory(voidpf, voidpf stream, ZPOS64_T offset, int origin) {
    auto* file = static_cast<MemoryFile*>(stream);
    ZPOS64_T base = 0;
    switch (origin) {
    case ZLIB_FILEFUNC_SEEK_SET:
        break;
    case ZLIB_FILEFUNC_SEEK_CUR:
        base = file->position;
        break;
    case ZLIB_FILEFUNC_SEEK_END:
        base = static_cast<ZPOS64_T>(file->bytes.size());
        break;
    default:
        return -1;
    }
    file->position = base + offset;
    return 0;
}

// Nothing to release: the MemoryFile belongs to encodeStoredZip(), which still reads its bytes
// after the close.
int ZCALLBACK closeMemory(voidpf, voidpf) {
    return 0;
}
int ZCALLBACK memoryError(voidpf, voidpf) {
    return 0;
}

tm_zip zipTime(const QDateTime& modified) {
    const QDateTime local = modified.toLocalTime();
    tm_zip time{};
    time.tm_sec = static_cast<uInt>(local.time().second());
    time.tm_min = static_cast<uInt>(local.time().minute());
    time.tm_hour = static_cast<uInt>(local.time().hour());
    time.tm_mday = static_cast<uInt>(local.date().day());
    // tm_mon counts from 0 while QDate counts from 1, so March is 2 here. The year goes in whole,
    // which minizip accepts.
    time.tm_mon = static_cast<uInt>(local.date().month() - 1);
    time.tm_year = static_cast<uInt>(local.date().year());
    return time;
}

// Turns a minizip result into an exception: -1 for step "write" and name "a.jpg" reads "zip writer
// failed to write a.jpg (-1)".
void check(int result, const char* step, const QString& name) {
    if (result != ZIP_OK) {
        throw std::runtime_error(std::string("zip writer failed to ") + step + " " +
                                 name.toStdString() + " (" + std::to_string(result) + ")");
    }
}

} // namespace

QByteArray encodeStoredZip(const std::vector<StoredZipEntry>& entries, const QDateTime& modified) {
    MemoryFile file;
    zlib_filefunc64_def io{};
    io.zopen64_file = openMemory;
    io.zread_file = readMemory;
    io.zwrite_file = writeMemory;
    io.ztell64_file = tellMemory;
    io.zseek64_file = seekMemory;
    io.zclose_file = closeMemory;
    io.zerror_file = memoryError;
    io.opaque = &file;

    zipFile zip = zipOpen2_64("memory", APPEND_STATUS_CREATE, nullptr, &io);
    if (zip == nullptr) {
        throw std::runtime_error("zip writer failed to start the archive");
    }
    // Shared by all entries. The zeroed dosDate makes minizip take the time from tmz_date.
    zip_fileinfo info{};
    info.tmz_date = zipTime(modified);
    info.external_fa = kUnixMode0644 << 16;
    try {
        for (const StoredZipEntry& entry : entries) {
            const QByteArray name = entry.name.toUtf8();
            const auto size = static_cast<std::uint64_t>(entry.content.size());
            // A size of 4294967295 or more does not fit the plain 32-bit fields, as that value
            // itself marks a zip64 entry.
            const int zip64 = size >= 0xffffffffu ? 1 : 0;
            check(zipOpenNewFileInZip4_64(zip, name.constData(), &info, nullptr, 0, nullptr, 0,
                                          nullptr, 0, 0, 0, 0, 0, 0, nullptr, 0, kMadeByUnix,
                                          kUtf8NameFlag, zip64),
                  "add", entry.name);
            // minizip takes at most an unsigned int per call.
            qsizetype offset = 0;
            // 3000000000 bytes go out as 2147483647 and then 852516353. Empty content skips the
            // loop and still gives an entry.
            while (offset < entry.content.size()) {
                const auto chunk = static_cast<unsigned>(std::min<qsizetype>(
                    entry.content.size() - offset, std::numeric_limits<int>::max()));
                check(zipWriteInFileInZip(zip, entry.content.constData() + offset, chunk), "write",
                      entry.name);
                offset += chunk;
            }
            check(zipCloseFileInZip(zip), "finish", entry.name);
        }
    } catch (...) {
        // Frees the writer's state; its result is ignored so that the first error is the one
        // reported.
        zipClose(zip, nullptr);
        throw;
    }
    // Outside the try block, so that a failing close is not followed by a second one on a freed
    // handle.
    check(zipClose(zip, nullptr), "close", QStringLiteral("the archive"));
    return file.bytes;
}

} // namespace mivo::design
