#pragma once
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariant>

namespace valdrin::data {
class DataSet;
}

namespace valdrin::shell {

struct ModuleDescriptor;

struct AddressBookEntry {
    QString name;
    QString kind; // "Dom zakonny", "Wspólnota", "Osoba", "Rodzina"
    QString email;
};
class TPanel;

// What the main window needs from the rest of the program. The window is given one at
// construction, so a service that is not there is a compile error rather than a command that
// silently does nothing. The program's implementation sits over the data module
// (`DataModuleServices`); tests derive from it and replace only the desktop.
class ShellServices {
public:
    virtual ~ShellServices() = default;

    // The database ---------------------------------------------------------------------------------
    virtual QString databaseName() const = 0;
    // The engine's version ("3.0.11"); empty without a connection.
    virtual QString engineVersion() = 0;
    // Rows of a table of the schema; -1 when it cannot be counted.
    virtual qint64 tableRowCount(const QString& table) = 0;
    // The e-mail address of a record of a table with an `EMail` column; empty when there is none.
    virtual QString recordEMail(const QString& table, qint64 id) = 0;
    // Whether the record exists.
    virtual bool recordExists(const QString& table, qint64 id) = 0;
    // Loads the record into its table's dataset (the one the module's card edits); nullptr when it
    // does not exist.
    virtual data::DataSet* loadRecord(const QString& table, qint64 id) = 0;
    // The e-mail addresses of houses, communities, persons and relatives, for the address book.
    virtual QList<AddressBookEntry> addressBook() = 0;

    // The data module's side of the modules ------------------------------------------------------------
    // Defines the browse query of a table module (opened by the panel when it is shown).
    virtual void defineMainQuery(const ModuleDescriptor& module, TPanel* panel) = 0;
    // A module was left without a next one: the browse queries close.
    virtual void closeMainQueries() = 0;
    // Refresh: the lookup lists are read again (entries added on other workstations appear).
    virtual void resetLookups() = 0;
    // The window closes: the database connection ends.
    virtual void disconnect() = 0;

    // Settings (shared values of the register with the workstation's as fallback) ---------------------
    virtual QVariant setting(const QString& name, const QVariant& defaultValue) = 0;
    virtual void setWorkstationFlag(const QString& name, bool value) = 0;

    // Folders and addresses ----------------------------------------------------------------------------
    virtual QString programDir() const = 0;
    virtual QString dataDir() const = 0;
    // Recipient of error reports (setting "SupportAddress").
    virtual QString supportAddress() = 0;

    // The desktop (tests replace these) -----------------------------------------------------------------
    // Opens a link in the desktop's handler; false when no handler took it.
    virtual bool openUrl(const QUrl& url) = 0;
    // Starts a program detached, with an argument list and no shell; false when it did not start.
    virtual bool startProgram(const QString& program, const QStringList& arguments, const QString& workingDir) = 0;
};

} // namespace valdrin::shell
