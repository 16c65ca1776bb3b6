#pragma once
#include <QList>
#include <QString>
#include <QStringList>

namespace valdrin::fb {
class Attachment;
class Transaction;
} // namespace valdrin::fb

// What the configuration wizard asks of a database: is it one of this program, has it users, and
// the first users of an empty one.
namespace valdrin::data::firstusers {

constexpr int AllModuleRights = 127; // the seven bits of `Uprawnienia`.`Stan`
constexpr int LoginLength = 30;      // `Uzytkownicy`.`Login`

enum class Signature {
    Valdrin,      // program name and generation match
    OtherProgram, // no "Program name" row naming this program
    OtherVersion, // the row after it does not hold this program's generation
};

// The rights a new user starts with in a module (given by its `Moduly`.`Tabela`): all seven, except
// that changing print forms (edit, add, delete) is left for the administrator to tick.
int initialModuleRights(const QString& moduleTable);

// Reads `Setup` ordered by Id: the row "Program name" = "Valdrin", and the next row's value "2".
Signature checkSignature(fb::Attachment& database, fb::Transaction& transaction);
int userCount(fb::Attachment& database, fb::Transaction& transaction);

// The login of a user name: every character other than an ASCII letter or digit becomes "_",
// cut to 30 characters.
QString loginFromName(const QString& name);

// Inserts "Administrator" (password stored as a salted hash, administrator flag set), then one
// user for each name whose trimmed text is not empty (no password: chosen at the first login), all
// unblocked with every permission flag set, and for each a `Uprawnienia` row per module of `Moduly`
// with its initial rights.
// Runs in a transaction of its own, committed at the end; on failure nothing stays. Returns the
// new users' Ids in order. Throws fb::Error.
QList<int> createFirstUsers(fb::Attachment& database, const QString& administratorPassword, const QStringList& names);

} // namespace valdrin::data::firstusers
