/*
 * Tests the record-pick dialog TWskaz and the sort-fields dialog TSortByDlg against a scratch
 * schema database. initTestCase points VALDRIN_HOME at a temporary directory and registers
 * workstation settings and a connected TDane as the global instances. It then seeds three houses
 * and two persons, which every later test reads. The pick tests show a dialog, may type into its
 * grid, press OK and compare the chosen id, name and extra field. pick also checks that the shared
 * second client query is closed and unsorted afterwards. kindQueries checks only the SQL text from
 * TLocate::kindQuery, and the sort-dialog test checks both lists after each button.
 */
#include "browse/browsegrid.h"
#include "browse/quickfind.h"
#include "browse/tlocate.h"
#include "browse/tsortbydlg.h"
#include "dataset/dataset.h"
#include "dataset/datasetmodel.h"
#include "dataset/gridfile.h"
#include "register/tdane.h"
#include "fb/statement.h"
#include "platform/messages.h"
#include "platform/settings.h"
#include "support/schemadb.h"

#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

using namespace valdrin;
using namespace valdrin::browse;

class TestPickDialog : public QObject {
    Q_OBJECT
    QTemporaryDir m_home;
    // Owned here while its raw pointer is registered as the global settings instance, so it must
    // outlive every dialog that reads settings.
    std::unique_ptr<WorkstationSettings> m_settings;
    // Its connection parameters feed TDane, and isValid is checked before any SQL runs.
    std::unique_ptr<test::SchemaDatabase> m_db;
    // Registered as the global TDane instance; the dialogs read its second client query.
    std::unique_ptr<data::TDane> m_dane;

    // Executes one statement in TDane's current transaction without committing, so callers commit
    // after a batch; initTestCase commits once after all inserts.
    void run(const QString& sql)
    {
        fb::Statement st(m_dane->database(), m_dane->transaction(), sql);
        st.execute();
    }

private slots:
    // Order matters: VALDRIN_HOME and the settings instance are set before TDane exists, and TDane
    // is registered and given parameters before it connects.
    void initTestCase()
    {
        qputenv("VALDRIN_HOME", m_home.path().toUtf8());
        m_settings = std::make_unique<WorkstationSettings>(
            WorkstationSettings::Files{m_home.filePath(QStringLiteral("user.ini")), {}});
        WorkstationSettings::setInstance(m_settings.get());
        m_db = std::make_unique<test::SchemaDatabase>();
        QVERIFY2(m_db->isValid(), qPrintable(m_db->errorString()));
        m_dane = std::make_unique<data::TDane>();
        data::TDane::setInstance(m_dane.get());
        m_dane->setConnectionParams(m_db->params());
        m_dane->connect(true);
        // Names are inserted out of alphabetical order, with Id 2 as 'Dom A', so a name-sorted
        // list starts at Id 2; the 'first row' expectations in pick_data rely on this.
        run("INSERT INTO DomyZakonne (Id, Nazwa, NazwaZwyczajowa) VALUES (1, 'Dom B', 'Bet')");
        run("INSERT INTO DomyZakonne (Id, Nazwa, NazwaZwyczajowa) VALUES (2, 'Dom A', 'Alef')");
        run("INSERT INTO DomyZakonne (Id, Nazwa, NazwaZwyczajowa) VALUES (3, 'Dom C', 'Gimel')");
        // Person 7 has a title and an address and person 8 has neither, giving the expected names
        // 'o. Nowak ' and 'Kowal ' (title, surname, trailing space).
        run("INSERT INTO Osoby (Id, Nazwisko, IndImie, Adres1, PelnyTytul) VALUES (7, 'Nowak', -1, 'ul. Długa 1', 'o.')");
        run("INSERT INTO Osoby (Id, Nazwisko, IndImie, Adres1) VALUES (8, 'Kowal', -1, NULL)");
        m_dane->commit(true);
    }

    // preselected -1 means no preselection, an empty typed means no keys, and id 0 means the
    // dialog must end Rejected; name and adres1 are checked only when id is positive.
    void pick_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<qint64>("preselected");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<qint64>("id"); // 0: cancelled
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("adres1");

        QTest::newRow("house preselected") << 0 << qint64(3) << "" << qint64(3) << "Dom C"
                                           << "";
        // Id 99 matches no row, so the cursor stays on the first row of the name-sorted list, Id 2
        // 'Dom A'.
        QTest::newRow("preselected missing: first row") << 0 << qint64(99) << "" << qint64(2) << "Dom A"
                                                        << "";
        QTest::newRow("none preselected") << 0 << qint64(-1) << "" << qint64(2) << "Dom A"
                                          << "";
        // The lower-case 'dom b' still finds 'Dom B', so the search ignores case.
        QTest::newRow("quick find") << 0 << qint64(-1) << "dom b" << qint64(1) << "Dom B"
                                    << "";
        QTest::newRow("person with title") << 7 << qint64(7) << "" << qint64(7) << "o. Nowak "
                                           << "ul. Długa 1";
        QTest::newRow("person without title") << 7 << qint64(8) << "" << qint64(8) << "Kowal "
                                              << "";
        // This kind yields no rows here, so OK has nothing to pick and the result is Rejected with
        // id 0.
        QTest::newRow("empty list cancels") << 10 << qint64(-1) << "" << qint64(0) << ""
                                            << "";
    }
    void pick()
    {
        QFETCH(int, kind);
        QFETCH(qint64, preselected);
        QFETCH(QString, typed);
        QFETCH(qint64, id);
        QFETCH(QString, name);
        QFETCH(QString, adres1);
        TWskaz dlg;
        QCOMPARE(dlg.windowTitle(), QStringLiteral("Wskaż"));
        // Kind and preselected id are set before show() so the list opens on them.
        dlg.setKind(kind);
        dlg.setPreselectedId(preselected);
        dlg.show();
        // The quick-find box is shown from the start, and its key timer runs 4000 ms, unlike the
        // 2500 ms of the table panel.
        QVERIFY(dlg.quickFinder()->boxShown());
        QCOMPARE(dlg.KeyTimer()->interval(), 4000);
        if (!typed.isEmpty()) {
            // Quick find works in the current column: the name, which the list is sorted by.
            BrowseGrid* g = dlg.Siatka();
            // Row 0 of the name column: the first row of the sorted list, where the search starts.
            g->setCurrentIndex(g->model()->index(0, g->dataModel()->columnOf(QStringLiteral("Nazwa"))));
            QTest::keyClicks(g, typed);
        }
        // BtnOKClick is called directly, so the result is set before the checks below run.
        dlg.BtnOKClick();
        // A positive expected id means Accepted and 0 means Rejected.
        QCOMPARE(dlg.result(), id > 0 ? int(QDialog::Accepted) : int(QDialog::Rejected));
        QCOMPARE(dlg.resultId(), id);
        if (id > 0) {
            QCOMPARE(dlg.resultName(), name);
            // Only kind 7 rows check Adres1; 'person without title' expects an empty string for
            // the NULL address.
            if (kind == 7)
                QCOMPARE(dlg.resultText(QStringLiteral("Adres1")), adres1);
        }
        // Once the dialog ends, the shared second client query must be closed and its sort
        // cleared, so the next user of that query starts clean.
        QVERIFY(!m_dane->clientQuery2()->isActive());
        QVERIFY(m_dane->clientQuery2()->indexFieldNames().isEmpty());
    }

    // Typing straight after the dialog opens finds by the name, not by the Id.
    void quickFindSearchesTheName()
    {
        TWskaz dlg;
        dlg.setKind(TLocate::Houses);
        dlg.show();
        // Waits until the window is exposed before reading the current column and typing.
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        BrowseGrid* g = dlg.Siatka();
        // The current column right after show is Nazwisko (compared upper-cased), not the Id
        // column, so typed text searches names.
        QCOMPARE(g->columns().at(g->currentColumnIndex()).fieldName.toUpper(), QStringLiteral("NAZWA"));
        QTest::keyClicks(g, QStringLiteral("dom c"));
        QCOMPARE(dlg.quickFinder()->text(), QStringLiteral("dom c"));
        dlg.BtnOKClick();
        QCOMPARE(dlg.resultId(), qint64(3));
        QCOMPARE(dlg.resultName(), QStringLiteral("Dom C"));
    }

    // Each row gives the end of the SQL expected from kindQuery(kind, exclude, 5): 5 is the id
    // left out when exclude is true, seen as '<> 5' in the tails, and an empty tail means an
    // unknown kind that yields empty SQL.
    void kindQueries_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("exclude");
        QTest::addColumn<QString>("tail");
        QTest::newRow("parishes, all") << 1 << false
                                       << "LEFT OUTER JOIN Miejscowosci P ON (T.IndPoczta=P.Id) ORDER BY T.Nazwa ASC";
        QTest::newRow("parishes, one left out") << 2 << true << "WHERE T.Id <> 5 ORDER BY T.Nazwa ASC";
        QTest::newRow("clergy, one parish left out")
            << 3 << true << "WHERE T.IndParafia <> 5 ORDER BY T.PelnyTytul ASC, T.Nazwisko ";
        QTest::newRow("chancery book") << 5 << false << "ORDER BY T.AdresatNadawca DESC, T.TematSprawy ";
        QTest::newRow("houses with communities") << 12 << false << "ORDER BY 1 ASC ";
        QTest::newRow("old chancery book, the letter left out")
            << 4 << true << "WHERE T.Id <> 5 ORDER BY T.Rok DESC, T.Numer DESC";
        QTest::newRow("unknown") << 13 << false << "";
    }
    void kindQueries()
    {
        QFETCH(int, kind);
        QFETCH(bool, exclude);
        QFETCH(QString, tail);
        const QString sql = TLocate::kindQuery(kind, exclude, 5);
        // Emptiness is compared first so an unknown kind cannot pass with any text; after that
        // only the tail is checked, so the SELECT and column lists may change.
        QCOMPARE(sql.isEmpty(), tail.isEmpty());
        QVERIFY2(tail.isEmpty() || sql.endsWith(tail), qPrintable(sql));
    }

    void chanceryBookQueryRuns()
    {
        // The statement must be valid for this schema even without rows.
        TWskaz dlg;
        // Created before show() so any message box raised while the query opens is recorded.
        ScriptedMessages msgs;
        dlg.setKind(TLocate::ChanceryBook);
        dlg.show();
        QVERIFY2(msgs.shown().isEmpty(), qPrintable(msgs.texts().join('\n')));
        dlg.BtnOKClick();
        // No rows exist for this kind, so OK has nothing to pick and rejects.
        QCOMPARE(dlg.result(), int(QDialog::Rejected));
    }

    void layoutSavedAfterSorting()
    {
        const QString file = m_home.filePath(QStringLiteral("Orders.grid"));
        {
            TWskaz dlg;
            dlg.setKind(TLocate::Houses);
            // A bare file name; the file is then read from the temporary home, where it must be
            // written.
            dlg.setLayoutFile(QStringLiteral("Orders.grid"));
            dlg.show();
            const int col = dlg.Siatka()->columnOfField(QStringLiteral("NazwaZwyczajowa"));
            // Emitting titleClicked acts as a header click that sorts by NazwaZwyczajowa; Id 2
            // (Alef) is first both by name and by this column, so the current row stays the same.
            emit dlg.Siatka()->titleClicked(col);
            QCOMPARE(m_dane->clientQuery2()->field(0)->asInteger(), qint64(2)); // kept on the row: Dom A / Alef
            // The dialog is destroyed when the scope closes, and the layout must be on disk before
            // GridFile::read below.
            dlg.reject();
        }
        const auto saved = data::GridFile::read(file);
        QVERIFY(saved);
        // Only the sort column's title is bold in the saved layout.
        QStringList bold;
        for (const auto& c : *saved)
            if (c.titleFont.bold)
                bold << c.fieldName.toUpper();
        QCOMPARE(bold, QStringList{QStringLiteral("NAZWAZWYCZAJOWA")});
        TWskaz again;
        again.setKind(TLocate::Houses);
        // This time the full path is given; the bold column saved above does not choose the sort,
        // as the check below shows.
        again.setLayoutFile(file);
        again.show();
        // The dialog itself always starts sorted by its first column after the Id.
        QCOMPARE(m_dane->clientQuery2()->indexFieldNames().toUpper(), QStringLiteral("NAZWA"));
        again.reject();
    }

    // selected is the row made current in the list the button takes from: the available list for
    // Include buttons and the chosen list for buttons whose names start with 'Ex'. currentAfter is
    // that list's current row afterwards, -1 once it is empty.
    void sortDialogMoves_data()
    {
        QTest::addColumn<QStringList>("available");
        QTest::addColumn<QStringList>("chosen");
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("selected"); // index in the source list
        QTest::addColumn<QStringList>("availableAfter");
        QTest::addColumn<QStringList>("chosenAfter");
        QTest::addColumn<int>("currentAfter");

        const QStringList abc{"A", "B", "C"};
        // Moving B (row 1) out of A, B, C leaves A, C, with row 1, now C, current.
        QTest::newRow("include one") << abc << QStringList{} << "IncludeBtn" << 1 << QStringList{"A", "C"}
                                     << QStringList{"B"} << 1;
        // Taking the last row C leaves row 1, the new last row, current.
        QTest::newRow("include last") << abc << QStringList{} << "IncludeBtn" << 2 << QStringList{"A", "B"}
                                      << QStringList{"C"} << 1;
        // setChosen keeps C out of the offered list, so row 0 is A, and A is appended after C.
        QTest::newRow("chosen are not offered")
            << abc << QStringList{"C"} << "IncludeBtn" << 0 << QStringList{"B"} << QStringList{"C", "A"} << 0;
        QTest::newRow("include all") << abc << QStringList{"B"} << "IncAllBtn" << 0 << QStringList{}
                                     << QStringList{"B", "A", "C"} << -1;
        // An excluded item is appended to the end of the available list, not put back in its
        // former place.
        QTest::newRow("exclude appends") << QStringList{"A"} << QStringList{"B", "C"} << "ExcludeBtn" << 0
                                         << QStringList{"A", "B"} << QStringList{"C"} << 0;
        QTest::newRow("exclude all") << QStringList{"A"} << QStringList{"B", "C"} << "ExAllBtn" << 0
                                     << QStringList{"A", "B", "C"} << QStringList{} << -1;
    }
    void sortDialogMoves()
    {
        QFETCH(QStringList, available);
        QFETCH(QStringList, chosen);
        QFETCH(QString, button);
        QFETCH(int, selected);
        QFETCH(QStringList, availableAfter);
        QFETCH(QStringList, chosenAfter);
        QFETCH(int, currentAfter);
        TSortByDlg dlg;
        QCOMPARE(dlg.windowTitle(), QStringLiteral("Sortuj według pól"));
        dlg.setAvailable(available);
        dlg.setChosen(chosen);
        dlg.show();
        // Buttons whose object name starts with 'Ex' take from the destination list.
        const bool fromDst = button.startsWith(QLatin1String("Ex"));
        QListWidget* src = fromDst ? dlg.dstList() : dlg.srcList();
        // Clearing first leaves only the row made current selected when the button acts.
        src->clearSelection();
        src->setCurrentRow(selected);
        dlg.findChild<QPushButton*>(button)->click();
        QCOMPARE(dlg.available(), availableAfter);
        QCOMPARE(dlg.chosen(), chosenAfter);
        QCOMPARE(src->currentRow(), currentAfter);
        // Include is enabled only while something is available and Exclude only while something is
        // chosen.
        QCOMPARE(dlg.findChild<QPushButton*>(QStringLiteral("IncludeBtn"))->isEnabled(), !availableAfter.isEmpty());
        QCOMPARE(dlg.findChild<QPushButton*>(QStringLiteral("ExcludeBtn"))->isEnabled(), !chosenAfter.isEmpty());
    }
};

QTEST_MAIN(TestPickDialog)
#include "tst_pickdialog.moc"
