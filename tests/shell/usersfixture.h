/*
 * Writes users and module rights straight into the Uzytkownicy and Uprawnienia tables of a test
 * database, deletes users, and reads a stored password back. Each helper opens its own transaction
 * on the given attachment and commits it before returning. Nothing depends on an outer
 * transaction, and a write is committed once the call returns.
 */
#pragma once
// Users and module rights written straight into a test database.
#include "fb/attachment.h"
#include "fb/statement.h"
#include "fb/transaction.h"

#include <QString>
#include <QVariant>

namespace valdrin::test {

struct UserRow {
    int id;
    QString name;
    QString password; // stored as given (clear text or a hash)
    bool blocked = false;
    bool administrator = false;
    QString flags = QStringLiteral("T"); // every other flag
};

inline void insertUser(fb::Attachment& db, const UserRow& u)
{
    fb::Transaction tr(db);
    fb::Statement st(
        db, tr,
        QStringLiteral("INSERT INTO Uzytkownicy (Id, Login, Nazwa, Haslo, Zablokowany, Administrator, Eksport, "
                       "Koperty, Raporty, Ustawienia, Slowniki, KartotekaDaneOsobowe, KartotekaPozostale, "
                       "Powolanie, Edukacja, PracaUbezpieczenia, PracaPozostale) "
                       "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    // The first six values fill Id, Login, Nazwa, Haslo, Zablokowany and Administrator. The login
    // comes from the id, so id 7 gets login "u7", and each bool becomes "T" or "F".
    QVariantList values{u.id,
                        QStringLiteral("u%1").arg(u.id),
                        u.name,
                        u.password,
                        u.blocked ? QStringLiteral("T") : QStringLiteral("F"),
                        u.administrator ? QStringLiteral("T") : QStringLiteral("F")};
    // The eleven remaining columns, Eksport through PracaPozostale, all take the same flags text.
    // A column added to the INSERT also needs this count raised, or the parameters no longer match
    // the placeholders.
    for (int i = 0; i < 11; ++i)
        values << u.flags;
    st.setParams(values);
    st.execute();
    tr.commit();
}

// `stan` is written to the Stan column as given.
inline void insertRight(fb::Attachment& db, int id, int user, int module, int stan)
{
    fb::Transaction tr(db);
    fb::Statement st(db, tr,
                     QStringLiteral("INSERT INTO Uprawnienia (Id, IndUzytkownik, IndModul, Stan) VALUES (?, ?, ?, ?)"));
    st.setParams({id, user, module, stan});
    st.execute();
    tr.commit();
}

inline void removeUser(fb::Attachment& db, int id)
{
    fb::Transaction tr(db);
    fb::Statement st(db, tr, QStringLiteral("DELETE FROM Uzytkownicy WHERE Id = ?"));
    st.setParams({id});
    st.execute();
    tr.commit();
}

// Reads Haslo back in a transaction of its own, committed before the value is returned.
inline QString storedPassword(fb::Attachment& db, int id)
{
    fb::Transaction tr(db);
    const QString value =
        fb::scalar(db, tr, QStringLiteral("SELECT Haslo FROM Uzytkownicy WHERE Id = ?"), {id}).toString();
    tr.commit();
    return value;
}

} // namespace valdrin::test
