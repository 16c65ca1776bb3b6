/*
 * A ShellServices double for testing the main window without a database. Each query override
 * returns a public field that the test fills in beforehand. Each command override appends to a
 * list or bumps a counter that the test inspects afterwards. No override does more than read or
 * write these fields, so every answer depends only on what the test stored.
 */
#pragma once
#include "shell/moduletable.h"
#include "shell/shellservices.h"

#include <QHash>
#include <QList>
#include <QPair>

namespace valdrin::test {

// The main window's services for tests of the window alone (no database): answers are set by the
// test, calls are recorded.
class FakeShellServices : public shell::ShellServices {
public:
    QString database = QStringLiteral("/srv/dane/KV VALDRIN.FDB");
    QString engine = QStringLiteral("3.0.11");
    QString home; // program folder
    QString data; // common data folder
    QString support = QStringLiteral("pomoc@corvalen.pl");
    QHash<QString, QVariant> settings;
    // Counted on every call to setting(), including reads that fall back to the default.
    QHash<QString, int> settingReads; // how often each setting was read
    // Keeps only the last value written for each name.
    QHash<QString, bool> flagsWritten;
    QHash<QString, qint64> rowCounts;
    // Keyed by table name and record id; a pair that was not stored yields an empty string.
    QHash<QPair<QString, qint64>, QString> emails;
    // Read by both recordExists and loadRecord; a duplicate entry changes nothing.
    QList<QPair<QString, qint64>> existing;
    QList<shell::AddressBookEntry> addresses;
    bool openUrlResult = true;
    bool startResult = true;

    QList<QUrl> opened;
    struct Started {
        QString program;
        QStringList arguments;
        QString dir;
    };
    QList<Started> started;
    QList<int> definedModules;
    int closedQueries = 0;
    int lookupResets = 0;
    int disconnects = 0;

    QString databaseName() const override { return database; }
    QString engineVersion() override { return engine; }
    // A table absent from rowCounts reports -1.
    qint64 tableRowCount(const QString& table) override { return rowCounts.value(table, -1); }
    QString recordEMail(const QString& table, qint64 id) override { return emails.value({table, id}); }
    bool recordExists(const QString& table, qint64 id) override { return existing.contains({table, id}); }
    // Not owned; the same pointer is handed out for every record listed in existing.
    data::DataSet* recordSet = nullptr; // what loadRecord gives for an existing record
    QStringList loads;                  // "table:id"
    // Each call is recorded whether or not it finds a record, so table "T" and id 5 append "T:5"
    // even when the result is null.
    data::DataSet* loadRecord(const QString& table, qint64 id) override
    {
        loads << QStringLiteral("%1:%2").arg(table).arg(id);
        return existing.contains({table, id}) ? recordSet : nullptr;
    }
    QList<shell::AddressBookEntry> addressBook() override { return addresses; }
    // Only the module number is recorded; the panel argument is ignored.
    void defineMainQuery(const shell::ModuleDescriptor& module, shell::TPanel*) override
    {
        definedModules << module.number;
    }
    void closeMainQueries() override { ++closedQueries; }
    void resetLookups() override { ++lookupResets; }
    void disconnect() override { ++disconnects; }
    QVariant setting(const QString& name, const QVariant& defaultValue) override
    {
        ++settingReads[name];
        return settings.value(name, defaultValue);
    }
    void setWorkstationFlag(const QString& name, bool value) override { flagsWritten.insert(name, value); }
    QString programDir() const override { return home; }
    QString dataDir() const override { return data; }
    QString supportAddress() override { return support; }
    // The URL is recorded even when openUrlResult makes the call report failure.
    bool openUrl(const QUrl& url) override
    {
        opened << url;
        return openUrlResult;
    }
    bool startProgram(const QString& program, const QStringList& arguments, const QString& dir) override
    {
        started.append({program, arguments, dir});
        return startResult;
    }
};

} // namespace valdrin::test
