#pragma once
#include "access/permissions.h"
#include "browse/moduleeditor.h"
#include "shell/commands.h"
#include "shell/moduletable.h"
#include "shell/panel.h"
#include "shell/shellservices.h"

#include <QHash>
#include <QList>
#include <QMainWindow>
#include <QPointer>

#include <exception>
#include <functional>

class QActionGroup;
class QLabel;
class QTimer;
class QToolBar;
class QFrame;

namespace Ui {
class TMain;
}

namespace valdrin::data {
class DataSet;
}

namespace valdrin::controls {
class TDataSetExtAction;
}

namespace valdrin::shell {

class ModuleBar;
class TPanel;

// The main window: module bar, title bar, central area, tutorial panel, toolbars, menu, status bar,
// and the one action list from which every command is run.
class TMain : public QMainWindow {
    Q_OBJECT
public:
    static inline const QString Caption = QStringLiteral("Program Valdrin dla zgromadzeń męskich");
    static inline const QString ProductName = QStringLiteral("Valdrin");

    // Colours of the toolbars, the module bar and the menus (workstation setting ToolbarStyle).
    enum class ColourScheme { OfficeXP, Office2003Blue, Office2003Olive, Office2003Silver };
    static inline const QString ColourSchemeSetting = QStringLiteral("ToolbarStyle");
    // The setting's text ("OfficeXP", "Office2003Blue", "Office2003Olive", "Office2003Silver") or
    // number 0-3; anything else is the Office XP look.
    static ColourScheme colourSchemeFromSetting(const QVariant& value);

    explicit TMain(ShellServices& services, QWidget* parent = nullptr);
    ~TMain() override;

    // Current user -------------------------------------------------------------------------------
    data::Permissions& permissions() { return m_permissions; }

    // The program's one command registry, module table and registry of record cards -------------
    CommandRegistry& commands() { return m_commands; }
    ModuleTable& modules() { return m_modules; }
    browse::EditorRegistry& editors() { return m_editors; }
    ShellServices& services() { return m_services; }
    // The actions of the list that have no command registered (the ten table actions are the
    // dataset's own and are not counted).
    QStringList unregisteredActions() const;
    // Shows the user's full name in the first status panel.
    void showUser();

    // Action list `Polecenia` ----------------------------------------------------------------------
    QList<QAction*> actionList() const { return m_actions; }
    QAction* action(const QString& name) const { return m_byName.value(name); }
    bool actionExists(const QString& name) const { return m_byName.contains(name); }
    int actionIndex(const QString& name) const;
    // Runs an action now; shows "Akcja %s nie istnieje." for an unknown name.
    bool runAction(const QString& name);
    // Runs an action from the event loop (module bar, start panel, command 101 of another instance).
    void runActionDeferred(const QString& name);
    void postActionByIndex(int index);
    // A command handed over by another copy of the program: 1-9 open a record, 100 start panel,
    // 101 run the action with that index (deferred), 102 wake up (only this one raises the window).
    void executeCommand(int command, qint64 parameter);
    // Opens a record by its type (1 person, 2 house, 3 community, 4 family member; 5-9 nothing) and
    // Id: its module is opened, the row found and its card shown ("Karta o podanym numerze IDN nie
    // istnieje." when there is no such record).
    void openRecord(int kind, qint64 id);
    void runActionByIndex(int index);
    controls::TDataSetExtAction* tableAction(const QString& name) const;

    // Panels and modules -----------------------------------------------------------------------
    // Unloads the current panel (when it agrees) and loads `panel`; nullptr only unloads.
    bool loadPanel(TPanel* panel, bool freeOnUnload, bool takeSize);
    // Makes m the current module; a table module needs the open permission (throws AccessDenied).
    void selectModule(int module);
    int currentModule() const { return m_module; }
    QString currentTable() const { return m_table; }
    TPanel* currentPanel() const { return m_panel; }
    TPanel* startPanel();
    QString helpKeyword() const { return m_helpKeyword; }
    ModuleBar* moduleBar() const;
    QString titleText() const;

    // Record commands (what the table actions' "before" events run) -------------------------------
    // Each returns whether the dataset's own operation should still run.
    bool recordAdd(data::DataSet* dataSet);
    bool recordEdit(data::DataSet* dataSet);
    bool recordDelete(data::DataSet* dataSet);
    bool recordRefresh(data::DataSet* dataSet);

    // Other services -----------------------------------------------------------------------------
    void showAlert(const QString& text);
    void hideAlert();
    QString alertText() const;
    void showHelp(const QString& topic);
    // The tutorial panel shows its contents ("Samouczek/tutorial.htm"; empty without it).
    void showTutorialContents();
    QUrl tutorialSource() const;
    // A link to the web or to e-mail through the desktop's handler; without one the user is told and
    // offered a copy of `text` (the address when empty). `what` names it ("stronę internetową").
    bool openExternal(const QUrl& url, const QString& what, const QString& text = {});
    // Applies the scheme chosen by the workstation setting (once, at the end of start-up).
    void applyColourScheme();
    void applyColourScheme(ColourScheme scheme);
    ColourScheme colourScheme() const { return m_scheme; }

    // Opens the card a reference field points to: the module of the referenced table and the field's
    // value. Nothing for the current module; boxes for no target and a missing record.
    void openLinkedCard(int module, qint64 id);
    void openLinkedCard(const QString& table, qint64 id);

    // Print-form packages: writing every form into one package file and installing a package; set
    // by the feature that handles packages (true when the file was written / the forms installed).
    struct PrintFormPackages {
        std::function<bool(const QString& path)> exportAll;
        std::function<bool(const QString& path)> install;
    };
    PrintFormPackages& printFormPackages() { return m_packages; }

    // Print forms shipped in "Formularze wydruków/Autostart": the start-up calls the first at the end
    // of a completed start-up; the installation runs one second later, once per window.
    void scheduleAutostartForms();
    void installAutostartForms();
    void setStatusText(int panel, const QString& text);
    QString statusText(int panel) const;
    // Logs "WYJĄTEK: " and the message and shows it in an error box.
    void ApplicationEventsException(const std::exception& e);
    // Runs f; any exception goes to the handler above.
    void guarded(const std::function<void()>& f);

public slots:
    void ActCofnijExecute();
    void ActWytnijExecute();
    void ActKopiujExecute();
    void ActWklejExecute();
    void ActWyczyscExecute();
    void ActZaznaczWszystkoExecute();
    void ActPanelStartowyExecute();
    void ActEMailExecute();
    void ActZakonczExecute();
    void ActKsiazkaAdresowaExecute();
    void ActPomocExecute();
    void ActSamouczekExecute();
    void ActFAQExecute();
    void ActZglosBladExecute();
    void ActBrevloExecute();

    void PasekModulowClick(const QString& actionName);
    void BtnZamknijPanelClick();
    void SamouczekAnchorClicked(const QUrl& link);
    void updateActions();
    // Reads again the settings the window consults on every update (the old chancery book's
    // "ShowOldKK"): at the end of start-up and after the options window, not at every menu.
    void refreshSettings();

protected:
    void closeEvent(QCloseEvent* e) override;
    void changeEvent(QEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    void createActions();
    void createMenus();
    void createToolBars();
    void createStatusBar();
    void createModuleBar();
    void connectTableActions();
    void registerCommands();
    // Opens a module; `checkRight` false only for the program's own work that has its own right.
    void openModule(int module, bool checkRight = true);
    bool showCard(int module, qint64 id);
    QString moduleName(int module) const;
    QString moduleTable(int module) const;
    QString moduleAction(int module) const;
    bool routesToPanel(data::DataSet* dataSet) const;
    void deleteSelected(const QList<qint64>& ids);
    void deleteOne(qint64 id, const QString& summary);
    void updateEditActions();
    void placeAlert();
    void installForms(const QString& formsDir, const QStringList& packages, bool backUp);

    Ui::TMain* ui;
    ShellServices& m_services;
    data::Permissions m_permissions;
    CommandRegistry m_commands{m_permissions};
    ModuleTable m_modules;
    browse::EditorRegistry m_editors;
    QList<QAction*> m_actions;
    QHash<QString, QAction*> m_byName;
    QList<QToolBar*> m_toolBars;
    QList<QLabel*> m_statusPanels;
    QFrame* m_alert = nullptr;
    QLabel* m_alertLabel = nullptr;
    QTimer* m_alertTimer = nullptr;

    int m_module = 0;
    bool m_showOldBook = false; // "ShowOldKK", as read by refreshSettings()
    QString m_table;
    QString m_helpKeyword;
    QPointer<TPanel> m_panel;
    bool m_freePanel = false;
    QPointer<TPanel> m_startPanel;
    QPointer<QWidget> m_editTarget;
    QList<QMetaObject::Connection> m_editConns;
    QMetaObject::Connection m_focusConn;
    ColourScheme m_scheme = ColourScheme::OfficeXP;
    bool m_autostartScheduled = false;
    bool m_autostartDone = false;
    PrintFormPackages m_packages;
};

} // namespace valdrin::shell
