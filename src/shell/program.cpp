#include "shell/program.h"

#include "settings/appsettings.h"
#include "access/permissions.h"
#include "register/lookupservice.h"
#include "register/tdane.h"
#include "fb/attachment.h"
#include "fb/embedded.h"
#include "platform/commandline.h"
#include "platform/databaseinf.h"
#include "platform/messages.h"
#include "platform/paths.h"
#include "platform/programlog.h"
#include "platform/settings.h"
#include "platform/singleinstance.h"
#include "platform/terminationsignals.h"
#include "platform/uninstall.h"
#include "shell/application.h"
#include "shell/commandqueue.h"
#include "shell/conflictboxes.h"
#include "shell/mainwindowsettings.h"
#include "shell/panel.h"
#include "shell/programcontext.h"
#include "shell/dataservices.h"
#include "shell/infopage.h"
#include "shell/startup.h"
#include "shell/tkreatorustawien.h"
#include "shell/tmain.h"
#include "shell/tlogo.h"
#include "shell/tpassword.h"

#include <QFileInfo>
#include <QTimer>

#include <memory>

namespace valdrin::shell {
namespace {

// The start-up's view of the main data module.
class DataModuleSession : public StartupSession {
public:
    explicit DataModuleSession(data::TDane& dane)
        : m_dane(dane)
    {
    }
    void disconnect() override { m_dane.disconnect(); }
    void connect(bool checkMode) override
    {
        try {
            m_dane.connect(checkMode);
        } catch (const data::DatabaseRejected&) {
            throw StartupAborted(); // its box was shown
        }
    }
    bool isConnected() const override { return m_dane.isConnected(); }
    QString databaseName() const override { return m_dane.connectionParams().database; }
    fb::Attachment& attachment() override { return m_dane.database(); }
    void setCurrentUser(int id) override { m_dane.setCurrentUser(id); }

private:
    data::TDane& m_dane;
};

} // namespace

ProgramAssembly::ProgramAssembly(WorkstationSettings& settings, const ServicesFactory& makeServices)
{
    // The settings as the window and the panels see them; the shared values follow the data
    // module's connection and its user.
    m_settings = std::make_unique<data::AppSettings>(settings);
    ProgramLog::add(QStringLiteral("Załadowanie formy: TDane"));
    m_dane = std::make_unique<data::TDane>();
    data::TDane::setInstance(m_dane.get());
    m_conflicts = std::make_unique<ConflictBoxes>();
    m_dane->setConflictResolver(m_conflicts.get());
    m_services =
        makeServices ? makeServices(*m_dane, *m_settings) : std::make_unique<DataModuleServices>(*m_dane, *m_settings);
    ProgramLog::add(QStringLiteral("Załadowanie formy: TMain"));
    m_window = std::make_unique<TMain>(*m_services);
    TMain& window = *m_window;
    new MainWindowSettings(window, *m_settings);
    // Interactive additions to the dictionaries are checked against the user's rights.
    m_dane->lookup().setPermissions(&window.permissions());
    QObject::connect(m_dane.get(), &data::TDane::connected, &window,
                     [this] { m_settings->connectShared(m_dane->database(), m_dane->currentUser()); });
    QObject::connect(m_dane.get(), &data::TDane::disconnected, &window, [this] { m_settings->disconnectShared(); });

    ProgramContext context{*m_dane, *m_settings, window, window.commands(), window.modules(), window.editors()};
    installFeatures(context);
    window.commands().add({QStringLiteral("ActZmianaHasla"),
                           Right::loggedIn(),
                           [this] {
                               // The service user has no password of his own.
                               data::UserStore* users = m_users ? m_users() : nullptr;
                               if (users && m_window->permissions().userId() > 0)
                                   TPassword::changePassword(*users, m_window->permissions().userId(), m_window.get());
                           },
                           {}});
}

ProgramAssembly::~ProgramAssembly()
{
    closeWindow();
    if (data::TDane::instance() == m_dane.get())
        data::TDane::setInstance(nullptr);
}

void ProgramAssembly::closeWindow()
{
    m_window.reset();
}

void ProgramAssembly::userLoggedIn()
{
    m_window->commands().setLoggedIn(true);
    m_window->refreshSettings();
}

void ProgramAssembly::startInfoPageDownload()
{
    if (!m_infoPage)
        m_infoPage = new InfoPageDownload(*m_window, m_window.get());
    m_infoPage->start();
}

void ProgramAssembly::instanceCommand(int command, qint64 parameter)
{
    try {
        ProgramLog::add(QStringLiteral("Polecenie innej kopii programu: %1 %2").arg(command).arg(parameter));
        m_window->executeCommand(command, parameter);
    } catch (const std::exception& e) {
        handleException(e, QStringLiteral("WYJĄTEK WYKONANIA (MESSAGE): "));
    }
}

int runProgram(int argc, char* argv[])
{
    // 1. The application and the log, before any form.
    ValdrinApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Valdrin"));
    QApplication::setApplicationVersion(QStringLiteral("2.0.0"));
    ProgramLog::initialise();
    const CommandLine commandLine = CommandLine::parse(QApplication::arguments().mid(1));
    installPolishTranslations(app);
    installMessageBoxPresenter();

    // A request to end (log-out, kill, Ctrl+C) leaves every event loop, open dialogs included,
    // and goes through the closing steps below. Queued as well, for a request that comes while
    // the main loop has not started yet. Installed before the database engine loads: without it
    // the engine takes SIGTERM and SIGINT for itself and the process runs on without its
    // connections.
    TerminationSignals termination;
    bool terminated = false;
    QObject::connect(&termination, &TerminationSignals::requested, &app, [&terminated](int signal) {
        terminated = true;
        ProgramLog::add(QStringLiteral("Zakończenie programu na żądanie systemu (sygnał %1).").arg(signal));
        QApplication::exit(0);
        QTimer::singleShot(0, qApp, [] { QApplication::exit(0); });
    });

    // 2. The uninstaller's call.
    if (commandLine.uninstall)
        return Uninstaller::run();

    // 3. One running copy per user.
    const QString lockPath = Paths::programFile(QLatin1String(Paths::LockFileName));
    SingleInstance instance;
    const InstanceDecision decision =
        decideInstance(instance, lockPath, QApplication::applicationFilePath() + QStringLiteral(".dpr"));
    if (decision == InstanceDecision::Exit)
        return 0;
    SingleInstance* owner = decision == InstanceDecision::RunFirst ? &instance : nullptr;
    // Only a copy that goes on running writes a log file: one that hands over and exits never
    // touches the running copy's log.
    if (commandLine.log)
        ProgramLog::startProgramLogFile();

    fb::prepareEmbeddedEngine();

    // 4. The splash, visible during start-up.
    ProgramLog::add(QStringLiteral("Załadowanie formy: TLogo"));
    TLogo logo;
    logo.show();
    logo.repaint();
    QApplication::processEvents();

    // 5. The data module, the main window over it, the print-templates module, the start panel.
    WorkstationSettings& settings = WorkstationSettings::instance();
    Paths::prepareWorkingDirectories();
    auto assembly = std::make_unique<ProgramAssembly>(settings);
    TMain& mainWindow = assembly->window();
    DataModuleSession session(assembly->dane());
    setConnectionLostHandler([&assembly] { assembly->dane().disconnect(); });
    ProgramLog::add(QStringLiteral("Załadowanie formy: panel startowy"));
    mainWindow.startPanel();

    std::unique_ptr<StartupSequence> sequence;
    assembly->setUserStore([&sequence] { return sequence ? sequence->users() : nullptr; });
    // Commands of other copies wait while a question, a card or other modal work is open.
    InstanceCommandQueue commandQueue(
        [&assembly](int command, qint64 parameter) { assembly->instanceCommand(command, parameter); });
    QObject::connect(&instance, &SingleInstance::commandReceived, &commandQueue, &InstanceCommandQueue::receive);

    sequence =
        std::make_unique<StartupSequence>(&mainWindow, &logo, session, mainWindow.permissions(), settings, owner);
    StartupHooks& steps = sequence->hooks();
    steps.configurationWizard = [](QWidget* parent) { return runConfigurationWizard(parent); };
    steps.loadStartPanel = [&] { mainWindow.ActPanelStartowyExecute(); };
    steps.userLoggedIn = [&] { assembly->userLoggedIn(); };
    steps.setUserStatus = [&](const QString& text) { mainWindow.setStatusText(0, text); };
    steps.panelShown = [&] { return mainWindow.currentPanel() != nullptr; };
    steps.runTutorial = [&] { mainWindow.runAction(QStringLiteral("ActSamouczek")); };
    steps.applyColourScheme = [&] { mainWindow.applyColourScheme(); };
    steps.enableInitialisationTimer = [&] { mainWindow.scheduleAutostartForms(); };
    steps.showOldChanceryBook = [&](bool) { mainWindow.refreshSettings(); };
    steps.showTutorialPage = [&] { mainWindow.showTutorialContents(); };
    steps.startInfoPageDownload = [&] { assembly->startInfoPageDownload(); };
    steps.registerWithUpdater = [] {
        WebUpdateRegistration::registerProgram(QApplication::applicationFilePath(), QApplication::applicationVersion());
    };

    // The sequence runs once the main window is on the screen.
    int exitCode = 0;
    mainWindow.show();
    logo.raise();
    QTimer::singleShot(0, &mainWindow, [&] {
        StartupSequence::Result result = StartupSequence::Result::Terminated;
        try {
            result = sequence->run();
        } catch (const std::exception& e) {
            handleException(e);
        }
        if (result != StartupSequence::Result::Completed) {
            logo.hide();
            // Ended by a signal: the engine goes first, or detaching the session in the window's
            // close waits on the engine's own shutdown for ever.
            if (terminated)
                fb::shutdownEngine();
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

    // 7. Closing. After a termination signal the engine is shutting itself down: wait for it
    // before detaching.
    if (terminated)
        fb::shutdownEngine();
    shutdown(&session, owner, lockPath);
    settings.save();
    // The window and its panels go before the data module they show.
    sequence.reset();
    assembly->closeWindow();
    assembly.reset();
    return exitCode;
}

} // namespace valdrin::shell
