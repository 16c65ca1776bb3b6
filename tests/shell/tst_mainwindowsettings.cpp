#include "settings/appsettings.h"
#include "shell/mainwindowsettings.h"
#include "shell/panel.h"
#include "shell/shellhooks.h"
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

class TestMainWindowSettings : public QObject {
    Q_OBJECT

private slots:
    void settingsFollowTheMainWindow()
    {
        QTemporaryDir dir;
        qputenv("VALDRIN_HOME", QFile::encodeName(dir.path()));
        test::SchemaDatabase db;
        QVERIFY2(db.isValid(), qPrintable(db.errorString()));
        const WorkstationSettings::Files files{dir.filePath(QStringLiteral("Valdrin 2.ini")), {}};
        {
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
            auto* window = new TMain;
            new MainWindowSettings(*window, settings);
            QCOMPARE(window->geometry().size(), QSize(700, 500));
            const QList<QToolBar*> bars = window->findChildren<QToolBar*>();
            QVERIFY(!bars.isEmpty());
            for (QToolBar* bar : bars)
                QCOMPARE(bar->font().pointSize(), 12);
            QVERIFY(!shellFlag(QStringLiteral("ShowOldKK")));
            QVERIFY(!window->action(QStringLiteral("ActKsiazkaKancelaryjna"))->isVisible());

            // The options command: the old chancery book is switched on.
            QTimer::singleShot(0, [] {
                auto* form = qobject_cast<TConfiguration*>(QApplication::activeModalWidget());
                QVERIFY(form);
                form->findChild<QCheckBox*>(QStringLiteral("CbStaraKsiazka"))->setChecked(true);
                form->findChild<QPushButton*>(QStringLiteral("BtnOK"))->click();
            });
            runHook(hooks().options);
            QVERIFY(shellFlag(QStringLiteral("ShowOldKK")));
            QVERIFY(window->action(QStringLiteral("ActKsiazkaKancelaryjna"))->isVisible());

            window->resize(640, 480);
            settings.write(QStringLiteral("LastUserIndex"), 3);
            QVERIFY(window->close());
            delete window;
        }
        QVERIFY(!hooks().options);
        WorkstationSettings reread(files);
        QCOMPARE(reread.read(QStringLiteral("LastUserIndex")).toString(), QStringLiteral("3"));
        QCOMPARE(reread.placement()->geometry.size(), QSize(640, 480));
    }
};

QTEST_MAIN(TestMainWindowSettings)
#include "tst_mainwindowsettings.moc"
