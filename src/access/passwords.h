#pragma once
#include <QString>

namespace valdrin {

// User passwords (`Uzytkownicy`.`Haslo`) are kept as salted slow hashes: libsodium's argon2id strings
// with the interactive limits ("$argon2id$v=19$m=65536,t=2,p=1$salt$hash", 97 characters, so they fit
// the varchar(100) column). Rows from older databases still hold the password in clear text; such a
// row is accepted once and the caller stores the hash in its place.
class Passwords {
public:
    static constexpr int StoredLength = 97; // length of every hash this class makes
    static constexpr int ColumnWidth = 100; // `Uzytkownicy`.`Haslo`

    enum class Verdict {
        Rejected,
        Accepted,
        AcceptedStoreHash, // right password, but the stored text is clear text or an outdated hash:
                           // store hash(typed) in its place
    };

    // A fresh salted hash; throws std::runtime_error when the library cannot get the memory it needs.
    static QString hash(const QString& password);
    // True for a hash string of the library (as opposed to a clear-text password of an older database).
    static bool isHash(const QString& stored);
    // Compares in constant time, whatever the stored form.
    static Verdict check(const QString& typed, const QString& stored);
};

} // namespace valdrin
