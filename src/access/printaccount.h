#pragma once
#include "fb/attachment.h"

#include <QString>

#include <memory>

namespace valdrin::fb {
class Error;
}

namespace valdrin::data {

// The connection print-form SQL runs on: the database of the session, as the database user that may
// only read the register (schema/printaccess.h). The embedded engine trusts the user name and still
// applies its grants; a server needs a user of its own, which is made here with a generated password
// kept in the account table, where every workstation finds it and the print user cannot read it.
class PrintAccount {
public:
    // Opens the connection, making the account or the server user first when they are missing
    // (through `main`, which must be allowed to change the structure and, on a server, its users).
    // Throws fb::Error with a Polish message.
    static std::unique_ptr<fb::Attachment> attach(fb::Attachment& main);

    // A database name without a host (or with a drive letter): opened by the embedded engine.
    static bool isEmbedded(const QString& database);

    // What a print form is told when its SQL reaches something the account may not touch: the
    // object the engine named ("tabeli UZYTKOWNICY", "generatora GEN_OSOBY"). Empty for other errors.
    static QString refusal(const fb::Error& error);
};

} // namespace valdrin::data
