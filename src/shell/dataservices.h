#pragma once
#include "shell/shellservices.h"

namespace valdrin::data {
class AppSettings;
class TDane;
} // namespace valdrin::data

namespace valdrin::shell {

// The program's services for the main window, over the main data module and the settings.
class DataModuleServices : public ShellServices {
public:
    DataModuleServices(data::TDane& dane, data::AppSettings& settings);

    QString databaseName() const override;
    QString engineVersion() override;
    qint64 tableRowCount(const QString& table) override;
    QString recordEMail(const QString& table, qint64 id) override;
    bool recordExists(const QString& table, qint64 id) override;
    data::DataSet* loadRecord(const QString& table, qint64 id) override;
    QList<AddressBookEntry> addressBook() override;

    void defineMainQuery(const ModuleDescriptor& module, TPanel* panel) override;
    void closeMainQueries() override;
    void resetLookups() override;
    void disconnect() override;

    QVariant setting(const QString& name, const QVariant& defaultValue) override;
    void setWorkstationFlag(const QString& name, bool value) override;

    QString programDir() const override;
    QString dataDir() const override;
    QString supportAddress() override;

    bool openUrl(const QUrl& url) override;
    bool startProgram(const QString& program, const QStringList& arguments, const QString& workingDir) override;

    static inline const QString SupportAddressSetting = QStringLiteral("SupportAddress");
    static inline const QString DefaultSupportAddress = QStringLiteral("pomoc@corvalen.pl");

private:
    // A table of the schema, as the data module knows it; throws for any other name, so that no
    // text from outside becomes part of a statement.
    QString knownTable(const QString& table) const;

    data::TDane& m_dane;
    data::AppSettings& m_settings;
};

} // namespace valdrin::shell
