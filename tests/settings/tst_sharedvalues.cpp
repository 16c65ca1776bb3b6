/*
 * Tests data::SharedValues against the Wartosci table of a schema database, where each key has
 * rows per owner. The owners are user ids (0 included), -1 for the default row and -2 for the
 * all-users row, as the read and write tests show. The tests cover which row a read picks, which
 * row each SharedScope writes or checks, the type code stored in IndTypKlucza for each kind of
 * value and what reads give back, and the text form of fonts through FontText. Rows are seeded by
 * insertRows() in one committed transaction and checked through storedRows() on a second
 * attachment.
 */
#include "settings/sharedvalues.h"
#include "fb/statement.h"
#include "fb/transaction.h"
#include "support/schemadb.h"

#include <QtTest>

using namespace valdrin;
using data::FontText;
using data::SharedScope;
using data::SharedValues;

namespace {

using Rows = QList<QPair<int, QString>>; // owner, text value

// Inserts one text row (type 0, value in Wartosc0) per owner/value pair, with ids from the
// generator, and commits once at the end; an empty list commits nothing.
void insertRows(fb::Attachment& db, const QString& key, const Rows& rows)
{
    fb::Transaction tr(db);
    tr.start();
    for (const auto& [owner, value] : rows) {
        fb::Statement st(db, tr,
                         QStringLiteral("INSERT INTO Wartosci (Id, Klucz, IndUzytkownik, IndTypKlucza, Wartosc0) "
                                        "VALUES (GEN_ID(GEN_WARTOSCI, 1), ?, ?, 0, ?)"));
        st.setParams({key, owner, value});
        st.execute();
    }
    tr.commit();
}

// Owner, type and the value columns of every row of a key, as another connection sees them.
QList<QVariantList> storedRows(const test::SchemaDatabase& dbFile, const QString& key)
{
    // A fresh attachment per call, so rows written and committed through the test's store are the
    // only ones that show.
    auto db = dbFile.attachAgain();
    fb::Transaction tr(*db);
    tr.start();
    fb::Statement st(
        *db, tr,
        QStringLiteral("SELECT IndUzytkownik, IndTypKlucza, Wartosc0, Wartosc1, Wartosc2, Wartosc3, Wartosc4 "
                       "FROM Wartosci WHERE Klucz = ? ORDER BY IndUzytkownik"));
    st.setParam(0, key);
    st.open();
    QList<QVariantList> out;
    while (st.fetch())
        out << st.values();
    return out;
}

} // namespace

class TestSharedValues : public QObject {
    Q_OBJECT

private slots:
    // The all-users row (-2) wins over the reader's own row, which wins over the default row (-1).
    // Another user's row is ignored, and with no usable row read() returns the fallback it was
    // passed. User 0 reads its own row like any other user.
    void readOrder_data()
    {
        QTest::addColumn<Rows>("rows");
        QTest::addColumn<int>("user");
        QTest::addColumn<QString>("expected");
        const Rows all3{{-1, "default"}, {5, "own"}, {-2, "everyone"}};
        const Rows noAll{{-1, "default"}, {5, "own"}};
        QTest::newRow("all users win over own") << all3 << 5 << "everyone";
        QTest::newRow("all users win over default") << all3 << 7 << "everyone";
        QTest::newRow("own wins over default") << noAll << 5 << "own";
        QTest::newRow("another user reads the default") << noAll << 7 << "default";
        QTest::newRow("own row only") << Rows{{5, "own"}} << 5 << "own";
        QTest::newRow("another user's row is not read") << Rows{{5, "own"}} << 7 << "fallback";
        QTest::newRow("no rows") << Rows{} << 5 << "fallback";
        QTest::newRow("service user's own row") << Rows{{0, "service"}, {-1, "default"}} << 0 << "service";
    }
    void readOrder()
    {
        QFETCH(Rows, rows);
        QFETCH(int, user);
        QFETCH(QString, expected);
        test::SchemaDatabase db;
        QVERIFY2(db.isValid(), qPrintable(db.errorString()));
        insertRows(db.attachment(), QStringLiteral("Adres1"), rows);
        SharedValues store(db.attachment(), user);
        QCOMPARE(store.read(QStringLiteral("Adres1"), QStringLiteral("fallback")).toString(), expected);
    }

    // The scope column is SharedScope as an int: 0 current user, 1 default, 2 all users, and 3,
    // which write() refuses. Starting from one default row "old", the owners listed are those
    // holding the key afterwards, in the ascending order storedRows returns.
    void writeScopes_data()
    {
        QTest::addColumn<int>("scope");
        QTest::addColumn<QList<int>>("owners"); // owners holding the key afterwards
        QTest::newRow("current user") << 0 << QList<int>{-1, 5};
        QTest::newRow("default") << 1 << QList<int>{-1};
        QTest::newRow("all users") << 2 << QList<int>{-2, -1};
        QTest::newRow("nobody") << 3 << QList<int>{-1};
    }
    void writeScopes()
    {
        QFETCH(int, scope);
        QFETCH(QList<int>, owners);
        test::SchemaDatabase db;
        QVERIFY2(db.isValid(), qPrintable(db.errorString()));
        insertRows(db.attachment(), QStringLiteral("Telefon"), {{-1, "old"}});
        SharedValues store(db.attachment(), 5);
        // write() returns true for the three real scopes and false for 3, which leaves the table
        // untouched.
        QCOMPARE(store.write(QStringLiteral("Telefon"), SharedScope(scope), QStringLiteral("new")), scope != 3);

        QList<int> found;
        for (const QVariantList& row : storedRows(db, QStringLiteral("Telefon")))
            found << row[0].toInt();
        QCOMPARE(found, owners);
        // ownerOf turns scope and user into the owner id, for example CurrentUser with user 5
        // gives 5 and Default gives -1; only that owner's row may now hold "new".
        const int owner = SharedValues::ownerOf(SharedScope(scope), 5);
        for (const QVariantList& row : storedRows(db, QStringLiteral("Telefon")))
            QCOMPARE(row[2].toString(),
                     row[0].toInt() == owner && scope != 3 ? QStringLiteral("new") : QStringLiteral("old"));
    }

    // A second write to the same key and scope updates the one row instead of adding another, and
    // updates its type as well: text then 42 leaves type 1 and reads back 42.
    void rewriteEditsTheRow()
    {
        test::SchemaDatabase db;
        QVERIFY2(db.isValid(), qPrintable(db.errorString()));
        SharedValues store(db.attachment(), 3);
        QVERIFY(store.write(QStringLiteral("www"), SharedScope::AllUsers, QStringLiteral("a")));
        QVERIFY(store.write(QStringLiteral("www"), SharedScope::AllUsers, 42));
        const QList<QVariantList> rows = storedRows(db, QStringLiteral("www"));
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows[0][1].toInt(), 1);
        QCOMPARE(store.read(QStringLiteral("www")), QVariant(42));
    }

    // Type codes written: 0 text, 1 integers and booleans, 2 double, 3 Money, 4 date or date-time.
    // Reads return the stored form rather than the written one: booleans as 1 or 0, qint64 as int,
    // Money as double, a date as a date-time at midnight, and empty text as a null QString. Byte
    // arrays, lists and invalid variants are refused and write no row.
    void types_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<int>("type"); // -1: not written
        QTest::addColumn<QVariant>("readBack");
        const QDateTime stamp(QDate(2024, 5, 17), QTime(13, 45, 10));
        QTest::newRow("text") << QVariant(QStringLiteral("Zażółć gęślą jaźń")) << 0
                              << QVariant(QStringLiteral("Zażółć gęślą jaźń"));
        QTest::newRow("empty text") << QVariant(QStringLiteral("")) << 0 << QVariant(QString());
        QTest::newRow("int") << QVariant(-17) << 1 << QVariant(-17);
        QTest::newRow("long long") << QVariant(qint64(123456)) << 1 << QVariant(123456);
        QTest::newRow("true") << QVariant(true) << 1 << QVariant(1);
        QTest::newRow("false") << QVariant(false) << 1 << QVariant(0);
        QTest::newRow("double") << QVariant(2.5) << 2 << QVariant(2.5);
        QTest::newRow("money") << QVariant::fromValue(data::Money{1234.56}) << 3 << QVariant(1234.56);
        QTest::newRow("date") << QVariant(QDate(2024, 5, 17)) << 4
                              << QVariant(QDateTime(QDate(2024, 5, 17), QTime(0, 0)));
        QTest::newRow("date-time") << QVariant(stamp) << 4 << QVariant(stamp);
        QTest::newRow("bytes") << QVariant(QByteArray("x")) << -1 << QVariant();
        QTest::newRow("list") << QVariant(QStringList{QStringLiteral("a")}) << -1 << QVariant();
        QTest::newRow("invalid") << QVariant() << -1 << QVariant();
    }
    void types()
    {
        QFETCH(QVariant, value);
        QFETCH(int, type);
        QFETCH(QVariant, readBack);
        test::SchemaDatabase db;
        QVERIFY2(db.isValid(), qPrintable(db.errorString()));
        SharedValues store(db.attachment(), 1);
        QCOMPARE(store.write(QStringLiteral("Klucz"), SharedScope::Default, value), type >= 0);
        const QList<QVariantList> rows = storedRows(db, QStringLiteral("Klucz"));
        QCOMPARE(rows.size(), type >= 0 ? 1 : 0);
        if (type < 0)
            return;
        QCOMPARE(rows[0][1].toInt(), type);
        const QVariant got = store.read(QStringLiteral("Klucz"));
        // Comparing meta types separately makes a read that gives the right value in the wrong
        // type fail the test.
        QCOMPARE(got.metaType(), readBack.metaType());
        QCOMPARE(got, readBack);
    }

    // A row typed 7, outside the codes used above, reads as an invalid QVariant, not as the
    // "default" fallback, even though it is the all-users row.
    void typeOutsideRangeReadsEmpty()
    {
        test::SchemaDatabase db;
        QVERIFY2(db.isValid(), qPrintable(db.errorString()));
        {
            fb::Transaction tr(db.attachment());
            tr.start();
            fb::executeImmediate(
                db.attachment(), tr,
                QStringLiteral("INSERT INTO Wartosci (Id, Klucz, IndUzytkownik, IndTypKlucza, Wartosc0) "
                               "VALUES (100, 'Dziwny', -2, 7, 'x')"));
            tr.commit();
        }
        SharedValues store(db.attachment());
        QVERIFY(!store.read(QStringLiteral("Dziwny"), QStringLiteral("default")).isValid());
    }

    // For reader 4, exists() looks at the scope's owner row: its own row for scope 0, -1 for
    // default and -2 for all users. Scope 3 is true when any row of the key exists. A row holding
    // empty text still counts.
    void exists_data()
    {
        QTest::addColumn<Rows>("rows");
        QTest::addColumn<int>("scope");
        QTest::addColumn<bool>("expected");
        QTest::newRow("own row, own scope") << Rows{{4, ""}} << 0 << true;
        QTest::newRow("other's row, own scope") << Rows{{9, "x"}} << 0 << false;
        QTest::newRow("default row, default scope") << Rows{{-1, ""}} << 1 << true;
        QTest::newRow("default row, all scope") << Rows{{-1, "x"}} << 2 << false;
        QTest::newRow("all row, all scope") << Rows{{-2, "x"}} << 2 << true;
        QTest::newRow("any row, scope 3") << Rows{{9, "x"}} << 3 << true;
        QTest::newRow("no row, scope 3") << Rows{} << 3 << false;
    }
    void exists()
    {
        QFETCH(Rows, rows);
        QFETCH(int, scope);
        QFETCH(bool, expected);
        test::SchemaDatabase db;
        QVERIFY2(db.isValid(), qPrintable(db.errorString()));
        insertRows(db.attachment(), QStringLiteral("Fax"), rows);
        SharedValues store(db.attachment(), 4);
        QCOMPARE(store.exists(QStringLiteral("Fax"), SharedScope(scope)), expected);
    }

    // writeWhereShared() writes to the all-users row when one exists; with only a default row
    // present, the expected owner is the current user, 6.
    void writeWhereShared_data()
    {
        QTest::addColumn<Rows>("rows");
        QTest::addColumn<int>("owner");
        QTest::newRow("shared row exists") << Rows{{-2, "x"}} << -2;
        QTest::newRow("only a default") << Rows{{-1, "x"}} << 6;
    }
    void writeWhereShared()
    {
        QFETCH(Rows, rows);
        QFETCH(int, owner);
        test::SchemaDatabase db;
        QVERIFY2(db.isValid(), qPrintable(db.errorString()));
        insertRows(db.attachment(), QStringLiteral("PrintKind"), rows);
        SharedValues store(db.attachment(), 6);
        QVERIFY(store.writeWhereShared(QStringLiteral("PrintKind"), QStringLiteral("3")));
        // found reflects the last row with the expected owner; the seeded rows hold "x", so only
        // the new write can make it true.
        bool found = false;
        for (const QVariantList& row : storedRows(db, QStringLiteral("PrintKind")))
            if (row[0].toInt() == owner)
                found = row[2].toString() == QLatin1String("3");
        QVERIFY(found);
    }

    // A write through one attachment is read by a store on a second attachment without reopening
    // it. The bool written comes back as int 1, while the absent key returns the bool fallback
    // exactly as given.
    void anotherWorkstationSeesWrites()
    {
        test::SchemaDatabase db;
        QVERIFY2(db.isValid(), qPrintable(db.errorString()));
        auto second = db.attachAgain();
        SharedValues here(db.attachment(), 1);
        SharedValues there(*second, 2);
        QCOMPARE(there.read(QStringLiteral("ShowOldKK"), false), QVariant(false));
        here.write(QStringLiteral("ShowOldKK"), SharedScope::AllUsers, true);
        QCOMPARE(there.read(QStringLiteral("ShowOldKK"), false), QVariant(1));
    }

    // Text is "name;size;styles": the name runs to the first ";" and the size lies between the
    // first and second. Any of b, i, u, s may follow in any order, and other letters are ignored.
    // Empty text gives Arial 10, and a single separator or an empty size field gives size 0.
    void fontText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("size");
        QTest::addColumn<QString>("styles"); // b i u s present
        QTest::newRow("plain") << "Arial;10;"
                               << "Arial" << 10 << "";
        QTest::newRow("empty is the default") << ""
                                              << "Arial" << 10 << "";
        QTest::newRow("bold italic") << "Tahoma;9;bi"
                                     << "Tahoma" << 9 << "bi";
        QTest::newRow("letters anywhere") << "Tahoma;9;sxub"
                                          << "Tahoma" << 9 << "bus";
        QTest::newRow("name with blanks") << "Times New Roman;12;u"
                                          << "Times New Roman" << 12 << "u";
        QTest::newRow("one separator: size 0") << "Arial;10"
                                               << "Arial" << 0 << "";
        QTest::newRow("no size") << "Arial;;b"
                                 << "Arial" << 0 << "b";
    }
    void fontText()
    {
        QFETCH(QString, text);
        QFETCH(QString, name);
        QFETCH(int, size);
        QFETCH(QString, styles);
        const FontText f = FontText::parse(text);
        QCOMPARE(f.name, name);
        QCOMPARE(f.size, size);
        QCOMPARE(f.bold, styles.contains(QLatin1Char('b')));
        QCOMPARE(f.italic, styles.contains(QLatin1Char('i')));
        QCOMPARE(f.underline, styles.contains(QLatin1Char('u')));
        QCOMPARE(f.strikeOut, styles.contains(QLatin1Char('s')));
    }

    // Three rounds of readFont then writeFont must leave the stored text exactly as first written,
    // so the conversion between QFont and text keeps the name, point size and all four styles.
    void fontKeepsItsSizeThroughSaves()
    {
        test::SchemaDatabase db;
        QVERIFY2(db.isValid(), qPrintable(db.errorString()));
        SharedValues store(db.attachment());
        store.writeFontText(QStringLiteral("adrSenderFont"), FontText::parse(QStringLiteral("DejaVu Sans;11;bius")));
        for (int round = 0; round < 3; ++round)
            store.writeFont(QStringLiteral("adrSenderFont"), store.readFont(QStringLiteral("adrSenderFont")));
        QCOMPARE(store.read(QStringLiteral("adrSenderFont")).toString(), QStringLiteral("DejaVu Sans;11;bius"));
        const QFont f = store.readFont(QStringLiteral("adrSenderFont"));
        QCOMPARE(f.pointSize(), 11);
        QVERIFY(f.bold() && f.italic() && f.underline() && f.strikeOut());
        // Fonts are written for all users.
        QVERIFY(store.exists(QStringLiteral("adrSenderFont"), SharedScope::AllUsers));
    }
};

// Generates main() for TestSharedValues; the .moc include supplies the Q_OBJECT code for the class
// declared in this .cpp file.
QTEST_MAIN(TestSharedValues)
#include "tst_sharedvalues.moc"
