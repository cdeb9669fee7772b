/*
 * Loads libcrypto at run time and fills a table with the addresses of the functions the program
 * uses. Loading happens once, on the first get(), and its outcome is kept, so a failed load is
 * reported again on later calls and not retried.
 */
#include "platform/crypto_library.h"

#include "platform/loaded_library.h"

#include <stdexcept>

namespace platform {
namespace {

// The file of OpenSSL 3, the version these functions are declared for.
constexpr char kLibraryName[] = "libcrypto.so.3";
static_assert(OPENSSL_VERSION_MAJOR == 3, "libcrypto.so.3 is OpenSSL 3");

// The members are initialised in this order, so the library is open before the constructor body
// looks up names in it. The chain stops at the first name that cannot be resolved and leaves
// complete false.
struct Loaded {
    LoadedLibrary library{kLibraryName};
    CryptoLibrary table{};
    bool complete = false;

    Loaded() {
        auto& t = table;
        complete = library.resolve("CRYPTO_memcmp", t.CRYPTO_memcmp) &&
                   library.resolve("EVP_CIPHER_CTX_ctrl", t.EVP_CIPHER_CTX_ctrl) &&
                   library.resolve("EVP_CIPHER_CTX_free", t.EVP_CIPHER_CTX_free) &&
                   library.resolve("EVP_CIPHER_CTX_new", t.EVP_CIPHER_CTX_new) &&
                   library.resolve("EVP_DecryptFinal_ex", t.EVP_DecryptFinal_ex) &&
                   library.resolve("EVP_DecryptInit_ex", t.EVP_DecryptInit_ex) &&
                   library.resolve("EVP_DecryptUpdate", t.EVP_DecryptUpdate) &&
                   library.resolve("EVP_Digest", t.EVP_Digest) &&
                   library.resolve("EVP_EncryptFinal_ex", t.EVP_EncryptFinal_ex) &&
                   library.resolve("EVP_EncryptInit_ex", t.EVP_EncryptInit_ex) &&
                   library.resolve("EVP_EncryptUpdate", t.EVP_EncryptUpdate) &&
                   library.resolve("EVP_aes_256_gcm", t.EVP_aes_256_gcm) &&
                   library.resolve("EVP_sha256", t.EVP_sha256) &&
                   library.resolve("PKCS5_PBKDF2_HMAC", t.PKCS5_PBKDF2_HMAC) &&
                   library.resolve("RAND_bytes", t.RAND_bytes);
    }
};

} // namespace

const CryptoLibrary& CryptoLibrary::get() {
    // Never unloaded: OpenSSL keeps per-thread state that its threads free as they end.
    static const Loaded* const once = new Loaded();
    // Thrown here and not in the constructor: an exception there would leave the static
    // uninitialised, and the next call would load everything again.
    if (!once->complete) {
        throw std::runtime_error(once->library.error());
    }
    return once->table;
}

} // namespace platform
