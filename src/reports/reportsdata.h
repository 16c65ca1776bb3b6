#pragma once
#include "reports/rtfreport.h"

#include <QDate>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>

namespace valdrin::data {
class AppSettings;
class DataSet;
class Field;
class TDane;
} // namespace valdrin::data

namespace valdrin::fb {
class Attachment;
class InterruptibleCalls;
class Statement;
class Transaction;
} // namespace valdrin::fb

namespace valdrin::reports {

// One row of `Raporty` as the chooser and the print need it.
struct ReportDefinition {
    qint64 id = 0;
    QString title;
    QString file; // as stored; ".\" means the program directory
    int type = 0; // 0 one card, 1 list, 2 report
    int module = -1;
    int filling = 0; // 0 automatic, 1 semi-automatic, 2 manual
    QString format;
    bool letter = false;
    QString description;
    QString sql;
    QString sql2;
};

// A parameter of a report (`Parametry`) with the value chosen for this print.
struct ReportParameter {
    enum Kind { FromQuery = 0, Dictionary = 1, Text = 2, Number = 3, Date = 4, Money = 5, CardId = 6 };
    qint64 id = 0;
    QString name;
    int kind = Text;
    QString defaultValue;
    int dictionary = -1; // dictionary slot of a Dictionary parameter
    QString sql;         // the query of a FromQuery parameter
    bool visible = true;
    QVariant value;       // int/qint64 (dictionary entry, card), QString, double, QDate
    bool derived = false; // the "<name> słownie" companion of a dictionary parameter
};

// Which cards of the current module a print walks.
enum class PrintScope { One, All, Selected };

// The print-templates data module: runs a definition's queries, walks the cards of a module for the
// RTF engine, answers the program's own labels and formats the values of the fields.
class TReportsData : public QObject {
    Q_OBJECT
public:
    static inline const QString ParamDialogTitle = QStringLiteral("Parametr formularza wydruku");
    static inline const QString CardProgress = QStringLiteral("Karta %1 z %2");
    static inline const QString SheetRefusedText =
        QStringLiteral("Arkusz formularza wydruku nie może odczytać danych „%1”. Dostępne są tylko karty "
                       "bieżącego modułu i ich listy szczegółów.");
    // Counts of "Spacje" and "Odstęp" above this are cut to it: a stray value must not make the
    // document grow without end.
    static constexpr int MaxRepeat = 1000;

    TReportsData(data::TDane& dane, data::AppSettings* settings, QObject* parent = nullptr);
    ~TReportsData() override;

    TRtfReport& engine() { return *m_engine; }
    data::TDane& dane() { return m_dane; }

    // ---- definitions
    ReportDefinition definition(qint64 id);
    // The template's path: ".\" (or "./") replaced by the program directory.
    static QString templatePath(const QString& stored);

    // ---- cards of the print (set before every print)
    // `ids` in print order; with `editorShowing` the module's dataset already holds the card being
    // edited and is neither reloaded nor walked beyond it.
    void setCards(int module, const QString& table, const QList<qint64>& ids, bool editorShowing = false);
    int module() const { return m_module; }
    QList<qint64> cards() const { return m_ids; }

    // Progress of the walk (position, maximum); false stops the print (the user cancelled).
    std::function<bool(int position, int maximum)> progress;
    // The user fills in the parameters; false cancels the print.
    std::function<bool(const ReportDefinition&, QList<ReportParameter>&)> askParameters;
    // The value of a "?name" label the report does not define; false: no answer (empty value).
    std::function<bool(const QString& name, QString& value)> askValue;

    // The value a parameter starts with: a date parameter's default is a date format applied to
    // today ("yyyy-01-01" gives the first of January), numbers and amounts are read as numbers,
    // the rest is the text. An invalid QVariant when the default does not convert.
    static QVariant defaultValueOf(const ReportParameter& p);
    // A date typed as "dd-mm-yyyy" (also "yyyy-mm-dd", "dd.mm.yyyy", "dd/mm/yyyy"); invalid otherwise.
    static QDate parseDate(const QString& text);
    // Adds (or updates) the "<name> słownie" companion of a dictionary parameter.
    static void setDictionaryChoice(QList<ReportParameter>& params, int index, qint64 id, const QString& text);

    // Builds the parameters (asking for them when there are any) and loads the queries; false when
    // the user cancelled. `currentId` is the value of card-id parameters.
    bool PrepareReport(qint64 reportId, qint64 currentId);
    const QList<ReportParameter>& parameters() const { return m_params; }
    QList<ReportParameter>& parameters() { return m_params; }

    // Fills the RTF template into `outFile` (empty: a temporary file). Returns the file written, or
    // an empty text when the print was cancelled (the half-written file is removed). Engine
    // errors are thrown.
    QString fillRtf(const QString& templateFile, const QString& outFile = QString());
    // Fills a spreadsheet template (".xlsx"; an ".xls" one is converted once) into `outFile` with the
    // tables "MasterQuery", "SlaveQuery" (linked to its master) and "v" + any dataset of the data
    // module the template names: the module's table one row per card of the print, the detail
    // tables of the card's sections per card (linked to the card), other datasets with all their
    // rows. Returns the file written, or an empty text when cancelled.
    QString fillSpreadsheet(const QString& templateFile, const QString& outFile);
    // Close every dataset this print opened.
    void CloseOpenedDatasets();
    // "Anuluj": stops the print, also inside a statement the server is running (while the print's
    // statements run, the thread keeps processing its events, so the button is heard). The
    // document is then not written and the print's read-only transaction is rolled back.
    void cancel();

    // ---- running sums (grosze)
    qint64 sum(const QString& key) const { return m_sums.value(key); }
    qint64 folioSum(const QString& key) const { return m_sumsLocal.value(key); }

    // ---- the definition's queries, each in its own read-only transaction
    data::DataSet* masterQuery() const { return m_master; }
    data::DataSet* slaveQuery() const { return m_slave; }
    // Opens a definition query with the parameter values (and, for the detail query, the master's
    // current row); refuses a text that is not a plain select.
    void openDefinitionQuery(data::DataSet* query);
    // First value of a parameter's query (type 0).
    QVariant parameterQueryValue(const QString& sql);

    // Writes "3 250,00"-style amounts; `grosze` in hundredths.
    static QString formatAmount(qint64 grosze);
    // Reads "1 234,5" or "1234.50" as grosze; false when it is no amount.
    static bool parseAmount(const QString& text, qint64& grosze);

    // ---- engine events (public for the command line and the tests)
    void onUnknownLabel(const QString& name, const QStringList& params, QString& result);
    void onGetFieldValue(const TRtfField& field, const QStringList& params, QString& value);
    void onDoFirst(RtfDataSource* ds, TRtfScanInfoItem* info, bool& canContinue);
    void onDoNext(RtfDataSource* ds, TRtfScanInfoItem* info, bool& canContinue);

    // The translation list in force: "VDNamesTrans.txt" of the program directory when present, else
    // the one made from the database's field catalogue.
    void loadTranslator();

private:
    struct Walk;
    class CallsScope;
    void rollbackReadOnly();
    // The print connection's read-only transaction, the connection made first when needed.
    fb::Transaction& readOnlyTransaction();
    void closePrintConnection();
    // A statement of a definition on the print connection: only a plain select, and a refusal of
    // the engine told in words.
    std::shared_ptr<fb::Statement> definitionStatement(const QString& sql);
    data::DataSet* sourceDataSet(RtfDataSource* ds) const;
    bool headerFieldFilled(RtfDataSource* source) const;
    void registerDatasets();
    void loadCard(int index);
    bool reportProgress(int position, int maximum);
    QString detailListFor(const QString& sectionTable) const;
    void rememberOpened(data::DataSet* ds);
    QString referenceValue(const QString& label);
    QString fieldTextOfLabel(const QString& label, data::Field** fieldOut = nullptr);
    QString parameterText(const QString& name);
    void bindDefinitionParams(data::DataSet* query, const QString& text);

    data::TDane& m_dane;
    data::AppSettings* m_settings;
    std::unique_ptr<TRtfReport> m_engine;
    data::DataSet* m_master = nullptr;
    data::DataSet* m_slave = nullptr;
    // The definition's SQL runs on a connection of its own, as the database user that may only read
    // the register; it lives for one print.
    std::unique_ptr<fb::Attachment> m_printDb;
    std::unique_ptr<fb::Transaction> m_readOnly;
    std::unique_ptr<fb::InterruptibleCalls> m_calls;
    ReportDefinition m_definition;
    QList<ReportParameter> m_params;
    QHash<QString, QString> m_answers; // "?name" values asked during this print
    QHash<QString, qint64> m_sums;
    QHash<QString, qint64> m_sumsLocal;
    QList<data::DataSet*> m_opened;
    int m_module = 0;
    QString m_table;
    QList<qint64> m_ids;
    bool m_editorShowing = false;
    int m_card = -1;
    QHash<const TRtfScanInfoItem*, int> m_detailRow;
    bool m_stopped = false;
};

} // namespace valdrin::reports
