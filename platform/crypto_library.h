#pragma once

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <string>

// libcrypto, opened with the first random number, digest or protected text rather than with the
// program: loading it and binding its functions is a noticeable part of the booth's start, and
// the login screen needs none of it. The table holds the functions this program calls, under
// their own names.
namespace platform {

struct CryptoLibrary {
    decltype(&::CRYPTO_memcmp) CRYPTO_memcmp;
    decltype(&::EVP_CIPHER_CTX_ctrl) EVP_CIPHER_CTX_ctrl;
    decltype(&::EVP_CIPHER_CTX_free) EVP_CIPHER_CTX_free;
    decltype(&::EVP_CIPHER_CTX_new) EVP_CIPHER_CTX_new;
    decltype(&::EVP_DecryptFinal_ex) EVP_DecryptFinal_ex;
    decltype(&::EVP_DecryptInit_ex) EVP_DecryptInit_ex;
    decltype(&::EVP_DecryptUpdate) EVP_DecryptUpdate;
    decltype(&::EVP_Digest) EVP_Digest;
    decltype(&::EVP_EncryptFinal_ex) EVP_EncryptFinal_ex;
    decltype(&::EVP_EncryptInit_ex) EVP_EncryptInit_ex;
    decltype(&::EVP_EncryptUpdate) EVP_EncryptUpdate;
    decltype(&::EVP_aes_256_gcm) EVP_aes_256_gcm;
    decltype(&::EVP_sha256) EVP_sha256;
    decltype(&::PKCS5_PBKDF2_HMAC) PKCS5_PBKDF2_HMAC;
    decltype(&::RAND_bytes) RAND_bytes;

    // The library, loaded on the first call and kept for the rest of the run. Throws
    // std::runtime_error, saying why, when it is missing or lacks one of the functions (and so
    // on every later call). Thread-safe.
    static const CryptoLibrary& get();
};

} // namespace platform
