/*
 * TReportsData feeds the RTF engine and the spreadsheet filler with register data for a print.
 * PrepareReport loads a form's definition and parameters and binds them into MasterQuery and
 * SlaveQuery. setCards picks the module table and cards, fillRtf or fillSpreadsheet runs, and
 * CloseOpenedDatasets releases what the print opened. Engine callbacks move through cards, detail
 * lists and queries, format values, collect sums and resolve special labels. Definition queries
 * run read-only on a separate print connection, cancellable through cancel() while a CallsScope is
 * alive.
 */
#include "reports/reportsdata.h"

#include "access/printaccount.h"

#include "dataset/dataset.h"
#include "dataset/field.h"
#include "dataset/partialdate.h"
#include "fb/error.h"
#include "fb/interrupt.h"
#include "fb/statement.h"
#include "fb/transaction.h"
#include "platform/clock.h"
#include "platform/paths.h"
#include "platform/programlog.h"
#include "register/lookuprules.h"
#include "register/lookupservice.h"
#include "register/sqlgen.h"
#include "register/tdane.h"
#include "reports/namestranslator.h"
#include "reports/rtfdatasetsource.h"
#include "reports/rtfdateformat.h"
#include "reports/xlsxfiller.h"
#include "settings/appsettings.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>

namespace valdrin::reports {

using data::DataSet;
using data::Field;
using data::FieldType;

namespace {

// Sections of these tables walk the current card's detail list, one loaded record per row.
struct DetailTable {
    // The module this entry applies to; section is the table a template section walks, and list is
    // the dataset of the card's rows, each carrying the Id of one section record.
    int module;
    const char* section;
    const char* list;
};
// Looked up by module and section name in detailListFor and fillSpreadsheet; for example module
// 13's section "Rodziny" walks the rows of "RodzinaWOsobie".
constexpr DetailTable kDetailTables[] = {
    {11, "Osoby", "OsobyWZakonie"},
    {11, "DomyWspolnoty", "WspolnotyWZakonie"},
    {11, "UbezpieczeniaDomow", "UbezpDomow1"},
    {12, "Osoby", "OsobyWeWspolnocie"},
    {13, "Certyfikaty", "Certyfikaty1"},
    {13, "Rodziny", "RodzinaWOsobie"},
    {13, "ProfesjeCzasowe", "ProfesjeCzasowe1"},
    {13, "StudiaKariera", "StudiaKariera1"},
    {13, "StudiaPublikacje", "StudiaPublikacje1"},
    {13, "SzkoleniaKursy", "SzkoleniaKursy1"},
    {13, "HistoriaPobytu", "HistoriaPobytu1"},
    {13, "HistoriaFunkcji", "HistoriaFunkcji1"},
    {13, "HistoriaMiejscPracy", "HistoriaMiejscPracy1"},
    {13, "UbezpieczeniaFilarI", "UbezpFilarI1"},
    {13, "UbezpieczeniaFilarII", "UbezpFilarII1"},
    {13, "UbezpieczeniaFilarIII", "UbezpFilarIII1"},
    {13, "UbezpieczeniaInne", "UbezpInne1"},
    {13, "NFZ", "NFZ1"},
    {13, "Podroze", "Podroze1"},
    {13, "Wyroznienia", "Wyroznienia1"},
    {13, "Upomnienia", "Upomnienia1"},
};

bool isPartialDateField(const Field* f)
{
    // Partial dates are recognised by shape alone: a string field of exactly 8 characters whose
    // name contains DATA in any case.
    return f && (f->type() == FieldType::String || f->type() == FieldType::FixedChar) && f->size() == 8 &&
           f->name().contains(QLatin1String("DATA"), Qt::CaseInsensitive);
}

data::FieldDef fieldDefOfColumn(const fb::ColumnInfo& c, const QString& name)
{
    // Character columns keep their length, booleans become one-character fixed strings and types
    // not listed fall back to String.
    data::FieldDef d;
    d.name = name;
    switch (c.type) {
    case fb::ColumnType::SmallInt: d.type = FieldType::SmallInt; break;
    case fb::ColumnType::Integer: d.type = FieldType::Integer; break;
    case fb::ColumnType::BigInt: d.type = FieldType::BigInt; break;
    case fb::ColumnType::Numeric: d.type = FieldType::Bcd; break;
    case fb::ColumnType::Float:
    case fb::ColumnType::Double: d.type = FieldType::Float; break;
    case fb::ColumnType::Char:
        d.type = FieldType::FixedChar;
        d.size = c.charLength;
        break;
    case fb::ColumnType::VarChar:
        d.type = FieldType::String;
        d.size = c.charLength;
        break;
    case fb::ColumnType::Date: d.type = FieldType::Date; break;
    case fb::ColumnType::Time: d.type = FieldType::Time; break;
    case fb::ColumnType::Timestamp: d.type = FieldType::DateTime; break;
    case fb::ColumnType::TextBlob: d.type = FieldType::Memo; break;
    case fb::ColumnType::Blob: d.type = FieldType::Blob; break;
    case fb::ColumnType::Boolean:
        d.type = FieldType::FixedChar;
        d.size = 1;
        break;
    default: d.type = FieldType::String; break;
    }
    return d;
}

int boundedCount(const QString& text, int fallback)
{
    bool ok = false;
    const int n = text.trimmed().toInt(&ok);
    // Non-numbers take the fallback, and the result is clamped to 0..MaxRepeat, so "-3" gives 0
    // and a huge count gives MaxRepeat.
    return qBound(0, ok ? n : fallback, TReportsData::MaxRepeat);
}

double millimetres(const QString& text)
{
    bool ok = false;
    // A decimal comma is accepted, so "12,5" gives 12.5; anything unreadable gives 0.
    const double v = QString(text).replace(u',', u'.').trimmed().toDouble(&ok);
    return ok ? v : 0;
}

} // namespace

TReportsData::TReportsData(data::TDane& dane, data::AppSettings* settings, QObject* parent)
    : QObject(parent)
    , m_dane(dane)
    , m_settings(settings)
    , m_engine(std::make_unique<TRtfReport>())
{
    setObjectName(QStringLiteral("ReportsData"));
    m_master = new DataSet(this);
    m_master->setName(QStringLiteral("MasterQuery"));
    m_slave = new DataSet(this);
    m_slave->setName(QStringLiteral("SlaveQuery"));
    for (DataSet* q : {m_master, m_slave}) {
        q->setReadOnly(true);
        // Both definition queries are read-only and are filled by openDefinitionQuery through a
        // temporary loader.
        q->setPacketRecords(-1);
    }
    TRtfReport& e = *m_engine;
    e.setEnableTranslator(true);
    e.setUseUnicode(false);
    // The engine's callbacks forward to the member handlers below; OnNewScan gets an empty
    // handler.
    e.UnknownLabel = [this](TRtfReport*, const QString& name, const QStringList& params, TRtfStatusInfo,
                            QString& result) { onUnknownLabel(name, params, result); };
    e.GetFieldValue = [this](TRtfReport*, const TRtfField& field, const QString&, const QStringList& params,
                             TRtfStatusInfo, QString& value) { onGetFieldValue(field, params, value); };
    e.DoFirst = [this](TRtfReport*, RtfDataSource* ds, TRtfScanInfoItem* info, bool& go) { onDoFirst(ds, info, go); };
    e.DoNext = [this](TRtfReport*, RtfDataSource* ds, TRtfScanInfoItem* info, bool& go) { onDoNext(ds, info, go); };
    e.OnNewScan = [](TRtfReport*, RtfDataSource*, TRtfScanInfoItem*, bool&) {};
    e.HeaderFieldFilled = [this](const TRtfField& field) { return headerFieldFilled(field.DataSet); };
    registerDatasets();
}

// A page header or footer repeats on the pages of every card of the document, so a card's field
// there is right only when the print is of that one card; the rows of the definition's queries
// (a list) never stand for the whole document.
bool TReportsData::headerFieldFilled(RtfDataSource* source) const
{
    const DataSet* ds = sourceDataSet(source);
    if (ds && (ds == m_master || ds == m_slave))
        return false;
    return m_editorShowing || m_ids.size() <= 1;
}

TReportsData::~TReportsData() = default;

// The statements of a print run interruptibly (see cancel()); the outermost scope owns the calls.
class TReportsData::CallsScope {
public:
    explicit CallsScope(TReportsData& r)
        : m_r(r)
        , m_own(!r.m_calls && r.m_dane.isConnected())
    {
        // Only the first scope made while connected owns the interruptible calls; nested scopes
        // and scopes made while disconnected change nothing, so inner functions can open one
        // freely.
        if (m_own) {
            r.m_calls = std::make_unique<fb::InterruptibleCalls>(r.m_dane.database());
            // A print connection opened before the scope is made cancellable too; one opened later
            // registers itself in readOnlyTransaction.
            if (r.m_printDb)
                r.m_calls->alsoCancel(*r.m_printDb);
        }
    }
    ~CallsScope()
    {
        // Ending the owning scope ends cancellation support, and closePrintConnection may then
        // detach the print connection it had to keep.
        if (m_own)
            m_r.m_calls.reset();
    }
    CallsScope(const CallsScope&) = delete;
    CallsScope& operator=(const CallsScope&) = delete;

private:
    TReportsData& m_r;
    bool m_own;
};

void TReportsData::cancel()
{
    // m_stopped makes the progress checks and onDoNext end the print; Abort stops the engine, and
    // running statements are cancelled while a scope is active.
    m_stopped = true;
    m_engine->Abort();
    if (m_calls)
        m_calls->cancel();
}

void TReportsData::rollbackReadOnly()
{
    // The queries are closed before the transaction they read through is rolled back.
    for (DataSet* q : {m_master, m_slave})
        q->close();
    if (m_readOnly && m_readOnly->isActive()) {
        try {
            m_readOnly->rollback();
        } catch (const std::exception& e) {
            // A failed rollback is only logged, so cleanup continues and the transaction object is
            // still dropped.
            ProgramLog::add(QStringLiteral("Wycofanie transakcji wydruku: %1").arg(QString::fromUtf8(e.what())));
        }
    }
    m_readOnly.reset();
}

namespace {

// One plain query: a block of procedural SQL could open connections of its own (EXECUTE STATEMENT
// ... ON EXTERNAL DATA SOURCE) as another user, which the engine reports as a select all the same.
bool plainQuery(const QString& sql)
{
    qsizetype i = 0;
    while (i < sql.size()) {
        if (sql.at(i).isSpace() || sql.at(i) == u'(') {
            ++i;
        } else if (sql.mid(i, 2) == QLatin1String("--")) {
            const qsizetype end = sql.indexOf(u'\n', i);
            i = end < 0 ? sql.size() : end + 1;
        } else if (sql.mid(i, 2) == QLatin1String("/*")) {
            const qsizetype end = sql.indexOf(QLatin1String("*/"), i + 2);
            i = end < 0 ? sql.size() : end + 2;
        } else {
            break;
        }
    }
    static const QRegularExpression start(QStringLiteral("^(SELECT|WITH)\\b"),
                                          QRegularExpression::CaseInsensitiveOption);
    return start.match(QStringView(sql).mid(i)).hasMatch();
}

QString notSelectText(const QString& sql)
{
    return QStringLiteral("Zapytanie formularza wydruku może tylko odczytywać dane (SELECT).\n%1").arg(sql);
}

// What the engine refused, in the words a form's author understands; other errors as they are.
[[noreturn]] void rethrowDefinitionError(const fb::Error& e)
{
    // An empty refusal means the error is rethrown as it came; otherwise the raw message is logged
    // and the caller gets the refusal as ERtfReport.
    const QString refusal = data::PrintAccount::refusal(e);
    if (refusal.isEmpty())
        throw e;
    ProgramLog::add(QStringLiteral("%1 (%2)").arg(refusal, e.message()));
    throw ERtfReport(refusal);
}

} // namespace

fb::Transaction& TReportsData::readOnlyTransaction()
{
    // The print connection is attached once, through PrintAccount; a transaction left from an
    // earlier connection is dropped first.
    if (!m_printDb) {
        m_readOnly.reset();
        m_printDb = data::PrintAccount::attach(m_dane.database());
    }
    // Registered on every call, so a scope that began before the connection existed can still
    // cancel it.
    if (m_calls)
        m_calls->alsoCancel(*m_printDb);
    // The transaction is reused until rollbackReadOnly or closePrintConnection drops it.
    if (!m_readOnly)
        m_readOnly = std::make_unique<fb::Transaction>(*m_printDb, fb::TransactionOptions{.readOnly = true});
    return *m_readOnly;
}

void TReportsData::closePrintConnection()
{
    if (m_readOnly) {
        try {
            // On a normal close the read-only transaction is committed; errors are logged and
            // cleanup continues.
            if (m_readOnly->isActive())
                m_readOnly->commit();
        } catch (const std::exception& e) {
            ProgramLog::add(QStringLiteral("Zamknięcie transakcji wydruku: %1").arg(QString::fromUtf8(e.what())));
        }
        m_readOnly.reset();
    }
    // A scope that may still cancel on it keeps the connection until it ends.
    if (m_printDb && !m_calls) {
        try {
            m_printDb->detach();
        } catch (const std::exception& e) {
            ProgramLog::add(QStringLiteral("Rozłączenie wydruku: %1").arg(QString::fromUtf8(e.what())));
        }
        m_printDb.reset();
    }
}

std::shared_ptr<fb::Statement> TReportsData::definitionStatement(const QString& sql)
{
    // The text check runs before anything reaches the server; the statement type check after
    // preparing catches what the text alone cannot.
    if (!plainQuery(sql))
        throw ERtfReport(notSelectText(sql));
    // Named parameters (":Name") become positional ones; callers bind by the names list of their
    // own conversion of the same text.
    const data::sql::PositionalSql positional = data::sql::toPositional(sql);
    fb::Transaction& tr = readOnlyTransaction();
    std::shared_ptr<fb::Statement> st;
    try {
        st = std::make_shared<fb::Statement>(*m_printDb, tr, positional.sql);
    } catch (const fb::Error& e) {
        rethrowDefinitionError(e);
    }
    // Only a plain select, in a read-only transaction of a user that may only read the register:
    // a definition is written by users and travels in packages.
    if (st->type() != fb::StatementType::Select)
        throw ERtfReport(notSelectText(sql));
    return st;
}

void TReportsData::registerDatasets()
{
    for (DataSet* ds : m_dane.dataSets())
        m_engine->RegisterDataset(ds, ds->name());
    m_engine->RegisterDataset(m_master, QStringLiteral("MasterQuery"));
    m_engine->RegisterDataset(m_slave, QStringLiteral("SlaveQuery"));
    // The Wyroznienia dataset is also registered under the name Upomnienia, so templates can use
    // either; fillSpreadsheet makes the same substitution.
    if (DataSet* w = m_dane.dataSet(QStringLiteral("Wyroznienia")))
        m_engine->RegisterDataset(w, QStringLiteral("Upomnienia"));
}

void TReportsData::loadTranslator()
{
    const QString file = Paths::programFile(QStringLiteral("VDNamesTrans.txt"));
    QStringList lines = readNamesTranslationFile(file);
    // A translation file beside the program wins; the list is generated from the database
    // catalogue only when that file is missing or has no usable lines and a connection exists.
    if (lines.isEmpty() && m_dane.isConnected())
        lines = generateNamesTranslation(m_dane.database());
    m_engine->setNamesTranslator(lines);
}

// ---------------------------------------------------------------------------------------------
// Definitions and parameters

ReportDefinition TReportsData::definition(qint64 id)
{
    fb::Statement st(
        m_dane.database(), m_dane.transaction(),
        QStringLiteral("SELECT Id, Tytul, Plik, IndTyp, IndModul, IndWypelnianie, Format, OdnotujWKsiazce, "
                       "Opis, SQL, SQL2 FROM Raporty WHERE Id = ?"));
    st.setParam(0, id);
    st.open();
    ReportDefinition d;
    // An unknown Id returns a default definition with id 0, which callers test.
    if (!st.fetch())
        return d;
    d.id = st.value(0).toLongLong();
    d.title = st.value(1).toString();
    d.file = st.value(2).toString();
    d.type = st.value(3).toInt();
    d.module = st.value(4).toInt();
    d.filling = st.value(5).toInt();
    d.format = st.value(6).toString();
    // True only for the stored letter "T".
    d.letter = st.value(7).toString() == QLatin1String("T");
    d.description = st.value(8).toString();
    d.sql = st.value(9).toString();
    d.sql2 = st.value(10).toString();
    st.close();
    return d;
}

QString TReportsData::templatePath(const QString& stored)
{
    const QString s = stored.trimmed();
    // ".\forms\a.rtf" or "./forms/a.rtf" resolve as programDir() + "forms/a.rtf"; any other path
    // is returned trimmed.
    if (s.startsWith(QLatin1String(".\\")) || s.startsWith(QLatin1String("./")))
        return Paths::programDir() + QString(s.mid(2)).replace(u'\\', u'/');
    return s;
}

QDate TReportsData::parseDate(const QString& text)
{
    const QString t = text.trimmed();
    // Day-first formats with dashes are tried first and the first valid parse wins; text matching
    // none gives an invalid QDate.
    for (const char* f : {"dd-MM-yyyy", "yyyy-MM-dd", "dd.MM.yyyy", "dd/MM/yyyy", "d-M-yyyy", "d.M.yyyy"}) {
        const QDate d = QDate::fromString(t, QLatin1String(f));
        if (d.isValid())
            return d;
    }
    return {};
}

QVariant TReportsData::defaultValueOf(const ReportParameter& p)
{
    switch (p.kind) {
    case ReportParameter::Date: {
        // A date parameter's default holds a format, not a date: the current time is formatted
        // with it (dd-mm-yyyy when blank) and parsed back by parseDate; a result that does not
        // parse leaves the value null.
        const QString format =
            p.defaultValue.trimmed().isEmpty() ? QStringLiteral("dd-mm-yyyy") : p.defaultValue.trimmed();
        const QDate d = parseDate(formatTemplateDateTime(format, Clock::now()));
        return d.isValid() ? QVariant(d) : QVariant();
    }
    case ReportParameter::Number:
    case ReportParameter::Money: {
        if (p.defaultValue.trimmed().isEmpty())
            return QVariant();
        bool ok = false;
        // Spaces are dropped and a comma is read as the decimal point, so "1 234,5" becomes
        // 1234.5; unreadable text leaves the value null.
        const double v = QString(p.defaultValue).remove(u' ').replace(u',', u'.').toDouble(&ok);
        return ok ? QVariant(v) : QVariant();
    }
    case ReportParameter::CardId:
    // These already hold their value: the current card's Id or the result of their query.
    case ReportParameter::FromQuery: return p.value;
    default: return p.defaultValue;
    }
}

void TReportsData::setDictionaryChoice(QList<ReportParameter>& params, int index, qint64 id, const QString& text)
{
    // Stores the chosen Id and keeps its text in a derived parameter named "<name> słownie",
    // updated when present and appended otherwise; parameterText prints that text for the
    // dictionary parameter.
    params[index].value = id;
    const QString name = params[index].name + QStringLiteral(" słownie");
    for (ReportParameter& q : params)
        if (q.derived && q.name.compare(name, Qt::CaseInsensitive) == 0) {
            q.value = text;
            return;
        }
    ReportParameter q;
    q.name = name;
    q.kind = ReportParameter::Text;
    q.value = text;
    q.derived = true;
    params.append(q);
}

bool TReportsData::PrepareReport(qint64 reportId, qint64 currentId)
{
    // Sums, parameters and cached answers of an earlier print are cleared before anything can
    // fail.
    m_sums.clear();
    m_sumsLocal.clear();
    m_params.clear();
    m_answers.clear();
    m_definition = definition(reportId);
    {
        fb::Statement st(m_dane.database(), m_dane.transaction(),
                         QStringLiteral("SELECT Id, Nazwa, IndTyp, WartoscDomyslna, IndSlownik, SQL, Widoczny "
                                        "FROM Parametry WHERE IndRaport = ? ORDER BY Id"));
        st.setParam(0, reportId);
        st.open();
        while (st.fetch()) {
            ReportParameter p;
            p.id = st.value(0).toLongLong();
            p.name = st.value(1).toString().trimmed();
            p.kind = st.value(2).toInt();
            p.defaultValue = st.value(3).toString();
            // A null dictionary gives -1; a parameter is hidden only when Widoczny holds "F".
            p.dictionary = st.isNull(4) ? -1 : st.value(4).toInt();
            p.sql = st.value(5).toString();
            p.visible = st.value(6).toString() != QLatin1String("F");
            // Initial values: the current card for card-Id parameters, nothing yet for query
            // parameters, the stored default for the rest.
            if (p.kind == ReportParameter::CardId)
                p.value = currentId;
            else if (p.kind != ReportParameter::FromQuery)
                p.value = p.defaultValue;
            m_params.append(p);
        }
    }
    try {
        // With a dialog callback the user sets the values, and a false answer cancels the print;
        // without one each parameter takes its computed default.
        if (!m_params.isEmpty() && askParameters) {
            if (!askParameters(m_definition, m_params))
                return false;
        } else {
            // Without a dialog (the command line) every parameter keeps its default.
            for (int i = 0; i < m_params.size(); ++i) {
                ReportParameter& p = m_params[i];
                if (p.kind == ReportParameter::Dictionary) {
                    const QString text = p.defaultValue.trimmed();
                    // A dictionary default is looked up by its name; a blank or unknown name gives
                    // Id -1 and an empty text.
                    const int id = text.isEmpty() ? -1 : m_dane.lookup().idOfName(p.dictionary, text);
                    setDictionaryChoice(m_params, i, id, id >= 0 ? text : QString());
                } else {
                    p.value = defaultValueOf(p);
                }
            }
        }
        m_stopped = false;
        // Query parameters run after all others have values, in Id order, so each can use any
        // other parameter and the query parameters before it.
        const CallsScope calls(*this);
        for (ReportParameter& p : m_params)
            if (p.kind == ReportParameter::FromQuery && !p.sql.trimmed().isEmpty())
                p.value = parameterQueryValue(p.sql);
    } catch (const ERtfReport& e) {
        // A query the form may not run: the user is told what it tried to read.
        ProgramLog::add(QStringLiteral("Parametry raportu: %1").arg(e.message()));
        // Refusals reach the caller after the print transaction is dropped; other errors end with
        // false and drop it only for a cancelled run.
        rollbackReadOnly();
        throw;
    } catch (const std::exception& e) {
        ProgramLog::add(QStringLiteral("Parametry raportu: %1").arg(QString::fromUtf8(e.what())));
        if (m_stopped)
            rollbackReadOnly();
        return false;
    }
    // Both queries get the definition's texts and every parameter by name, ready for
    // openDefinitionQuery; nothing runs yet.
    for (DataSet* q : {m_master, m_slave}) {
        q->close();
        q->params().clear();
        q->setCommandText(q == m_master ? m_definition.sql : m_definition.sql2);
        for (const ReportParameter& p : std::as_const(m_params))
            q->setParam(p.name, p.value);
    }
    return true;
}

QVariant TReportsData::parameterQueryValue(const QString& sql)
{
    const data::sql::PositionalSql positional = data::sql::toPositional(sql);
    ProgramLog::add(QStringLiteral("Parametr raportu: %1").arg(sql));
    const std::shared_ptr<fb::Statement> st = definitionStatement(sql);
    // Each positional slot gets the value of the parameter with the same name, compared
    // case-insensitively; a name without a parameter stays unbound.
    for (int i = 0; i < positional.names.size(); ++i)
        for (const ReportParameter& p : std::as_const(m_params))
            if (p.name.compare(positional.names.at(i), Qt::CaseInsensitive) == 0)
                st->setParam(i, p.value);
    try {
        st->open();
        // Only the first column of the first row counts; no row gives a null value.
        const QVariant v = st->fetch() ? st->value(0) : QVariant();
        st->close();
        return v;
    } catch (const fb::Error& e) {
        rethrowDefinitionError(e);
    }
}

void TReportsData::openDefinitionQuery(DataSet* query)
{
    query->close();
    const QString text = query->commandText();
    // An empty text leaves the query closed, which onDoFirst reads as a section without rows.
    if (text.trimmed().isEmpty())
        return;
    const data::sql::PositionalSql positional = data::sql::toPositional(text);
    ProgramLog::add(QStringLiteral("%1: %2").arg(query->name(), text));
    const std::shared_ptr<fb::Statement> st = definitionStatement(text);
    for (int i = 0; i < positional.names.size(); ++i) {
        const QString& name = positional.names.at(i);
        QVariant v;
        // For SlaveQuery a slot takes the master's current row field of the same name first; then
        // the name Dzis gives today's date; otherwise the query's own parameter set by
        // PrepareReport is used.
        if (query == m_slave && m_master->isActive() && m_master->findField(name))
            v = m_master->findField(name)->value();
        else if (name.compare(QLatin1String("Dzis"), Qt::CaseInsensitive) == 0)
            v = Clock::today();
        else
            v = query->param(name);
        st->setParam(i, v);
    }
    QList<data::FieldDef> defs;
    QSet<QString> names;
    for (int i = 0; i < st->columnCount(); ++i) {
        const fb::ColumnInfo& c = st->column(i);
        QString name = c.alias.isEmpty() ? c.name : c.alias;
        if (name.isEmpty())
            name = QStringLiteral("Kolumna%1").arg(i + 1);
        QString unique = name;
        // Duplicate column names get _1, _2 and so on, compared case-insensitively, so two NAZWA
        // columns become NAZWA and NAZWA_1; nameless ones become Kolumna1, Kolumna2 by position.
        for (int k = 1; names.contains(unique.toUpper()); ++k)
            unique = QStringLiteral("%1_%2").arg(name).arg(k);
        names.insert(unique.toUpper());
        defs << fieldDefOfColumn(c, unique);
    }
    query->setFieldDefs(defs);
    try {
        st->open();
    } catch (const fb::Error& e) {
        rethrowDefinitionError(e);
    }
    // The loader shares ownership of the statement, keeping it open while the dataset pulls rows;
    // each call appends up to maxRows rows (no limit when negative), leaves null columns unset and
    // returns false once the cursor is exhausted.
    query->setLoader([st, defs](DataSet&, data::RowAppender& out, int maxRows) {
        int n = 0;
        while (maxRows < 0 || n < maxRows) {
            if (!st->fetch())
                return false;
            out.beginRow();
            for (int i = 0; i < defs.size(); ++i)
                if (!st->isNull(i))
                    out.setValue(i, st->value(i));
            out.endRow();
            ++n;
        }
        return true;
    });
    try {
        query->open();
    } catch (const fb::Error& e) {
        query->setLoader({});
        rethrowDefinitionError(e);
    }
    // The loader, and with it this hold on the statement, is released once the dataset is open.
    query->setLoader({});
    m_dane.attachDisplayConventions(query);
}

// ---------------------------------------------------------------------------------------------
// The print

void TReportsData::setCards(int module, const QString& table, const QList<qint64>& ids, bool editorShowing)
{
    m_module = module;
    m_table = table;
    m_ids = ids;
    m_editorShowing = editorShowing;
    // -1 means no card loaded yet; onDoFirst sets 0 when the main section starts.
    m_card = -1;
}

void TReportsData::rememberOpened(DataSet* ds)
{
    // Only datasets that were closed before the print are remembered, so CloseOpenedDatasets
    // leaves open the ones the window already had.
    if (ds && !ds->isActive() && !m_opened.contains(ds))
        m_opened.append(ds);
}

void TReportsData::loadCard(int index)
{
    DataSet* main = m_dane.dataSet(m_table);
    // An index outside the card list is ignored, leaving the previous card loaded.
    if (!main || index < 0 || index >= m_ids.size())
        return;
    rememberOpened(main);
    m_dane.locateAndOpenRecord(main, m_ids.at(index));
}

bool TReportsData::reportProgress(int position, int maximum)
{
    // Once stopped, every later check fails without asking the callback again.
    if (m_stopped)
        return false;
    // A false answer from the progress callback stops the print and aborts the engine.
    if (progress && !progress(position, maximum)) {
        m_stopped = true;
        m_engine->Abort();
        return false;
    }
    return true;
}

QString TReportsData::fillRtf(const QString& templateFile, const QString& outFile)
{
    m_stopped = false;
    m_detailRow.clear();
    // The engine's output name before this run, used by the cleanup below.
    const QString before = m_engine->OutFileName();
    try {
        const CallsScope calls(*this);
        if (m_engine->NamesTranslator().isEmpty())
            loadTranslator();
        // Labels outside any section read the first card, so it is loaded before the engine
        // starts; in the editor the card on screen is used.
        if (!m_editorShowing && !m_ids.isEmpty())
            loadCard(0); // labels outside a section read the first card
        m_engine->setInFileName(templateFile);
        m_engine->setOutFileName(outFile);
        m_engine->Execute(outFile);
    } catch (const std::exception& e) {
        // Nothing half-written stays under the output name (a name of an earlier print is left).
        const QString name = m_engine->OutFileName();
        // The partial output is deleted when an output name was given, or when the engine's name
        // changed during this run.
        if (!name.isEmpty() && (!outFile.isEmpty() || name != before))
            QFile::remove(name);
        const auto* failure = dynamic_cast<const fb::Error*>(&e);
        // A stop or a cancelled statement counts as a cancelled print and returns an empty name;
        // every other error reaches the caller.
        if (m_stopped || (failure && failure->cancelled())) {
            ProgramLog::add(QStringLiteral("Wydruk przerwany: %1").arg(QString::fromUtf8(e.what())));
            rollbackReadOnly();
            return QString();
        }
        throw;
    }
    const QString written = m_engine->OutFileName();
    // The engine can also end without an exception after Abort; the file it wrote is then deleted.
    if (m_engine->Aborted() || m_stopped) {
        // A cancelled print leaves nothing that could pass for the whole document.
        QFile::remove(written);
        rollbackReadOnly();
        return QString();
    }
    return written;
}

namespace {

// A field's value for a worksheet: numbers, dates and times as such; codes shown through a
// handler (partial dates, flags, dictionary references) as the text the user knows.
QVariant sheetValue(const Field* f)
{
    if (f->isNull())
        return QVariant();
    // Integers are written as numbers, except when the name starts with Ind in any case; those
    // give the field's text.
    const bool reference = f->name().startsWith(QLatin1String("Ind"), Qt::CaseInsensitive);
    switch (f->type()) {
    case FieldType::SmallInt:
    case FieldType::Integer:
    case FieldType::BigInt: return reference ? QVariant(f->text()) : QVariant(f->asInteger());
    case FieldType::Float:
    case FieldType::Bcd: return f->asFloat();
    case FieldType::Date: return f->asDate();
    case FieldType::DateTime: return f->asDateTime();
    // Binary fields give empty cells.
    case FieldType::Blob: return QVariant();
    default: return f->text();
    }
}

QStringList columnsOf(const DataSet* ds)
{
    QStringList names;
    for (int i = 0; i < ds->fieldCount(); ++i)
        names << ds->field(i)->name();
    return names;
}

QVariantList rowOf(const DataSet* ds)
{
    QVariantList row;
    for (int i = 0; i < ds->fieldCount(); ++i)
        row << sheetValue(ds->field(i));
    return row;
}

} // namespace

QString TReportsData::fillSpreadsheet(const QString& templateFile, const QString& outFile)
{
    m_stopped = false;
    QString source = templateFile;
    // An .xls template is converted first, and the converted file becomes the source.
    if (QFileInfo(templateFile).suffix().compare(QLatin1String("xls"), Qt::CaseInsensitive) == 0)
        source = XlsxFiller::convertLegacy(templateFile, m_engine->TemporaryDir());
    XlsxFiller filler;
    // One scope covers the whole fill, so cancel() can interrupt every definition query opened
    // below.
    const CallsScope calls(*this);
    try {
        // The definition's queries; the detail rows of every master row, linked by the detail
        // query's first parameter.
        if (!m_master->commandText().trimmed().isEmpty()) {
            openDefinitionQuery(m_master);
            XlsxTable master{QStringLiteral("MasterQuery"), columnsOf(m_master), {}, {}, {}};
            XlsxTable slave{QStringLiteral("SlaveQuery"), {}, {}, QStringLiteral("MasterQuery"), {}};
            const QStringList slaveParams = data::sql::toPositional(m_slave->commandText()).names;
            QString linkParam;
            if (!m_slave->commandText().trimmed().isEmpty() && !slaveParams.isEmpty())
                linkParam = slaveParams.first();
            // The link column is the slave query's first parameter name, upper-cased and wrapped
            // in underscores until no master column has it: a parameter IdOsoby beside a master
            // column IDOSOBY becomes _IDOSOBY_.
            QString link = linkParam.toUpper();
            if (!link.isEmpty()) {
                while (master.columnIndex(link) >= 0)
                    link = u'_' + link + u'_';
                master.columns << link;
                slave.link = link;
            }
            const int total = m_master->recordCount();
            int n = 0;
            for (m_master->first(); !m_master->eof(); m_master->next()) {
                QVariantList row = rowOf(m_master);
                const Field* key = linkParam.isEmpty() ? nullptr : m_master->findField(linkParam);
                // The link value is the master row's field of that name or, without such a field,
                // the slave's own parameter; every detail row read for this master row carries it.
                const QVariant linkValue = key ? key->value() : m_slave->param(linkParam);
                if (!link.isEmpty())
                    row << linkValue;
                master.rows << row;
                if (!m_slave->commandText().trimmed().isEmpty()) {
                    // SlaveQuery is reopened for each master row, so openDefinitionQuery binds
                    // that row's fields.
                    openDefinitionQuery(m_slave);
                    if (slave.columns.isEmpty() && m_slave->isActive()) {
                        slave.columns = columnsOf(m_slave);
                        if (!link.isEmpty())
                            slave.columns << link;
                    }
                    for (m_slave->first(); m_slave->isActive() && !m_slave->eof(); m_slave->next()) {
                        QVariantList detail = rowOf(m_slave);
                        if (!link.isEmpty())
                            detail << linkValue;
                        slave.rows << detail;
                    }
                }
                // Progress is checked once per master row; a stop returns an empty name before the
                // filler writes anything.
                if (!reportProgress(++n, total))
                    return QString();
            }
            filler.addTable(master);
            filler.addTable(slave);
        }
        // The datasets the template names as "v" + dataset: the module's cards one row per card of
        // the print, a card's detail list (the tables its sections walk) refilled for every card and
        // linked to it, any other dataset with all its rows.
        const QSet<QString> used = XlsxFiller::tablesUsed(source);
        DataSet* main = m_table.isEmpty() ? nullptr : m_dane.dataSet(m_table);
        struct Detail {
            DataSet* rows;
            DataSet* set;
            XlsxTable table;
        };
        std::vector<Detail> details;
        for (const QString& name : used) {
            // Only names of the form "v" + dataset count; the module's own dataset is handled
            // below.
            if (name.size() < 2 || !name.startsWith(u'v'))
                continue;
            const QString setName = name.mid(1);
            if (main && setName.compare(main->name(), Qt::CaseInsensitive) == 0)
                continue;
            QString list;
            for (const DetailTable& d : kDetailTables)
                if (d.module == m_module && setName.compare(QLatin1String(d.section), Qt::CaseInsensitive) == 0)
                    list = QString::fromLatin1(d.list);
            DataSet* set = m_dane.dataSet(setName);
            // As in registerDatasets, vUpomnienia reads the Wyroznienia dataset.
            if (!set && setName.compare(QLatin1String("Upomnienia"), Qt::CaseInsensitive) == 0)
                set = m_dane.dataSet(QStringLiteral("Wyroznienia"));
            if (!set)
                continue;
            // Only the cards of the print and their detail lists: a template travels in packages
            // and must not read the users, their rights or any other table whole.
            if (!main || list.isEmpty() || !m_dane.dataSet(list))
                throw ERtfReport(SheetRefusedText.arg(u'v' + set->name()));
            // Each detail table is linked to the module table's sheet, and its rows come from the
            // card's list dataset.
            details.push_back({m_dane.dataSet(list), set, XlsxTable{name, {}, {}, u'v' + main->name(), {}}});
        }
        // The card table is built when the template names it or when any detail table needs it for
        // its link.
        if (main && (used.contains(QStringLiteral("v") + main->name().toLower()) || !details.empty())) {
            XlsxTable cards{QStringLiteral("v") + main->name(), {}, {}, {}, {}};
            // In the editor only the card on screen is written; otherwise each card of the print
            // is loaded in turn.
            const int count = m_editorShowing ? 1 : int(m_ids.size());
            for (int i = 0; i < count; ++i) {
                if (!m_editorShowing)
                    loadCard(i);
                if (main->isActive() && !main->eof()) {
                    if (cards.columns.isEmpty())
                        cards.columns = columnsOf(main);
                    const Field* idField = main->findField(QStringLiteral("Id"));
                    // The card's Id is appended to its row and to every detail row, matching the
                    // link column added below; a table without an Id field gives 0.
                    const qint64 card = idField ? idField->asInteger() : 0;
                    cards.rows << (rowOf(main) << card);
                    for (Detail& d : details) {
                        rememberOpened(d.rows);
                        m_dane.locateAndOpenRecord(d.rows, card);
                        // For each row of the card's detail list, the section record with that
                        // row's Id is located; rows whose record is missing are skipped.
                        for (d.rows->first(); !d.rows->eof(); d.rows->next()) {
                            rememberOpened(d.set);
                            m_dane.locateAndOpenRecord(d.set, d.rows->fieldByName(QStringLiteral("Id"))->asInteger());
                            if (!d.set->isActive() || d.set->eof())
                                continue;
                            if (d.table.columns.isEmpty())
                                d.table.columns = columnsOf(d.set);
                            d.table.rows << (rowOf(d.set) << card);
                        }
                    }
                }
                if (!reportProgress(i + 1, count))
                    return QString();
            }
            // The card's Id links the detail rows to their card, in a column of its own.
            QString link = QStringLiteral("IND");
            auto clashes = [&] {
                if (cards.columnIndex(link) >= 0)
                    return true;
                for (const Detail& d : details)
                    if (d.table.columnIndex(link) >= 0)
                        return true;
                return false;
            };
            // IND is wrapped in underscores until neither the card table nor any detail table has
            // such a column, so it becomes _IND_ when IND is taken.
            while (clashes())
                link = u'_' + link + u'_';
            cards.columns << link;
            filler.addTable(cards);
            for (Detail& d : details) {
                d.table.columns << link;
                d.table.link = link;
                filler.addTable(d.table);
            }
        }
    } catch (const ERtfReport& e) {
        // A refusal says what the template or its query may not read.
        ProgramLog::add(QStringLiteral("Arkusz: %1").arg(e.message()));
        rollbackReadOnly();
        throw;
    } catch (const std::exception& e) {
        ProgramLog::add(QStringLiteral("Arkusz: %1").arg(QString::fromUtf8(e.what())));
        const auto* failure = dynamic_cast<const fb::Error*>(&e);
        if (m_stopped || (failure && failure->cancelled())) {
            rollbackReadOnly();
            return QString();
        }
        // Other failures are logged and replaced by a general message.
        throw ERtfReport(QStringLiteral("Błąd w trakcie generowania raportu"));
    }
    // The last request of the old component only showed a debugging box.
    ProgramLog::add(QStringLiteral("Ostatnie wywołanie!"));
    // The filler stops once cancel() has set m_stopped.
    filler.progress = [this](int, int) { return !m_stopped; };
    // A failed or stopped fill returns an empty name.
    if (!filler.fill(source, outFile))
        return QString();
    return outFile;
}

void TReportsData::CloseOpenedDatasets()
{
    // Datasets being edited are left open, yet the list is cleared for them too.
    for (DataSet* ds : std::as_const(m_opened))
        if (ds->isActive() && !ds->isEditing())
            ds->close();
    m_opened.clear();
    for (DataSet* q : {m_master, m_slave})
        q->close();
    // The print connection is committed and detached last, after the queries reading through it
    // are closed.
    closePrintConnection();
}

DataSet* TReportsData::sourceDataSet(RtfDataSource* ds) const
{
    // Only engine sources that wrap a DataSet give one; others give null.
    auto* source = dynamic_cast<RtfDataSetSource*>(ds);
    return source ? source->dataSet() : nullptr;
}

QString TReportsData::detailListFor(const QString& sectionTable) const
{
    for (const DetailTable& d : kDetailTables)
        if (d.module == m_module && sectionTable == QLatin1String(d.section))
            return QString::fromLatin1(d.list);
    return QString();
}

void TReportsData::onDoFirst(RtfDataSource* ds, TRtfScanInfoItem* info, bool& canContinue)
{
    DataSet* set = sourceDataSet(ds);
    DataSet* main = m_table.isEmpty() ? nullptr : m_dane.dataSet(m_table);
    // The module table's section walks m_ids by index in m_card; the first card is loaded here and
    // progress is counted per card.
    if (set && set == main) {
        m_card = 0;
        // No cards outside the editor means the section prints nothing.
        if (m_ids.isEmpty() && !m_editorShowing) {
            canContinue = false;
            return;
        }
        const int count = m_editorShowing ? 1 : int(m_ids.size());
        if (!reportProgress(1, count)) {
            canContinue = false;
            return;
        }
        if (!m_editorShowing)
            loadCard(0);
        canContinue = !main->isEmpty();
        return;
    }
    const QString list = info ? detailListFor(info->TableName) : QString();
    // In a detail section, the list dataset is opened for the current card's Id, and its first
    // row's Id locates the section record. An empty list or a missing card skips the section.
    if (set && !list.isEmpty()) {
        DataSet* rows = m_dane.dataSet(list);
        const Field* id = main ? main->findField(QStringLiteral("Id")) : nullptr;
        if (!rows || !id || main->isEmpty()) {
            canContinue = false;
            return;
        }
        rememberOpened(rows);
        m_dane.locateAndOpenRecord(rows, id->asInteger());
        rows->first();
        if (rows->eof()) {
            canContinue = false;
            return;
        }
        rememberOpened(set);
        m_dane.locateAndOpenRecord(set, rows->fieldByName(QStringLiteral("Id"))->asInteger());
        return;
    }
    // MasterQuery runs now; the section prints only when it returned rows.
    if (set == m_master) {
        openDefinitionQuery(m_master);
        canContinue = m_master->isActive() && !m_master->eof() && reportProgress(1, m_master->recordCount());
        return;
    }
    if (set == m_slave) {
        // SlaveQuery is reopened each time its section starts, so it reads the master row current
        // at that moment.
        openDefinitionQuery(m_slave);
        canContinue = m_slave->isActive() && !m_slave->eof();
        return;
    }
    // Any other registered dataset is simply rewound to its first record.
    if (ds)
        ds->first();
}

void TReportsData::onDoNext(RtfDataSource* ds, TRtfScanInfoItem* info, bool& canContinue)
{
    // After a stop no section advances, which ends the document.
    if (m_stopped) {
        canContinue = false;
        return;
    }
    DataSet* set = sourceDataSet(ds);
    DataSet* main = m_table.isEmpty() ? nullptr : m_dane.dataSet(m_table);
    if (set && set == main) {
        // In the editor there is one card; otherwise the section ends after the last Id: with
        // three cards m_card goes 0, 1, 2 and the next call ends it.
        if (m_editorShowing || m_card + 1 >= m_ids.size()) {
            canContinue = false;
            return;
        }
        ++m_card;
        if (!reportProgress(m_card + 1, int(m_ids.size()))) {
            canContinue = false;
            return;
        }
        loadCard(m_card);
        return;
    }
    const QString list = info ? detailListFor(info->TableName) : QString();
    if (set && !list.isEmpty()) {
        DataSet* rows = m_dane.dataSet(list);
        if (!rows || !rows->isActive()) {
            canContinue = false;
            return;
        }
        // Advancing the list moves the section to the record of the next row's Id; at the list's
        // end the section dataset is closed.
        rows->next();
        if (rows->eof()) {
            set->close();
            canContinue = false;
            return;
        }
        m_dane.locateAndOpenRecord(set, rows->fieldByName(QStringLiteral("Id"))->asInteger());
        return;
    }
    if (set == m_master) {
        m_master->next();
        // recNo gives the progress through the master rows.
        canContinue = !m_master->eof() && reportProgress(m_master->recNo(), m_master->recordCount());
        return;
    }
    if (!ds) {
        canContinue = false;
        return;
    }
    ds->next();
    canContinue = !ds->eof();
    // A nested section that rewinds the same dataset would never let this one end.
    if (info && info->RecordCounter > ds->recordCount() + 1)
        throw ERtfReport(QStringLiteral("Sekcja raportu powtarza się bez przejścia do kolejnego rekordu."));
}

// ---------------------------------------------------------------------------------------------
// Values

QString TReportsData::formatAmount(qint64 grosze)
{
    // Thousands always grouped ("1 000,25"), as the forms have always shown amounts.
    const QLocale pl(QLocale::Polish);
    // -123456 grosze gives "-1", a group separator, "234", the decimal point and "56"; two
    // decimals are always kept, so 5 gives "0,05".
    const bool negative = grosze < 0;
    const quint64 abs = quint64(negative ? -grosze : grosze);
    const QString digits = QString::number(abs / 100);
    QString whole;
    for (qsizetype i = 0; i < digits.size(); ++i) {
        // A separator goes before each position whose count of remaining digits is a multiple of
        // three: "1234567" gives 1, 234, 567.
        if (i > 0 && (digits.size() - i) % 3 == 0)
            whole += pl.groupSeparator();
        whole += digits.at(i);
    }
    return (negative ? QStringLiteral("-") : QString()) + whole + pl.decimalPoint() +
           QStringLiteral("%1").arg(abs % 100, 2, 10, QLatin1Char('0'));
}

bool TReportsData::parseAmount(const QString& text, qint64& grosze)
{
    QString t = text.trimmed();
    // Plain and non-breaking spaces are removed and a comma is read as the decimal point, so "1
    // 000,25" reads as 100025.
    t.remove(u' ').remove(QChar(0xa0));
    t.replace(u',', u'.');
    if (t.isEmpty())
        return false;
    const bool negative = t.startsWith(u'-');
    if (negative || t.startsWith(u'+'))
        t.remove(0, 1);
    const qsizetype dot = t.indexOf(u'.');
    const QString whole = dot < 0 ? t : t.left(dot);
    QString frac = dot < 0 ? QString() : t.mid(dot + 1);
    // A lone sign or point is rejected, and any character other than a digit fails, including a
    // second point.
    if (whole.isEmpty() && frac.isEmpty())
        return false;
    for (const QChar c : whole + frac)
        if (!c.isDigit())
            return false;
    bool ok = true;
    const qint64 w = whole.isEmpty() ? 0 : whole.toLongLong(&ok);
    if (!ok)
        return false;
    // Round half away from zero at the third decimal.
    const int third = frac.size() > 2 ? frac.at(2).digitValue() : 0;
    frac = (frac + QStringLiteral("00")).left(2);
    // Digits past the third decimal are ignored: "12,345" gives 1200 + 34 + 1 = 1235, and
    // "-12,345" gives -1235.
    qint64 g = w * 100 + frac.toInt() + (third >= 5 ? 1 : 0);
    grosze = negative ? -g : g;
    return true;
}

void TReportsData::onGetFieldValue(const TRtfField& field, const QStringList& params, QString& value)
{
    DataSet* ds = sourceDataSet(field.DataSet);
    const Field* f = ds ? ds->findField(field.FieldName) : nullptr;
    if (!f)
        return;
    const QString format = TRtfReport::paramValue(params, QStringLiteral("Format"));
    bool emptyDate = false;
    // For partial dates, the format "wiek" gives the age on today's date; other formats apply only
    // to complete dates, passed through genitiveMonthNames; an incomplete date keeps the engine's
    // text.
    if (isPartialDateField(f)) {
        const QString stored = f->asString();
        emptyDate = f->isNull() || PartialDate::isBlank(stored);
        if (!emptyDate && !format.isEmpty()) {
            if (format.trimmed().compare(QLatin1String("wiek"), Qt::CaseInsensitive) == 0) {
                const auto age = PartialDate::age(stored, Clock::today());
                value = age ? QString::number(*age) : QString();
            } else if (PartialDate::isComplete(stored)) {
                value = genitiveMonthNames(
                    formatTemplateDateTime(format, QDateTime(PartialDate::toDate(stored), QTime(0, 0))));
            }
        }
    } else if (f->type() == FieldType::Date || f->type() == FieldType::DateTime) {
        emptyDate = f->isNull();
        if (!emptyDate && !format.isEmpty()) {
            // A plain date is taken at midnight before formatting.
            const QDateTime when = f->type() == FieldType::Date ? QDateTime(f->asDate(), QTime(0, 0)) : f->asDateTime();
            if (format.trimmed().compare(QLatin1String("wiek"), Qt::CaseInsensitive) == 0) {
                const auto age = PartialDate::age(PartialDate::fromDate(when.date()), Clock::today());
                value = age ? QString::number(*age) : QString();
            } else {
                value = genitiveMonthNames(formatTemplateDateTime(format, when));
            }
        }
    }
    // For an empty date, PustaData replaces the text when given, even with an empty value;
    // otherwise text that reads as a blank partial date or contains an underscore is cleared.
    if (emptyDate) {
        const QString empty = TRtfReport::paramValue(params, QStringLiteral("PustaData"));
        if (!empty.isNull())
            value = empty;
        else if (PartialDate::isBlank(PartialDate::toStored(value)) || value.contains(u'_'))
            value = QString();
    }
    // Prefiks and Sufiks are added only to non-blank text, joined by spaces and trimmed, so "5"
    // with suffix "lat" gives "5 lat"; blank text takes Pusty instead when given.
    if (!value.trimmed().isEmpty()) {
        const QString prefix = TRtfReport::paramValue(params, QStringLiteral("Prefiks"));
        const QString suffix = TRtfReport::paramValue(params, QStringLiteral("Sufiks"));
        if (!prefix.isEmpty() || !suffix.isEmpty())
            value = (prefix + u' ' + value + u' ' + suffix).trimmed();
    } else {
        const QString empty = TRtfReport::paramValue(params, QStringLiteral("Pusty"));
        if (!empty.isNull())
            value = empty;
    }
    // Every printed money field adds to both sums, keyed by table label and field name, in grosze:
    // 12.34 adds 1234. Suma reads m_sums and Suma folio m_sumsLocal.
    if (f->type() == FieldType::Bcd && !f->isNull()) {
        const qint64 grosze = qRound64(f->asFloat() * 100.0);
        const QString key = field.TableName + u'.' + f->name();
        m_sums[key] += grosze;
        m_sumsLocal[key] += grosze;
    }
}

QString TReportsData::fieldTextOfLabel(const QString& label, Field** fieldOut)
{
    const TRtfField field = m_engine->FindLabelField(label.trimmed());
    // In a page header, a card's field that cannot stand for the whole document prints as empty.
    if (m_engine->InPageHeader() && !headerFieldFilled(field.DataSet)) {
        if (fieldOut)
            *fieldOut = nullptr;
        return QString();
    }
    DataSet* ds = sourceDataSet(field.DataSet);
    Field* f = ds ? ds->findField(field.FieldName) : nullptr;
    if (fieldOut)
        *fieldOut = f;
    // Past the last record, or when the source has no such DataSet field, the engine's own source
    // gives the text.
    if (!f || ds->eof())
        return field.DataSet ? field.DataSet->fieldText(field.FieldName) : QString();
    return f->text();
}

QString TReportsData::parameterText(const QString& name)
{
    for (const ReportParameter& p : std::as_const(m_params)) {
        if (p.name.compare(name, Qt::CaseInsensitive) != 0)
            continue;
        // A dictionary parameter prints its chosen text, held in the derived "<name> słownie"
        // parameter, rather than its Id.
        if (p.kind == ReportParameter::Dictionary && !p.derived) {
            for (const ReportParameter& q : std::as_const(m_params))
                if (q.derived && q.name.compare(p.name + QStringLiteral(" słownie"), Qt::CaseInsensitive) == 0)
                    return q.value.toString();
        }
        if (p.value.typeId() == QMetaType::QDate)
            return p.value.toDate().toString(QStringLiteral("dd-MM-yyyy"));
        // Doubles use the Polish decimal comma without group separators, with two decimals for
        // Money and the shortest form otherwise, so 1234.5 gives "1234,50" or "1234,5".
        if (p.value.typeId() == QMetaType::Double)
            return QLocale(QLocale::Polish)
                .toString(p.value.toDouble(), 'f',
                          p.kind == ReportParameter::Money ? 2 : QLocale::FloatingPointShortest)
                .remove(QLocale(QLocale::Polish).groupSeparator());
        return p.value.toString();
    }
    // Names that are not parameters are asked once through askValue and cached by lower-case name;
    // a refused or missing question caches an empty answer.
    if (const auto it = m_answers.constFind(name.toLower()); it != m_answers.constEnd())
        return *it;
    QString answer;
    if (askValue && !askValue(name, answer))
        answer.clear();
    m_answers.insert(name.toLower(), answer);
    return answer;
}

QString TReportsData::referenceValue(const QString& label)
{
    // A label "Table.Field.Target" is followed through Field only when "Table.Field.[]" translates
    // to a table name, as generateNamesTranslation writes for fields that refer to another table.
    const QStringList parts = label.split(u'.');
    if (parts.size() != 3)
        return QString();
    const QString refKey = parts[0] + u'.' + parts[1] + QStringLiteral(".[]");
    const QString refTable = m_engine->TranslateName(refKey);
    if (refTable == refKey || refTable.isEmpty())
        return QString();
    Field* f = nullptr;
    fieldTextOfLabel(parts[0] + u'.' + parts[1], &f);
    if (!f || f->dataSet()->eof())
        return QString();
    // The field's value is the target record's Id; zero or below means no reference.
    const qint64 id = f->asInteger();
    if (id <= 0)
        return QString();
    DataSet* target = m_dane.dataSet(refTable);
    if (!target)
        return QString();
    rememberOpened(target);
    m_dane.locateAndOpenRecord(target, id);
    const Field* idField = target->findField(QStringLiteral("Id"));
    // The located record must carry that Id, otherwise the text would come from another record.
    if (!idField || target->eof() || idField->asInteger() != id)
        return QString();
    // The third part is then read as a field of the target table's label, through the engine.
    const QString second = m_engine->TranslateTableName(refTable) + u'.' + parts[2];
    const TRtfField field = m_engine->FindLabelField(second);
    if (!field.isValid())
        return QString();
    return m_engine->GetFieldText(second, {});
}

void TReportsData::onUnknownLabel(const QString& rawName, const QStringList& params, QString& result)
{
    const QString name = rawName;
    auto shared = [this](const char* key) {
        return m_settings ? m_settings->readShared(QString::fromLatin1(key), QString()).toString() : QString();
    };
    const QString pole = TRtfReport::paramValue(params, QStringLiteral("Pole"));
    // In a page header, a Pole-based label that reads a card's field prints empty under the same
    // rule as fieldTextOfLabel; sums are exempt.
    if (m_engine->InPageHeader() && !pole.isEmpty() && name != u"Suma" && name != u"Suma folio" &&
        !headerFieldFilled(m_engine->FindLabelField(pole.trimmed()).DataSet)) {
        result.clear(); // reads a card's field: see headerFieldFilled()
        return;
    }
    // The organisation's name and address come from the shared settings; without settings they are
    // empty.
    if (name == u"Nazwa") {
        result = shared("Nazwa");
    } else if (name == u"Organizacja") {
        result = shared("Organizacja");
    } else if (name == QStringLiteral("Miejscowość")) {
        result = shared("Miejscowosc");
    } else if (name == u"Adres 1") {
        result = shared("Adres1");
    } else if (name == u"Adres 2") {
        result = shared("Adres2");
    } else if (name == u"Kod kreskowy") {
        // A failure to encode the field's text gives an empty result instead of stopping the
        // print.
        try {
            result = m_engine->BarcodeCode(fieldTextOfLabel(pole));
        } catch (const std::exception&) {
            result.clear();
        }
    } else if (name == u"Grafika") {
        QString path = fieldTextOfLabel(pole).trimmed();
        // A blank path leaves the result unchanged.
        if (path.isEmpty())
            return;
        // Paths starting with ".\" or "./" resolve under the program folder, as template paths do.
        if (path.startsWith(QLatin1String(".\\")) || path.startsWith(QLatin1String("./")))
            path = Paths::programDir() + path.mid(2).replace(u'\\', u'/');
        QString scale = TRtfReport::paramValue(params, QStringLiteral("Skala"));
        scale.remove(u'%');
        bool ok = false;
        // Skala accepts a trailing % and means 100 percent when unreadable; Szerokość and Wysokość
        // are millimetres, 0 when unreadable.
        int percent = scale.trimmed().toInt(&ok);
        if (!ok)
            percent = 100;
        result =
            m_engine->PictureCode(path, millimetres(TRtfReport::paramValue(params, QStringLiteral("Szerokość"))),
                                  percent, millimetres(TRtfReport::paramValue(params, QStringLiteral("Wysokość"))));
    } else if (name == u"Spacje") {
        Field* f = nullptr;
        const QString text = fieldTextOfLabel(pole, &f);
        // The count comes from the numeric field itself, or else from its text; it is clamped to
        // 0..MaxRepeat, and each unit gives three spaces, so 4 gives 12.
        const qint64 n =
            f && !f->dataSet()->eof() && data::isNumericType(f->type()) ? f->asInteger() : text.trimmed().toLongLong();
        result = QString(3 * int(std::clamp<qint64>(n, 0, MaxRepeat)), u' ');
    } else if (name == QStringLiteral("Odstęp")) {
        const TRtfScanInfoItem* frame = m_engine->CurrentScan();
        if (!frame)
            return;
        // The record's position within its group, from 1: with GroupSize 3 the fifth record is
        // number 2; without groups it is the plain counter.
        const int n = frame->GroupSize > 0 ? (frame->RecordCounter - 1) % frame->GroupSize + 1 : frame->RecordCounter;
        bool ok = false;
        const int wanted = TRtfReport::paramValue(params, QStringLiteral("Rekord")).trimmed().toInt(&ok);
        // Only the record numbered Rekord gets line breaks: Ilość carriage returns, at least one.
        if (ok && wanted == n)
            result = QString(qMax(1, boundedCount(TRtfReport::paramValue(params, QStringLiteral("Ilość")), 1)), u'\r');
    } else if (name == u"Forma") {
        try {
            // The first word of the field decides: it is looked up in Imiona, and with no word the
            // male text is used; any error gives an empty result.
            const QString first = fieldTextOfLabel(pole).trimmed().section(u' ', 0, 0);
            QVariant stored;
            if (!first.isEmpty())
                stored = m_dane.scalarValue(QStringLiteral("SELECT IndPlec FROM Imiona WHERE Nazwa = ?"), {first},
                                            data::TDane::TransactionKind::LkpTransaction);
            const bool male = first.isEmpty() || data::isMaleFirstName(first, stored);
            result = TRtfReport::paramValue(params, male ? QStringLiteral("Męska") : QStringLiteral("Żeńska"));
        } catch (const std::exception&) {
            result.clear();
        }
    } else if (name == u"Suma" || name == u"Suma folio") {
        QHash<QString, qint64>& sums = name == u"Suma" ? m_sums : m_sumsLocal;
        QString key = pole.trimmed();
        // The key is matched case-insensitively to a collected sum; an unknown key prints zero.
        for (auto it = sums.cbegin(); it != sums.cend(); ++it)
            if (it.key().compare(key, Qt::CaseInsensitive) == 0)
                key = it.key();
        result = formatAmount(sums.value(key));
        const QString reset = TRtfReport::paramValue(params, QStringLiteral("Resetuj"));
        qint64 to = 0;
        // Resetuj sets the sum after printing it; an unparsable value leaves the sum as it is.
        if (!reset.isNull() && parseAmount(reset, to))
            sums[key] = to;
    } else if (name.startsWith(u'?')) {
        // "?Name" prints a parameter or asks for a value.
        result = parameterText(name.mid(1).trimmed());
    } else if (name.count(u'.') == 2) {
        try {
            result = referenceValue(name);
        } catch (const std::exception&) {
            result.clear();
        }
    }
}

} // namespace valdrin::reports
