/*
 * Checks that the main window takes its placement, toolbar font and action visibility from the
 * settings, and that changes made while it runs are written back when it closes. A settings file
 * is first written, saved and dropped. A second WorkstationSettings then reopens it, the
 * AppSettings facade wraps that reader, and SettingsServices hands the facade to the window. After
 * the options dialog has run and the window has been resized, the window is closed and deleted,
 * and a third reader of the same file must see the new values.
 */
#include "settings/appsettings.h"
#include "shell/mainwindowsettings.h"
#include "shell/panel.h"
#include "support/fakeshellservices.h"
#include "shell/tconfiguration.h"
#include "shell/tmain.h"
#include "support/schemadb.h"

#include <QCheckBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolBar>
#include <QtTest>

using namespace valdrin;
using namespace valdrin::shell;

namespace {

// The window's settings come from the settings facade, as in the program.
class SettingsServices : public test::FakeShellServices {
public:
    // Only a reference is kept, so the settings facade must outlive these services; the test
    // builds the services in an inner scope for this reason.
    explicit SettingsServices(data::AppSettings& settings)
        : m_settings(settings)
    {
    }
    QVariant setting(const QString& name, const QVariant& defaultValue) override
    {
        // Each lookup goes to the facade with its default unchanged, so the window sees exactly
        // what the facade resolves.
        return m_settings.setting(name, defaultValue);
    }

private:
    data::AppSettings& m_settings;
};

} // namespace

class TestMainWindowSettings : public QObject {
    Q_OBJECT

private slots:
    void settingsFollowTheMainWindow()
    {
        QTemporaryDir dir;
        // Set before any settings object or window exists, so that any code reading this variable
        // gets the temporary directory.
        qputenv("VALDRIN_HOME", QFile::encodeName(dir.path()));
        test::SchemaDatabase db;
        QVERIFY2(db.isValid(), qPrintable(db.errorString()));
        const WorkstationSettings::Files files{dir.filePath(QStringLiteral("Valdrin 2.ini")), {}};
        {
            // This writer lives in its own scope so that its save is finished and it is gone
            // before the second reader opens the same file.
            WorkstationSettings ws(files);
            ws.write(QStringLiteral("EditorFontName"), QStringLiteral("DejaVu Sans"));
            ws.write(QStringLiteral("EditorFontSize"), QStringLiteral("12"));
            ws.savePlacement(WindowPlacement{QRect(40, 50, 700, 500), false});
            QVERIFY(ws.save());
        }
        WorkstationSettings ws(files);
        data::AppSettings settings(ws);
        settings.connectShared(db.attachment(), 1);
        {
            SettingsServices services(settings);
            auto* window = new TMain(services);
            // Login, permissions and refresh come before MainWindowSettings is attached, so the
            // settings it applies meet a window that can already run the options command.
            window->commands().setLoggedIn(true);
            window->permissions().set(data::Flag::Ustawienia, true);
            window->refreshSettings();
            new MainWindowSettings(*window, settings);
            // The saved 700 by 500 size must be in force as soon as MainWindowSettings is
            // constructed, not the window's default size.
            QCOMPARE(window->geometry().size(), QSize(700, 500));
            const QList<QToolBar*> bars = window->findChildren<QToolBar*>();
            QVERIFY(!bars.isEmpty());
            for (QToolBar* bar : bars)
                QCOMPARE(bar->font().pointSize(), 12);
            // Hidden before the options change, so the later visible check shows that the change
            // took effect.
            QVERIFY(!window->action(QStringLiteral("ActKsiazkaKancelaryjna"))->isVisible());

            // The options command: the old chancery book is switched on.
            QTimer::singleShot(0, [] {
                // The zero single-shot fires inside the modal dialog's own event loop, once
                // runAction has opened the dialog.
                auto* form = qobject_cast<TConfiguration*>(QApplication::activeModalWidget());
                QVERIFY(form);
                form->findChild<QCheckBox*>(QStringLiteral("CbStaraKsiazka"))->setChecked(true);
                form->findChild<QPushButton*>(QStringLiteral("BtnOK"))->click();
            });
            // runAction blocks in the modal dialog until the timer's OK click closes it.
            QVERIFY(window->runAction(QStringLiteral("ActOpcje")));
            QVERIFY(settings.showOldChanceryBook());
            QVERIFY(window->action(QStringLiteral("ActKsiazkaKancelaryjna"))->isVisible());

            // Both values differ from what was saved before, so the reread file can only match if
            // they were written back.
            window->resize(640, 480);
            settings.write(QStringLiteral("LastUserIndex"), 3);
            // Close and delete must between them persist the values; the checks below read the
            // file through a fresh reader.
            QVERIFY(window->close());
            delete window;
        }
        WorkstationSettings reread(files);
        QCOMPARE(reread.read(QStringLiteral("LastUserIndex")).toString(), QStringLiteral("3"));
        // placement() is dereferenced, so a placement must have been saved.
        QCOMPARE(reread.placement()->geometry.size(), QSize(640, 480));
    }
};

QTEST_MAIN(TestMainWindowSettings)
#include "tst_mainwindowsettings.moc"
