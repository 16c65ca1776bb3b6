/*
 * GUI tests of the envelope and label addressing wizard that the ActAdresowanieKopert command
 * opens. initTestCase sets up settings under a temporary home, a fixed clock and a schema database
 * holding one religious house and three persons. init builds a fresh main window, installs the
 * features as at start-up, sets permissions and opens the persons panel. Because the wizard runs
 * modally, runWizard schedules a zero-delay timer that drives the active modal wizard before the
 * command returns; dialogs opened from inside the wizard are driven the same way. The tests cover
 * the first profile, labels and envelopes to preview and PDF, cancelling, placement pictures and
 * the missing right.
 */
#include "browse/modulepanels.h"
#include "browse/moduleeditor.h"
#include "browse/ttabelaglowna.h"
#include "fb/statement.h"
#include "platform/clock.h"
#include "platform/messages.h"
#include "platform/settings.h"
#include "printing/tadresowaniedostosuj.h"
#include "printing/tadresowaniedruk.h"
#include "printing/sheetillustration.h"
#include "printing/tkreatoradresowania.h"
#include "register/tdane.h"
#include "reports/addressdata.h"
#include "settings/appsettings.h"
#include "shell/programcontext.h"
#include "shell/tmain.h"
#include "support/schemadb.h"
#include "support/testshellservices.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

using namespace valdrin;
using printing::TAdresowanieDostosuj;
using printing::TAdresowanieDruk;
using printing::TKreatorAdresowania;

namespace {

// Looks a child up by object name and aborts the whole run if it is absent, so a renamed control
// fails loudly instead of being dereferenced as null.
template <class T> T* ch(QObject* o, const char* name)
{
    T* c = o->findChild<T*>(QString::fromLatin1(name));
    if (!c)
        qFatal("no control %s", name);
    return c;
}

// Returns null when there is no active modal widget or when it is of another type.
template <class T> T* modal()
{
    return qobject_cast<T*>(QApplication::activeModalWidget());
}

// Runs pdftotext with -layout and "-" so the text comes back on standard output, waiting at most
// 30 seconds. Returns an empty string when the tool is not on the path; the callers then skip
// their text checks.
QString pdfText(const QString& file)
{
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    if (tool.isEmpty())
        return {};
    QProcess p;
    p.start(tool, {QStringLiteral("-layout"), file, QStringLiteral("-")});
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

} // namespace

class TestAddressingWizard : public QObject {
    Q_OBJECT
    QTemporaryDir m_home;
    // The settings and TDane objects are also installed process-wide with setInstance in
    // initTestCase, so they must outlive every window that init creates.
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

    // The preview is a separate top-level window that stays open after the wizard closes, so it is
    // found among the visible top-level widgets.
    TAdresowanieDruk* openPreview() const
    {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* p = qobject_cast<TAdresowanieDruk*>(w); p && p->isVisible())
                return p;
        return nullptr;
    }

    // Runs the command; `drive` works the wizard while it is shown modally.
    void runWizard(const std::function<void(TKreatorAdresowania*)>& drive)
    {
        // Without this flag, a command that never opened the wizard would pass without drive
        // having run at all.
        bool driven = false;
        // The zero-delay timer fires inside the modal event loop that the command below enters, so
        // drive works the wizard while run() is still blocked.
        QTimer::singleShot(0, this, [&] {
            auto* w = modal<TKreatorAdresowania>();
            if (w) {
                driven = true;
                drive(w);
                // Closes the wizard if drive left it open, so that the command can return.
                if (w->isVisible())
                    w->reject();
            }
        });
        QVERIFY(m_win->commands().run(QStringLiteral("ActAdresowanieKopert")));
        QVERIFY(driven);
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
        // A fixed clock keeps any date-dependent output the same from run to run.
        Clock::setFixed(QDateTime(QDate(2024, 7, 15), QTime(10, 30)));
        m_db = std::make_unique<test::SchemaDatabase>();
        QVERIFY2(m_db->isValid(), qPrintable(m_db->errorString()));
        m_dane = std::make_unique<data::TDane>();
        data::TDane::setInstance(m_dane.get());
        m_dane->setConnectionParams(m_db->params());
        m_dane->connect(true);
        run("INSERT INTO DomyZakonne (Id, Nazwa, Archiwum) VALUES (1, 'Dom św. Józefa', 'F')");
        run("INSERT INTO Osoby (Id, Nazwisko, Imiona, IndDomZakonny, Zmarl, Archiwum) VALUES (1, 'Nowak', 'Jan', 1, 'F', 'F')");
        // Person 2 has IndDomZakonny -1, meaning no house, so the labels test expects an empty
        // second address line for this person.
        run("INSERT INTO Osoby (Id, Nazwisko, Imiona, IndDomZakonny, Zmarl, Archiwum) VALUES (2, 'Żółkiewski', 'Łukasz', -1, 'F', 'F')");
        run("INSERT INTO Osoby (Id, Nazwisko, Imiona, IndDomZakonny, Zmarl, Archiwum) VALUES (3, 'Kowalski', 'Piotr', 1, 'F', 'F')");
        m_dane->commit(true);
        m_app->connectShared(m_dane->database(), 0);
    }

    void init()
    {
        m_msgs = std::make_unique<ScriptedMessages>();
        // The services receive the home path with a trailing slash.
        m_services = std::make_unique<test::TestShellServices>(*m_dane, *m_app, m_home.path() + QLatin1Char('/'));
        m_win = std::make_unique<shell::TMain>(*m_services);
        // The features plug in as at start-up.
        m_context.reset(
            new shell::ProgramContext{*m_dane, *m_app, *m_win, m_win->commands(), m_win->modules(), m_win->editors()});
        shell::installFeatures(*m_context);
        // User 0 with apply(std::nullopt) is the setup every test runs under.
        // refusedWithoutTheRight then switches the Koperty flag off.
        m_win->permissions().setUser(0);
        m_win->permissions().apply(std::nullopt);
        m_win->commands().setLoggedIn(true);
        m_win->resize(1000, 650);
        m_win->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_win.get()));
        // The wizard is opened over the persons panel; QTRY waits until that panel has finished
        // loading its rows.
        m_win->runAction(QStringLiteral("ActOsoby"));
        QVERIFY(qobject_cast<browse::TTabelaGlowna*>(m_win->currentPanel()));
        QTRY_VERIFY(!m_win->currentPanel()->isLoading());
    }

    void cleanup()
    {
        // The preview is closed and deferred deletions are flushed, so widgets scheduled with
        // deleteLater are gone before the main window is destroyed.
        if (TAdresowanieDruk* p = openPreview())
            p->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        m_win.reset();
        m_context.reset();
        m_msgs.reset();
    }

    // A fresh database has no profile: the wizard stays open, says so and cannot go on until one
    // is made with "Dostosuj...".
    void freshDatabaseMakesTheFirstProfile()
    {
        // With every profile deleted, the wizard sees the database as if it had just been created.
        run("DELETE FROM Adresowanie");
        m_dane->commit(true);
        runWizard([&](TKreatorAdresowania* w) {
            QCOMPARE(w->windowTitle(), QStringLiteral("Kreator adresowania kopert"));
            QVERIFY(ch<QLabel>(w, "Uwaga")->isVisible());
            QVERIFY(!ch<QPushButton>(w, "BtnDalej")->isEnabled());
            // Scheduled before DostosujUstawienia is clicked: that click opens the customising
            // dialog modally, and this timer then fills it in from inside its loop.
            QTimer::singleShot(0, this, [&] {
                auto* e = modal<TAdresowanieDostosuj>();
                QVERIFY(e);
                QVERIFY(!ch<QWidget>(e, "PanelProfilu")->isEnabled());
                ch<QPushButton>(e, "BtnDodaj")->click();
                QCOMPARE(ch<QLineEdit>(e, "Nazwa")->text(), QStringLiteral("Profil adresowania (1)"));
                // As the preview checks show later, parts 0–2 form the first address line and part
                // 3 the second. Part 6 names a field that does not exist and is expected to print
                // exactly as typed.
                e->partBox(0)->setEditText(QStringLiteral("Ks."));
                e->partBox(1)->setEditText(QStringLiteral("[Imiona]"));
                e->partBox(2)->setEditText(QStringLiteral("[Nazwisko]"));
                e->partBox(3)->setEditText(QStringLiteral("[IndDomZakonny]"));
                e->partBox(6)->setEditText(QStringLiteral("[NieMaTakiego]"));
                ch<QPushButton>(e, "BtnZamknij")->click(); // posts the edit
            });
            ch<QPushButton>(w, "DostosujUstawienia")->click();
            // Back in the wizard once the dialog has closed: the new profile is listed and the
            // warning gives way to an enabled Dalej.
            QCOMPARE(w->profiles().size(), 1);
            QVERIFY(!ch<QLabel>(w, "Uwaga")->isVisible());
            QVERIFY(ch<QPushButton>(w, "BtnDalej")->isEnabled());
        });
        // Read back through AddressStore, so the check covers what was written to the database and
        // not only the dialog's state.
        const auto profiles = reports::AddressStore(*m_dane).profiles(QStringLiteral("Osoby"));
        QCOMPARE(profiles.size(), 1);
        QCOMPARE(profiles.at(0).parts[1], QStringLiteral("[Imiona]"));
        // Shown by its label, stored by the field's name.
        TAdresowanieDostosuj editor(*m_dane, QStringLiteral("Osoby"));
        QVERIFY(editor.partBox(3)->currentText() != QStringLiteral("[IndDomZakonny]"));
        QVERIFY(editor.partBox(3)->currentText().startsWith(QLatin1Char('[')));
    }

    // Labels: a size without a column is refused; the preview shows every card, and the PDF holds
    // the first label's text.
    void labelsForAllCardsToPdf()
    {
        runWizard([&](TKreatorAdresowania* w) {
            // KartyWszystkie takes every card, so all three persons are printed.
            ch<QRadioButton>(w, "KartyWszystkie")->setChecked(true);
            ch<QPushButton>(w, "BtnDalej")->click();
            QCOMPARE(w->page(), int(TKreatorAdresowania::PageKind));
            ch<QRadioButton>(w, "Naklejki")->setChecked(true);
            ch<QPushButton>(w, "BtnDalej")->click();
            QCOMPARE(w->page(), int(TKreatorAdresowania::PageLabels));
            // The change handler is called directly so that the chosen kind's sizes are applied
            // before the summary is read.
            ch<QComboBox>(w, "RodzajNaklejki")->setCurrentIndex(0);
            w->RodzajNaklejkiChange();
            // Kind 0 gives 5 columns by 13 rows, so 5 × 13 = 65 labels per sheet.
            QCOMPARE(ch<QLabel>(w, "Podsumowanie")->text(), QStringLiteral("Kolumn: 5  Rzędów: 13  Razem etykiet: 65"));
            // Typing a width of 210 switches the kind to the user-dimensions caption. The next
            // click is then refused with the size-problem message and the wizard stays on the
            // labels page.
            ch<QSpinBox>(w, "X")->setValue(210);
            QCOMPARE(ch<QComboBox>(w, "RodzajNaklejki")->currentText(), reports::UserDimensionsCaption);
            m_msgs->clear();
            ch<QPushButton>(w, "BtnDalej")->click();
            QCOMPARE(w->page(), int(TKreatorAdresowania::PageLabels));
            QCOMPARE(m_msgs->texts(), QStringList{reports::LabelSizeProblemText});
            ch<QSpinBox>(w, "X")->setValue(70);
            // With EmptyLabels set to 2, the preview counts below show one blank label ahead of
            // the three persons.
            ch<QSpinBox>(w, "EmptyLabels")->setValue(2);
            ch<QPushButton>(w, "BtnDalej")->click();
            QCOMPARE(w->page(), int(TKreatorAdresowania::PageReady));
            // Going back and forward again checks that the accepted label settings survive the
            // round trip.
            ch<QPushButton>(w, "BtnWstecz")->click();
            QCOMPARE(w->page(), int(TKreatorAdresowania::PageLabels));
            ch<QPushButton>(w, "BtnDalej")->click();
            // Printing closes the wizard and leaves the preview window open.
            ch<QPushButton>(w, "PrintBtn")->click();
            QVERIFY(!w->isVisible());
        });
        TAdresowanieDruk* preview = openPreview();
        QVERIFY(preview);
        QCOMPARE(preview->sheets().objectCount(), 4); // one empty label, then the three persons
        // All four labels fit on one sheet. In single view the counter counts labels instead of
        // pages.
        QCOMPARE(preview->counterText(), QStringLiteral("Strona 1 z 1"));
        preview->setSingleView(true);
        QCOMPARE(preview->counterText(), QStringLiteral("Etykieta 1 z 4"));
        preview->ActOstatniExecute();
        QCOMPARE(preview->counterText(), QStringLiteral("Etykieta 4 z 4"));
        // The cards in grid order, each built from the profile.
        QStringList firstLines;
        for (const QStringList& a : preview->sheets().addresses())
            firstLines << a.at(0);
        // After the blank label, the persons appear by surname: Kowalski, Nowak, Żółkiewski.
        QCOMPARE(firstLines, (QStringList{QString(), "Ks. Piotr Kowalski", "Ks. Jan Nowak", "Ks. Łukasz Żółkiewski"}));
        const QStringList nowak = preview->sheets().addresses().at(2);
        QCOMPARE(nowak.at(1), QStringLiteral("Dom św. Józefa"));        // a reference gives its text
        QCOMPARE(nowak.at(2), QStringLiteral("[NieMaTakiego]"));        // an unknown field stays as typed
        QCOMPARE(preview->sheets().addresses().at(3).at(1), QString()); // no house

        QTemporaryDir out;
        const QString pdf = out.filePath(QStringLiteral("etykiety.pdf"));
        QString error;
        QVERIFY2(preview->saveToPdf(pdf, &error), qPrintable(error));
        // Only the target file remains in the output directory after saving.
        QCOMPARE(QDir(out.path()).entryList(QDir::Files | QDir::Hidden).size(), 1); // no temporary left
        const QString text = pdfText(pdf);
        if (text.isEmpty())
            QSKIP("pdftotext is not installed");
        // One form feed in pdftotext's output means one page.
        QCOMPARE(text.count(QLatin1Char('\f')), 1);
        QVERIFY2(text.contains(QStringLiteral("Ks. Jan Nowak")), qPrintable(text));
        QVERIFY(text.contains(QStringLiteral("Ks. Łukasz Żółkiewski")));
    }

    // "Anuluj" while the addresses are read stops the reading: no preview, the wizard stays and
    // can be finished afterwards.
    void cancelWhileTheAddressesAreRead()
    {
        runWizard([&](TKreatorAdresowania* w) {
            ch<QRadioButton>(w, "KartyWszystkie")->setChecked(true);
            ch<QPushButton>(w, "BtnDalej")->click();
            ch<QRadioButton>(w, "Koperty")->setChecked(true);
            ch<QPushButton>(w, "BtnDalej")->click();
            // These two clicks move from the envelope page past the sender page to the ready page.
            ch<QPushButton>(w, "BtnDalej")->click();
            ch<QPushButton>(w, "BtnDalej")->click();
            QCOMPARE(w->page(), int(TKreatorAdresowania::PageReady));
            // The click is posted with zero delay, so it runs as soon as the printing started
            // below processes events, while the addresses are still being read.
            QTimer::singleShot(0, w, [w] { ch<QPushButton>(w, "BtnAnuluj")->click(); });
            ch<QPushButton>(w, "PrintBtn")->click();
            QVERIFY(w->isVisible());
            QVERIFY(!openPreview());
            QVERIFY(ch<QPushButton>(w, "PrintBtn")->isEnabled());
            // A second print that is not cancelled completes and produces a preview holding all
            // three persons.
            ch<QPushButton>(w, "PrintBtn")->click();
            QVERIFY(!w->isVisible());
        });
        TAdresowanieDruk* preview = openPreview();
        QVERIFY(preview);
        QCOMPARE(preview->sheets().objectCount(), 3);
    }

    void envelopesForSelectedCards()
    {
        auto* panel = qobject_cast<browse::TTabelaGlowna*>(m_win->currentPanel());
        QVERIFY(panel);
        // Moving to the first record gives the current-card scope a card to use, so one envelope
        // is expected.
        m_dane->clientQuery()->first();
        runWizard([&](TKreatorAdresowania* w) {
            QVERIFY(ch<QRadioButton>(w, "KartaBiezaca")->isEnabled());
            ch<QRadioButton>(w, "KartaBiezaca")->setChecked(true);
            ch<QPushButton>(w, "BtnDalej")->click();
            ch<QRadioButton>(w, "Koperty")->setChecked(true);
            ch<QPushButton>(w, "BtnDalej")->click();
            QCOMPARE(w->page(), int(TKreatorAdresowania::PageEnvelope));
            // Choosing B6 sets the spin boxes to 12 and 18; the preview later reports the envelope
            // as 180 mm wide.
            ch<QComboBox>(w, "RodzajKoperty")->setCurrentText(QStringLiteral("12,5 x 17,5 (B6)"));
            w->RodzajKopertyChange();
            QCOMPARE(ch<QSpinBox>(w, "EnvHeight")->value(), 12);
            QCOMPARE(ch<QSpinBox>(w, "EnvWidth")->value(), 18);
            ch<QPushButton>(w, "BtnDalej")->click();
            QCOMPARE(w->page(), int(TKreatorAdresowania::PageSender));
            // The logo width field starts disabled on the sender page.
            QVERIFY(!ch<QLineEdit>(w, "LogoWidthEdit")->isEnabled());
            ch<QPlainTextEdit>(w, "Nadawca")->setPlainText(QStringLiteral("Dom Generalny\nul. Kościelna 1"));
            ch<QPushButton>(w, "BtnDalej")->click();
            ch<QPushButton>(w, "PrintBtn")->click();
        });
        TAdresowanieDruk* preview = openPreview();
        QVERIFY(preview);
        QCOMPARE(preview->sheets().objectCount(), 1);
        QCOMPARE(preview->sheets().envelope().widthMm, 180);
        QTemporaryDir out;
        const QString pdf = out.filePath(QStringLiteral("koperty.pdf"));
        // A file holding other content already sits at the target, so the text checks can only
        // pass if saveToPdf replaces it.
        QFile old(pdf);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("stary plik");
        old.close();
        QVERIFY(preview->saveToPdf(pdf));
        const QString text = pdfText(pdf);
        if (text.isEmpty())
            QSKIP("pdftotext is not installed");
        QVERIFY2(text.contains(QStringLiteral("Dom Generalny")), qPrintable(text));
        // Any of the three persons is accepted, because the test does not fix which one is the
        // current card after first().
        QVERIFY(text.contains(QStringLiteral("Ks. Jan Nowak")) || text.contains(QStringLiteral("Ks. Piotr Kowalski")) ||
                text.contains(QStringLiteral("Ks. Łukasz Żółkiewski")));
    }

    // The pictures are drawn by the printing code itself: the envelope lands on the sheet where the
    // chosen placement prints it, and a click on a kind's picture chooses that kind.
    void illustrationsFollowTheChoices_data()
    {
        QTest::addColumn<QString>("along");
        QTest::addColumn<QString>("across");
        QTest::addColumn<int>("horizontal"); // -1 left edge of the sheet, 1 right edge
        QTest::addColumn<int>("vertical");   // -1 top, 0 middle, 1 bottom
        // UA and UB push the envelope to the left and the right edge of the sheet picture; U1, U2
        // and U3 put it at the bottom, the middle and the top.
        QTest::newRow("front, left") << "UA"
                                     << "U1" << -1 << 1;
        QTest::newRow("front, middle") << "UA"
                                       << "U2" << -1 << 0;
        QTest::newRow("front, right") << "UA"
                                      << "U3" << -1 << -1;
        QTest::newRow("back, left") << "UB"
                                    << "U1" << 1 << 1;
        QTest::newRow("back, middle") << "UB"
                                      << "U2" << 1 << 0;
        QTest::newRow("back, right") << "UB"
                                     << "U3" << 1 << -1;
    }

    void illustrationsFollowTheChoices()
    {
        QFETCH(QString, along);
        QFETCH(QString, across);
        QFETCH(int, horizontal);
        QFETCH(int, vertical);
        runWizard([&](TKreatorAdresowania* w) {
            // The default scope is kept; one Dalej reaches the page where the kind is chosen.
            ch<QPushButton>(w, "BtnDalej")->click();
            QCOMPARE(w->page(), int(TKreatorAdresowania::PageKind));
            printing::SheetIllustration* labelsPicture = w->labelPicture();
            QCOMPARE(labelsPicture->objectName(), QStringLiteral("IlustracjaNaklejki"));
            // A click on the centre of a picture is expected to choose that kind and check its
            // radio button.
            QTest::mouseClick(labelsPicture, Qt::LeftButton, {}, labelsPicture->rect().center());
            QVERIFY(ch<QRadioButton>(w, "Naklejki")->isChecked());
            QVERIFY(labelsPicture->isChosen() && !w->envelopePicture()->isChosen());
            ch<QSpinBox>(w, "X")->setValue(70);
            // The label picture shows one sheet, that is, as many labels as the grid holds per
            // sheet.
            QCOMPARE(labelsPicture->sheets().objectCount(), w->labelGrid().perSheet());
            QTest::mouseClick(w->envelopePicture(), Qt::LeftButton, {}, w->envelopePicture()->rect().center());
            QVERIFY(ch<QRadioButton>(w, "Koperty")->isChecked());
            // Screenshots are saved only when VALDRIN_SCREENSHOT_DIR is set.
            const QString shots = qEnvironmentVariable("VALDRIN_SCREENSHOT_DIR");
            if (!shots.isEmpty())
                w->grab().save(shots + QStringLiteral("/adresowanie-strona2.png"));

            ch<QPushButton>(w, "BtnDalej")->click();
            QCOMPARE(w->page(), int(TKreatorAdresowania::PageEnvelope));
            ch<QRadioButton>(w, qPrintable(along))->setChecked(true);
            ch<QRadioButton>(w, qPrintable(across))->setChecked(true);
            printing::SheetIllustration* picture = w->placementPicture();
            QVERIFY(picture->isVisible());
            const QRectF paper = picture->paperRect();
            const QRectF envelope = picture->objectRectInWidget(0);
            QVERIFY(paper.width() > paper.height()); // a landscape sheet
            // The envelope rectangle is shrunk by one pixel on each side before the containment
            // test, so edges that touch the paper still count as inside.
            QVERIFY(paper.contains(envelope.adjusted(1, 1, -1, -1)));
            // Positions may differ by up to 1.5 pixels and still count as equal.
            const auto near = [](double a, double b) { return qAbs(a - b) < 1.5; };
            QVERIFY(horizontal < 0 ? near(envelope.left(), paper.left()) : near(envelope.right(), paper.right()));
            if (vertical < 0)
                QVERIFY(near(envelope.top(), paper.top()));
            else if (vertical > 0)
                QVERIFY(near(envelope.bottom(), paper.bottom()));
            else
                QVERIFY(near(envelope.center().y(), paper.center().y()));

            // What is on screen: the envelope is tinted, the paper beside it stays white.
            const QImage image = picture->grab().toImage();
            // Sampled three pixels inside the envelope's corner, away from its outline.
            const QColor onEnvelope = image.pixelColor(envelope.topLeft().toPoint() + QPoint(3, 3));
            QVERIFY2(onEnvelope != QColor(Qt::white), qPrintable(onEnvelope.name()));
            // Three pixels in from the paper edge opposite the envelope, at mid-height, where only
            // paper is expected.
            const QPointF free(horizontal < 0 ? paper.right() - 3 : paper.left() + 3, paper.center().y());
            QCOMPARE(image.pixelColor(free.toPoint()), QColor(Qt::white));

            if (!shots.isEmpty())
                w->grab().save(shots + QStringLiteral("/adresowanie-strona4-%1-%2.png").arg(along, across));

            // A larger envelope grows in the picture too.
            const double before = envelope.width();
            // Widening the envelope by 5 must widen its rectangle in the picture.
            ch<QSpinBox>(w, "EnvWidth")->setValue(ch<QSpinBox>(w, "EnvWidth")->value() + 5);
            QVERIFY(picture->objectRectInWidget(0).width() > before);
        });
    }

    void refusedWithoutTheRight()
    {
        // With the Koperty flag off, the command refuses to run and shows the access-denied
        // message instead.
        m_win->permissions().set(data::Flag::Koperty, false);
        m_msgs->clear();
        QVERIFY(!m_win->commands().run(QStringLiteral("ActAdresowanieKopert")));
        QCOMPARE(m_msgs->texts(), QStringList{QStringLiteral("Odmowa dostępu. Brak uprawnień.")});
    }
};

QTEST_MAIN(TestAddressingWizard)
#include "tst_addressingwizard.moc"
