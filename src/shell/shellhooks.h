#pragma once
#include "register/modulequery.h"

#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariant>

#include <functional>

class QDialog;
class QWidget;

namespace valdrin::data {
class DataSet;
}

namespace valdrin::shell {

class TPanel;

inline const QString NotAvailableText = QStringLiteral("Funkcja niedostępna w tej wersji programu.");

// The places where the main window hands work to code that lives elsewhere (data module, reports,
// administration, settings forms...). Each is filled once at start-up by the code that owns the feature;
// an empty one makes its command say that the feature is not available.
struct ShellHooks {
    // Modules ------------------------------------------------------------------------------------
    // Creates the panel of a module (11-14, 21-23 table modules, 51 administration, 61 lists) together
    // with its editor; the window owns the result and frees it when the module is left.
    std::function<TPanel*(int module, QWidget* parent)> createModulePanel;
    // The start panel (module 1); kept for the life of the window.
    std::function<TPanel*(QWidget* parent)> createStartPanel;
    // Moduly.Nazwa / Moduly.Tabela / Moduly.Akcja of a module; empty: the built-in values are used.
    std::function<QString(int module)> moduleName;
    std::function<QString(int module)> moduleTable;
    std::function<QString(int module)> moduleAction;
    // Defines the main query of a table module (not yet opened; the panel's show handler opens it).
    // The panel is given so that the data module can set its display filter first.
    std::function<void(const data::ModuleQuery& query, TPanel* panel)> defineMainQuery;
    // Unloading without a next panel: close the data module's client queries and empty LookupStr.
    std::function<void()> closeMainQueries;
    // A record to open for another copy of the program (kind 1-9, record Id).
    std::function<void(int kind, qint64 id)> openRecord;
    // Refresh: lookup registry reset.
    std::function<void()> resetLookups;

    // Linked cards -------------------------------------------------------------------------------
    // Loads the module's table dataset (the data module's dataset named like the module's table) with
    // the record `id`; false when the record does not exist.
    std::function<bool(int module, qint64 id)> loadRecord;
    // The record editor of a module (11 houses, 12 communities, 13 persons, 14 families), bound to the
    // module's table dataset; the window captions it, shows it modally and frees it.
    std::function<QDialog*(int module, QWidget* parent)> createEditor;

    // Print forms --------------------------------------------------------------------------------
    // Number of rows of a table of the schema (SELECT COUNT(*)).
    std::function<qint64(const QString& table)> tableRowCount;
    // Writes every print form into one package file; true when it was written.
    std::function<bool(const QString& path)> exportPrintForms;
    // Installs the forms of a package file; true when they were installed.
    std::function<bool(const QString& path)> importPrintFormPackage;

    // Commands of later parts ---------------------------------------------------------------------
    std::function<void()> print;           // print dialogue of the current module
    std::function<void()> envelopes;       // envelope wizard
    std::function<void()> publish;         // publication wizard
    std::function<void()> options;         // configuration window
    std::function<void()> importData;      // import wizard
    std::function<void()> dictionaries;    // dictionary editor, all dictionaries
    std::function<void()> changePassword;  // password dialogue (only called for a user Id above 0)
    std::function<void()> addressBook;     // e-mail client's address book
    std::function<void()> internet;        // product web page
    std::function<void()> webUpdate;       // updater
    std::function<void()> about;           // about box
    std::function<void()> customiseEditor; // form manager of customisable editors
    std::function<QUrl()> tutorialHome;    // first page of the tutorial panel
    // Advanced filter editor on a module's main dataset: true on OK with the WHERE condition.
    std::function<bool(data::DataSet* dataSet, QString* condition)> filterEditor;
    // ID-card wizard for the persons with these Ids (in selection order).
    std::function<void(const QList<qint64>& ids)> idCardWizard;

    // Data the window asks for -----------------------------------------------------------------
    // E-mail address of a record of modules 11-14 (SELECT EMail FROM <table> WHERE Id=:id).
    std::function<QString(const QString& table, qint64 id)> recordEMail;
    std::function<QString()> databaseName;  // connection's database name
    std::function<QString()> engineVersion; // server's engine version
    // Shared values and workstation settings (ShowOldKK, TutorialVisible...).
    std::function<QVariant(const QString& name, const QVariant& defaultValue)> readSetting;
    // Closing the window: disconnect from the database.
    std::function<void()> disconnect;

    // Desktop services (tests replace them) ------------------------------------------------------
    std::function<bool(const QUrl& url)> openUrl; // default: the desktop's handler
    std::function<bool(const QString& program, const QStringList& arguments, const QString& workingDir)>
        startProgram;                          // default: detached process, no shell
    std::function<QString()> programDir;       // default: the executable's folder
    std::function<QString()> dataDir;          // common data folder, shown in the error report
    QString supportAddress;                    // recipient of error reports
};

ShellHooks& hooks();

// Runs a command hook, or tells the user that the feature is not there.
void runHook(const std::function<void()>& hook);

// A setting through the hook, or the default.
QVariant shellSetting(const QString& name, const QVariant& defaultValue = {});
bool shellFlag(const QString& name);

bool openUrl(const QUrl& url);
bool startProgram(const QString& program, const QStringList& arguments, const QString& workingDir);
QString programDir();

} // namespace valdrin::shell
