#pragma once
#include <QFont>
#include <QString>
#include <QVariant>

#include <memory>

namespace valdrin::fb {
class Attachment;
class Transaction;
} // namespace valdrin::fb

namespace valdrin::data {

// Who a write of a shared value is for.
enum class SharedScope {
    CurrentUser = 0, // owner = the current user's Id
    Default = 1,     // owner -1: for users without their own value
    AllUsers = 2,    // owner -2: wins over every other row of the key
    Nobody = 3,      // writes nothing; "exists" then asks for any row of the key
};

// A font kept as text "name;size;styles" with the style letters b, i, u, s in this order
// ("Arial;10;" is Arial at 10 points without styles). The size is the point size both ways,
// so a font read and written again keeps its size.
struct FontText {
    static constexpr const char* DefaultText = "Arial;10;";

    QString name;
    int size = 0; // points; 0 when the text has no second ";" or no number there
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strikeOut = false;

    // An empty text reads as the default.
    static FontText parse(const QString& text);
    static FontText fromFont(const QFont& font);
    QString toText() const;
    // A size of 0 or less keeps QFont's default size.
    QFont toFont() const;
    bool operator==(const FontText&) const = default;
};

// The shared values of the register (table `Wartosci`): one row per key and owner; the owner is
// -2 (all users), a user's Id, or -1 (default for users without their own value). Each row says
// in `IndTypKlucza` which column holds its value: 0 text, 1 integer, 2 float, 3 money,
// 4 timestamp.
//
// Works on a connection and a transaction of its own that the caller hands in (or that it makes
// itself): every write is committed at once (retaining), so a read sees what any workstation
// stored and a card's pending changes in the data module's transactions are never committed by
// a settings write. Values travel as bound parameters; each statement is logged before it runs.
class SharedValues {
public:
    static constexpr int OwnerAllUsers = -2;
    static constexpr int OwnerDefault = -1;

    SharedValues(fb::Attachment& database, fb::Transaction& transaction, int currentUser = 0);
    // Makes and owns a transaction on `database`.
    explicit SharedValues(fb::Attachment& database, int currentUser = 0);
    ~SharedValues();
    SharedValues(const SharedValues&) = delete;
    SharedValues& operator=(const SharedValues&) = delete;

    int currentUser() const { return m_user; }
    void setCurrentUser(int id) { m_user = id; }
    fb::Attachment& database() { return m_db; }
    fb::Transaction& transaction() { return m_tr; }

    // The row of owner -2, else the current user's, else owner -1, as the value of its type
    // (QString, int, double, double, QDateTime); `defaultValue` when the key has none of them.
    // A row whose type lies outside 0-4 reads as an invalid (empty) value.
    QVariant read(const QString& key, const QVariant& defaultValue = {});
    // Edits or inserts the row of the owner the scope names. Integers and booleans go to the
    // integer column (booleans as 1/0), doubles to the float column, `Money` to the money column,
    // dates and date-times to the timestamp column, text to the text column. Returns false, with
    // nothing written, for scope Nobody and for a value of any other kind.
    bool write(const QString& key, SharedScope scope, const QVariant& value);
    // Nobody: any row of the key; otherwise a row of the owner the scope names.
    bool exists(const QString& key, SharedScope scope);
    // With scope AllUsers when the key has a row of owner -2, else for the current user.
    bool writeWhereShared(const QString& key, const QVariant& value);

    // The font text (an empty one counts as the default "Arial;10;").
    FontText readFontText(const QString& key);
    QFont readFont(const QString& key) { return readFontText(key).toFont(); }
    // Written for all users.
    void writeFont(const QString& key, const QFont& font);
    void writeFontText(const QString& key, const FontText& font);

    static int ownerOf(SharedScope scope, int currentUser);

private:
    struct Row;
    QList<Row> rows(const QString& key);

    fb::Attachment& m_db;
    std::unique_ptr<fb::Transaction> m_ownTr;
    fb::Transaction& m_tr;
    int m_user = 0;
};

// An amount of money for the money column (two decimal places).
struct Money {
    double amount = 0;
};

} // namespace valdrin::data

Q_DECLARE_METATYPE(valdrin::data::Money)
