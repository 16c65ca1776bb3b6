/*
 * Exercises TDane against a throwaway schema database under QtTest. The private slots run in
 * declaration order and share one connection (m_dane) and the register rows that initTestCase
 * inserts and commits, so later slots depend on what earlier ones leave committed. Rows are
 * written either through datasets fetched by name from TDane or by raw SQL via run(), which
 * executes in TDane's own current transaction, so that SQL stays pending until commit() or
 * rollback(). A fixed clock lets audit stamps, ages and currency flags be compared with constants,
 * and ScriptedMessages objects capture or answer the boxes shown while they exist. Extra TDane
 * objects on the same or fresh databases act as other workstations, for conflicts and late
 * commits.
 */
#include "shell/conflictboxes.h"
#include "register/detaillists.h"
#include "schema/schema.h"
#include "register/modulequery.h"
#include "register/tdane.h"
#include "register/tutils.h"
#include "fb/statement.h"
#include "fb/transaction.h"
#include "platform/clock.h"
#include "platform/databaseinf.h"
#include "platform/messages.h"
#include "platform/paths.h"
#include "platform/programlog.h"
#include "support/schemadb.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace valdrin;
using namespace valdrin::data;

namespace {

// Fixed moment handed to Clock in initTestCase, from which every date-dependent expectation
// follows: a person born on 15 July 1980 is 44 here, and the insurance dates sit a day to either
// side of it.
const QDateTime kNow(QDate(2024, 7, 15), QTime(10, 30, 0));

// Reads one value through d's own scalarValue, which the tests rely on to see rows that d has
// posted but not yet committed, as well as committed ones.
QVariant one(TDane& d, const QString& sql, const QVariantList& params = {})
{
    return d.scalarValue(sql, params);
}

// Executes in d's current transaction rather than a separate one, so d's own reads see the change
// at once and d's next commit or rollback keeps or drops it. Rows written this way get no
// generator Id or audit stamps unless the SQL supplies them.
void run(TDane& d, const QString& sql, const QVariantList& params = {})
{
    fb::Statement st(d.database(), d.transaction(), sql);
    st.setParams(params);
    st.execute();
}

} // namespace

class TestTDane : public QObject {
    Q_OBJECT
    QTemporaryDir m_home;
    // Throwaway database with the program's schema, built in initTestCase; every TDane in this
    // class that connects to the shared data uses its params().
    std::unique_ptr<test::SchemaDatabase> m_db;
    shell::ConflictBoxes m_boxes; // the program's questions, answered through the message facade
    // Connection under test. cleanupTestCase releases it before m_db, so the connection closes
    // before its database object goes away.
    std::unique_ptr<TDane> m_dane;

private:
    // Writes the bytes to a file in the temporary home and returns the path even when the file
    // could not be opened, so callers pass it on unchecked.
    QString writeFile(const QString& name, const QByteArray& bytes)
    {
        const QString path = m_home.filePath(name);
        QFile f(path);
        if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            f.write(bytes);
        return path;
    }

    // A committed person with a stored photo and a print form (same Id) with a stored template.
    qint64 preparedPersonWithFiles(const QString& file)
    {
        // Ids come from a counter rather than the generator, so each call makes a new person; the
        // first call gets 701.
        const qint64 id = ++m_nextPerson;
        run(*m_dane, "INSERT INTO Osoby (Id, Nazwisko, Archiwum, Adnotacje) VALUES (?, 'Zdjęciowy', 'F', 'notatka')",
            {id});
        // The print form takes the person's Id. The commit below makes both rows saved records
        // before their file fields are set.
        run(*m_dane, "INSERT INTO Raporty (Id, Tytul) VALUES (?, 'Wzór')", {id});
        m_dane->commit();
        DataSet* osoby = m_dane->dataSet(QStringLiteral("Osoby"));
        m_dane->openRecordForEdit(osoby, id);
        // Setting a file path as the field's text stores the file in Pliki and leaves a //PLIKI
        // reference in the column, which later tests parse back into a Pliki Id.
        osoby->fieldByName(QStringLiteral("Foto"))->setText(file);
        osoby->post();
        DataSet* raporty = m_dane->dataSet(QStringLiteral("Raporty"));
        m_dane->openRecordForEdit(raporty, id);
        raporty->fieldByName(QStringLiteral("Plik"))->setText(file);
        raporty->post();
        // This second commit makes the stored files and references the baseline that the cancel
        // and conflict tests compare against.
        m_dane->commit();
        return id;
    }

    // What the database holds for the person, seen from a fresh transaction.
    QString committedState(qint64 person)
    {
        // A separate transaction sees only committed data, never m_dane's pending changes.
        fb::Transaction tr(m_dane->database());
        QStringList out;
        // Adds each fetched row with its columns joined by '|'. Byte-array columns become hex, so
        // file contents are compared byte for byte.
        auto add = [&](const QString& sql, const QVariantList& params) {
            fb::Statement st(m_dane->database(), tr, sql);
            st.setParams(params);
            st.open();
            while (st.fetch()) {
                QStringList row;
                for (int i = 0; i < st.columnCount(); ++i) {
                    const QVariant v = st.value(i);
                    row << (v.typeId() == QMetaType::QByteArray ? QString::fromLatin1(v.toByteArray().toHex())
                                                                : v.toString());
                }
                out << row.join(QLatin1Char('|'));
            }
        };
        add(QStringLiteral("SELECT Foto, Podpis, Adnotacje FROM Osoby WHERE Id = ?"), {person});
        add(QStringLiteral("SELECT Plik FROM Raporty WHERE Id = ?"), {person});
        // Lists every Pliki row, not just this person's, so any file row left behind by a
        // cancelled edit makes the state differ.
        add(QStringLiteral("SELECT Id, Plik FROM Pliki ORDER BY Id"), {});
        // Counts history rows only, which is enough to catch a sub-record saved into a transaction
        // that was later cancelled.
        add(QStringLiteral("SELECT COUNT(*) FROM StudiaKariera WHERE IndOsoba = ?"), {person});
        return out.join(QLatin1Char('\n'));
    }

    qint64 m_nextPerson = 700;

private slots:
    void initTestCase()
    {
        // VALDRIN_HOME is exported before any TDane exists, so anything read from the environment
        // at construction already sees the temporary folder.
        QVERIFY(m_home.isValid());
        qputenv("VALDRIN_HOME", m_home.path().toUtf8());
        // Fixing the clock before connecting makes creation and modification stamps equal kNow
        // exactly, as generatorIdAndAuditStamps checks.
        Clock::setFixed(kNow);
        m_db = std::make_unique<test::SchemaDatabase>();
        QVERIFY2(m_db->isValid(), qPrintable(m_db->errorString()));
        m_dane = std::make_unique<TDane>();
        // Conflict questions raised by posts go to m_boxes. Tests that create their own
        // ScriptedMessages capture the boxes shown while it exists.
        m_dane->setConflictResolver(&m_boxes);
        m_dane->setConnectionParams(m_db->params());
        // connect(true) is the checking connection: later tests show that it draws a session
        // number, purges old Operacje rows and raises generators, while connect(false) does none
        // of this.
        m_dane->connect(true);
        // User 3 is what the audit columns must hold for m_dane's writes; the connections that act
        // as other workstations use user 4.
        m_dane->setCurrentUser(3);
        // A small register: two houses, three persons, histories, insurances, a vehicle.
        run(*m_dane, "INSERT INTO DomyZakonne (Id, Nazwa, IndPrzelozony, Archiwum) VALUES (1, 'Dom A', 11, 'F')");
        // House 3 is archived, which is why houseName(3) later returns an empty string.
        run(*m_dane, "INSERT INTO DomyZakonne (Id, Nazwa, IndPrzelozony, Archiwum) VALUES (2, 'Dom B', 12, 'F')");
        run(*m_dane, "INSERT INTO DomyZakonne (Id, Nazwa, IndPrzelozony, Archiwum) VALUES (3, 'Dom C', -1, 'T')");
        // Person 11 carries birth, entry and novitiate dates, against which the age and the
        // before/after-entry columns are checked.
        run(*m_dane,
            "INSERT INTO Osoby (Id, Nazwisko, Imiona, IndDomZakonny, Archiwum, DataUrodzenia, "
            "WstapienieData, NowicjatDataOd) VALUES (11, 'Nowak', 'Jan', 1, 'F', '19800715', '20000101', '20010101')");
        // Superior of house 1, living in house 2: no superior in house 2's list.
        run(*m_dane,
            "INSERT INTO Osoby (Id, Nazwisko, Imiona, IndDomZakonny, Archiwum) VALUES (12, 'Kowal', 'Piotr', 1, 'F')");
        // Runs after person 12 is inserted and moves house 2's superior to 13. In house 1's
        // resident list, only person 11 is then marked as superior.
        run(*m_dane, "UPDATE DomyZakonne SET IndPrzelozony = 13 WHERE Id = 2");
        // Person 13 is archived. It is left out of resident lists, and it is the row that
        // refusedDeleteBringsTheRowBack tries to delete.
        run(*m_dane,
            "INSERT INTO Osoby (Id, Nazwisko, Imiona, IndDomZakonny, Archiwum) VALUES (13, 'Archiw', 'Adam', 1, 'T')");
        // Study dates fall before (1999) and after (2005) person 11's entry and novitiate, giving
        // PoWstapieniu 0 and then 1.
        run(*m_dane, "INSERT INTO StudiaKariera (Id, IndOsoba, Data) VALUES (1, 11, '1999-06-01')");
        run(*m_dane, "INSERT INTO StudiaKariera (Id, IndOsoba, Data) VALUES (2, 11, '2005-06-01')");
        run(*m_dane, "INSERT INTO ProfesjeCzasowe (Id, IndOsoba, Data) VALUES (1, 11, '2002-01-01')");
        run(*m_dane, "INSERT INTO ProfesjeCzasowe (Id, IndOsoba, Data) VALUES (2, 11, '2003-01-01')");
        // Four house-1 insurances placed around 15 July 2024: one ends tomorrow, one has no dates,
        // one starts today and one ended yesterday. detailListContents expects current flags 1, 0,
        // 1, 0 for them.
        run(*m_dane,
            "INSERT INTO UbezpieczeniaDomow (Id, IndDomZakonny, DataOd, DataDo) VALUES (1, 1, NULL, '2024-07-16')");
        run(*m_dane, "INSERT INTO UbezpieczeniaDomow (Id, IndDomZakonny, DataOd, DataDo) VALUES (2, 1, NULL, NULL)");
        run(*m_dane,
            "INSERT INTO UbezpieczeniaDomow (Id, IndDomZakonny, DataOd, DataDo) VALUES (3, 1, '2024-07-15', NULL)");
        run(*m_dane,
            "INSERT INTO UbezpieczeniaDomow (Id, IndDomZakonny, DataOd, DataDo) VALUES (4, 1, '2020-01-01', '2024-07-14')");
        run(*m_dane, "INSERT INTO Pojazdy (Id, IndDomZakonny, Nazwa) VALUES (1, 1, 'Fiat')");
        run(*m_dane, "INSERT INTO Pojazdy (Id, IndDomZakonny, Nazwa) VALUES (2, 1, 'Skoda')");
        // Vehicle 1 has two kind-1 policies ending in 2023 and 2025; vehicle 2 has only a kind-2
        // policy. The house's vehicle list shows 2025-01-01 for the first vehicle and null for the
        // second.
        run(*m_dane,
            "INSERT INTO UbezpieczeniaPojazdow (Id, IndPojazd, IndRodzajUbezpieczenia, DataDo) VALUES (1, 1, 1, '2023-01-01')");
        run(*m_dane,
            "INSERT INTO UbezpieczeniaPojazdow (Id, IndPojazd, IndRodzajUbezpieczenia, DataDo) VALUES (2, 1, 1, '2025-01-01')");
        run(*m_dane,
            "INSERT INTO UbezpieczeniaPojazdow (Id, IndPojazd, IndRodzajUbezpieczenia, DataDo) VALUES (3, 2, 2, '2025-01-01')");
        // Parameters of report 5 are inserted with their names out of order, so ParametryQuery has
        // to sort them to put 'A' first.
        run(*m_dane, "INSERT INTO Parametry (Id, IndRaport, Nazwa) VALUES (1, 5, 'B')");
        run(*m_dane, "INSERT INTO Parametry (Id, IndRaport, Nazwa) VALUES (2, 5, 'A')");
        // A single commit makes all of this the shared baseline for every slot.
        m_dane->commit();
    }
    void cleanupTestCase()
    {
        // Released in this order so the connection closes before its database is removed; the
        // clock returns to real time last.
        m_dane.reset();
        m_db.reset();
        Clock::reset();
    }

    void generatorIdAndAuditStamps()
    {
        // A lower-case name still finds the Osoby dataset, so lookup by name ignores case.
        DataSet* osoby = m_dane->dataSet(QStringLiteral("osoby"));
        QVERIFY(osoby);
        // Id 0 matches no row, which leaves the set open and ready for append.
        m_dane->locateAndOpenRecord(osoby, 0);
        osoby->append();
        // A new row starts with Id 0, and post replaces it with a draw from GEN_OSOBY. The
        // comparison below reads the generator's current value to confirm exactly that draw was
        // used.
        QCOMPARE(osoby->field(0)->asInteger(), 0);
        osoby->fieldByName(QStringLiteral("Nazwisko"))->setValue(QStringLiteral("O'Brien"));
        osoby->post();
        const qint64 id = osoby->field(0)->asInteger();
        QCOMPARE(id, fb::currentValue(m_dane->database(), m_dane->transaction(), QStringLiteral("GEN_OSOBY")));
        QCOMPARE(one(*m_dane, "SELECT Nazwisko FROM Osoby WHERE Id = ?", {id}).toString(), QStringLiteral("O'Brien"));
        // On insert, the audit columns are filled from the current user (3) and the fixed clock;
        // KtoZmodyfikowal is set as well as KtoUtworzyl.
        QCOMPARE(one(*m_dane, "SELECT KtoUtworzyl FROM Osoby WHERE Id = ?", {id}).toInt(), 3);
        QCOMPARE(one(*m_dane, "SELECT DataUtworzenia FROM Osoby WHERE Id = ?", {id}).toDateTime(), kNow);
        QCOMPARE(one(*m_dane, "SELECT KtoZmodyfikowal FROM Osoby WHERE Id = ?", {id}).toInt(), 3);

        // A row posted with its own Id keeps it.
        osoby->append();
        // A nonzero Id set by hand is written as it is, with no generator draw.
        osoby->field(0)->setValue(900);
        osoby->post();
        QCOMPARE(one(*m_dane, "SELECT COUNT(*) FROM Osoby WHERE Id = 900").toInt(), 1);
        m_dane->commit();
    }

    // Each row changes one column of person 11 and names a fragment that the logged UPDATE must
    // contain.
    void generatedUpdates_data()
    {
        QTest::addColumn<QString>("column");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("logged");
        // Person 11's Adnotacje is null at this point, so the condition reads IS NULL. Apostrophes
        // in the new text are doubled in the literal, and the audit columns are appended to SET.
        QTest::newRow("memo: its old text in the condition")
            << "Adnotacje" << QVariant(QStringLiteral("notatka 'a'"))
            << "SQL: UPDATE Osoby SET ADNOTACJE='notatka ''a''', DATAMODYFIKACJI='2024-07-15 10:30:00', "
               "KTOZMODYFIKOWAL='3' WHERE Adnotacje IS NULL AND Id='11'";
        QTest::newRow("null old value") << "Pesel" << QVariant(QStringLiteral("80071512345"))
                                        << "SQL: UPDATE Osoby SET PESEL='80071512345', DATAMODYFIKACJI='2024-07-15 "
                                           "10:30:00', KTOZMODYFIKOWAL='3' WHERE Pesel IS NULL AND Id='11'";
        // The old value 'Nowak' goes into the WHERE clause, so the update applies only if the
        // stored row still holds what was read.
        QTest::newRow("apostrophe old value")
            << "Nazwisko" << QVariant(QStringLiteral("D'Arc")) << "WHERE Nazwisko='Nowak' AND Id='11'";
        // Dates are written as 'YYYY-MM-DD' literals, and numbers are quoted as well: 12 becomes
        // '12'.
        QTest::newRow("date") << "DowodData" << QVariant(QDate(2024, 3, 1)) << "DOWODDATA='2024-03-01'";
        QTest::newRow("number") << "NrKsiegiGl" << QVariant(12) << "NRKSIEGIGL='12'";
    }
    void generatedUpdates()
    {
        QFETCH(QString, column);
        QFETCH(QVariant, value);
        QFETCH(QString, logged);
        DataSet* osoby = m_dane->dataSet(QStringLiteral("Osoby"));
        m_dane->locateAndOpenRecord(osoby, 11);
        osoby->edit();
        osoby->fieldByName(column)->setValue(value);
        // The log is cleared just before post, so the checks see only this update's lines.
        ProgramLog::resetForTests();
        osoby->post();
        QVERIFY2(ProgramLog::text().contains(logged), qPrintable(ProgramLog::text()));
        // The summary line must report one affected row both for the full condition and for the
        // key alone.
        QVERIFY(ProgramLog::text().contains(QStringLiteral("Zakres zmian w bazie (rekordów: 1, względem klucza: 1)")));
        QCOMPARE(one(*m_dane, QStringLiteral("SELECT %1 FROM Osoby WHERE Id = 11").arg(column)), value);
        // Rolled back and closed, so every data row starts from the same stored person 11.
        m_dane->rollback();
        m_dane->dataSet(QStringLiteral("Osoby"))->close();
    }

    void deleteAndInsertOfDictionaryWriteOperacje()
    {
        // Kraje is a dictionary table, and each write through its dataset is expected to add an
        // Operacje row.
        DataSet* kraje = m_dane->dataSet(QStringLiteral("Kraje"));
        kraje->open();
        kraje->append();
        kraje->fieldByName(QStringLiteral("Nazwa"))->setValue(QStringLiteral("Żmudź"));
        kraje->post();
        const qint64 id = kraje->field(0)->asInteger();
        kraje->edit();
        kraje->fieldByName(QStringLiteral("Nazwa"))->setValue(QStringLiteral("Żmudź Wielka"));
        kraje->post();
        // An insert, an edit and a delete of the same row give three Operacje entries with
        // operation codes 0, 1 and 2 in that order, each stamped with this session and the Kraje
        // slot.
        kraje->deleteRecord();
        // A fresh transaction sees only committed rows, so these Operacje entries must be
        // committed apart from m_dane's own transaction, which has not committed yet.
        fb::Transaction fresh(m_dane->database());
        fb::Statement st(
            m_dane->database(), fresh,
            QStringLiteral("SELECT IndOperacja, Sesja, IndSlownik FROM Operacje WHERE NumerId = ? ORDER BY Id"));
        st.setParam(0, id);
        st.open();
        QList<int> ops;
        while (st.fetch()) {
            ops << st.value(0).toInt();
            QCOMPARE(st.value(1).toLongLong(), m_dane->sessionNumber());
            QCOMPARE(st.value(2).toInt(), schema::slot::Kraje);
        }
        QCOMPARE(ops, (QList<int>{0, 1, 2}));
        // changedSince reports Kraje as changed at or after kNow, but not Zwroty, which nothing
        // has written so far.
        QVERIFY(m_dane->changedSince(kraje, kNow));
        QVERIFY(!m_dane->changedSince(m_dane->dataSet(QStringLiteral("Zwroty")), kNow));
    }

    void checkConnectionPurgesOldOperacjeAndDrawsSession()
    {
        // Two session-1 entries in the same slot, one dated yesterday and one now. They are
        // committed so the second connection can see them.
        run(*m_dane, "INSERT INTO Operacje (Id, Sesja, IndSlownik, NumerId, IndOperacja, Data) "
                     "VALUES (-5, 1, 32, 1, 0, CAST('YESTERDAY' AS TIMESTAMP))");
        run(*m_dane, "INSERT INTO Operacje (Id, Sesja, IndSlownik, NumerId, IndOperacja, Data) "
                     "VALUES (-6, 1, 32, 1, 0, CAST('NOW' AS TIMESTAMP))");
        m_dane->commit();
        TDane other;
        other.setConnectionParams(m_db->params());
        // A non-checking connection gets session 0 and purges nothing, so both entries remain.
        other.connect(false);
        QCOMPARE(other.sessionNumber(), qint64(0));
        QCOMPARE(one(other, "SELECT COUNT(*) FROM Operacje WHERE Id IN (-5, -6)").toInt(), 2);
        // Reconnecting with checks draws the session after m_dane's and removes only yesterday's
        // entry, keeping today's.
        other.connect(true);
        QCOMPARE(other.sessionNumber(), m_dane->sessionNumber() + 1);
        QCOMPARE(one(other, "SELECT COUNT(*) FROM Operacje WHERE Id IN (-5, -6)").toInt(), 1);
    }

    // A database that brings its own session procedure gets it called once per connection, and
    // what it does is committed.
    void databaseSessionProcedure()
    {
        // A fresh database, so the table and procedure added here never reach m_db.
        test::SchemaDatabase db;
        QVERIFY2(db.isValid(), qPrintable(db.errorString()));
        {
            fb::Transaction tr(db.attachment());
            fb::executeImmediate(db.attachment(), tr, "CREATE TABLE QRN_SESJE (ID INTEGER)");
            // The procedure records its call in QRN_SESJE and returns 7. The count below is 1 only
            // if connect called it once and committed the insert.
            fb::executeImmediate(db.attachment(), tr,
                                 "CREATE PROCEDURE QRN$PRZYDZIELSESJE RETURNS (ID_SESJI INTEGER) AS BEGIN "
                                 "INSERT INTO QRN_SESJE (ID) VALUES (7); ID_SESJI = 7; SUSPEND; END");
            tr.commit();
        }
        TDane other;
        other.setConnectionParams(db.params());
        other.connect(false);
        // Checked through the database's own attachment in a new transaction, which sees only
        // committed rows.
        fb::Transaction check(db.attachment());
        QCOMPARE(fb::scalar(db.attachment(), check, "SELECT COUNT(*) FROM QRN_SESJE WHERE ID = 7").toInt(), 1);
    }

    void execSqlQuery()
    {
        // The log is reset so that the ExecSQLQuery line checked below comes from this call.
        ProgramLog::resetForTests();
        DataSet* q2 = m_dane->query2();
        // Leading spaces are kept in the logged SQL, and a lower-case select with leading spaces
        // still opens q2 as a query instead of executing it.
        m_dane->execSqlQuery(q2, QStringLiteral("  select Nazwa from DomyZakonne order by Id"));
        QVERIFY(ProgramLog::text().contains(
            QStringLiteral("ExecSQLQuery(Query2, open, SQL=   select Nazwa from DomyZakonne order by Id")));
        QVERIFY(q2->isActive());
        QCOMPARE(q2->field(0)->asString(), QStringLiteral("Dom A"));
        // A non-select statement on the same dataset is executed in m_dane's transaction; the
        // rollback at the end undoes it.
        m_dane->execSqlQuery(q2, QStringLiteral("UPDATE DomyZakonne SET Patron = 'x' WHERE Id = 1"));
        QCOMPARE(one(*m_dane, "SELECT Patron FROM DomyZakonne WHERE Id = 1").toString(), QStringLiteral("x"));
        // A client dataset never executes.
        m_dane->execSqlQuery(m_dane->clientQuery2(), QStringLiteral("UPDATE DomyZakonne SET Patron = 'y'"));
        QCOMPARE(one(*m_dane, "SELECT Patron FROM DomyZakonne WHERE Id = 1").toString(), QStringLiteral("x"));
        // With the third argument true, q2 ends up closed after a select.
        m_dane->execSqlQuery(q2, QStringLiteral("SELECT Id FROM Osoby"), true);
        QVERIFY(!q2->isActive());
        // scalarQuery returns the single value as qint64: MAX(Id) over houses 1 to 3 is 3.
        QCOMPARE(m_dane->scalarQuery(QStringLiteral("SELECT MAX(Id) FROM DomyZakonne")), qint64(3));
        m_dane->rollback();
    }

    void signatureAndVersion_data()
    {
        // Each row spoils one Setup row (1 for the product, 2 for the generation, 3 for the
        // version) and names the single box expected.
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("box");
        QTest::newRow("product") << 1 << "Lumiset"
                                 << "Baza danych posiada nieprawidłową sygnaturę i nie współpracuje tym programem!";
        QTest::newRow("generation") << 2 << "1"
                                    << "Baza danych posiada nieprawidłową sygnaturę i nie współpracuje tym programem!";
        // Version 11 is above the supported 10, which gives the update-the-program message instead
        // of the signature one.
        QTest::newRow("newer") << 3 << "11"
                               << "Baza danych posiada nowszy numer wersji (11) niż ten, który jest obsługiwany przez "
                                  "program (10). Należy zaktualizować program na tym komputerze do najnowszej wersji.";
    }
    void signatureAndVersion()
    {
        QFETCH(int, row);
        QFETCH(QString, value);
        QFETCH(QString, box);
        // A fresh database per row, so the spoiled Setup row never reaches m_db.
        test::SchemaDatabase db;
        QVERIFY(db.isValid());
        TDane other;
        other.setConnectionParams(db.params());
        // Connected without checks, so the Setup row can be spoiled and committed before the
        // checking connection runs.
        other.connect(false);
        run(other, "UPDATE Setup SET Wartosc = ? WHERE Id = ?", {value, row});
        other.commit(false);
        ScriptedMessages boxes;
        bool upgraded = false;
        // The upgrade hook only records that it was called. The rejection must happen before any
        // upgrade is tried.
        other.schemaUpgrade = [&](TDane&) { upgraded = true; };
        // The checking connection must throw DatabaseRejected after showing exactly one box with
        // the expected text.
        QVERIFY_THROWS_EXCEPTION(DatabaseRejected, other.connect(true));
        QCOMPARE(boxes.texts(), QStringList{box});
        QVERIFY(!upgraded);
    }

    void connectionParamsFromDatabaseInf()
    {
        // With no file at DatabaseInf::defaultPath, connectionParams falls back to defaults: the
        // database file in the program folder, SYSDBA and WIN1250.
        QFile::remove(DatabaseInf::defaultPath());
        TDane fresh;
        fb::ConnectionParams p = fresh.connectionParams();
        QCOMPARE(p.database, Paths::programDir() + QStringLiteral("KV_VALDRIN_2.GDB"));
        QCOMPARE(p.user, QStringLiteral("SYSDBA"));
        QCOMPARE(p.charset, QStringLiteral("WIN1250"));
        // Given in the order user, password, charset (empty here), role and database. The same
        // TDane returns the new values on the next connectionParams call, so the file is read
        // again rather than kept from before.
        ConnectionParameters written{QStringLiteral("ADAM"), QStringLiteral("tajne"), QString(), QStringLiteral("R1"),
                                     QStringLiteral("serwer:/dane/kv.fdb")};
        QVERIFY(DatabaseInf::write(DatabaseInf::defaultPath(), written));
        p = fresh.connectionParams();
        QCOMPARE(p.database, QStringLiteral("serwer:/dane/kv.fdb"));
        QCOMPARE(p.user, QStringLiteral("ADAM"));
        QCOMPARE(p.password, QStringLiteral("tajne"));
        QCOMPARE(p.role, QStringLiteral("R1"));
        QCOMPARE(p.charset, QStringLiteral("WIN1250")); // empty takes the default
        // The file is removed again so later code finds the defaults.
        QFile::remove(DatabaseInf::defaultPath());
    }

    // The extension of a stored reference becomes part of a file name in the temporary folder:
    // only its letters and digits count.
    void fileReferenceExtensionIsPlain_data()
    {
        // Every stored reference has the form //PLIKI:<extension>:<id>; the rows vary only the
        // extension part.
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("extension");
        QTest::newRow("plain") << QStringLiteral("//PLIKI:pdf:7") << QStringLiteral("pdf");
        // Slashes and dots are dropped, so '/../../etc/x' reduces to 'etcx' and cannot move the
        // cache file out of its folder.
        QTest::newRow("climbing out") << QStringLiteral("//PLIKI:/../../etc/x:7") << QStringLiteral("etcx");
        QTest::newRow("hidden") << QStringLiteral("//PLIKI:.rc:7") << QStringLiteral("rc");
        // An empty extension still parses, and yields an empty string.
        QTest::newRow("empty") << QStringLiteral("//PLIKI::7") << QString();
    }
    void fileReferenceExtensionIsPlain()
    {
        QFETCH(QString, stored);
        QFETCH(QString, extension);
        QString ext;
        qint64 id = 0;
        QVERIFY(TDane::parseFileReference(stored, &ext, &id));
        QCOMPARE(ext, extension);
        QCOMPARE(id, 7);
        // The cache path for a cleaned extension lies in the same folder as the path for a plain
        // one.
        QVERIFY(QFileInfo(m_dane->cachePath(id, ext)).absolutePath() ==
                QFileInfo(m_dane->cachePath(id, QStringLiteral("x"))).absolutePath());
        // Building a reference cleans the extension the same way: '/.p/' becomes 'p'.
        QCOMPARE(TDane::fileReference(QStringLiteral("/.p/"), 7), QStringLiteral("//PLIKI:p:7"));
    }

    void fileValuedColumns()
    {
        const QString source = m_home.filePath(QStringLiteral("zdjecie.jpeg"));
        QFile f(source);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // Over 70000 bytes followed by a NUL, 0xff, an apostrophe and a marker word. Long binary
        // contents must round-trip, and the marker shows whether file contents reach the log.
        const QByteArray bytes = QByteArray(70000, '\x01') + QByteArray("\0\xff'koniec", 10);
        f.write(bytes);
        f.close();

        // With no previous reference, the file goes into a new Pliki row and the returned
        // reference names that row.
        const QString ref = m_dane->storeFile(QString(), source);
        qint64 id = 0;
        QString ext;
        QVERIFY(TDane::parseFileReference(ref, &ext, &id));
        // A '.jpeg' source gives the extension 'jpe', so the stored extension is shortened.
        QCOMPARE(ext, QStringLiteral("jpe"));
        QCOMPARE(ref, QStringLiteral("//PLIKI:jpe:%1").arg(id));
        QVERIFY(!ProgramLog::text().contains(QStringLiteral("koniec")));

        // fileOf writes the stored bytes to the cache path and returns that path.
        const QString cached = m_dane->fileOf(ref);
        QCOMPARE(cached, m_dane->cachePath(id, ext));
        QFile c(cached);
        QVERIFY(c.open(QIODevice::ReadOnly));
        QCOMPARE(c.readAll(), bytes);
        c.close();

        // A fresh copy is reused; one older than three minutes is fetched again.
        QVERIFY(c.open(QIODevice::WriteOnly | QIODevice::Truncate));
        c.write("zmienione");
        c.close();
        // The cache copy is less than three minutes old, so fileOf returns it without fetching and
        // the edited bytes survive.
        QCOMPARE(m_dane->fileOf(ref), cached);
        QVERIFY(c.open(QIODevice::ReadOnly));
        QCOMPARE(c.readAll(), QByteArray("zmienione"));
        c.close();
        QVERIFY(c.open(QIODevice::ReadWrite));
        // Dated 200 seconds before the fixed clock, which is past the three-minute limit, so the
        // next fileOf fetches the file again and overwrites the copy.
        QVERIFY(c.setFileTime(Clock::now().addSecs(-200), QFileDevice::FileModificationTime));
        c.close();
        m_dane->fileOf(ref);
        QVERIFY(c.open(QIODevice::ReadOnly));
        QCOMPARE(c.readAll(), bytes);
        c.close();

        // A mistyped path keeps the stored file.
        QVERIFY_THROWS_EXCEPTION(DataSetError, m_dane->storeFile(ref, m_home.filePath(QStringLiteral("brak.jpg"))));
        // After storing a missing file fails, the previous Pliki row is still there.
        QCOMPARE(one(*m_dane, "SELECT COUNT(*) FROM Pliki WHERE Id = ?", {id}).toInt(), 1);
        // A new file over a reference goes into a new row (copy on write); the row it replaces was
        // written by the same unsaved edit and goes at once.
        const QString ref2 = m_dane->storeFile(ref, source);
        qint64 id2 = 0;
        QVERIFY(TDane::parseFileReference(ref2, nullptr, &id2));
        QVERIFY(id2 != id);
        QCOMPARE(one(*m_dane, "SELECT COUNT(*) FROM Pliki WHERE Id = ?", {id}).toInt(), 0);
        QCOMPARE(one(*m_dane, "SELECT COUNT(*) FROM Pliki WHERE Id = ?", {id2}).toInt(), 1);
        // Cleared before the record was saved: gone too.
        QCOMPARE(m_dane->storeFile(ref2, QString()), QString());
        // Clearing with an empty path returns an empty reference and deletes the row; fileOf then
        // returns empty for the stale reference.
        QCOMPARE(one(*m_dane, "SELECT COUNT(*) FROM Pliki WHERE Id = ?", {id2}).toInt(), 0);
        QCOMPARE(m_dane->fileOf(ref2), QString());
        // The stored file of a saved record stays until the record's own change is written.
        const QString saved = m_dane->storeFile(QString(), source);
        // The commit makes this row part of the saved state, so the rollback below drops only what
        // came after it.
        m_dane->commit();
        qint64 id3 = 0;
        QVERIFY(TDane::parseFileReference(saved, nullptr, &id3));
        QCOMPARE(m_dane->storeFile(saved, QString()), QString());
        QCOMPARE(one(*m_dane, "SELECT COUNT(*) FROM Pliki WHERE Id = ?", {id3}).toInt(), 1);
        m_dane->rollback();
        // A plain path starting with '.\' is resolved against the program folder rather than
        // looked up in Pliki.
        QCOMPARE(m_dane->fileOf(QStringLiteral(".\\x.rtf")), Paths::programDir() + QStringLiteral("x.rtf"));
    }

    // ---- the write path: nothing lost, nothing falsely saved

    void failedInsertKeepsTheValuesAndRefusesTheCommit()
    {
        DataSet* osoby = m_dane->dataSet(QStringLiteral("Osoby"));
        // Id 0 finds no row, so the call returns false and leaves the set open for a new record.
        QVERIFY(!m_dane->locateAndOpenRecord(osoby, 0));
        osoby->append();
        osoby->field(0)->setValue(11); // taken, and chosen by hand: no fresh Id for it
        osoby->fieldByName(QStringLiteral("Nazwisko"))->setValue(QStringLiteral("Wiśniewski"));
        // Captures the boxes shown during the failing post; exactly one error box is expected.
        ScriptedMessages boxes;
        try {
            osoby->post();
            QFAIL("a duplicate key was reported as saved");
        } catch (const PostNotApplied& e) {
            QCOMPARE(e.reason(), PostNotApplied::Reason::Failed);
        }
        QCOMPARE(boxes.shown().size(), 1);
        // After the failed post, the set stays in Insert with the typed values, with no row added
        // and no pending change counted, so the user can correct the record and try again.
        QCOMPARE(osoby->state(), DataSetState::Insert);
        QVERIFY(osoby->isModified());
        QCOMPARE(osoby->field(0)->asInteger(), qint64(11));
        QCOMPARE(osoby->fieldByName(QStringLiteral("Nazwisko"))->asString(), QStringLiteral("Wiśniewski"));
        QVERIFY(osoby->isEmpty());
        QCOMPARE(osoby->changeCount(), 0);
        // The transaction knows that a post failed, and it refuses to commit rather than saving
        // the rest silently.
        QVERIFY_THROWS_EXCEPTION(CommitRefused, m_dane->commit());
        // A second OK without a change fails again and says so again: never a silent close.
        boxes.clear();
        QVERIFY_THROWS_EXCEPTION(PostNotApplied, osoby->post());
        QCOMPARE(boxes.shown().size(), 1);
        QCOMPARE(osoby->state(), DataSetState::Insert);

        // Setting the Id back to 0 lets the post draw a generator value, which cannot be 11.
        osoby->field(0)->setValue(0);
        osoby->post();
        const qint64 id = osoby->field(0)->asInteger();
        QVERIFY(id > 0 && id != 11);
        // The commit now succeeds, because the last post went through.
        m_dane->commit();
        QCOMPARE(one(*m_dane, "SELECT Nazwisko FROM Osoby WHERE Id = ?", {id}).toString(),
                 QStringLiteral("Wiśniewski"));
        QCOMPARE(one(*m_dane, "SELECT Nazwisko FROM Osoby WHERE Id = 11").toString(), QStringLiteral("Nowak"));
    }

    void refusedDeleteBringsTheRowBack()
    {
        // The database refuses the delete (here a trigger; in life a constraint or a lock).
        DataSet* osoby = m_dane->dataSet(QStringLiteral("Osoby"));
        // Person 13 is loaded first; the refusal is set up while the record is already open.
        QVERIFY(m_dane->locateAndOpenRecord(osoby, 13));
        // Each DDL step is committed before the next one refers to it: the trigger raises this
        // exception.
        run(*m_dane, "CREATE EXCEPTION E_NIE_USUWAJ 'nie wolno'");
        m_dane->commit();
        run(*m_dane, "CREATE TRIGGER T_NIE_USUWAJ FOR Osoby BEFORE DELETE AS BEGIN "
                     "IF (OLD.Id = 13) THEN EXCEPTION E_NIE_USUWAJ; END");
        m_dane->commit();
        ScriptedMessages boxes;
        try {
            // deleteRecord must throw and put the row back: one record, Id 13, no change pending.
            osoby->deleteRecord();
            QFAIL("a refused delete was reported as done");
        } catch (const PostNotApplied& e) {
            QCOMPARE(e.reason(), PostNotApplied::Reason::Failed);
        }
        QCOMPARE(osoby->recordCount(), 1);
        QCOMPARE(osoby->field(0)->asInteger(), qint64(13));
        QCOMPARE(osoby->changeCount(), 0);
        // The commit is allowed again because the failed delete left nothing pending. The cleanup
        // then drops the trigger and the exception.
        m_dane->commit();
        run(*m_dane, "DROP TRIGGER T_NIE_USUWAJ");
        run(*m_dane, "DROP EXCEPTION E_NIE_USUWAJ");
        m_dane->commit();
        QCOMPARE(one(*m_dane, "SELECT COUNT(*) FROM Osoby WHERE Id = 13").toInt(), 1);
    }

    void generatorBehindTheTableDrawsAFreshId()
    {
        fb::Attachment& db = m_dane->database();
        // The highest Id now in Osoby, which the fresh Id must follow.
        const qint64 highest = one(*m_dane, "SELECT MAX(Id) FROM Osoby").toLongLong();
        // As after RESTART WITH read one way and written the other: the next Id is an old row's.
        const qint64 current = fb::currentValue(db, m_dane->lkpTransaction(), QStringLiteral("GEN_OSOBY"));
        // Stepping by 10 - current leaves the generator at 10, so its next draw is 11, which is
        // person 11's Id.
        fb::nextValue(db, m_dane->lkpTransaction(), QStringLiteral("GEN_OSOBY"), 10 - current);
        DataSet* osoby = m_dane->dataSet(QStringLiteral("Osoby"));
        m_dane->locateAndOpenRecord(osoby, 0);
        osoby->append();
        osoby->fieldByName(QStringLiteral("Nazwisko"))->setValue(QStringLiteral("Zieliński"));
        ProgramLog::resetForTests();
        ScriptedMessages boxes;
        // post runs into the clash, logs the generator with the value it drew (11) and takes
        // highest + 1 instead, without showing any box.
        osoby->post();
        QVERIFY(boxes.shown().isEmpty());
        const qint64 id = osoby->field(0)->asInteger();
        QCOMPARE(id, highest + 1);
        QCOMPARE(osoby->state(), DataSetState::Browse);
        QVERIFY(ProgramLog::text().contains(QStringLiteral("Generator GEN_OSOBY (11)")));
        m_dane->commit();
        QCOMPARE(one(*m_dane, "SELECT Nazwisko FROM Osoby WHERE Id = ?", {id}).toString(), QStringLiteral("Zieliński"));
        QCOMPARE(one(*m_dane, "SELECT Nazwisko FROM Osoby WHERE Id = 11").toString(), QStringLiteral("Nowak"));

        // A checking connection brings every generator up to its table.
        const qint64 houses = fb::currentValue(db, m_dane->lkpTransaction(), QStringLiteral("GEN_DOMYZAKONNE"));
        // Stepping by minus the current value resets GEN_DOMYZAKONNE to 0, below the three houses.
        fb::nextValue(db, m_dane->lkpTransaction(), QStringLiteral("GEN_DOMYZAKONNE"), -houses);
        ProgramLog::resetForTests();
        TDane other;
        other.setConnectionParams(m_db->params());
        // The checking connection raises the generator to MAX(Id) of DomyZakonne, which is 3, and
        // logs the old value 0.
        other.connect(true);
        QCOMPARE(fb::currentValue(db, m_dane->lkpTransaction(), QStringLiteral("GEN_DOMYZAKONNE")), qint64(3));
        QVERIFY(ProgramLog::text().contains(QStringLiteral("Generator GEN_DOMYZAKONNE (0)")));
    }

    void newDatabaseGeneratorsPastFixedRows_data()
    {
        QTest::addColumn<QString>("table");
        // These tables are filled with fixed rows in a new database, so their generators must
        // start at the highest fixed Id.
        QTest::newRow("UbezpPojRodzaje") << "UbezpPojRodzaje";
        QTest::newRow("Adresowanie") << "Adresowanie";
        QTest::newRow("Wartosci") << "Wartosci";
        QTest::newRow("Moduly") << "Moduly";
    }
    void newDatabaseGeneratorsPastFixedRows()
    {
        QFETCH(QString, table);
        test::SchemaDatabase db;
        QVERIFY2(db.isValid(), qPrintable(db.errorString()));
        fb::Transaction tr(db.attachment());
        const qint64 highest =
            fb::scalar(db.attachment(), tr, QStringLiteral("SELECT MAX(Id) FROM %1").arg(table)).toLongLong();
        QVERIFY(highest > 0);
        const QString generator = QStringLiteral("GEN_") + table.toUpper();
        QCOMPARE(fb::currentValue(db.attachment(), tr, generator), highest);
        // The next draw is one past the fixed rows, so new rows cannot clash with them.
        QCOMPARE(fb::nextValue(db.attachment(), tr, generator), highest + 1);
    }

    void editingARecordDeletedElsewhere()
    {
        run(*m_dane, "INSERT INTO Osoby (Id, Nazwisko, Archiwum) VALUES (60, 'Usuwany', 'F')");
        m_dane->commit();
        // A main query over Osoby ordered by Id, loaded into the client query that the grid shows.
        m_dane->setMainQuery(QStringLiteral("T.Id, T.Nazwisko"), QStringLiteral("Osoby T"), {}, QStringLiteral("T.Id"));
        m_dane->openMainQuery();
        DataSet* cq = m_dane->clientQuery();
        QVERIFY(cq->locate(QStringLiteral("Id"), 60));
        const int rows = cq->recordCount();
        const int persons = one(*m_dane, "SELECT COUNT(*) FROM Osoby").toInt();
        TDane other;
        other.setConnectionParams(m_db->params());
        other.connect(false);
        // Another connection deletes person 60 and commits while m_dane still has the row in its
        // grid.
        run(other, "DELETE FROM Osoby WHERE Id = 60");
        other.commit();

        DataSet* osoby = m_dane->dataSet(QStringLiteral("Osoby"));
        ScriptedMessages boxes;
        // openRecordForEdit fails with the deleted-by-another-user box, leaves the set out of edit
        // mode and removes the row from the grid.
        QVERIFY(!m_dane->openRecordForEdit(osoby, 60));
        QCOMPARE(boxes.texts(), QStringList{QStringLiteral(
                                    "Dane nie mogą zostać zachowane ponieważ inny użytkownik skasował ten zapis.")});
        QVERIFY(!osoby->isEditing());
        QVERIFY(!cq->locate(QStringLiteral("Id"), 60));
        QCOMPARE(cq->recordCount(), rows - 1);
        // Nothing can be inserted by mistake from here.
        QCOMPARE(one(*m_dane, "SELECT COUNT(*) FROM Osoby").toInt(), persons - 1);

        // A person who still exists opens normally afterwards, and cancel leaves nothing to write.
        QVERIFY(m_dane->openRecordForEdit(osoby, 11));
        QCOMPARE(osoby->state(), DataSetState::Edit);
        QCOMPARE(osoby->fieldByName(QStringLiteral("Nazwisko"))->asString(), QStringLiteral("Nowak"));
        osoby->cancel();
        cq->close();
    }

    void reopeningACardReadsTheRecordAgain()
    {
        DataSet* osoby = m_dane->dataSet(QStringLiteral("Osoby"));
        QVERIFY(m_dane->locateAndOpenRecord(osoby, 12));
        osoby->edit();
        osoby->fieldByName(QStringLiteral("Imiona"))->setValue(QStringLiteral("Odrzucone"));
        // The post goes only into m_dane's transaction, so the rollback on the next line discards
        // it.
        osoby->post();
        m_dane->rollback(); // the card's "Anuluj"
        // Reopening reads the stored row again instead of keeping the rolled-back value.
        QVERIFY(m_dane->locateAndOpenRecord(osoby, 12));
        QCOMPARE(osoby->fieldByName(QStringLiteral("Imiona"))->asString(), QStringLiteral("Piotr"));
        // The next save compares with the stored values, so it goes through without a conflict.
        ScriptedMessages boxes;
        osoby->edit();
        osoby->fieldByName(QStringLiteral("Imiona"))->setValue(QStringLiteral("Piotr Paweł"));
        osoby->post();
        m_dane->commit();
        QVERIFY(boxes.shown().isEmpty());
        QCOMPARE(one(*m_dane, "SELECT Imiona FROM Osoby WHERE Id = 12").toString(), QStringLiteral("Piotr Paweł"));
    }

    void longNoteTakesPartInTheCheck()
    {
        // A note of over 40000 characters with non-ASCII letters, written by raw SQL and
        // committed, so the card reads it back as the stored old value.
        const QString note = QString(40000, QLatin1Char('n')) + QStringLiteral("ąę");
        run(*m_dane, "UPDATE Osoby SET Adnotacje = ? WHERE Id = 12", {note});
        m_dane->commit();
        DataSet* osoby = m_dane->dataSet(QStringLiteral("Osoby"));
        QVERIFY(m_dane->locateAndOpenRecord(osoby, 12));
        osoby->edit();
        osoby->fieldByName(QStringLiteral("Adnotacje"))->setValue(QStringLiteral("krótka"));
        ScriptedMessages boxes;
        // The post compares the long note with what is stored. Since they match, it saves with no
        // conflict box.
        osoby->post();
        m_dane->commit();
        QVERIFY(boxes.shown().isEmpty());
        QCOMPARE(one(*m_dane, "SELECT Adnotacje FROM Osoby WHERE Id = 12").toString(), QStringLiteral("krótka"));
    }

    void cancelledCardLeavesTheDatabaseAsItWas_data()
    {
        QTest::addColumn<QString>("what");
        QTest::addColumn<bool>("posted");
        // Five kinds of change, each run once cancelled before saving and once posted and then
        // rolled back, giving ten rows.
        for (const char* what :
             {"photo cleared", "photo replaced", "template file replaced", "memo changed", "history row added"}) {
            QTest::addRow("%s, card cancelled", what) << QString::fromLatin1(what) << false;
            QTest::addRow("%s, saved then rolled back", what) << QString::fromLatin1(what) << true;
        }
    }
    void cancelledCardLeavesTheDatabaseAsItWas()
    {
        QFETCH(QString, what);
        QFETCH(bool, posted);
        // Each run writes fresh files and starts from its own new person with the old photo and
        // template already stored.
        const QString oldFile = writeFile(QStringLiteral("stare.jpg"), "stare zdjęcie");
        const QString newFile = writeFile(QStringLiteral("nowe.png"), "nowe zdjęcie");
        const qint64 person = preparedPersonWithFiles(oldFile);

        // A snapshot of committed data, taken before the card opens.
        const QString before = committedState(person);
        DataSet* osoby = m_dane->dataSet(QStringLiteral("Osoby"));
        DataSet* raporty = m_dane->dataSet(QStringLiteral("Raporty"));
        DataSet* card = osoby;
        // The template change goes through the Raporty card; every other kind goes through the
        // Osoby card.
        if (what == QLatin1String("template file replaced")) {
            card = raporty;
            QVERIFY(m_dane->openRecordForEdit(raporty, person));
            raporty->fieldByName(QStringLiteral("Plik"))->setText(newFile);
        } else {
            QVERIFY(m_dane->openRecordForEdit(osoby, person));
            if (what == QLatin1String("photo cleared")) {
                osoby->fieldByName(QStringLiteral("Foto"))->setText(QString());
            } else if (what == QLatin1String("photo replaced")) {
                osoby->fieldByName(QStringLiteral("Foto"))->setText(newFile);
            } else if (what == QLatin1String("memo changed")) {
                osoby->fieldByName(QStringLiteral("Adnotacje"))->setValue(QStringLiteral("zmieniona notatka"));
            } else {
                DataSet* history = m_dane->dataSet(QStringLiteral("StudiaKariera"));
                m_dane->locateAndOpenRecord(history, 0);
                history->append();
                history->fieldByName(QStringLiteral("IndOsoba"))->setValue(person);
                history->post(); // a sub-record card saves into the open card's transaction
            }
        }
        // In the posted rows the change is written into the transaction first, so the rollback has
        // real work to undo.
        if (posted)
            card->post();
        // "Anuluj"
        card->cancel();
        // Whatever the card or a sub-record wrote, including new Pliki rows, must be gone after
        // this.
        m_dane->rollback();
        // The comparison covers photo, signature, memo, template reference, every Pliki row and
        // the history count.
        QCOMPARE(committedState(person), before);
        // The stored file reads back as it was.
        QVERIFY(m_dane->locateAndOpenRecord(osoby, person));
        // Reading the photo through fileOf checks that the kept reference still leads to the old
        // bytes.
        QFile shown(m_dane->fileOf(osoby->fieldByName(QStringLiteral("Foto"))->asString()));
        QVERIFY(shown.open(QIODevice::ReadOnly));
        QCOMPARE(shown.readAll(), QByteArray("stare zdjęcie"));
    }

    // Two workstations replace the same photo: the loser's change is dropped, and the file it
    // stored goes with it instead of being committed with the card, referred to by nothing.
    void photoOfALostConflictLeavesNoFileBehind()
    {
        // A person with a committed photo, which both connections then edit.
        const qint64 person = preparedPersonWithFiles(writeFile(QStringLiteral("pierwsze.jpg"), "pierwsze"));
        DataSet* osoby = m_dane->dataSet(QStringLiteral("Osoby"));
        QVERIFY(m_dane->openRecordForEdit(osoby, person));
        TDane b;
        b.setConnectionParams(m_db->params());
        b.connect(false);
        b.setCurrentUser(4);
        DataSet* theirs = b.dataSet(QStringLiteral("Osoby"));
        // The other workstation, as user 4, opens the same record after ours and saves first.
        QVERIFY(b.openRecordForEdit(theirs, person));
        theirs->fieldByName(QStringLiteral("Foto"))->setText(writeFile(QStringLiteral("ich.png"), "ich"));
        theirs->post();
        b.commit();
        // File rows are counted after their commit; our failed change must not add to this count.
        const int files = one(b, "SELECT COUNT(*) FROM Pliki").toInt();
        osoby->fieldByName(QStringLiteral("Foto"))->setText(writeFile(QStringLiteral("moje.png"), "moje"));
        ScriptedMessages boxes;
        // Answering No to the conflict question keeps their version and makes our post throw
        // PostNotApplied.
        boxes.queue(Msg::No); // keep the other workstation's photo
        QVERIFY_THROWS_EXCEPTION(PostNotApplied, osoby->post());
        // The commit after the dropped post must not carry the file row that our photo change
        // stored.
        m_dane->commit();
        QCOMPARE(one(b, "SELECT COUNT(*) FROM Pliki").toInt(), files);
    }

    void confirmedFileChangeSwitchesTheReference_data()
    {
        QTest::addColumn<bool>("replace");
        QTest::newRow("replaced") << true;
        QTest::newRow("cleared") << false;
    }
    void confirmedFileChangeSwitchesTheReference()
    {
        QFETCH(bool, replace);
        const QString oldFile = writeFile(QStringLiteral("stare.jpg"), "stare zdjęcie");
        const QString newFile = writeFile(QStringLiteral("nowe.png"), "nowe zdjęcie");
        const qint64 person = preparedPersonWithFiles(oldFile);
        qint64 oldId = 0;
        // Id of the Pliki row holding the old photo, which must be gone after the commit.
        QVERIFY(TDane::parseFileReference(one(*m_dane, "SELECT Foto FROM Osoby WHERE Id = ?", {person}).toString(),
                                          nullptr, &oldId));
        const int files = one(*m_dane, "SELECT COUNT(*) FROM Pliki").toInt();
        DataSet* osoby = m_dane->dataSet(QStringLiteral("Osoby"));
        QVERIFY(m_dane->openRecordForEdit(osoby, person));
        // A first choice replaced by a second before OK leaves no stray row behind.
        osoby->fieldByName(QStringLiteral("Foto"))->setText(oldFile);
        // The second choice over the first happens in the same edit, so the row stored for the
        // first choice is deleted at once, as fileValuedColumns shows.
        osoby->fieldByName(QStringLiteral("Foto"))->setText(replace ? newFile : QString());
        osoby->post();
        m_dane->commit();
        const QString stored = one(*m_dane, "SELECT Foto FROM Osoby WHERE Id = ?", {person}).toString();
        QCOMPARE(one(*m_dane, "SELECT COUNT(*) FROM Pliki WHERE Id = ?", {oldId}).toInt(), 0);
        // Replacing removes the old row and adds one, so the count stays the same; clearing only
        // removes, leaving one fewer.
        QCOMPARE(one(*m_dane, "SELECT COUNT(*) FROM Pliki").toInt(), replace ? files : files - 1);
        if (!replace) {
            QVERIFY(stored.isEmpty());
            return;
        }
        qint64 newId = 0;
        QVERIFY(TDane::parseFileReference(stored, nullptr, &newId));
        QVERIFY(newId != oldId);
        // Read in a fresh transaction to confirm that the new row's bytes were committed.
        fb::Transaction fresh(m_dane->database());
        QCOMPARE(fb::scalar(m_dane->database(), fresh, QStringLiteral("SELECT Plik FROM Pliki WHERE Id = ?"), {newId})
                     .toByteArray(),
                 QByteArray("nowe zdjęcie"));
    }

    void lateCommittedRowsReachTheGrid()
    {
        // The filter is a name prefix that no existing person has, so the grid starts empty.
        m_dane->setMainQuery(QStringLiteral("T.Id, T.Nazwisko"), QStringLiteral("Osoby T"),
                             QStringLiteral("T.Nazwisko STARTING WITH 'Późn'"), QStringLiteral("T.Id"));
        m_dane->openMainQuery();
        DataSet* cq = m_dane->clientQuery();
        QCOMPARE(cq->recordCount(), 0);
        TDane b, c;
        // Two more workstations, both writing as user 4.
        for (TDane* d : {&b, &c}) {
            d->setConnectionParams(m_db->params());
            d->connect(false);
            d->setCurrentUser(4);
        }
        auto add = [](TDane& d, const QString& name) {
            DataSet* osoby = d.dataSet(QStringLiteral("Osoby"));
            d.locateAndOpenRecord(osoby, 0);
            osoby->append();
            osoby->fieldByName(QStringLiteral("Nazwisko"))->setValue(name);
            osoby->post();
            return osoby->field(0)->asInteger();
        };
        // B draws the lower Id but commits after C.
        const qint64 early = add(b, QStringLiteral("Późny"));
        // C draws its Id after B, so C's Id is higher, yet C commits first.
        const qint64 late = add(c, QStringLiteral("Późniejszy"));
        QVERIFY(early < late);
        c.commit();
        // After C's commit only the later row appears, and highestLoadedId moves to it, past B's
        // uncommitted row.
        QVERIFY(m_dane->appendNewRows());
        QCOMPARE(cq->recordCount(), 1);
        QCOMPARE(m_dane->highestLoadedId(), late);
        b.commit();
        // B's row has a lower Id than highestLoadedId, yet it is still picked up once committed.
        QVERIFY(m_dane->appendNewRows());
        QCOMPARE(cq->recordCount(), 2);
        QVERIFY(cq->locate(QStringLiteral("Id"), early));

        // A change made elsewhere replaces the loaded row, no duplicate.
        DataSet* osobyC = c.dataSet(QStringLiteral("Osoby"));
        QVERIFY(c.openRecordForEdit(osobyC, late));
        osobyC->fieldByName(QStringLiteral("Nazwisko"))->setValue(QStringLiteral("Późniejszy II"));
        osobyC->post();
        c.commit();
        // The changed row replaces its loaded copy: still two rows, now with the new name.
        QVERIFY(m_dane->appendNewRows());
        QCOMPARE(cq->recordCount(), 2);
        QVERIFY(cq->locate(QStringLiteral("Id"), late));
        QCOMPARE(cq->fieldByName(QStringLiteral("Nazwisko"))->asString(), QStringLiteral("Późniejszy II"));

        // A row deleted elsewhere, and one written without stamps, are settled by the full pass.
        run(c, "DELETE FROM Osoby WHERE Id = ?", {early});
        // Id 5 is below every loaded Id and carries no stamps, so only the full pass requested
        // with true can find it. The same pass removes the deleted row.
        run(c, "INSERT INTO Osoby (Id, Nazwisko, Archiwum) VALUES (5, 'Późna poprawka', 'F')");
        c.commit();
        QVERIFY(m_dane->appendNewRows(true));
        QCOMPARE(cq->recordCount(), 2);
        QVERIFY(!cq->locate(QStringLiteral("Id"), early));
        QVERIFY(cq->locate(QStringLiteral("Id"), 5));
        cq->close();
    }

    // The browse grids of the print-forms and chancery-book modules show labels, never the engine's
    // upper-case column names.
    void moduleQueryColumnsHaveLabels_data()
    {
        QTest::addColumn<int>("module");
        QTest::addColumn<QStringList>("expected"); // "FIELD=label" for some columns
        // By the row names, module 21 is the print forms and 22 and 23 are the chancery books.
        QTest::newRow("print forms") << 21
                                     << QStringList{"ID=Nr ID",      "TYTUL=Tytuł",
                                                    "INDTYP=Typ",    "MODUL=Moduł",
                                                    "FORMAT=Format", "ODNOTUJWKSIAZCE=Odnotuj w dzienniku podawczym"};
        QTest::newRow("chancery book") << 22 << QStringList{"ID=Nr ID",          "ROK=Rok",     "NRWATKU=Numer wątku",
                                                            "LPWATKU=Lp. wątku", "NUMER=Numer", "SYGNATURA=Sygnatura",
                                                            "RODZAJ=Rodzaj"};
        QTest::newRow("old chancery book")
            << 23 << QStringList{"ID=Nr ID", "ROK=Rok", "DATAPRZY=Data otrzymania korespondencji", "ODKOGO=Od kogo"};
    }
    void moduleQueryColumnsHaveLabels()
    {
        QFETCH(int, module);
        QFETCH(QStringList, expected);
        // moduleQuery returns the pieces that setMainQuery takes; the loaded client query then
        // carries the labels.
        const data::ModuleQuery q = data::moduleQuery(module);
        QVERIFY(q.isValid());
        m_dane->setMainQuery(q.selectList, q.from, q.where, q.order);
        m_dane->openMainQuery();
        DataSet* cq = m_dane->clientQuery();
        for (const QString& e : expected) {
            const QString field = e.section(QLatin1Char('='), 0, 0);
            QVERIFY2(cq->findField(field), qPrintable(field));
            QCOMPARE(cq->findField(field)->displayLabel(), e.section(QLatin1Char('='), 1));
        }
        // No label may be left in all upper case, except labels of one or two characters and 'Nr
        // ID'.
        for (int i = 0; i < cq->fieldCount(); ++i) {
            const QString label = cq->field(i)->displayLabel();
            QVERIFY2(label != label.toUpper() || label.size() <= 2 || label == QStringLiteral("Nr ID"),
                     qPrintable(label));
        }
        cq->close();
    }

    void mainQueryWithOrFilterAndIncrementalRefresh()
    {
        // The filter joins two names with OR, so rows added later must still be checked against
        // both names.
        m_dane->setMainQuery(QStringLiteral("T.Id, T.Nazwisko, T.DataUrodzenia AS DataUr, 0 AS Wiek"),
                             QStringLiteral("Osoby T"), QStringLiteral("T.Nazwisko = 'Nowak' OR T.Nazwisko = 'Kowal'"),
                             QStringLiteral("T.Nazwisko"));
        m_dane->openMainQuery();
        DataSet* cq = m_dane->clientQuery();
        QCOMPARE(cq->recordCount(), 2);
        QVERIFY(cq->locate(QStringLiteral("Id"), 11));
        QCOMPARE(cq->fieldByName(QStringLiteral("Wiek"))->asInteger(), 44); // born 15 July 1980, today 15 July 2024
        QCOMPARE(cq->fieldByName(QStringLiteral("DataUr"))->displayText(), QStringLiteral("15/07/1980"));
        // highestLoadedId is the largest Id loaded, here 12.
        QCOMPARE(m_dane->highestLoadedId(), qint64(12));

        // New rows: one that matches the filter, one that does not.
        run(*m_dane, "INSERT INTO Osoby (Id, Nazwisko, Archiwum) VALUES (50, 'Nowak', 'F')");
        run(*m_dane, "INSERT INTO Osoby (Id, Nazwisko, Archiwum) VALUES (51, 'Inny', 'F')");
        // appendNewRows brings in rows above highestLoadedId that match the filter: Id 50 joins,
        // Id 51 stays out.
        QVERIFY(m_dane->appendNewRows());
        QCOMPARE(cq->recordCount(), 3);
        QVERIFY(cq->locate(QStringLiteral("Id"), 50));
        QVERIFY(!cq->locate(QStringLiteral("Id"), 51));
        QCOMPARE(m_dane->highestLoadedId(), qint64(50));

        // One row refreshed; a row that left the filter goes when the flag says so.
        run(*m_dane, "UPDATE Osoby SET Nazwisko = 'Kowal', DataUrodzenia = '20000101' WHERE Id = 50");
        QVERIFY(cq->locate(QStringLiteral("Id"), 50));
        bool flag = true;
        // refreshCurrentRow reloads the located row. The flag stays true while the row still
        // matches, and Wiek is recomputed: born 1 January 2000, on 15 July 2024 that is 24.
        QVERIFY(m_dane->refreshCurrentRow(flag));
        QCOMPARE(flag, true);
        QCOMPARE(cq->fieldByName(QStringLiteral("Nazwisko"))->asString(), QStringLiteral("Kowal"));
        QCOMPARE(cq->fieldByName(QStringLiteral("Wiek"))->asInteger(), 24);
        run(*m_dane, "UPDATE Osoby SET Nazwisko = 'Inny' WHERE Id = 50");
        // The name 'Inny' now fails the filter, so the flag turns false and the row leaves the
        // grid.
        QVERIFY(m_dane->refreshCurrentRow(flag));
        QCOMPARE(flag, false);
        QCOMPARE(cq->recordCount(), 2);
        m_dane->rollback();
        cq->close();
        // After the rollback and the close, highestLoadedId is back at 0.
        QCOMPARE(m_dane->highestLoadedId(), qint64(0));
        // An empty select list is rejected with DataSetError.
        QVERIFY_THROWS_EXCEPTION(DataSetError, m_dane->setMainQuery(QString(), QStringLiteral("Osoby T"), {}, {}));
    }

    void detailListsOpen_data()
    {
        QTest::addColumn<QString>("name");
        // One data row per detail list definition, named after the list.
        for (const DetailListDef& l : detailLists())
            QTest::newRow(qPrintable(l.name)) << l.name;
    }
    void detailListsOpen()
    {
        QFETCH(QString, name);
        DataSet* ds = m_dane->dataSet(name);
        QVERIFY(ds);
        // Every parameter is set to 1 so the list opens regardless of which master it needs.
        for (const Param& p : ds->params())
            ds->setParam(p.name, 1);
        ds->close();
        ds->open();
        QVERIFY(ds->fieldCount() > 0);
        // Every list except HistoriaKorespondencji must be read-only.
        if (name != QLatin1String("HistoriaKorespondencji"))
            QVERIFY(ds->isReadOnly());
        ds->close();
    }

    void detailListContents()
    {
        // Opens the named list for the given master Id.
        auto open = [&](const char* name, qint64 id) {
            DataSet* ds = m_dane->dataSet(QString::fromLatin1(name));
            m_dane->locateAndOpenRecord(ds, id);
            return ds;
        };
        DataSet* residents = open("OsobyWZakonie", 1);
        QCOMPARE(residents->recordCount(), 2); // archived card left out
        QVERIFY(residents->locate(QStringLiteral("Id"), 11));
        // Person 11 is house 1's superior, so Przelozony holds 11, and Osoba puts the first names
        // before the surname.
        QCOMPARE(residents->fieldByName(QStringLiteral("Przelozony"))->asInteger(), 11);
        QCOMPARE(residents->fieldByName(QStringLiteral("Osoba"))->asString(), QStringLiteral("Jan Nowak"));
        QVERIFY(residents->locate(QStringLiteral("Id"), 12));
        QVERIFY(residents->fieldByName(QStringLiteral("Przelozony"))->isNull()); // superior of house 2 only

        DataSet* ins = open("UbezpDomow1", 1);
        // All four insurances of house 1 are listed; the loop reads AKTUALNE for Ids 1 to 4 in
        // turn.
        QCOMPARE(ins->recordCount(), 4);
        QList<int> current;
        for (int id = 1; id <= 4; ++id) {
            QVERIFY(ins->locate(QStringLiteral("Id"), id));
            current << int(ins->fieldByName(QStringLiteral("AKTUALNE"))->asInteger());
        }
        QCOMPARE(current, (QList<int>{1, 0, 1, 0}));

        DataSet* cars = open("PojazdyWDomu1", 1);
        QVERIFY(cars->locate(QStringLiteral("Id"), 1));
        // OCDataDo takes the later kind-1 policy end of vehicle 1. Vehicle 2 has only a kind-2
        // policy, so its value is null.
        QCOMPARE(cars->fieldByName(QStringLiteral("OCDataDo"))->asDate(), QDate(2025, 1, 1));
        QVERIFY(cars->locate(QStringLiteral("Id"), 2));
        QVERIFY(cars->fieldByName(QStringLiteral("OCDataDo"))->isNull());

        DataSet* prof = open("ProfesjeCzasowe1", 11);
        QCOMPARE(prof->recordCount(), 2);
        // Numbered newest first: Lp 1 is the 2003 profession.
        prof->first();
        QCOMPARE(prof->fieldByName(QStringLiteral("Lp"))->asInteger(), 1);
        QCOMPARE(prof->fieldByName(QStringLiteral("Data"))->asDate(), QDate(2003, 1, 1));
        prof->next();
        QCOMPARE(prof->fieldByName(QStringLiteral("Lp"))->asInteger(), 2);
        // Person 12 has no professions, so the list is empty.
        QVERIFY(open("ProfesjeCzasowe1", 12)->isEmpty());

        DataSet* studies = open("StudiaKariera1", 11);
        QVERIFY(studies->locate(QStringLiteral("Id"), 1));
        // Study 1 (1999) comes before person 11's entry (2000); study 2 (2005) follows both the
        // entry and the novitiate (2001).
        QCOMPARE(studies->fieldByName(QStringLiteral("PoWstapieniu"))->asInteger(), 0);
        QVERIFY(studies->locate(QStringLiteral("Id"), 2));
        QCOMPARE(studies->fieldByName(QStringLiteral("PoWstapieniu"))->asInteger(), 1);
        QCOMPARE(studies->fieldByName(QStringLiteral("PoNowicjacie"))->asInteger(), 1);
        QCOMPARE(studies->fieldByName(QStringLiteral("Data"))->displayLabel(), QStringLiteral("Data uzyskania"));

        DataSet* params = open("ParametryQuery", 5);
        params->first();
        // Sorted by name, so 'A' (Id 2) comes first and is numbered 1.
        QCOMPARE(params->fieldByName(QStringLiteral("Nazwa"))->asString(), QStringLiteral("A"));
        QCOMPARE(params->fieldByName(QStringLiteral("ParamNum"))->asInteger(), 1);

        QCOMPARE(m_dane->houseName(2), QStringLiteral("Dom B"));
        QCOMPARE(m_dane->houseName(3), QString()); // archived house is not open
        QCOMPARE(m_dane->personName(11), QStringLiteral("Jan Nowak"));
        // User 0 is expected to read as the service user.
        QCOMPARE(m_dane->userName(0), QStringLiteral("Użytkownik serwisowy"));
    }

    void modulesAndTables()
    {
        // Module number 13 maps to Osoby and the name KsiazkaKancelaryjna2 to 22; a dictionary
        // such as Kraje has no module and gives 0.
        QCOMPARE(m_dane->moduleTable(13), QStringLiteral("Osoby"));
        QCOMPARE(m_dane->moduleNumber(QStringLiteral("KsiazkaKancelaryjna2")), 22);
        QCOMPARE(m_dane->moduleNumber(QStringLiteral("Kraje")), 0);
        QCOMPARE(m_dane->tableOf(m_dane->dataSet(QStringLiteral("Adresowanie"))), QStringLiteral("Adresowanie"));
        // An unknown dataset name gives a null pointer rather than an exception.
        QVERIFY(!m_dane->dataSet(QStringLiteral("Nieistnieje")));
    }

    void tableDumpAndLiterals()
    {
        DataSet* zwroty = m_dane->dataSet(QStringLiteral("Zwroty"));
        // Closed and reopened, so the set holds the table's current rows before the append.
        zwroty->close();
        zwroty->open();
        zwroty->append();
        zwroty->fieldByName(QStringLiteral("Nazwa"))->setValue(QStringLiteral("Ks'"));
        zwroty->post();
        // The literal doubles the apostrophe: Ks' becomes 'Ks'''.
        QCOMPARE(m_dane->valueAsSqlLiteral(zwroty->fieldByName(QStringLiteral("Nazwa"))), QStringLiteral("'Ks'''"));
        const qint64 id = zwroty->field(0)->asInteger();
        QStringList dump;
        // The dump has BEGIN and END markers, a SET GENERATOR line at the new row's Id, and one
        // INSERT per record, with the quoted name appearing once.
        m_dane->tableDump(dump, zwroty, QStringLiteral("Zwroty"));
        QCOMPARE(dump.first(), QStringLiteral("# BEGIN Zwroty"));
        QCOMPARE(dump.last(), QStringLiteral("# END Zwroty"));
        QVERIFY(dump.contains(QStringLiteral("SET GENERATOR GEN_Zwroty TO %1;").arg(id)));
        QVERIFY(dump.filter(QStringLiteral("INSERT INTO Zwroty (")).size() == zwroty->recordCount());
        QVERIFY(dump.filter(QStringLiteral("'Ks'''")).size() == 1);
    }

    void tutils()
    {
        TUtils u(*m_dane);
        // testQuery refuses text without a SELECT clause and keeps the reason in lastError.
        QVERIFY(!u.testQuery(QStringLiteral("DELETE FROM Osoby")));
        QCOMPARE(u.lastError(), QStringLiteral("Brak klauzuli SELECT w zapytaniu"));
        // The named parameter :Ind is bound from the list, here to 11.
        QVERIFY(u.testQuery(QStringLiteral("SELECT * FROM Osoby WHERE Id = :Ind"), {11}));
        QVERIFY(!u.testQuery(QStringLiteral("SELECT Brak FROM Osoby")));
        QVERIFY(!u.lastError().isEmpty());
        // The master query's IndOsoba column feeds the detail query's :IndOsoba parameter.
        QVERIFY(u.testMasterDetail(QStringLiteral("SELECT Id AS IndOsoba FROM Osoby WHERE Id = 11"),
                                   QStringLiteral("SELECT * FROM ProfesjeCzasowe WHERE IndOsoba = :IndOsoba")));
        QCOMPARE(u.firstValue(QStringLiteral("SELECT Nazwisko FROM Osoby WHERE Id = :Ind"), {11}),
                 QStringLiteral("Nowak"));
        // Aliases and repeated names collapse, so Osoby appears once; the list keeps first-seen
        // order, and the CRLF inside FROM is handled.
        QCOMPARE(TUtils::tablesOfQuery(QStringLiteral("select a from Osoby O,\r\nDomyZakonne D, Osoby where x = 1")),
                 (QStringList{"Osoby", "DomyZakonne"}));
        // The column compared with the parameter is returned in upper case, without its table
        // prefix.
        QCOMPARE(TUtils::parameterColumn(QStringLiteral("SELECT * FROM T WHERE T.IndOsoba = :Ind")),
                 QStringLiteral("INDOSOBA"));
        // Surrounding spaces are ignored; 29 February exists in 2024, while 30 February never
        // does.
        QVERIFY(TUtils::isDate(QStringLiteral(" 29-02-2024 ")));
        QVERIFY(!TUtils::isDate(QStringLiteral("30-02-2024")));
        // A decimal point is accepted; trailing letters are not.
        QVERIFY(TUtils::isNumber(QStringLiteral("12.5")));
        QVERIFY(!TUtils::isNumber(QStringLiteral("12a")));
        // The temporary name lies in Paths::tempDir and starts with the prefix the test expects
        // for the .xls extension.
        QVERIFY(TUtils::temporaryFileName(QStringLiteral(".xls")).startsWith(Paths::tempDir() + "tempxls45488"));
    }

    void displayConventions()
    {
        // A lookup entry mapping IndDomZakonny to DomyZakonne, cleared at the end so later code
        // sees none.
        m_dane->lookupStr() << QStringLiteral("IndDomZakonny=DomyZakonne");
        m_dane->setMainQuery(QStringLiteral("T.Id, T.Archiwum, T.IndDomZakonny, T.DataUrodzenia, T.IndGrupaKrwi"),
                             QStringLiteral("Osoby T"), QStringLiteral("T.Id = 11"), {});
        m_dane->openMainQuery();
        DataSet* cq = m_dane->clientQuery();
        // Boolean 'F' shows as 'nie' and dates as dd/MM/yyyy, while the lookup column and Id still
        // show their numbers.
        QCOMPARE(cq->fieldByName(QStringLiteral("Archiwum"))->displayText(), QStringLiteral("nie"));
        QCOMPARE(cq->fieldByName(QStringLiteral("DataUrodzenia"))->displayText(), QStringLiteral("15/07/1980"));
        QCOMPARE(cq->fieldByName(QStringLiteral("IndDomZakonny"))->displayText(), QStringLiteral("1"));
        QCOMPARE(cq->fieldByName(QStringLiteral("Id"))->displayText(), QStringLiteral("11"));
        cq->close();
        m_dane->lookupStr().clear();
        // Expects that after the close and the cleared lookups, either no fields remain or the
        // second field no longer has a text handler.
        QCOMPARE(cq->fieldCount() > 0 && cq->field(1)->hasGetText(), false);
    }
};

// Runs without a GUI application object; the moc include supplies the Q_OBJECT code for the class
// defined in this file.
QTEST_GUILESS_MAIN(TestTDane)
#include "tst_tdane.moc"
