/*
 * Tests the anniversary list panel opened by ActWykazy. The list kind, date range and anniversary
 * numbers are set in its controls. Generuj fills the data layer's clientQuery2 result, which
 * rows() reads. ZapiszJakoRTF writes that result through an RTF template from the print forms
 * folder. initTestCase commits seven persons whose dates have full, partial or missing parts,
 * under a clock fixed at 20 November 2024. init opens a fresh main window and panel for each test.
 * The chooseFile and openDocument hooks replace the save dialog and the desktop, so the tests pick
 * the target file and record what would be opened.
 */
#include "fb/statement.h"
#include "platform/clock.h"
#include "platform/messages.h"
#include "platform/paths.h"
#include "platform/programlog.h"
#include "platform/settings.h"
#include "printing/twykazy.h"
#include "dataset/dataset.h"
#include "register/tdane.h"
#include "reports/anniversarylist.h"
#include "settings/appsettings.h"
#include "shell/programcontext.h"
#include "support/testshellservices.h"
#include "shell/tmain.h"
#include "support/schemadb.h"
#include "controls/tesseldbdateedit.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

using namespace valdrin;
using printing::TWykazy;

namespace {

template <class T> T* ch(QObject* o, const char* name)
{
    // Controls are looked up by object name, and a missing one ends the whole run through qFatal.
    T* c = o->findChild<T*>(QString::fromLatin1(name));
    if (!c)
        qFatal("no control %s", name);
    return c;
}

QByteArray para(const QByteArray& text)
{
    // Builds one template paragraph: the text in its own RTF group, then a group holding a
    // paragraph break. This puts each placeholder in savedAsRtfAfterAsking on a line of its own.
    return "{\\rtlch\\fcs1 \\af0 \\ltrch\\fcs0 \\insrsid1 " + text +
           "}{\\rtlch\\fcs1 \\af0 \\ltrch\\fcs0 \\insrsid1 \r\n\\par }";
}

} // namespace

class TestWykazy : public QObject {
    Q_OBJECT
    QTemporaryDir m_home;
    std::unique_ptr<WorkstationSettings> m_settings;
    std::unique_ptr<data::AppSettings> m_app;
    std::unique_ptr<test::SchemaDatabase> m_db;
    std::unique_ptr<data::TDane> m_dane;
    std::unique_ptr<test::TestShellServices> m_services;
    std::unique_ptr<shell::TMain> m_win;
    std::unique_ptr<shell::ProgramContext> m_context;
    std::unique_ptr<ScriptedMessages> m_msgs;

    void run(const QString& sql)
    {
        fb::Statement st(m_dane->database(), m_dane->transaction(), sql);
        st.execute();
    }
    // Every person made here is living and not archived, with the given name Jan. born and deacon
    // are eight-character yyyyMMdd strings in which blanks stand for an unknown part, and deacon
    // defaults to an empty string.
    void person(int id, const char* name, const char* born, const char* deacon = "")
    {
        run(QStringLiteral("INSERT INTO Osoby (Id, Nazwisko, Imiona, DataUrodzenia, DiakonatData, Zmarl, Archiwum) "
                           "VALUES (%1, '%2', 'Jan', '%3', '%4', 'F', 'F')")
                .arg(id)
                .arg(QString::fromUtf8(name), QString::fromLatin1(born), QString::fromLatin1(deacon)));
    }
    // Null when the current panel is not a TWykazy, which init checks right after opening the
    // list.
    TWykazy* panel() const { return qobject_cast<TWykazy*>(m_win->currentPanel()); }
    // Names and anniversaries of the list, in its order.
    QStringList rows() const
    {
        QStringList out;
        data::DataSet* ds = m_dane->clientQuery2();
        // An inactive dataset, as before Generuj is pressed, yields an empty list instead of an
        // error.
        if (!ds->isActive())
            return out;
        const int n = ds->fieldIndex(QStringLiteral("Nazwisko"));
        const int r = ds->fieldIndex(QStringLiteral("Rocznica"));
        for (int i = 0; i < ds->recordCount(); ++i)
            out << ds->valueAt(i, n).toString().trimmed() + QLatin1Char(':') + ds->valueAt(i, r).toString().trimmed();
        return out;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        qputenv("VALDRIN_HOME", m_home.path().toUtf8());
        m_settings = std::make_unique<WorkstationSettings>(
            WorkstationSettings::Files{m_home.filePath(QStringLiteral("user.ini")), {}});
        WorkstationSettings::setInstance(m_settings.get());
        m_app = std::make_unique<data::AppSettings>(*m_settings);
        // The fixed clock makes 2024 the current year, which the panel's default range and every
        // expected anniversary below depend on.
        Clock::setFixed(QDateTime(QDate(2024, 11, 20), QTime(9, 0)));
        m_db = std::make_unique<test::SchemaDatabase>();
        QVERIFY2(m_db->isValid(), qPrintable(m_db->errorString()));
        m_dane = std::make_unique<data::TDane>();
        data::TDane::setInstance(m_dane.get());
        m_dane->setConnectionParams(m_db->params());
        m_dane->connect(true);
        // Grudniowy's birth and deacon dates both fall in December 1999, so he is 25 on both kinds
        // of list in December 2024.
        person(1, "Grudniowy", "19991215", "19991231");
        person(2, "Styczniowy", "20000110");
        // The next three dates lack, in turn, the day; the year; and both month and day, to test
        // how partial dates are matched.
        person(3, "Bezdnia", "199912  ");
        person(4, "Bezroku", "    1210");
        person(5, "Tylkorok", "1999    ");
        person(6, "Majowy", "19740505");
        // Zmarly is marked dead and born a day after Grudniowy; his absence from every result
        // shows deceased persons are left out.
        run("INSERT INTO Osoby (Id, Nazwisko, Imiona, DataUrodzenia, Zmarl, Archiwum) VALUES (7, 'Zmarly', 'Jan', '19991216', 'T', 'F')");
        m_dane->commit(true);
    }

    void init()
    {
        m_msgs = std::make_unique<ScriptedMessages>();
        // Unlike the wizard tests, these services get an empty home path.
        m_services = std::make_unique<test::TestShellServices>(*m_dane, *m_app, QString());
        m_win = std::make_unique<shell::TMain>(*m_services);
        m_context.reset(
            new shell::ProgramContext{*m_dane, *m_app, *m_win, m_win->commands(), m_win->modules(), m_win->editors()});
        shell::installFeatures(*m_context);
        m_win->permissions().setUser(0);
        m_win->permissions().apply(std::nullopt);
        m_win->commands().setLoggedIn(true);
        m_win->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_win.get()));
        m_win->runAction(QStringLiteral("ActWykazy"));
        QVERIFY(panel());
    }

    void cleanup()
    {
        m_win.reset();
        m_context.reset();
        m_msgs.reset();
    }

    // A fresh installation has the list templates: the panel puts the program's own ones in the forms
    // folder, and both kinds of list are saved with them.
    void shippedTemplatesSaveBothKinds_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("templateName");
        QTest::addColumn<QStringList>("texts");
        // Kind 0 is paired with Wykazy1.rtf and kind 5 with Wykazy2.rtf. Each expected text,
        // escapes included, is searched for byte for byte after conversion to Latin-1.
        QTest::newRow("persons") << 0 << "Wykazy1.rtf"
                                 << QStringList{"urodzin os\\u243\\'f3b zakonnych", "Grudniowy", "15/12/1999"};
        QTest::newRow("parents' weddings")
            << 5 << "Wykazy2.rtf"
            << QStringList{"\\u347\\'9clubu rodzic\\u243\\'f3w", "Ojcowski", "Matczyna", "07/12/1974", "Jan Grudniowy"};
    }
    void shippedTemplatesSaveBothKinds()
    {
        QFETCH(int, kind);
        QFETCH(QString, templateName);
        QFETCH(QStringList, texts);
        // QtTest runs slots in declaration order, so this check sees the installed templates
        // before savedAsRtfAfterAsking and templateWithoutBodyIsRefused overwrite Wykazy1.rtf.
        QFile shipped(Paths::printFormsDir() + templateName);
        QVERIFY(shipped.open(QIODevice::ReadOnly));
        QFile bundled(QStringLiteral(":/startpage/Formularze wydruków/") + templateName);
        QVERIFY(bundled.open(QIODevice::ReadOnly));
        QCOMPARE(shipped.readAll(), bundled.readAll());
        // Gives person 1 living parents married on 1974-12-07, so the parents' list for December
        // 2024 has a 50th anniversary.
        run("UPDATE Osoby SET NazwiskoOjca = 'Ojcowski', NazwiskoMatki = 'Matczyna', DataSlubuRodzicow = '19741207', "
            "ZyjeOjciec = 'T', ZyjeMatka = 'T' WHERE Id = 1");
        TWykazy* p = panel();
        ch<QComboBox>(p, "Lista")->setCurrentIndex(kind);
        ch<controls::TTesselDBDateEdit>(p, "DataOd")->setExtDate(QStringLiteral("20241201"));
        QTemporaryDir out;
        // Named without an extension: saved as ".rtf".
        const QString file = out.filePath(QStringLiteral("wykaz.rtf"));
        // The hook returns a name without an extension, while the expected saved path ends in
        // .rtf.
        p->chooseFile = [&](const QString&) { return out.filePath(QStringLiteral("wykaz")); };
        QStringList opened;
        p->openDocument = [&](const QString& f) { opened << f; };
        ch<QPushButton>(p, "Generuj")->click();
        ch<QPushButton>(p, "ZapiszJakoRTF")->click();
        // The parents' data is rolled back before the checks, so a failing comparison, which
        // returns early, still leaves the database as initTestCase committed it.
        m_dane->rollback(true);
        QCOMPARE(m_msgs->texts(), QStringList());
        QCOMPARE(opened, QStringList{file});
        QFile written(file);
        QVERIFY(written.open(QIODevice::ReadOnly));
        const QByteArray rtf = written.readAll();
        for (const QString& t : texts)
            QVERIFY2(rtf.contains(t.toLatin1()), qPrintable(t + QLatin1String(" in ") + QString::fromLatin1(rtf)));
        // Any "[Osoby.", "[Skanuj" or "[Okres" left in the output would mean part of the template
        // was not filled in.
        QVERIFY2(!rtf.contains("[Osoby.") && !rtf.contains("[Skanuj") && !rtf.contains("[Okres"), rtf.constData());
    }

    void shownWithTheCurrentYear()
    {
        // There are six list kinds, and the range defaults to the whole of 2024 from the fixed
        // clock; saving stays disabled until a list is generated.
        QCOMPARE(ch<QComboBox>(panel(), "Lista")->count(), 6);
        QCOMPARE(ch<controls::TTesselDBDateEdit>(panel(), "DataOd")->extDate(), QStringLiteral("20240101"));
        QCOMPARE(ch<controls::TTesselDBDateEdit>(panel(), "DataDo")->extDate(), QStringLiteral("20241231"));
        QVERIFY(!ch<QPushButton>(panel(), "ZapiszJakoRTF")->isEnabled());
    }

    void anniversaries_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<QString>("which");
        QTest::addColumn<QString>("whichTo");
        // In the first row below, 2024 − 25 = 1999, so Tylkorok (year only), Bezdnia (no day) and
        // Grudniowy qualify. Bezroku has no year, and Zmarly is dead.
        QTest::addColumn<QStringList>("rows");
        // The whole year: no day condition, a year without a day or month counts, no year never does.
        QTest::newRow("whole year, 25th") << 0 << "20240101"
                                          << "20241231"
                                          << "25"
                                          << "25" << QStringList{"Tylkorok:25", "Bezdnia:25", "Grudniowy:25"};
        // An empty number accepts any anniversary. In December 2024 only Grudniowy's 15 December
        // is in range, giving 2024 − 1999 = 25.
        QTest::newRow("within the year") << 0 << "20241201"
                                         << "20241231"
                                         << ""
                                         << "" << QStringList{"Grudniowy:25"}; // the day-less December is left out
        // The range runs into 2025: Grudniowy is 25 on 15/12/2024, and Styczniowy is 25 on
        // 10/01/2025 (2025 − 2000).
        QTest::newRow("across the year end") << 0 << "20241201"
                                             << "20250131"
                                             << "25"
                                             << "25" << QStringList{"Grudniowy:25", "Styczniowy:25"};
        // In 2025 Grudniowy would be 26, so only Styczniowy's 25th remains.
        QTest::newRow("next year's list") << 0 << "20250101"
                                          << "20251231"
                                          << "25"
                                          << "25" << QStringList{"Styczniowy:25"};
        // The range shrinks to 5 May 2024 alone, which only Majowy matches: 2024 − 1974 = 50.
        QTest::newRow("end before start takes the start") << 0 << "20240505"
                                                          << "20240101"
                                                          << ""
                                                          << "" << QStringList{"Majowy:50"};
        // Kind 2 counts from DiakonatData. Grudniowy's 31/12/1999 gives 25 in December 2024, and
        // persons with an empty deacon date are left out.
        QTest::newRow("deacons") << 2 << "20241201"
                                 << "20241231"
                                 << ""
                                 << "" << QStringList{"Grudniowy:25"};
    }
    void anniversaries()
    {
        QFETCH(int, kind);
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(QString, which);
        QFETCH(QString, whichTo);
        TWykazy* p = panel();
        ch<QComboBox>(p, "Lista")->setCurrentIndex(kind);
        ch<controls::TTesselDBDateEdit>(p, "DataOd")->setExtDate(from);
        ch<controls::TTesselDBDateEdit>(p, "DataDo")->setExtDate(to);
        ch<QLineEdit>(p, "Ktora")->setText(which);
        ch<QLineEdit>(p, "KtoraDo")->setText(whichTo);
        ch<QPushButton>(p, "Generuj")->click();
        QStringList got = rows();
        QTEST(got, "rows");
        // Generating a list enables saving.
        QVERIFY(ch<QPushButton>(p, "ZapiszJakoRTF")->isEnabled());
    }

    void noRowsSaysSo()
    {
        TWykazy* p = panel();
        // The oldest person in the data was born in 1974, so a 120th anniversary matches nobody
        // and the panel reports an empty list.
        ch<QLineEdit>(p, "Ktora")->setText("120");
        ch<QPushButton>(p, "Generuj")->click();
        QCOMPARE(m_msgs->texts(), QStringList{TWykazy::NoRowsText});
        // Numbers above 130 are cleared on leaving the box.
        QLineEdit* k = ch<QLineEdit>(p, "KtoraDo");
        k->setText("131");
        // setText does not emit editingFinished, so the signal is emitted by hand to trigger the
        // clearing.
        emit k->editingFinished();
        QVERIFY(k->text().isEmpty());
    }

    void savedAsRtfAfterAsking()
    {
        // Replaces Wykazy1.rtf in the forms folder with a small template. It holds a title
        // placeholder, a [Skanuj; Tabela=Osoby] block with one line of Osoby fields, and [Koniec];
        // list kind 2 below is saved through it.
        QFile templ(Paths::printFormsDir() + QStringLiteral("Wykazy1.rtf"));
        QVERIFY(templ.open(QIODevice::WriteOnly));
        templ.write("{\\rtf1\\ansi\\ansicpg1250\\deff0{\\fonttbl{\\f0 Arial;}}\\pard " +
                    para("[Pe\\'b3ny tytu\\'b3 wykazu]") + para("[Skanuj; Tabela=Osoby]") +
                    para("[Osoby.Nazwisko] [Osoby.Rocznica] [Osoby.Data]") + para("[Koniec]") + "}");
        templ.close();
        TWykazy* p = panel();
        // Kind 2 with number 25 from 1 December 2024 picks Grudniowy by his deacon date.
        ch<QComboBox>(p, "Lista")->setCurrentIndex(2);
        ch<controls::TTesselDBDateEdit>(p, "DataOd")->setExtDate(QStringLiteral("20241201"));
        ch<QLineEdit>(p, "Ktora")->setText(QStringLiteral("25"));
        QTemporaryDir out;
        const QString file = out.filePath(QStringLiteral("wykaz.rtf"));
        QStringList opened;
        // The proposed name is ignored, and the test always saves to its own file.
        p->chooseFile = [&](const QString& proposed) {
            Q_UNUSED(proposed);
            return file;
        };
        p->openDocument = [&](const QString& f) { opened << f; };
        ch<QPushButton>(p, "Generuj")->click();
        ch<QPushButton>(p, "ZapiszJakoRTF")->click();
        QCOMPARE(opened, QStringList{file});
        QFile written(file);
        QVERIFY(written.open(QIODevice::ReadOnly));
        const QByteArray rtf = written.readAll();
        written.close();
        // The list itself: its full title and the person with the anniversary.
        QVERIFY2(rtf.contains("25 rocznica diakonatu") && rtf.contains("Grudniowy 25 31/12/1999"), rtf.constData());
        // An existing document is replaced only when the user agrees.
        m_msgs->clear();
        // The second save targets the file that now exists. Answering No must show the overwrite
        // question with the path, open nothing more and leave the file as written.
        m_msgs->queue(Msg::No);
        ch<QPushButton>(p, "ZapiszJakoRTF")->click();
        QCOMPARE(m_msgs->texts(), QStringList{TWykazy::OverwriteText.arg(file)});
        QCOMPARE(opened.size(), 1);
        // Hidden files are counted too, so a leftover temporary file from the refused save would
        // also fail the check.
        QCOMPARE(QDir(out.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
    }

    void templateWithoutBodyIsRefused()
    {
        QFile templ(Paths::printFormsDir() + QStringLiteral("Wykazy1.rtf"));
        QVERIFY(templ.open(QIODevice::WriteOnly));
        // A header and font table with no body paragraphs.
        templ.write("{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}}");
        templ.close();
        TWykazy* p = panel();
        ch<QComboBox>(p, "Lista")->setCurrentIndex(2);
        QTemporaryDir out;
        const QString file = out.filePath(QStringLiteral("wykaz.rtf"));
        QFile old(file);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("poprzedni wykaz");
        old.close();
        p->chooseFile = [&](const QString&) { return file; };
        QStringList opened;
        p->openDocument = [&](const QString& f) { opened << f; };
        m_msgs->clear();
        // Yes is queued for the overwrite question, so the refusal that follows must come from the
        // template check, not from the user.
        m_msgs->queue(Msg::Yes); // overwrite
        ch<QPushButton>(p, "Generuj")->click();
        ch<QPushButton>(p, "ZapiszJakoRTF")->click();
        QVERIFY(opened.isEmpty());
        QVERIFY2(m_msgs->texts().constLast().contains(QStringLiteral("nie jest szablonem RTF")),
                 qPrintable(m_msgs->texts().join(u'|')));
        // The earlier file keeps its content and stays the only file in the folder, so a refused
        // template leaves no partial output.
        QVERIFY(old.open(QIODevice::ReadOnly));
        QCOMPARE(old.readAll(), QByteArray("poprzedni wykaz"));
        QCOMPARE(QDir(out.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
    }

    void fullTitle()
    {
        // With a number, the number goes in front and "Rocznica" becomes "rocznica". With an empty
        // number the title comes back unchanged.
        QCOMPARE(reports::fullListTitle(QStringLiteral("Rocznica diakonatu"), QStringLiteral("25")),
                 QStringLiteral("25 rocznica diakonatu"));
        QCOMPARE(reports::fullListTitle(QStringLiteral("Rocznica diakonatu"), QString()),
                 QStringLiteral("Rocznica diakonatu"));
    }
};

QTEST_MAIN(TestWykazy)
#include "tst_wykazy.moc"
