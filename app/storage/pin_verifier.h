#pragma once

#include <QString>

// The stored form of the admin PIN: PBKDF2 with HMAC-SHA-256 and a random salt new for every
// PIN, written as "pbkdf2_sha256$<iterations>$<salt hex>$<key hex>" so that a verifier can be
// checked by itself. Older versions stored the bare SHA-256 digest of the PIN (64 lower-case hex
// digits); such a verifier is still accepted, and the caller replaces it after a match.
namespace mivo::storage {

// Work factor of new verifiers: slow for a guesser, yet a PIN entry on the UI thread stays
// well under a second on the kiosk PC.
inline constexpr int pinVerifierIterations = 310000;

// A new verifier of the (already trimmed) PIN.
QString makePinVerifier(const QString& pin);

enum class PinCheck {
    mismatch, // wrong PIN, or a stored value in no known form
    match,
    matchOfOlderForm, // right PIN against an unsalted verifier of older versions
};

// Checks the (already trimmed) PIN against a stored verifier; comparisons take constant time.
PinCheck checkPinVerifier(const QString& stored, const QString& pin);

} // namespace mivo::storage
