/*
 * Tests the lookup service against a temporary schema database. initTestCase connects the data
 * module, creates two extra tables and seeds four places. It registers the module's datasets plus
 * a street dataset filled from m_streetRows and a dataset with only two fields, then builds the
 * service and loads its catalogue once for every test. init restores the dictionary right and
 * clears the open-failure switch before each test so changes do not leak. Rows written through the
 * lookup transaction persist across tests, so tests resolve place ids by name instead of fixing
 * numbers.
 */
#include "register/lookupservice.h"
#include "access/permissions.h"
#include "schema/schema.h"
#include "register/tdane.h"
#include "fb/statement.h"
#include "fb/transaction.h"
#include "platform/clock.h"
#include "platform/messages.h"
#include "platform/programlog.h"
#include "support/schemadb.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace valdrin;
using namespace valdrin::data;

namespace {

// One row of the test's street dictionary; the typed tests filter on type, so rows 2 to 4 (type 3)
// form the typed subset.
struct Street {
    int id;
    QString name;
    int type;
};

} // namespace

// The lookup service over the data module's dictionary datasets of a real database, plus two
// datasets of the test's own: a typed street dictionary and one whose display index is wrong.
class TestLookupService : public QObject {
    Q_OBJECT
    QTemporaryDir m_home;
    // Temporary database carrying the schema; it must outlive m_dane, which is connected to it.
    std::unique_ptr<test::SchemaDatabase> m_db;
    std::unique_ptr<TDane> m_dane;
    // Built over m_dane's database and lookup transaction, so it is destroyed first in
    // cleanupTestCase.
    std::unique_ptr<LookupService> m_service;
    Permissions m_permissions;
    DataSet m_streets;
    DataSet m_broken;
    QList<Street> m_streetRows;
    // When set, the m_streets loader throws, so an open of the street dataset fails.
    bool m_failOpen = false;

    // Test writes go through this same transaction so the service reads them without a separate
    // commit boundary.
    fb::Transaction& lkp() { return m_dane->lkpTransaction(); }

    // Draws the next id from the places generator, inserts the row and commits retaining, which
    // keeps lkp() open for the service while making the row visible.
    qint64 insertPlace(const QString& name)
    {
        const qint64 id = m_dane
                              ->scalarValue(QStringLiteral("SELECT GEN_ID(GEN_MIEJSCOWOSCI, 1) FROM RDB$DATABASE"), {},
                                            TDane::TransactionKind::LkpTransaction)
                              .toLongLong();
        fb::Statement st(m_dane->database(), lkp(),
                         QStringLiteral("INSERT INTO Miejscowosci (Id, Nazwa) VALUES (?, ?)"));
        st.setParams({id, name});
        st.execute();
        lkp().commitRetaining();
        return id;
    }

    // Exact-name lookup; the missing-row checks in idOfName compare its result with 0.
    qint64 idOf(const QString& table, const QString& name)
    {
        return m_dane
            ->scalarValue(QStringLiteral("SELECT Id FROM %1 WHERE Nazwa = ?").arg(table), {name},
                          TDane::TransactionKind::LkpTransaction)
            .toLongLong();
    }

    // Counts the operation rows of kind 0 for one slot and id; a newly added dictionary entry is
    // expected to leave exactly one.
    int operationRows(int slot, qint64 id)
    {
        return m_dane
            ->scalarValue(QStringLiteral("SELECT COUNT(*) FROM Operacje WHERE IndSlownik = ? AND NumerId = ? "
                                         "AND IndOperacja = 0"),
                          {slot, id}, TDane::TransactionKind::LkpTransaction)
            .toInt();
    }

    int stamp(const QString& table) { return m_service->stamp(table); }

    // Seeds str with a tab, the same input the "list" row of operations uses, and returns whatever
    // the service wrote back; param is the filter value (a type code or a region code).
    QString list(const QString& table, int param)
    {
        QString str = QStringLiteral("\t");
        m_service->processListEvent(table, LookupService::List, param, str);
        return str;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        // Points the program's home at the temporary directory so the test does not touch a real
        // one.
        qputenv("VALDRIN_HOME", m_home.path().toUtf8());
        // A fixed clock keeps any time-dependent output repeatable across runs.
        Clock::setFixed(QDateTime(QDate(2025, 3, 4), QTime(9, 0)));
        m_db = std::make_unique<test::SchemaDatabase>();
        QVERIFY2(m_db->isValid(), qPrintable(m_db->errorString()));
        m_dane = std::make_unique<TDane>();
        m_dane->setConnectionParams(m_db->params());
        m_dane->connect(true);
        m_dane->setCurrentUser(1);
        {
            // The DDL runs in its own transaction and is committed before any statement refers to
            // the new tables.
            fb::Transaction ddl(m_dane->database());
            fb::executeImmediate(m_dane->database(), ddl,
                                 QStringLiteral("CREATE TABLE Ulice (Id INTEGER, Nazwa VARCHAR(40), Typ INTEGER)"));
            fb::executeImmediate(m_dane->database(), ddl,
                                 QStringLiteral("CREATE TABLE Zepsute (Id INTEGER, Nazwa VARCHAR(40))"));
            ddl.commit();
        }
        // Insertion order matters: the list tests expect exactly Kraków, Warszawa, Łódź and then
        // the 50-character name.
        for (const char* name : {"Kraków", "Warszawa", "Łódź"})
            insertPlace(QString::fromUtf8(name));
        // Fills the name field to its full width; the "cut to the field size" row finds it with 55
        // lower-case z's, so the search text is cut to 50 and matched without regard to case.
        insertPlace(QString(50, u'Z')); // as long as the field allows

        // Rows 1 and 4 share a name with types 1 and 3, so an untyped find returns 1 (the first
        // match) while a find restricted to type 3 returns 4.
        m_streetRows = {{1, QStringLiteral("Mickiewicza"), 1},
                        {2, QStringLiteral("Długa"), 3},
                        {3, QStringLiteral("Krótka"), 3},
                        {4, QStringLiteral("Mickiewicza"), 3}};
        m_streets.setName(QStringLiteral("Ulice"));
        // A non-zero tag marks a lookup dataset and is also used as the index of its display
        // field: 1 points at Nazwa.
        m_streets.setTag(1);
        m_streets.setFieldDefs({FieldDef{.name = QStringLiteral("Id"), .type = FieldType::Integer},
                                FieldDef{.name = QStringLiteral("Nazwa"), .type = FieldType::String, .size = 40},
                                FieldDef{.name = QStringLiteral("Typ"), .type = FieldType::Integer}});
        // Replays m_streetRows on every open, so closing the dataset forces a fresh load through
        // this lambda.
        m_streets.setLoader([this](DataSet&, RowAppender& out, int) {
            if (m_failOpen)
                throw DataSetError(QStringLiteral("Brak połączenia z bazą."));
            for (const Street& s : std::as_const(m_streetRows)) {
                out.beginRow();
                out.setValue(0, s.id);
                out.setValue(1, s.name);
                out.setValue(2, s.type);
                out.endRow();
            }
            return false;
        });
        m_broken.setName(QStringLiteral("Zepsute"));
        // Index 5 lies beyond the two defined fields, which is what displayIndexOutsideTheFields
        // expects to be reported.
        m_broken.setTag(5);
        m_broken.setFieldDefs({FieldDef{.name = QStringLiteral("Id"), .type = FieldType::Integer},
                               FieldDef{.name = QStringLiteral("Nazwa"), .type = FieldType::String, .size = 40}});
        // The loader yields no rows; only the bad display index is under test.
        m_broken.setLoader([](DataSet&, RowAppender&, int) { return false; });

        QList<DataSet*> sets = m_dane->dataSets();
        sets << &m_streets << &m_broken;
        // The service sees the data module's own datasets plus the two test datasets in one list.
        m_service = std::make_unique<LookupService>(m_dane->database(), lkp(), sets);
        // m_permissions is a member, so the pointer stays valid for the service's whole life; init
        // resets the right it holds.
        m_service->setPermissions(&m_permissions);
        // Reads the Slowniki catalogue once; later catalogue edits are not seen by this instance.
        m_service->loadDictionaryInfo();
    }

    void init()
    {
        // Restores the dictionary right that idOfName rows switch off and clears the failure
        // switch that filtersAndStamps sets.
        m_permissions.set(Flag::Slowniki, true);
        m_failOpen = false;
    }

    void cleanupTestCase()
    {
        // Destroys the service before the data module whose database and transaction it holds by
        // reference.
        m_service.reset();
        m_dane.reset();
    }

    // Slot lookups match the table name case-insensitively with second argument 0; with 3 the same
    // name yields -1, and an unknown slot yields an empty entry.
    void catalogue()
    {
        QCOMPARE(m_service->dictionary(6).table, QStringLiteral("Miejscowosci"));
        QCOMPARE(m_service->dictionary(6).name, QStringLiteral("Miejscowości"));
        QCOMPARE(m_service->dictionary(1).table, QStringLiteral("Imiona")); // the catalogue row replaces "Moduły"
        QCOMPARE(m_service->dictionary(0).table, QStringLiteral("Slowniki"));
        QVERIFY(m_service->dictionary(0).readOnly);
        QVERIFY(m_service->dictionary(100).isEmpty());
        QCOMPARE(m_service->slotOf(QStringLiteral("kraje"), 0), schema::slot::Kraje);
        QCOMPARE(m_service->slotOf(QStringLiteral("Kraje"), 3), -1);
        QVERIFY(m_service->servesTable(QStringLiteral("Miejscowosci")));
        QVERIFY(!m_service->servesTable(QStringLiteral("Osoby")));

        // Rows numbered 100 or more are no slots.
        LookupService fresh(m_dane->database(), lkp(), {});
        fb::Statement st(
            m_dane->database(), lkp(),
            QStringLiteral("INSERT INTO Slowniki (Id, Nazwa, Tabela, TylkoDoOdczytu) VALUES (?, ?, ?, 'T')"));
        // Slot 100 lies outside the range, so this row must be ignored and Gminy keeps slot 10.
        st.setParams({100, QStringLiteral("Poza zakresem"), QStringLiteral("Gminy")});
        st.execute();
        // Slot 99, the highest accepted, is loaded with its name and its 'T' read-only flag.
        st.setParams({99, QStringLiteral("Ostatni"), QStringLiteral("Zepsute")});
        st.execute();
        fresh.loadDictionaryInfo();
        QCOMPARE(fresh.dictionary(99).name, QStringLiteral("Ostatni"));
        QVERIFY(fresh.dictionary(99).readOnly);
        QCOMPARE(fresh.slotOf(QStringLiteral("Gminy"), 0), 10);
        // Rolls the catalogue rows back so no other test sees slots 99 or 100.
        lkp().rollbackRetaining();
    }

    // The numeric operations match the row names: 0 find, 1 offer, 2 list, 4 text of id; param and
    // str are both inputs and outputs.
    void operations_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<int>("operation");
        QTest::addColumn<int>("param");
        QTest::addColumn<QString>("str");
        QTest::addColumn<QString>("answerParam"); // a number, or "Id:<name>" for a place's id
        QTest::addColumn<QString>("answerStr");

        const QString places = QStringLiteral("Miejscowosci");
        // Find returns the id in param and leaves str as typed.
        QTest::newRow("find, any case") << places << 0 << 0 << QStringLiteral("kraków") << "Id:Kraków"
                                        << "kraków";
        QTest::newRow("find, national capital") << places << 0 << 0 << QStringLiteral("ŁÓDŹ") << "Id:Łódź"
                                                << "ŁÓDŹ";
        QTest::newRow("find, cut to the field size")
            << places << 0 << 0 << QString(55, u'z') << "Id:" + QString(50, u'Z') << QString(55, u'z');
        QTest::newRow("find, missing") << places << 0 << 0 << "Gniezno"
                                       << "-1"
                                       << "Gniezno";
        // For an id that does not exist, param stays -99 and str stays empty.
        QTest::newRow("text of id") << places << 4 << -99 << ""
                                    << "-99"
                                    << "";
        // List names are joined by newlines in insertion order, with no trailing newline.
        QTest::newRow("list") << places << 2 << 0 << "\t"
                              << "0"
                              << "Kraków\nWarszawa\nŁódź\n" + QString(50, u'Z');
        // An empty dictionary lists as a single space rather than an empty string.
        QTest::newRow("list of an empty dictionary") << "Gminy" << 2 << 0 << "\t"
                                                     << "0"
                                                     << " ";
        // In each offer row param stays 0 and str comes back empty: a blank, a read-only
        // dictionary, or a type code no slot has.
        QTest::newRow("offer a blank") << places << 1 << 0 << " "
                                       << "0"
                                       << "";
        QTest::newRow("offer to a read-only dictionary") << "Slowniki" << 1 << 0 << "Nowy"
                                                         << "0"
                                                         << "";
        QTest::newRow("offer with a type code no slot has") << places << 1 << 3 << "Gniezno"
                                                            << "0"
                                                            << "";
        // The "al." prefix is dropped before the case-insensitive match, giving street 1.
        QTest::newRow("street with its prefix") << "Ulice" << 0 << 0 << "al. mickiewicza"
                                                << "1"
                                                << "al. mickiewicza";
        QTest::newRow("street without a prefix") << "Ulice" << 0 << 0 << "Mickiewicza"
                                                 << "1"
                                                 << "Mickiewicza";
        // Param 3 restricts the search to type 3, so of the two Mickiewicza rows only id 4
        // qualifies.
        QTest::newRow("street of one type") << "Ulice" << 0 << 3 << "ul. Mickiewicza"
                                            << "4"
                                            << "ul. Mickiewicza";
        // Szeroka is not among the rows at all, so the typed find reports -1.
        QTest::newRow("street of a type it lacks") << "Ulice" << 0 << 3 << "Szeroka"
                                                   << "-1"
                                                   << "Szeroka";
        // Text of id 2 yields Długa and leaves param unchanged.
        QTest::newRow("text of a street") << "Ulice" << 4 << 2 << ""
                                          << "2"
                                          << "Długa";
    }

    void operations()
    {
        QFETCH(QString, table);
        QFETCH(int, operation);
        QFETCH(int, param);
        QFETCH(QString, str);
        QFETCH(QString, answerParam);
        QFETCH(QString, answerStr);
        // Records message boxes instead of showing them; every operations row must complete
        // without one.
        ScriptedMessages boxes;
        // Place ids come from a generator, so "Id:<name>" rows are resolved here to the real id.
        if (answerParam.startsWith(QLatin1String("Id:")))
            answerParam = QString::number(idOf(QStringLiteral("Miejscowosci"), answerParam.mid(3)));
        m_service->processListEvent(table, operation, param, str);
        QCOMPARE(QString::number(param), answerParam);
        QCOMPARE(str, answerStr);
        QVERIFY(boxes.shown().isEmpty());
    }

    void textOfAnId()
    {
        int param = int(idOf(QStringLiteral("Miejscowosci"), QStringLiteral("Warszawa")));
        QString str;
        // Param carries the real generated id of Warszawa, and only str is checked.
        m_service->processListEvent(QStringLiteral("Miejscowosci"), LookupService::TextOfId, param, str);
        QCOMPARE(str, QStringLiteral("Warszawa"));
    }

    void unregisteredTable_data()
    {
        QTest::addColumn<QString>("table");
        QTest::newRow("record table") << "Osoby"; // a dataset with Tag 0
        QTest::newRow("no dataset") << "Nieistniejaca";
    }

    // A table without a lookup dataset, or one whose dataset has tag 0, throws LookupError, and
    // the message is also written to the program log with the WYJĄTEK WYKONANIA prefix.
    void unregisteredTable()
    {
        QFETCH(QString, table);
        int param = 0;
        QString str = QStringLiteral("x");
        const QString expected = QStringLiteral("Tabela %1 nie jest tabelą typu LookUp.").arg(table);
        try {
            m_service->processListEvent(table, LookupService::FindId, param, str);
            QFAIL("no exception");
        } catch (const LookupError& e) {
            QCOMPARE(e.message(), expected);
        }
        QVERIFY(ProgramLog::text().contains(QStringLiteral("WYJĄTEK WYKONANIA: ") + expected));
    }

    // The bad display index is reported once in a message box naming the index and table, and the
    // list degrades to a single space instead of failing.
    void displayIndexOutsideTheFields()
    {
        ScriptedMessages boxes;
        QCOMPARE(list(QStringLiteral("Zepsute"), 0), QStringLiteral(" "));
        QCOMPARE(boxes.texts(),
                 QStringList{QStringLiteral(
                     "BŁĄD STRUKTURY TABEL: Indeks 5 w słowniku Zepsute wskazuje na nieistniejące pole!")});
    }

    // The stamp numbers each rebuild of a dictionary's cached list, so comparing stamps around
    // calls shows whether the list was rebuilt.
    void filtersAndStamps()
    {
        const QString streets = QStringLiteral("Ulice");
        const int before = stamp(streets);
        // Type 3 keeps Długa, Krótka and the second Mickiewicza, in row order.
        QCOMPARE(list(streets, 3), QStringLiteral("Długa\nKrótka\nMickiewicza"));
        const int typed = stamp(streets); // back to the whole table: a rebuild
        QVERIFY(typed > before);
        // The whole-table list keeps duplicates: four names, Mickiewicza twice.
        QCOMPARE(list(streets, 0), QStringLiteral("Mickiewicza\nDługa\nKrótka\nMickiewicza"));
        QCOMPARE(stamp(streets), typed); // nothing changed: no rebuild
        // A region code: "IndRegion>=…" on a table without that field filters nothing.
        QCOMPARE(list(streets, 2000).count(u'\n'), 3);

        // A failed open leaves an empty list and a stamp that still only grows.
        m_failOpen = true;
        const int beforeFailure = stamp(streets);
        // Closing makes the next list reopen the dataset, and the loader now throws.
        m_streets.close();
        // The failed open degrades to the empty-list single space.
        QCOMPARE(list(streets, 0), QStringLiteral(" "));
        const int failed = stamp(streets);
        QVERIFY(failed >= beforeFailure);
        m_failOpen = false;
        QCOMPARE(list(streets, 0).count(u'\n'), 3);
        // After recovery the rebuild gets a stamp above the one recorded after the failure.
        QVERIFY(stamp(streets) > failed);

        // A reset forgets the registry, not the stamps.
        const int beforeReset = stamp(streets);
        // reset clears the registry, so the next stamp call rebuilds and still returns a larger
        // number.
        m_service->reset();
        QVERIFY(stamp(streets) > beforeReset);
    }

    // For Moduly the first stamp call returns one value and each later call returns that value
    // plus one, showing the list is rebuilt once more and then cached.
    void modulesAreReadTwice()
    {
        const QString modules = QStringLiteral("Moduly");
        const int first = stamp(modules);
        QCOMPARE(stamp(modules), first + 1);
        QCOMPARE(stamp(modules), first + 1);
    }

    // Rows run in order against one database: "missing, not added" must precede "added silently",
    // which stores Gdańsk, or the missing check would find it.
    void idOfName_data()
    {
        QTest::addColumn<int>("slot");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("add");
        QTest::addColumn<bool>("silently");
        QTest::addColumn<bool>("right");
        // 0 means no confirmation is expected; the test then defaults boxes to Ok.
        QTest::addColumn<int>("answer");     // the confirmation box, when one is expected
        QTest::addColumn<QString>("result"); // "new", "-1" or "Id:<place>"
        QTest::addColumn<QStringList>("boxes");

        const QString denied = AccessText::denied;
        const QString offer =
            QStringLiteral("Słownik „Miejscowości” nie zawiera pozycji „%1”.\nCzy dodać ją do słownika?");
        QTest::newRow("known") << 6 << "WARSZAWA" << false << false << true << 0 << "Id:Warszawa" << QStringList();
        QTest::newRow("missing, not added") << 6 << "Gdańsk" << false << false << true << 0 << "-1" << QStringList();
        // A name of only spaces gives -1 even with add and silently set, and no box.
        QTest::newRow("blank") << 6 << "   " << true << true << true << 0 << "-1" << QStringList();
        QTest::newRow("slot outside the catalogue")
            << 100 << "Kraków" << false << false << true << 0 << "-1" << QStringList();
        QTest::newRow("added silently") << 6 << "Gdańsk" << true << true << true << 0 << "new" << QStringList();
        QTest::newRow("silently, a known one")
            << 6 << "kraków" << true << true << true << 0 << "Id:Kraków" << QStringList();
        // Without silently, adding asks for confirmation with the dictionary's display name and
        // the typed name; Yes stores it.
        QTest::newRow("added after confirmation") << 6 << "Gdynia" << true << false << true << int(Msg::Yes) << "new"
                                                  << QStringList{offer.arg(QStringLiteral("Gdynia"))};
        QTest::newRow("confirmation refused") << 6 << "Sopot" << true << false << true << int(Msg::No) << "-1"
                                              << QStringList{offer.arg(QStringLiteral("Sopot"))};
        // Without the dictionary right only the access-denied text is shown, and no confirmation
        // is offered.
        QTest::newRow("without the dictionary right")
            << 6 << "Puck" << true << false << false << 0 << "-1" << QStringList{denied};
        // Slot 0 is read-only: no box, -1, and nothing is added.
        QTest::newRow("read-only dictionary") << 0 << "Nowy" << true << false << true << 0 << "-1" << QStringList();
    }

    void idOfName()
    {
        QFETCH(int, slot);
        QFETCH(QString, name);
        QFETCH(bool, add);
        QFETCH(bool, silently);
        QFETCH(bool, right);
        QFETCH(int, answer);
        QFETCH(QString, result);
        QFETCH(QStringList, boxes);
        m_permissions.set(Flag::Slowniki, right);
        ScriptedMessages messages;
        // Any box not listed in the expectations still gets an answer, and the texts comparison
        // below catches it.
        messages.setDefaultAnswer(Msg::Button(answer ? answer : Msg::Ok));
        const int stampBefore = stamp(QStringLiteral("Miejscowosci"));
        const int id = m_service->idOfName(slot, name, add, silently);
        QCOMPARE(messages.texts(), boxes);
        // Looks the row up by the trimmed name, since stored names have no surrounding blanks.
        const qint64 stored = idOf(QStringLiteral("Miejscowosci"), name.trimmed());
        if (result == QLatin1String("new")) {
            QVERIFY(id > 0);
            QCOMPARE(stored, qint64(id));
            QCOMPARE(operationRows(6, id), 1);
            // A new place gets NazwaMiejscownik equal to the name as given, and adding raises the
            // places stamp so the cached list is rebuilt.
            QCOMPARE(m_service->recordValue(QStringLiteral("Miejscowosci"), id, QStringLiteral("NazwaMiejscownik")),
                     name);
            QVERIFY(stamp(QStringLiteral("Miejscowosci")) > stampBefore);
            QCOMPARE(m_service->textOfId(QStringLiteral("Miejscowosci"), id), name);
        } else if (result.startsWith(QLatin1String("Id:"))) {
            QCOMPARE(qint64(id), idOf(QStringLiteral("Miejscowosci"), result.mid(3)));
        } else {
            QCOMPARE(id, -1);
            // Only a non-blank name in the places slot could have been stored, so only then is its
            // absence checked.
            if (slot == 6 && !name.trimmed().isEmpty())
                QCOMPARE(stored, qint64(0));
        }
    }

    // Adding a first name fills its genitive and sex: Anna gives Anny and 1, Marek gives Marka and
    // 0, and Kuba, though ending in -a, gives Kuby and 0.
    void firstNameAddedWithItsForms_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("genitive");
        QTest::addColumn<int>("sex");
        QTest::newRow("female") << "Anna"
                                << "Anny" << 1;
        QTest::newRow("male") << "Marek"
                              << "Marka" << 0;
        QTest::newRow("the exception") << "Kuba"
                                       << "Kuby" << 0;
    }

    void firstNameAddedWithItsForms()
    {
        QFETCH(QString, name);
        QFETCH(QString, genitive);
        QFETCH(int, sex);
        const int id = m_service->idOfName(schema::slot::Imiona, name, true, true);
        QVERIFY(id > 0);
        // record returns "Field=value" strings in field order; an id with no row returns an empty
        // list.
        const QStringList record = m_service->record(QStringLiteral("Imiona"), id);
        QCOMPARE(record,
                 (QStringList{QStringLiteral("Id=%1").arg(id), QStringLiteral("Nazwa=") + name,
                              QStringLiteral("NazwaDopelniacz=") + genitive, QStringLiteral("IndPlec=%1").arg(sex)}));
        QCOMPARE(operationRows(schema::slot::Imiona, id), 1);
        QVERIFY(m_service->record(QStringLiteral("Imiona"), 999999).isEmpty());
    }

    // lookupResultField is either a parenthesised inline list, whose items are numbered from 0, or
    // a dictionary table name; the field's tag is the type filter for a typed dictionary.
    void valueAndText_data()
    {
        QTest::addColumn<QString>("lookup");
        QTest::addColumn<int>("tag");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("value"); // a number or "Id:<place>"
        QTest::addColumn<QString>("shown"); // the text of that value

        const QString sexes = QStringLiteral("(męska, żeńska)");
        QTest::newRow("inline item") << sexes << 0 << "żeńska"
                                     << "1"
                                     << "żeńska";
        // Inline items match after trimming and without regard to case; the shown text is the item
        // as listed.
        QTest::newRow("inline, case and blanks") << sexes << 0 << "  MĘSKA "
                                                 << "0"
                                                 << "męska";
        QTest::newRow("inline, not an item") << sexes << 0 << "inna"
                                             << "-1"
                                             << "";
        QTest::newRow("inline, empty") << sexes << 0 << ""
                                       << "-1"
                                       << "";
        QTest::newRow("dictionary") << "Miejscowosci" << 0 << "warszawa"
                                    << "Id:Warszawa"
                                    << "Warszawa";
        QTest::newRow("dictionary, missing") << "Miejscowosci" << 0 << "Atlantyda"
                                             << "-1"
                                             << "";
        QTest::newRow("typed dictionary") << "Ulice" << 3 << "Krótka"
                                          << "3"
                                          << "Krótka";
        // Krótka has type 3, so filtering on type 1 finds nothing.
        QTest::newRow("typed dictionary, other type") << "Ulice" << 1 << "Krótka"
                                                      << "-1"
                                                      << "";
        // With no lookup set, every text maps to -1 and -1 shows as empty.
        QTest::newRow("no list") << "" << 0 << "Kraków"
                                 << "-1"
                                 << "";
    }

    void valueAndText()
    {
        QFETCH(QString, lookup);
        QFETCH(int, tag);
        QFETCH(QString, text);
        QFETCH(QString, value);
        QFETCH(QString, shown);
        if (value.startsWith(QLatin1String("Id:")))
            value = QString::number(idOf(QStringLiteral("Miejscowosci"), value.mid(3)));
        // A one-field dataset exists only to supply a Field carrying the lookup settings.
        DataSet card;
        card.setFieldDefs({FieldDef{
            .name = QStringLiteral("IndPole"), .type = FieldType::Integer, .lookupResultField = lookup, .tag = tag}});
        const Field& field = *card.field(0);
        QCOMPARE(QString::number(m_service->valueOfText(field, text)), value);
        QCOMPARE(m_service->textOfValue(field, value.toLongLong()), shown);
    }

    void listOfASlot()
    {
        // listText takes a catalogue slot instead of a table name and gives the same
        // newline-joined list.
        QVERIFY(m_service->listText(schema::slot::Miejscowosci).startsWith(QStringLiteral("Kraków\nWarszawa\nŁódź")));
        // Slot 120 has no catalogue entry and yields an empty string.
        QVERIFY(m_service->listText(120).isEmpty());
    }

    void controlRequestsAreLogged()
    {
        int param = int(idOf(QStringLiteral("Miejscowosci"), QStringLiteral("Kraków")));
        QString str;
        // Each control request is logged with its inputs and, after "=>", the param and str it
        // returns.
        m_service->processControlListEvent(QStringLiteral("IndMiejscowosc"), QStringLiteral("Miejscowosci"), 4, param,
                                           str);
        QVERIFY(ProgramLog::text().contains(
            QStringLiteral("IndMiejscowosc.LookUp(Table=Miejscowosci, Op=4, Par=%1, Str=) => Par=%1, Str=Kraków")
                .arg(param)));
        // A failing table rethrows LookupError after logging both the rethrow notice and the
        // request's inputs.
        QVERIFY_THROWS_EXCEPTION(LookupError, m_service->processControlListEvent(
                                                  QStringLiteral("IndX"), QStringLiteral("Osoby"), 0, param, str));
        QVERIFY(ProgramLog::text().contains(
            QStringLiteral("WYJĄTEK (zostanie ponowniony): Tabela Osoby nie jest tabelą typu LookUp.")));
        QVERIFY(ProgramLog::text().contains(
            QStringLiteral("Błąd wystąpił podczas wywołania ProcessLookupListEvent. WE: (Table=Osoby")));
    }

    // attachDisplayConventions makes the card's lookup fields show dictionary or inline-list text
    // instead of the stored numbers.
    void dataModuleShowsDictionaryTexts()
    {
        const qint64 id = idOf(QStringLiteral("Miejscowosci"), QStringLiteral("Łódź"));
        DataSet card;
        card.setFieldDefs({FieldDef{.name = QStringLiteral("IndMiejscowosc"),
                                    .type = FieldType::Integer,
                                    .lookupResultField = QStringLiteral("Miejscowosci")},
                           FieldDef{.name = QStringLiteral("IndPlec"),
                                    .type = FieldType::SmallInt,
                                    .lookupResultField = QStringLiteral("(męska, żeńska)")}});
        card.open();
        // Stores Łódź's id and sex code 1, which the inline list (męska, żeńska) shows as żeńska.
        card.appendRecord({id, 1});
        m_dane->attachDisplayConventions(&card);
        QCOMPARE(card.field(0)->displayText(), QStringLiteral("Łódź"));
        QCOMPARE(card.field(1)->displayText(), QStringLiteral("żeńska"));
    }
};

// Runs the tests without a GUI application object.
QTEST_GUILESS_MAIN(TestLookupService)
#include "tst_lookupservice.moc"
