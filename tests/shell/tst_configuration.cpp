/*
 * Tests the configuration window against a schema database and a workstation file kept in a
 * temporary folder. initTestCase fills every page of one window, presses OK and saves, and keeps
 * that run in m_ok. The okWrites tests then read the register rows back through a second
 * connection and the workstation file through a fresh reader, and showsStoredValues opens the
 * window again over the same settings. So initTestCase must run before them. The remaining tests
 * each build their own Fixture to check a fresh register, older stored choices, the names editor,
 * the dates box and closing.
 */
#include "settings/appsettings.h"
#include "fb/statement.h"
#include "fb/transaction.h"
#include "platform/clock.h"
#include "platform/messages.h"
#include "shell/tconfiguration.h"
#include "support/schemadb.h"

#include <QtTest>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>

using namespace valdrin;
using data::AppSettings;
using data::SharedScope;
using shell::TConfiguration;

namespace {

// A register with two religious statuses, a workstation store in a temporary folder and the
// facade over both, as the main window holds them; user 5 is logged in.
struct Fixture {
    QTemporaryDir dir;
    test::SchemaDatabase db;
    std::unique_ptr<data::SharedValues> shared;
    std::unique_ptr<WorkstationSettings> ws;
    // Members are destroyed in reverse order, so settings goes before ws and shared, which it is
    // built over, and the database and folder go last.
    std::unique_ptr<AppSettings> settings;

    Fixture()
    {
        // On a failed database the pointers stay null; every test checks db.isValid() before it
        // touches settings.
        if (!db.isValid())
            return;
        // The two statuses are committed before SharedValues is built, so the status combo boxes
        // can find "Nowicjusz" and "Profes" later.
        fb::Transaction tr(db.attachment());
        tr.start();
        fb::executeImmediate(db.attachment(), tr,
                             QStringLiteral("INSERT INTO StatusyZakonne (Id, Nazwa) VALUES (501, 'Nowicjusz')"));
        fb::executeImmediate(db.attachment(), tr,
                             QStringLiteral("INSERT INTO StatusyZakonne (Id, Nazwa) VALUES (502, 'Profes')"));
        tr.commit();
        shared = std::make_unique<data::SharedValues>(db.attachment(), 5);
        ws = std::make_unique<WorkstationSettings>(
            WorkstationSettings::Files{dir.filePath(QStringLiteral("Valdrin 2.ini")), {}});
        settings = std::make_unique<AppSettings>(*ws, shared.get());
    }

    // Owner → value of every row of a key, read through another connection.
    QMap<int, QVariant> rows(const QString& key) const
    {
        // A second connection sees only committed rows, so a value the settings wrote but did not
        // commit would not show up here.
        auto other = db.attachAgain();
        fb::Transaction tr(*other);
        tr.start();
        fb::Statement st(
            *other, tr,
            QStringLiteral("SELECT IndUzytkownik, IndTypKlucza, Wartosc0, Wartosc1 FROM Wartosci WHERE Klucz = ?"));
        st.setParam(0, key);
        st.open();
        QMap<int, QVariant> out;
        while (st.fetch())
            out[st.value(0).toInt()] = st.value(1).toInt() == 0 ? st.value(2) : st.value(3);
        return out;
    }
};

// qFatal ends the whole test process instead of failing one test, so a renamed widget stops every
// test after it.
template <typename T> T* child(QWidget* form, const char* name)
{
    T* w = form->findChild<T*>(QString::fromLatin1(name));
    if (!w)
        qFatal("no child %s", name);
    return w;
}

// An item matches on its visible text or on its objectName, so tests can name "[Numer akt]" by
// text and "IndDrugieImie" by object name.
QAction* menuItem(QWidget* form, const char* menu, const QString& text)
{
    for (QAction* a : child<QMenu>(form, menu)->actions())
        if (a->text() == text || a->objectName() == text)
            return a;
    qFatal("no menu item %s", qPrintable(text));
    return nullptr;
}

} // namespace

class TestConfiguration : public QObject {
    Q_OBJECT

    // One run of the window in which every page was changed and "OK" pressed.
    std::unique_ptr<Fixture> m_ok;
    // Created with the test object, so the folder outlives every test; VALDRIN_HOME points at it.
    QTemporaryDir m_home;

private slots:
    void initTestCase()
    {
        // The variable is set before any window is built, so the form looks for its info pages
        // under this folder.
        qputenv("VALDRIN_HOME", QFile::encodeName(m_home.path()));
        QDir(m_home.path()).mkpath(QStringLiteral("Panel M"));
        // The off page and the live page get different texts, so
        // okRebuildsNamesAndSwitchesTheInfoPageOff can tell which one ended up as info.htm.
        QFile off(m_home.filePath(QStringLiteral("Panel M/info_off.htm")));
        QVERIFY(off.open(QIODevice::WriteOnly));
        off.write("wyłączone");
        off.close();
        QFile on(m_home.filePath(QStringLiteral("Panel M/info.htm")));
        QVERIFY(on.open(QIODevice::WriteOnly));
        on.write("aktualności");
        on.close();

        // Fixing the date at 10 February 2026 makes the year list known: a fresh window shows
        // 2026, with 2027 as the last entry.
        Clock::setFixed(QDateTime(QDate(2026, 2, 10), QTime(9, 0)));
        m_ok = std::make_unique<Fixture>();
        QVERIFY2(m_ok->db.isValid(), qPrintable(m_ok->db.errorString()));
        Fixture& f = *m_ok;
        // A person whose names the pattern rebuilds.
        {
            // Person 1 has Jan as own first name and Bonawentura as religious first name. The
            // pattern set below should rebuild the names column to "Bonawentura (Jan)".
            fb::Transaction tr(f.db.attachment());
            tr.start();
            fb::executeImmediate(f.db.attachment(), tr,
                                 QStringLiteral("INSERT INTO Imiona (Id, Nazwa) VALUES (9001, 'Jan')"));
            fb::executeImmediate(f.db.attachment(), tr,
                                 QStringLiteral("INSERT INTO Imiona (Id, Nazwa) VALUES (9002, 'Bonawentura')"));
            fb::executeImmediate(
                f.db.attachment(), tr,
                QStringLiteral(
                    "INSERT INTO Osoby (Id, Nazwisko, IndImie, IndImieZakonne) VALUES (1, 'Kowalski', 9001, 9002)"));
            tr.commit();
        }

        TConfiguration form(*f.settings);
        // Stands in for the font dialog. A fresh editor font is 8 pt, so the click below yields
        // DejaVu Sans 11, the value the stored-font checks expect. Any other size would give
        // DejaVu Serif 9.
        form.chooseFont = [](const QFont& current, QWidget*) -> std::optional<QFont> {
            return current.pointSize() == 8 ? QFont(QStringLiteral("DejaVu Sans"), 11)
                                            : QFont(QStringLiteral("DejaVu Serif"), 9);
        };
        child<QLineEdit>(&form, "Adres1")->setText(QStringLiteral("ul. Klasztorna 5"));
        child<QLineEdit>(&form, "Adres2")->setText(QStringLiteral("00-950 Warszawa"));
        child<QLineEdit>(&form, "Telefon")->setText(QStringLiteral("22 111 22 33"));
        child<QLineEdit>(&form, "Fax")->setText(QStringLiteral("22 111 22 34"));
        child<QLineEdit>(&form, "EMail")->setText(QStringLiteral("sekretariat@example.org"));
        child<QLineEdit>(&form, "WWW")->setText(QStringLiteral("www.example.org"));

        // Typed in display words. The shared value is expected as "[IndImieZakonne] ([IndImie])",
        // and the workstation DisplayNames as "-1".
        child<QLineEdit>(&form, "EdImiona")
            ->setText(QStringLiteral("[Pierwsze imię zakonne] ([Pierwsze imię własne])"));
        QTest::mouseClick(child<QPushButton>(&form, "BtnCzcionkaEdytora"), Qt::LeftButton);
        // Unticking this is followed by DisableInfoPanel "1" and by info.htm taking the off page's
        // text.
        child<QCheckBox>(&form, "CbAktualizacje")->setChecked(false);
        child<QCheckBox>(&form, "CbLp")->setChecked(true);
        child<QRadioButton>(&form, "RbDataNowicjatu")->setChecked(true);

        child<QCheckBox>(&form, "CbNumeracja")->setChecked(false);
        child<QCheckBox>(&form, "CbStaraKsiazka")->setChecked(true);
        // The year 2027 is expected in the register as KKDefaultYear 27.
        auto* years = child<QComboBox>(&form, "CbRocznik");
        years->setCurrentIndex(years->findText(QStringLiteral("2027")));
        // Adds "[Numer akt]" to the fresh pattern "[Rok]/[Sygnatura (symbol)]/[Numer]". OznNrAkt
        // is then expected as 1 to match.
        menuItem(&form, "MenuOznaczenie", QStringLiteral("[Numer akt]"))->trigger();
        child<QCheckBox>(&form, "OznAdresat")->setChecked(false);
        // A mouse click emits clicked as well as toggled, whereas setChecked emits only toggled;
        // it turns the fresh unticked box on.
        QTest::mouseClick(child<QCheckBox>(&form, "OznAll"), Qt::LeftButton);

        // The print choices are expected as the strings "3", "1" and "1" for owner -1.
        child<QComboBox>(&form, "CbPrintKind")->setCurrentIndex(3);
        child<QComboBox>(&form, "CbPreviewKind")->setCurrentIndex(1);
        child<QCheckBox>(&form, "CbAutoPrintArea")->setChecked(true);

        // Status3 and Status4 are expected as Nowicjat 501 and Pierwsza profesja 502. The
        // untouched Kandydatura and Kardynalat are expected as -1.
        child<QComboBox>(&form, "Status3")
            ->setCurrentIndex(child<QComboBox>(&form, "Status3")->findText(QStringLiteral("Nowicjusz")));
        child<QComboBox>(&form, "Status4")
            ->setCurrentIndex(child<QComboBox>(&form, "Status4")->findText(QStringLiteral("Profes")));
        child<QCheckBox>(&form, "CbApllyChangeConventStat")->setChecked(true);

        child<QLineEdit>(&form, "MistrzNowicjatu")->setText(QStringLiteral("Magister nowicjuszy"));
        child<QLineEdit>(&form, "CechaText2")->setText(QStringLiteral("Język obcy"));

        // The slider starts at 2 in a fresh window; showsStoredValues expects 0 back.
        child<QSlider>(&form, "TrackBar")->setValue(0);

        QTest::mouseClick(child<QPushButton>(&form, "BtnOK"), Qt::LeftButton);
        QCOMPARE(form.result(), int(QDialog::Accepted));
        // The workstation file is written by save(), which must happen before
        // okWritesWorkstationSettings rereads it from disk.
        QVERIFY(f.settings->save());
    }

    void cleanupTestCase()
    {
        // The fixture, its database and its folder go before the clock is freed.
        m_ok.reset();
        Clock::reset();
    }

    void okWritesSharedValues_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<int>("owner");
        QTest::addColumn<QVariant>("value");
        // Each row is named after its key, so a failure names the key.
        const auto row = [](const char* key, int owner, const QVariant& v) {
            QTest::newRow(key) << QString::fromUtf8(key) << owner << v;
        };
        row("Adres1", -2, QStringLiteral("ul. Klasztorna 5"));
        row("Adres2", -2, QStringLiteral("00-950 Warszawa"));
        row("Telefon", -2, QStringLiteral("22 111 22 33"));
        row("Fax", -2, QStringLiteral("22 111 22 34"));
        row("e-mail", -2, QStringLiteral("sekretariat@example.org"));
        row("www", -2, QStringLiteral("www.example.org"));
        row("DisplayNames", -2, QStringLiteral("[IndImieZakonne] ([IndImie])"));
        row("ApllyChangeConventStat", -1, 1);
        row("Kandydatura", -1, -1);
        row("Nowicjat", -1, 501);
        row("Pierwsza profesja", -1, 502);
        row("Kardynalat", -1, -1);
        row("MistrzNowicjatu", -1, QStringLiteral("Magister nowicjuszy"));
        row("KandydaturaWychowawczyni", -1, QStringLiteral("Wychowawca"));
        row("CechaText2", -1, QStringLiteral("Język obcy"));
        row("CechaMemo", -1, QStringLiteral("Cecha indywidualna - długi tekst"));
        row("SelfNrBySignature", -2, 0);
        row("KKDefaultYear", -2, 27);
        row("ShowOldKK", -2, 1);
        row("OznWatku", -2, QStringLiteral("[Rok]/[Sygnatura (symbol)]/[Numer]/[Numer akt]"));
        row("OznAdresat", -2, 0);
        row("OznAdres1", -2, 1);
        row("OznRok", -2, 1);
        row("OznSygnatura", -2, 1);
        row("OznNumer", -2, 1);
        row("OznNrSprawy", -2, 0);
        row("OznNrAkt", -2, 1); // brought into line with the pattern
        row("OznAll", -2, 1);
        row("AutoPrintArea", -1, QStringLiteral("1"));
        row("PrintKind", -1, QStringLiteral("3"));
        row("PreviewKind", -1, QStringLiteral("1"));
    }
    void okWritesSharedValues()
    {
        QFETCH(QString, key);
        QFETCH(int, owner);
        QFETCH(QVariant, value);
        const QMap<int, QVariant> rows = m_ok->rows(key);
        // Exactly one owner may hold the key. An extra row, for example one for user 5, or a
        // missing row fails here.
        QCOMPARE(rows.keys(), QList<int>{owner});
        // Both sides are compared as text, so a stored 1 and an expected "1" match whatever the
        // column type.
        QCOMPARE(rows.value(owner).toString(), value.toString());
    }

    void okWritesWorkstationSettings_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("value");
        QTest::newRow("DataLoadMode") << "DataLoadMode"
                                      << "0";
        QTest::newRow("DisplayNames") << "DisplayNames"
                                      << "-1";
        QTest::newRow("MarkDatesAfter") << "MarkDatesAfter"
                                        << "NowicjatDataOd";
        QTest::newRow("ShowRecordId") << "ShowRecordId"
                                      << "0";
        QTest::newRow("EditorFontName") << "EditorFontName"
                                        << "DejaVu Sans";
        QTest::newRow("EditorFontSize") << "EditorFontSize"
                                        << "11";
        QTest::newRow("TableFontName") << "TableFontName"
                                       << "MS Sans Serif";
        QTest::newRow("TableFontSize") << "TableFontSize"
                                       << "8";
        QTest::newRow("DisableInfoPanel") << "DisableInfoPanel"
                                          << "1";
    }
    void okWritesWorkstationSettings()
    {
        QFETCH(QString, name);
        QFETCH(QString, value);
        // Reads the files again from disk, so a value kept only in m_ok->ws cannot pass.
        WorkstationSettings reread(m_ok->ws->files()); // as the next start reads them
        QCOMPARE(reread.read(name).toString(), value);
    }

    void okRebuildsNamesAndSwitchesTheInfoPageOff()
    {
        auto other = m_ok->db.attachAgain();
        fb::Transaction tr(*other);
        tr.start();
        // Rebuilt from the pattern: religious name Bonawentura, then own name Jan in brackets.
        QCOMPARE(fb::scalar(*other, tr, QStringLiteral("SELECT Imiona FROM Osoby WHERE Id = 1")).toString(),
                 QStringLiteral("Bonawentura (Jan)"));
        QFile page(m_home.filePath(QStringLiteral("Panel M/info.htm")));
        QVERIFY(page.open(QIODevice::ReadOnly));
        // The live page now holds the off page's text.
        QCOMPARE(QString::fromUtf8(page.readAll()), QStringLiteral("wyłączone"));
    }

    // Uses m_ok, so it depends on the run made in initTestCase.
    void showsStoredValues()
    {
        // The window opened again shows what the first one stored.
        TConfiguration form(*m_ok->settings);
        QCOMPARE(child<QLineEdit>(&form, "EMail")->text(), QStringLiteral("sekretariat@example.org"));
        QCOMPARE(child<QLineEdit>(&form, "EdImiona")->text(),
                 QStringLiteral("[Pierwsze imię zakonne] ([Pierwsze imię własne])"));
        // The names menu ticks exactly the fields that appear in the stored pattern.
        QVERIFY(menuItem(&form, "MenuImiona", QStringLiteral("IndImieZakonne"))->isChecked());
        QVERIFY(!menuItem(&form, "MenuImiona", QStringLiteral("IndDrugieImie"))->isChecked());
        QCOMPARE(form.editorFont().family(), QStringLiteral("DejaVu Sans"));
        QCOMPARE(form.editorFont().pointSize(), 11);
        QVERIFY(!child<QCheckBox>(&form, "CbAktualizacje")->isChecked());
        QVERIFY(child<QCheckBox>(&form, "CbLp")->isChecked());
        QVERIFY(child<QRadioButton>(&form, "RbDataNowicjatu")->isChecked());
        QCOMPARE(child<QComboBox>(&form, "CbRocznik")->currentText(), QStringLiteral("2027"));
        QCOMPARE(child<QComboBox>(&form, "Status3")->currentText(), QStringLiteral("Nowicjusz"));
        // Status1 was never chosen; its blank entry stands for the stored -1.
        QCOMPARE(child<QComboBox>(&form, "Status1")->currentText(), QString());
        QVERIFY(child<QCheckBox>(&form, "CbApllyChangeConventStat")->isChecked());
        QCOMPARE(child<QComboBox>(&form, "CbPrintKind")->currentIndex(), 3);
        QVERIFY(child<QCheckBox>(&form, "CbAutoPrintArea")->isChecked());
        QCOMPARE(child<QSlider>(&form, "TrackBar")->value(), 0);
        QVERIFY(menuItem(&form, "MenuOznaczenie", QStringLiteral("[Numer akt]"))->isChecked());
        QVERIFY(!menuItem(&form, "MenuOznaczenie", QStringLiteral("[Numer sprawy/wątku]"))->isChecked());
    }

    // A Fixture with nothing written yet, so every control shows its default.
    void freshWorkstationAndRegister()
    {
        Fixture f;
        QVERIFY2(f.db.isValid(), qPrintable(f.db.errorString()));
        TConfiguration form(*f.settings);
        QCOMPARE(form.windowTitle(), QStringLiteral("Konfiguracja"));
        QCOMPARE(child<QTabWidget>(&form, "PageControl")->count(), 8);
        QCOMPARE(child<QTabWidget>(&form, "PageControl")->currentIndex(), 0);
        QCOMPARE(child<QLineEdit>(&form, "Adres1")->text(), QString());
        QCOMPARE(child<QLineEdit>(&form, "EdImiona")->text(),
                 QStringLiteral("[Pierwsze imię własne] [Drugie imię własne]"));
        QCOMPARE(form.editorFont().pointSize(), 8);
        QVERIFY(child<QCheckBox>(&form, "CbAktualizacje")->isChecked());
        QVERIFY(!child<QCheckBox>(&form, "CbLp")->isChecked());
        QVERIFY(child<QCheckBox>(&form, "CbZaznaczDaty")->isChecked());
        QVERIFY(child<QRadioButton>(&form, "RbDataWstapienia")->isChecked());
        QVERIFY(child<QCheckBox>(&form, "CbNumeracja")->isChecked());
        QVERIFY(!child<QCheckBox>(&form, "CbStaraKsiazka")->isChecked());
        auto* years = child<QComboBox>(&form, "CbRocznik");
        QCOMPARE(years->currentText(), QStringLiteral("2026"));
        // The list ends one year after the fixed clock year.
        QCOMPARE(years->itemText(years->count() - 1), QStringLiteral("2027"));
        QCOMPARE(child<QLineEdit>(&form, "EdOznaczenie")->text(), QStringLiteral("[Rok]/[Sygnatura (symbol)]/[Numer]"));
        QVERIFY(child<QCheckBox>(&form, "OznAdresat")->isChecked());
        QVERIFY(!child<QCheckBox>(&form, "OznNrAkt")->isChecked());
        QVERIFY(!child<QCheckBox>(&form, "OznAll")->isChecked());
        QVERIFY(!child<QCheckBox>(&form, "CbAutoPrintArea")->isChecked());
        QCOMPARE(child<QComboBox>(&form, "CbPreviewKind")->currentIndex(), 0);
        // Three entries with two statuses in the register. Status1 showing empty text above points
        // to one blank entry plus the two statuses.
        QCOMPARE(child<QComboBox>(&form, "Status12")->count(), 3);
        QVERIFY(!child<QCheckBox>(&form, "CbApllyChangeConventStat")->isChecked());
        QCOMPARE(child<QLineEdit>(&form, "IndCechaSlo2")->text(), QStringLiteral("Cecha indywidualna - słownik 2"));
        QCOMPARE(child<QSlider>(&form, "TrackBar")->value(), 2);
        // Row 17 of the editor shortcuts is checked by its second column.
        QCOMPARE(child<QTreeWidget>(&form, "SkrotyGlowne")->topLevelItemCount(), 26);
        QCOMPARE(child<QTreeWidget>(&form, "SkrotyEdytor")->topLevelItem(17)->text(1),
                 QStringLiteral("Zakładki z grupy Praca"));
    }

    // An older workstation value "1" for DisplayNames is converted as soon as the window opens,
    // even though the window is then cancelled.
    void olderNamesChoiceMovesOnShow()
    {
        Fixture f;
        QVERIFY2(f.db.isValid(), qPrintable(f.db.errorString()));
        f.ws->write(QStringLiteral("DisplayNames"), QStringLiteral("1"));
        {
            TConfiguration form(*f.settings);
            QCOMPARE(child<QLineEdit>(&form, "EdImiona")->text(),
                     QStringLiteral("[Pierwsze imię zakonne] [Drugie imię zakonne]"));
            QTest::mouseClick(child<QPushButton>(&form, "BtnAnuluj"), Qt::LeftButton);
            QCOMPARE(form.result(), int(QDialog::Rejected));
        }
        // The workstation copy is replaced by "-1" and the pattern moves to owner -2 in the
        // register. Nothing else is stored, as the Adres1 check shows.
        QCOMPARE(f.ws->read(QStringLiteral("DisplayNames")).toString(), QStringLiteral("-1"));
        QCOMPARE(f.rows(QStringLiteral("DisplayNames")).value(-2).toString(),
                 QStringLiteral("[IndImieZakonne] [IndDrugieImieZakonne]"));
        QVERIFY(f.rows(QStringLiteral("Adres1")).isEmpty()); // "Anuluj" stored nothing else
        // Once the register holds a pattern, a new window shows it in display words:
        // "[IndDrugieImie]" becomes "[Drugie imię własne]".
        f.shared->write(QStringLiteral("DisplayNames"), SharedScope::AllUsers, QStringLiteral("[IndDrugieImie]"));
        TConfiguration again(*f.settings);
        QCOMPARE(child<QLineEdit>(&again, "EdImiona")->text(), QStringLiteral("[Drugie imię własne]"));
    }

    void namesMenuAndEdit()
    {
        Fixture f;
        QVERIFY2(f.db.isValid(), qPrintable(f.db.errorString()));
        TConfiguration form(*f.settings);
        auto* edit = child<QLineEdit>(&form, "EdImiona");
        // The apostrophe is filtered out of typed text; the other characters may go in.
        QTest::keyClicks(edit, QStringLiteral(" o'k"));
        QVERIFY(!edit->text().contains(QLatin1Char('\'')));
        edit->setText(QStringLiteral("[Pierwsze imię własne] [Drugie imię własne]"));
        // The cursor sits inside the first token. Triggering the ticked IndDrugieImie item removes
        // "[Drugie imię własne]" and its item unticks. The space before it stays and the cursor
        // stays at 3.
        edit->setCursorPosition(3);
        menuItem(&form, "MenuImiona", QStringLiteral("IndDrugieImie"))->trigger();
        QCOMPARE(edit->text(), QStringLiteral("[Pierwsze imię własne] "));
        QCOMPARE(edit->cursorPosition(), 3);
        QVERIFY(!menuItem(&form, "MenuImiona", QStringLiteral("IndDrugieImie"))->isChecked());
        // At position 0 the religious name is inserted with no separator in front of the existing
        // token.
        edit->setCursorPosition(0);
        menuItem(&form, "MenuImiona", QStringLiteral("IndImieZakonne"))->trigger();
        QCOMPARE(edit->text(), QStringLiteral("[Pierwsze imię zakonne][Pierwsze imię własne] "));
        QVERIFY(menuItem(&form, "MenuImiona", QStringLiteral("IndImieZakonne"))->isChecked());
    }

    void datesBoxEnablesTheChoices()
    {
        Fixture f;
        QVERIFY2(f.db.isValid(), qPrintable(f.db.errorString()));
        // An empty MarkDatesAfter leaves the box unticked and both choices off and disabled.
        f.ws->write(QStringLiteral("MarkDatesAfter"), QStringLiteral(""));
        TConfiguration form(*f.settings);
        auto* box = child<QCheckBox>(&form, "CbZaznaczDaty");
        auto* first = child<QRadioButton>(&form, "RbDataWstapienia");
        auto* second = child<QRadioButton>(&form, "RbDataNowicjatu");
        QVERIFY(!box->isChecked() && !first->isEnabled() && !first->isChecked() && !second->isChecked());
        // Ticking the box enables the choices and selects the first; unticking clears the
        // selection and disables them again.
        QTest::mouseClick(box, Qt::LeftButton);
        QVERIFY(first->isEnabled() && first->isChecked());
        QTest::mouseClick(box, Qt::LeftButton);
        QVERIFY(!first->isChecked() && !second->isEnabled());
        QTest::mouseClick(child<QPushButton>(&form, "BtnOK"), Qt::LeftButton);
        // OK writes the key even with no date chosen. It exists with an empty value rather than
        // being absent.
        QVERIFY(f.ws->exists(QStringLiteral("MarkDatesAfter")));
        QCOMPARE(f.settings->markDatesAfter(), QString());
    }

    void closingSavesWhicheverButton()
    {
        Fixture f;
        QVERIFY2(f.db.isValid(), qPrintable(f.db.errorString()));
        f.ws->write(QStringLiteral("LastUserIndex"), 2);
        // showConfiguration blocks in its own modal loop. This zero timer fires inside that loop,
        // finds the window as the active modal widget and presses Anuluj.
        QTimer::singleShot(0, [] {
            auto* form = qobject_cast<TConfiguration*>(QApplication::activeModalWidget());
            QVERIFY(form);
            QTest::mouseClick(child<QPushButton>(form, "BtnAnuluj"), Qt::LeftButton);
        });
        // Returns false when Anuluj closes the window.
        QVERIFY(!shell::showConfiguration(*f.settings));
        // The file is written on close whichever button was pressed. LastUserIndex keeps 2, and
        // DisplayNames gets "-1" even after Anuluj.
        WorkstationSettings reread(f.ws->files());
        QCOMPARE(reread.read(QStringLiteral("LastUserIndex")).toString(), QStringLiteral("2"));
        QCOMPARE(reread.read(QStringLiteral("DisplayNames")).toString(), QStringLiteral("-1"));
    }
};

QTEST_MAIN(TestConfiguration)
#include "tst_configuration.moc"
