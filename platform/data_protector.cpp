/*
 * Seals and opens small texts with AES-256-GCM and reads and writes files only the user may use.
 * protect() and unprotect() both read the key through loadKey() on every call, so nothing is
 * cached and a changed key file counts at once. Only protect() lets loadKey() make a missing key.
 * Cipher, key and format failures come out as ProtectionError, while failures to create or write a
 * file come out as std::system_error, also from protect() when it has to make the key.
 */
#include "platform/data_protector.h"

#include "platform/crypto_library.h"
#include "platform/replace_state_file.h"

#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <random>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace platform {
namespace {

// 32 bytes are the key size of AES-256. Nonce and tag sizes are part of the stored form: with the
// 20-byte magic they add 48 bytes, so a 16-byte text is stored as 64. Changing them makes existing
// texts unreadable.
constexpr std::size_t kKeyBytes = 32;
constexpr std::size_t kNonceBytes = 12;
constexpr std::size_t kTagBytes = 16;

[[noreturn]] void throwErrno(int error, const std::string& what) {
    throw std::system_error(error, std::generic_category(), what);
}

// The cipher library, whose absence is one more reason a text cannot be protected or opened.
const CryptoLibrary& cipherLibrary() {
    try {
        return CryptoLibrary::get();
    } catch (const std::runtime_error& failure) {
        throw ProtectionError(failure.what());
    }
}

struct CipherContextFree {
    // A context exists only after the library was loaded, so this get() finds it loaded already.
    // unique_ptr does not call the deleter for a null context.
    void operator()(EVP_CIPHER_CTX* context) const {
        CryptoLibrary::get().EVP_CIPHER_CTX_free(context);
    }
};
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, CipherContextFree>;

CipherContext newContext(const CryptoLibrary& ssl) {
    CipherContext context(ssl.EVP_CIPHER_CTX_new());
    if (!context) {
        throw ProtectionError("the cipher library cannot start");
    }
    return context;
}

const unsigned char* bytes(std::string_view text) {
    return reinterpret_cast<const unsigned char*>(text.data());
}
unsigned char* bytes(std::string& text) {
    return reinterpret_cast<unsigned char*>(text.data());
}

void createFolders(const std::filesystem::path& folder) {
    // A bare file name has an empty parent path; there is nothing to create then, and
    // create_directories would report an error for it.
    if (folder.empty()) {
        return;
    }
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) {
        throw std::system_error(error, "cannot create " + folder.string());
    }
}

// Writes all of data to fd; false with errno set when it cannot.
bool writeAll(int fd, std::string_view data) {
    while (!data.empty()) {
        const ssize_t written = ::write(fd, data.data(), data.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        // write may take only part of the data; the loop goes on with the rest.
        data.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

// Two random numbers in decimal, to keep writers of the same file from choosing the same temporary
// name.
std::string randomSuffix() {
    std::random_device device;
    return std::to_string(device()) + std::to_string(device());
}

} // namespace

DataProtector::DataProtector(std::filesystem::path keyFile) : keyFile_(std::move(keyFile)) {}

std::filesystem::path DataProtector::defaultKeyFile(const KnownFolders& folders) {
    return folders.roamingAppData() / "Mivobox" / "data-protection.key";
}

bool DataProtector::isProtected(std::string_view data) {
    // substr stops at the end of a shorter text, so input shorter than the magic, even empty
    // input, compares unequal and does not throw.
    return data.substr(0, kProtectedMagic.size()) == kProtectedMagic;
}

// Returns the 32 key bytes from the file. When the file does not exist and create is set, it draws
// a random key, stores it and returns it.
std::string DataProtector::loadKey(bool create) const {
    std::string key;
    try {
        key = readWholeFile(keyFile_);
    } catch (const std::system_error& failure) {
        // Only a file that does not exist may lead to a new key. On another error, such as a
        // denied read, a key may well be there, and texts sealed under it would not open with a
        // new one.
        if (failure.code() != std::errc::no_such_file_or_directory || !create) {
            throw ProtectionError("the protection key " + keyFile_.string() +
                                  " cannot be read: " + failure.code().message());
        }
        key.resize(kKeyBytes);
        if (cipherLibrary().RAND_bytes(bytes(key), static_cast<int>(key.size())) != 1) {
            throw ProtectionError("no random key could be made");
        }
        createFolders(keyFile_.parent_path());
        // O_EXCL: when another process made the key first, its key is the one to use.
        const int fd = ::open(keyFile_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST) {
                // With create false the second call cannot come back to this branch, so the
                // recursion ends after one step.
                return loadKey(false);
            }
            throwErrno(errno, "cannot create " + keyFile_.string());
        }
        // fsync comes before the key is used, so that a text is not sealed under a key that a
        // power cut could still lose.
        const bool written = writeAll(fd, key) && ::fsync(fd) == 0;
        // Saved before close and unlink, which may change errno.
        const int error = errno;
        ::close(fd);
        // A partly written key must not stay behind: later calls would find the file and refuse it
        // as damaged.
        if (!written) {
            ::unlink(keyFile_.c_str());
            throwErrno(error != 0 ? error : EIO, "cannot write " + keyFile_.string());
        }
        return key;
    }
    if (key.size() != kKeyBytes) {
        throw ProtectionError("the protection key " + keyFile_.string() + " is damaged");
    }
    return key;
}

// Returns magic, nonce, cipher text and tag in one string. The library is fetched before the key,
// so that a missing library does not leave a new key file behind.
std::string DataProtector::protect(std::string_view plain) const {
    const CryptoLibrary& ssl = cipherLibrary();
    const std::string key = loadKey(true);
    std::string out(kProtectedMagic);
    std::string nonce(kNonceBytes, '\0');
    // A fresh nonce for each text: GCM loses its protection when a nonce is used twice under one
    // key.
    if (ssl.RAND_bytes(bytes(nonce), static_cast<int>(nonce.size())) != 1) {
        throw ProtectionError("no random nonce could be made");
    }
    out += nonce;
    const CipherContext context = newContext(ssl);
    std::string cipher(plain.size(), '\0');
    int length = 0;
    int tail = 0;
    std::string tag(kTagBytes, '\0');
    // The order is fixed: cipher, nonce length, then key and nonce, then the magic, then the text.
    // An update without an output buffer takes the magic as authenticated data only; it sets
    // length to 20, which the next update overwrites with the count of cipher bytes. The tag
    // exists only after the final step. The || chain stops at the first call that fails.
    if (ssl.EVP_EncryptInit_ex(context.get(), ssl.EVP_aes_256_gcm(), nullptr, nullptr, nullptr) !=
            1 ||
        ssl.EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_IVLEN, kNonceBytes, nullptr) != 1 ||
        ssl.EVP_EncryptInit_ex(context.get(), nullptr, nullptr, bytes(key), bytes(nonce)) != 1 ||
        ssl.EVP_EncryptUpdate(context.get(), nullptr, &length, bytes(kProtectedMagic),
                              static_cast<int>(kProtectedMagic.size())) != 1 ||
        ssl.EVP_EncryptUpdate(context.get(), bytes(cipher), &length, bytes(plain),
                              static_cast<int>(plain.size())) != 1 ||
        ssl.EVP_EncryptFinal_ex(context.get(), bytes(cipher) + length, &tail) != 1 ||
        ssl.EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_GET_TAG, kTagBytes, tag.data()) != 1) {
        throw ProtectionError("the text could not be protected");
    }
    cipher.resize(static_cast<std::size_t>(length + tail));
    out += cipher;
    out += tag;
    return out;
}

std::string DataProtector::unprotect(std::string_view data) const {
    // The length check keeps the cuts below in range. Exactly 48 bytes is the shortest valid form,
    // that of an empty text.
    if (!isProtected(data) || data.size() < kProtectedMagic.size() + kNonceBytes + kTagBytes) {
        throw ProtectionError("the text is not in the protected form");
    }
    const CryptoLibrary& ssl = cipherLibrary();
    const std::string key = loadKey(false);
    const std::string_view nonce = data.substr(kProtectedMagic.size(), kNonceBytes);
    const std::string_view body = data.substr(kProtectedMagic.size() + kNonceBytes);
    // In a 64-byte form the body is the last 32 bytes: 16 of cipher text, then 16 of tag.
    const std::string_view cipher = body.substr(0, body.size() - kTagBytes);
    // A copy, because the control call takes a pointer to writable memory.
    std::string tag(body.substr(body.size() - kTagBytes));
    const CipherContext context = newContext(ssl);
    std::string plain(cipher.size(), '\0');
    int length = 0;
    int tail = 0;
    // Mirrors the calls in protect(), except that the tag is set before the final step, which
    // compares it. The updates have already filled plain by then, so its content counts only once
    // the whole chain has succeeded.
    const bool ok =
        ssl.EVP_DecryptInit_ex(context.get(), ssl.EVP_aes_256_gcm(), nullptr, nullptr, nullptr) ==
            1 &&
        ssl.EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_IVLEN, kNonceBytes, nullptr) == 1 &&
        ssl.EVP_DecryptInit_ex(context.get(), nullptr, nullptr, bytes(key), bytes(nonce)) == 1 &&
        ssl.EVP_DecryptUpdate(context.get(), nullptr, &length, bytes(kProtectedMagic),
                              static_cast<int>(kProtectedMagic.size())) == 1 &&
        ssl.EVP_DecryptUpdate(context.get(), bytes(plain), &length, bytes(cipher),
                              static_cast<int>(cipher.size())) == 1 &&
        ssl.EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_TAG, kTagBytes, tag.data()) == 1 &&
        ssl.EVP_DecryptFinal_ex(context.get(), bytes(plain) + length, &tail) == 1;
    if (!ok) {
        throw ProtectionError("the protected text does not open with this user's key (another "
                              "key, or the text was changed)");
    }
    plain.resize(static_cast<std::size_t>(length + tail));
    return plain;
}

void writePrivateFile(const std::filesystem::path& file, std::string_view data) {
    createFolders(file.parent_path());
    try {
        // The temporary name only adds to the file's own, as in session.json.new-123, so both lie
        // in one folder and so on one file system, which an atomic rename needs.
        replaceStateFile(file, data,
                         {.mode = 0600,
                          .temporary = file.string() + ".new-" + randomSuffix(),
                          .exclusive = true});
    } catch (const std::system_error& error) {
        throwErrno(error.code().value(), "cannot write " + file.string());
    }
}

std::string readWholeFile(const std::filesystem::path& file) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        throwErrno(errno, "cannot read " + file.string());
    }
    std::string content;
    char buffer[8192];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        // A signal may interrupt the read before data arrives; that is no failure, and the read is
        // tried again. Zero bytes mark the end of the file.
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            const int error = errno;
            ::close(fd);
            throwErrno(error, "cannot read " + file.string());
        }
        if (got == 0) {
            break;
        }
        content.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(fd);
    return content;
}

} // namespace platform
