/*
 * Makes and checks the password strings kept in the user table, using libsodium. hash produces an
 * argon2 string with the interactive limits. check verifies typed text against either such a
 * string or a clear-text value. It asks the caller to store a fresh hash when the stored form is
 * clear text or was made with other limits. Every public call first makes sure the library is
 * initialised.
 */
#include "access/passwords.h"

#include <sodium.h>

#include <array>
#include <cstring>
#include <stdexcept>

namespace valdrin {
namespace {

void ensureSodium()
{
    // The function-local static runs sodium_init once per process; a failure is remembered, and
    // every later call throws.
    static const bool ready = sodium_init() >= 0;
    if (!ready)
        throw std::runtime_error("libsodium could not be initialised");
}

// The library reads its string arguments as fixed-size buffers: hand it a zero-padded copy.
using HashBuffer = std::array<char, crypto_pwhash_STRBYTES>;

bool toBuffer(const QString& stored, HashBuffer& buffer)
{
    const QByteArray bytes = stored.toLatin1();
    // The buffer is zero-filled first, so whatever is copied stays zero-terminated and a refused
    // string leaves an empty buffer.
    buffer.fill(0);
    // A string of crypto_pwhash_STRBYTES bytes or more is refused, which keeps room for the
    // terminating zero.
    if (bytes.size() >= static_cast<qsizetype>(buffer.size()) || stored.size() != bytes.size())
        return false;
    std::memcpy(buffer.data(), bytes.constData(), static_cast<size_t>(bytes.size()));
    return true;
}

int needsRehash(const HashBuffer& buffer)
{
    // Returns 0 when the string uses the interactive limits, 1 when it uses other limits, and -1
    // when libsodium cannot read it as a hash.
    return crypto_pwhash_str_needs_rehash(buffer.data(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                                          crypto_pwhash_MEMLIMIT_INTERACTIVE);
}

bool isArgon2(const HashBuffer& buffer)
{
    // Requires both the "$argon2" prefix and a string libsodium can parse; a clear-text password
    // that merely starts with the prefix falls to the clear-text path.
    return std::strncmp(buffer.data(), "$argon2", 7) == 0 && needsRehash(buffer) != -1;
}

// Equal-length digests under a per-process key, compared without an early exit.
bool sameClearText(const QByteArray& a, const QByteArray& b)
{
    // The key is random and made once per process. Both sides are hashed to the same fixed length,
    // so the comparison time does not depend on the texts' lengths or contents.
    static const auto key = [] {
        std::array<unsigned char, crypto_generichash_KEYBYTES> k{};
        randombytes_buf(k.data(), k.size());
        return k;
    }();
    std::array<unsigned char, crypto_generichash_BYTES> da{}, db{};
    crypto_generichash(da.data(), da.size(), reinterpret_cast<const unsigned char*>(a.constData()),
                       static_cast<size_t>(a.size()), key.data(), key.size());
    crypto_generichash(db.data(), db.size(), reinterpret_cast<const unsigned char*>(b.constData()),
                       static_cast<size_t>(b.size()), key.data(), key.size());
    return sodium_memcmp(da.data(), db.data(), da.size()) == 0;
}

} // namespace

QString Passwords::hash(const QString& password)
{
    ensureSodium();
    const QByteArray bytes = password.toUtf8();
    HashBuffer out{};
    if (crypto_pwhash_str(out.data(), bytes.constData(), static_cast<unsigned long long>(bytes.size()),
                          crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
        throw std::runtime_error("password hashing ran out of memory");
    // crypto_pwhash_str zero-terminates its output, and fromLatin1 stops at that zero.
    return QString::fromLatin1(out.data());
}

bool Passwords::isHash(const QString& stored)
{
    ensureSodium();
    HashBuffer buffer;
    return toBuffer(stored, buffer) && isArgon2(buffer);
}

Passwords::Verdict Passwords::check(const QString& typed, const QString& stored)
{
    ensureSodium();
    const QByteArray bytes = typed.toUtf8();
    HashBuffer buffer;
    if (toBuffer(stored, buffer) && isArgon2(buffer)) {
        if (crypto_pwhash_str_verify(buffer.data(), bytes.constData(), static_cast<unsigned long long>(bytes.size())) !=
            0)
            return Verdict::Rejected;
        // A right password under a hash with outdated limits is accepted, and the caller is asked
        // to store a new hash.
        return needsRehash(buffer) == 0 ? Verdict::Accepted : Verdict::AcceptedStoreHash;
    }
    // Any stored text that is not a readable argon2 string is compared as clear text. A match is
    // never plain Accepted, so the clear text gets replaced by a hash.
    return sameClearText(bytes, stored.toUtf8()) ? Verdict::AcceptedStoreHash : Verdict::Rejected;
}

} // namespace valdrin
