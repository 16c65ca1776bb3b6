#include "shell/program.h"

#include "data/permissions.h"
#include "fb/attachment.h"
#include "fb/embedded.h"
#include "platform/commandline.h"
#include "platform/databaseinf.h"
#include "platform/messages.h"
#include "platform/paths.h"
#include "platform/programlog.h"
#include "platform/settings.h"
#include "platform/singleinstance.h"
#include "platform/uninstall.h"
#include "shell/application.h"
#include "shell/startup.h"
#include "shell/tlogo.h"
#include "shell/tpassword.h"

#include <QFileInfo>
#include <QLabel>
#include <QLibraryInfo>
#include <QMainWindow>
#include <QMenuBar>
#include <QPointer>
#include <QStatusBar>
#include <QTimer>
#include <QTranslator>
#include <QVBoxLayout>

#include <memory>

namespace valdrin::shell {
namespace {

const QString kCaption = QStringLiteral("Program Valdrin dla zgromadzeń męskich");

// The connection named in database.inf, until the main data module takes the session over.
class PlainSession : public StartupSession {
public:
    void disconnect() override
    {
        if (m_db)
            m_db->detach();
        m_db.reset();
    }
    void connect(bool checkMode) override
    {
        QString error;
        const auto params = DatabaseInf::read(DatabaseInf::defaultPath(), &error);
        if (!params)
            throw std::runtime_error(error.toStdString());
        fb::ConnectionParams cp;
        cp.database = params->database;
        cp.user = params->userName;
        cp.password = params->password;
        cp.role = params->roleName;
        if (!params->charSet.isEmpty())
            cp.charset = params->charSet;
        ProgramLog::add(QStringLiteral("Połączenie z bazą danych: %1%2")
                            .arg(cp.database, checkMode ? QStringLiteral(" (tryb sprawdzania)") : QString()));
        m_db = fb::Attachment::attach(cp);
        m_name = cp.database;
    }
    bool isConnected() const override { return m_db && m_db->isConnected(); }
    QString databaseName() const override { return m_name; }
    fb::Attachment& attachment() override
    {
        if (!m_db)
            throw std::runtime_error("Brak połączenia z bazą danych.");
        return *m_db;
    }
    void setCurrentUser(int id) override { m_user = id; }

private:
    std::unique_ptr<fb::Attachment> m_db;
    QString m_name;
    int m_user = -1;
};

// Stand-ins for the forms and modules that later work provides; each keeps its place in the creation
// order and the interface the start-up relies on.
class MainWindow : public QMainWindow {
public:
    MainWindow()
    {
        setObjectName(QStringLiteral("TMain"));
        setWindowTitle(kCaption);
        resize(1024, 700);
        m_status = new QLabel(this);
        statusBar()->addWidget(m_status, 1);
        auto* central = new QWidget(this);
        central->setObjectName(QStringLiteral("PanelGlowny"));
        new QVBoxLayout(central);
        setCentralWidget(central);
        QMenu* program = menuBar()->addMenu(QStringLiteral("&Program"));
        m_changePassword = program->addAction(QStringLiteral("Zmiana &hasła"));
        m_changePassword->setObjectName(QStringLiteral("ActZmianaHasla"));
        QAction* quit = program->addAction(QStringLiteral("&Zakończ"));
        quit->setObjectName(QStringLiteral("ActZakoncz"));
        QObject::connect(quit, &QAction::triggered, this, &QWidget::close);
    }
    void loadPanel(QWidget* panel)
    {
        m_panel = panel;
        centralWidget()->layout()->addWidget(panel);
        panel->show();
    }
    bool panelShown() const { return m_panel != nullptr; }
    void setUserStatus(const QString& text) { m_status->setText(text); }
    QAction* changePasswordAction() const { return m_changePassword; }
    data::Permissions& permissions() { return m_permissions; }

    // Commands handed over by another copy, run on this thread.
    void executeCommand(int command, qint64 parameter)
    {
        ProgramLog::add(QStringLiteral("Polecenie innej kopii programu: %1 %2").arg(command).arg(parameter));
        if (command == InstanceCommand::Wake) {
            setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
            show();
            raise();
            activateWindow();
        }
    }

private:
    QLabel* m_status;
    QAction* m_changePassword;
    QPointer<QWidget> m_panel;
    data::Permissions m_permissions;
};

class PrintTemplatesModule : public QObject {
public:
    PrintTemplatesModule() { setObjectName(QStringLiteral("PrintTemplates")); }
};

QWidget* makeStartPanel()
{
    auto* panel = new QLabel(QStringLiteral("Valdrin"));
    panel->setObjectName(QStringLiteral("PanelStartowy"));
    panel->setAlignment(Qt::AlignCenter);
    QFont f = panel->font();
    f.setPointSize(28);
    panel->setFont(f);
    return panel;
}

// Until the configuration wizard is there: the default database of the program directory, when it exists.
bool defaultConfiguration(QWidget*)
{
    const QString database = Paths::programFile(QLatin1String(Paths::DefaultDatabaseFile));
    if (!QFileInfo::exists(database)) {
        Msg::error(QStringLiteral("Brak pliku konfiguracji połączenia z bazą danych (%1) i bazy danych %2.")
                       .arg(QLatin1String(Paths::DatabaseInfFileName), database));
        return false;
    }
    ConnectionParameters params = DatabaseInf::defaults(WorkstationSettings::instance());
    params.database = database;
    QString error;
    if (!DatabaseInf::write(DatabaseInf::defaultPath(), params, &error)) {
        Msg::error(error);
        return false;
    }
    return true;
}

void loadTranslations(QApplication& app)
{
    auto* qt = new QTranslator(&app);
    if (qt->load(QLocale(QLocale::Polish), QStringLiteral("qtbase"), QStringLiteral("_"),
                 QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        app.installTranslator(qt);
}

} // namespace

int runProgram(int argc, char* argv[])
{
    // 1. The application and the log, before any form.
    ValdrinApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Valdrin"));
    QApplication::setApplicationVersion(QStringLiteral("2.0.0"));
    ProgramLog::initialise();
    const CommandLine commandLine = CommandLine::parse(QApplication::arguments().mid(1));
    if (commandLine.log)
        ProgramLog::setMirrorFile(QApplication::applicationFilePath() + QStringLiteral(".log"));
    loadTranslations(app);
    installMessageBoxPresenter();

    // 2. The uninstaller's call.
    if (commandLine.uninstall)
        return Uninstaller::run();

    // 3. One running copy per user.
    const QString lockPath = Paths::programFile(QLatin1String(Paths::LockFileName));
    SingleInstance instance;
    const InstanceDecision decision = decideInstance(instance, lockPath, QApplication::applicationFilePath() + QStringLiteral(".dpr"));
    if (decision == InstanceDecision::Exit)
        return 0;
    SingleInstance* owner = decision == InstanceDecision::RunFirst ? &instance : nullptr;

    fb::prepareEmbeddedEngine();

    // 4. The splash, visible during start-up.
    ProgramLog::add(QStringLiteral("Załadowanie formy: TLogo"));
    TLogo logo;
    logo.show();
    logo.repaint();
    QApplication::processEvents();

    // 5. The main window, the data module, the print-templates module, the start panel.
    ProgramLog::add(QStringLiteral("Załadowanie formy: TMain"));
    MainWindow mainWindow;
    WorkstationSettings& settings = WorkstationSettings::instance();
    Paths::prepareWorkingDirectories();
    ProgramLog::add(QStringLiteral("Załadowanie formy: TDane"));
    PlainSession session;
    setConnectionLostHandler([&session] { session.disconnect(); });
    ProgramLog::add(QStringLiteral("Załadowanie formy: szablony wydruków"));
    PrintTemplatesModule printTemplates;
    ProgramLog::add(QStringLiteral("Załadowanie formy: panel startowy"));
    QPointer<QWidget> startPanel = makeStartPanel();
    startPanel->setParent(&mainWindow);
    startPanel->hide();

    QObject::connect(&instance, &SingleInstance::commandReceived, &mainWindow, [&mainWindow](int command, qint64 parameter) {
        try {
            mainWindow.executeCommand(command, parameter);
        } catch (const std::exception& e) {
            handleException(e, QStringLiteral("WYJĄTEK WYKONANIA (MESSAGE): "));
        }
    });

    StartupSequence sequence(&mainWindow, &logo, session, mainWindow.permissions(), settings, owner);
    StartupHooks& hooks = sequence.hooks();
    hooks.configurationWizard = defaultConfiguration;
    hooks.loadStartPanel = [&] {
        if (startPanel)
            mainWindow.loadPanel(startPanel);
    };
    hooks.setUserStatus = [&](const QString& text) { mainWindow.setUserStatus(text); };
    hooks.panelShown = [&] { return mainWindow.panelShown(); };
    hooks.registerWithUpdater = [] {
        WebUpdateRegistration::registerProgram(QApplication::applicationFilePath(), QApplication::applicationVersion());
    };
    QObject::connect(mainWindow.changePasswordAction(), &QAction::triggered, &mainWindow, [&] {
        if (sequence.users())
            TPassword::changePassword(*sequence.users(), mainWindow.permissions().userId(), &mainWindow);
    });

    // The sequence runs once the main window is on the screen.
    int exitCode = 0;
    mainWindow.show();
    logo.raise();
    QTimer::singleShot(0, &mainWindow, [&] {
        StartupSequence::Result result = StartupSequence::Result::Terminated;
        try {
            result = sequence.run();
        } catch (const std::exception& e) {
            handleException(e);
        }
        if (result != StartupSequence::Result::Completed) {
            logo.hide();
            mainWindow.close();
            QApplication::exit(exitCode);
        }
    });

    // 6. The message loop; what escapes it is logged and shown, and the program ends.
    try {
        exitCode = QApplication::exec();
    } catch (const std::exception& e) {
        handleException(e);
    }

    // 7. Closing.
    shutdown(&session, owner, lockPath);
    settings.save();
    return exitCode;
}

} // namespace valdrin::shell
