#pragma once
#include "dataset/dataset.h"
#include "register/conflictresolver.h"
#include "register/mainquery.h"
#include "register/sqlgen.h"
#include "fb/attachment.h"

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QStringList>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>

namespace valdrin::fb {
class Transaction;
class Statement;
} // namespace valdrin::fb

namespace valdrin::data {

class LookupService;

// Raised by a post (or a delete) whose change was not written. The box was shown already; nothing
// of the change reached the database. What the dataset holds afterwards depends on the reason:
// - Failed: a statement error (a lock held by another workstation, a constraint, a lost
//   connection). The row is back in Edit (Insert) state with the values the user posted, marked
//   modified, so posting again retries the save; a refused delete brings the row back. An Id the
//   generator drew for a new row is cleared, so the next post draws a fresh one.
// - Aborted: another user changed the row and the user chose "Przerwij": the other user's values
//   are kept; the dataset was reloaded from the database and is in Edit state on them (unmodified).
// - Deleted: another user deleted the row; the dataset is closed (an edit() of an empty dataset
//   would insert a new record instead). A card on it has nothing left to save and closes.
// Never commit after it without a successful post: TDane::commit refuses while a dataset of the
// record transaction holds unwritten changes.
class PostNotApplied : public AbortOperation {
public:
    enum class Reason { Failed, Aborted, Deleted };
    explicit PostNotApplied(Reason reason = Reason::Failed)
        : m_reason(reason)
    {
    }
    Reason reason() const { return m_reason; }
    const char* what() const noexcept override { return "change not written"; }

private:
    Reason m_reason;
};

// TDane::commit refused: a dataset of the record transaction still holds changes that were not
// written. Nothing was committed; message() names the dataset.
class CommitRefused : public DataSetError {
public:
    using DataSetError::DataSetError;
};

// A database file whose on-disk structure the engine does not open (made by an older server): what
// the administrator does to bring it over. %1 the file, %2 the engine's own text.
inline const QString OldFileFormatText = QStringLiteral(
    "Plik bazy danych \"%1\" został zapisany przez starszą wersję serwera Firebird (inny format zapisu "
    "na dysku - ODS) i ten serwer nie może go otworzyć.\r"
    "Aby przenieść bazę, na komputerze ze starym serwerem Firebird wykonaj jej kopię programem gbak tego "
    "serwera, np.:\r    gbak -b -user SYSDBA -password HASŁO baza.gdb baza.fbk\r"
    "a następnie odtwórz tę kopię tutaj, np.:\r    gbak -c -user SYSDBA -password HASŁO baza.fbk baza.gdb\r"
    "(albo poleceniem Valdrin --restore baza.fbk baza.gdb).\r"
    "Komunikat serwera: %2");

// The database refused by the after-connect check (wrong signature, newer version). The box was
// shown; the program ends.
class DatabaseRejected : public std::runtime_error {
public:
    explicit DatabaseRejected(const QString& message)
        : std::runtime_error(message.toStdString())
        , m_message(message)
    {
    }
    const QString& message() const { return m_message; }

private:
    QString m_message;
};

// Texts of dictionary entries for the display conventions; the lookup service implements it.
class LookupTextSource {
public:
    virtual ~LookupTextSource() = default;
    // True when a dictionary slot names this table with type code 0 or 1.
    virtual bool servesTable(const QString& table) const = 0;
    virtual QString textOf(const QString& table, qint64 id) = 0;
};

// The main data module: the connection, its two transactions, one client dataset per table, the
// queries and detail lists, the write protocol and the display conventions. One instance serves
// the program; tests make several (one per workstation).
class TDane : public QObject {
    Q_OBJECT
public:
    enum class TransactionKind { Transaction, LkpTransaction };

    explicit TDane(QObject* parent = nullptr);
    ~TDane() override;

    // The program's instance (the first one made, unless set).
    static TDane* instance();
    static void setInstance(TDane* dane);

    // ---- connection
    // Parameters for the next connection: database.inf in the program directory with its
    // defaults, else the defaults (program directory + "KV_VALDRIN_2.GDB", SYSDBA).
    fb::ConnectionParams connectionParams() const;
    // Use these instead of database.inf (tools, tests).
    void setConnectionParams(const fb::ConnectionParams& params);
    void clearConnectionParams();

    // Connects and runs the after-connect steps; in check mode also the session number, the purge
    // of old Operacje rows, the signature and version check (DatabaseRejected), the schema upgrade
    // hook, the start of both transactions and the dictionary hook.
    void connect(bool checkMode = false);
    void disconnect();
    bool isConnected() const;
    // Lets go of the database file inside a check-mode connection (the schema rebuild puts a new
    // file in its place) and opens it again without the after-connect steps.
    void releaseFile();
    void reattach();
    bool checkMode() const { return m_checkMode; }
    qint64 sessionNumber() const { return m_session; }
    int reconcileErrorCount() const { return m_reconcileErrors; }

    fb::Attachment& database();
    fb::Transaction& transaction();
    fb::Transaction& lkpTransaction();
    fb::Transaction& transactionOf(const DataSet* ds);
    TransactionKind transactionKindOf(const DataSet* ds) const;
    // Commit (retaining) of the record transaction, as a card's OK does. Throws CommitRefused
    // (and commits nothing) while a dataset of that transaction has a modified edit buffer or a
    // pending change that was not written.
    void commit(bool retaining = true);
    // Rollback (retaining); unwritten changes of the record transaction's datasets are reverted.
    void rollback(bool retaining = true);
    // The first dataset of the record transaction holding unwritten changes; nullptr when none.
    DataSet* datasetWithUnwrittenChanges() const;

    // Runs in check mode after the signature check (the schema upgrade).
    std::function<void(TDane&)> schemaUpgrade;
    // Runs at the end of a check-mode connection (dictionary definitions of the lookup service).
    std::function<void(TDane&)> loadDictionaries;
    // Who decides when a write meets another workstation's change (the window's boxes); without one
    // a record changed elsewhere keeps the other's values and this change is dropped.
    void setConflictResolver(ConflictResolver* resolver) { m_resolver = resolver; }
    ConflictResolver* conflictResolver() const { return m_resolver; }
    // The reconcile dialog; without one the error is shown in a box and the change stays pending.
    std::function<ReconcileAction(DataSet&, Change&, const QString&)> reconcileDialog;

    // ---- current user (audit stamps, user names)
    int currentUser() const { return m_user; }
    void setCurrentUser(int id) { m_user = id; }

    // ---- components
    DataSet* dataSet(const QString& name) const; // case-insensitive; nullptr when absent
    QList<DataSet*> dataSets() const;
    DataSet* query() const { return m_query; }
    DataSet* clientQuery() const { return m_clientQuery; }
    DataSet* query2() const { return m_query2; }
    DataSet* clientQuery2() const { return m_clientQuery2; }
    DataSet* querySimon() const { return m_querySimon; }
    DataSet* tempQuery() const { return m_tempQuery; }
    DataSet* tempQuerySlave() const { return m_tempQuerySlave; }
    // Field name → dictionary table lines ("IndMiejscowosc=Miejscowosci") for the main query.
    QStringList& lookupStr() { return m_lookupStr; }
    bool isClientDataSet(const DataSet* ds) const;

    // ---- statements
    // Logs, closes, sets the text; unless doNotOpen opens a SELECT or executes anything else
    // (client datasets only open SELECTs).
    void execSqlQuery(DataSet* component, const QString& sql, bool doNotOpen = false);
    // First column of the first row (0 for none). Values bind to "?" placeholders.
    qint64 scalarQuery(const QString& sql, const QVariantList& params = {});
    QVariant scalarValue(const QString& sql, const QVariantList& params = {},
                         TransactionKind kind = TransactionKind::Transaction);
    // Runs one statement with bound values and logs it the way the log shows statements.
    qint64 execute(const sql::Statement& statement, TransactionKind kind);
    // Runs a whole procedure text (SkryptSQL).
    void executeScript(const QString& text);
    // Loads one record, always reading it again from the database (a rolled-back card must not
    // come back). True when the record is there and current.
    bool locateAndOpenRecord(DataSet* ds, qint64 id, bool rewrite = false);
    // Opens a record for a card to edit: re-reads it and puts the dataset in Edit state. When the
    // record is gone (deleted on another workstation) it says so, removes the row from the main
    // query's grid, leaves the dataset empty and returns false: the caller opens no card.
    bool openRecordForEdit(DataSet* ds, qint64 id, bool rewrite = true);
    static QString addIdCondition(const QString& text, qint64 id) { return sql::addIdCondition(text, id); }
    QString tableOf(const DataSet* ds) const;

    // ---- modules
    QString moduleTable(int module);
    QString moduleName(int module);
    int moduleNumber(const QString& table);
    static QString moduleKey(const QString& table) { return QStringLiteral("Mod") + table; }

    // ---- main query
    // The where part carries its bound values through the opening, the packets, the new-row
    // fetch and the one-row refresh.
    void setMainQuery(const QString& select, const QString& from, const SqlCondition& where, const QString& order);
    void setForcedWhere(const SqlCondition& where) { m_main.forcedWhere = where; }
    const MainQuery& mainQuery() const { return m_main; }
    void openMainQuery(bool doNotOpen = false);
    qint64 highestLoadedId() const { return m_maxId; }
    void setSuppressAppend(bool on) { m_suppressAppend = on; }
    // Fetches the rows added or changed since the last refresh and merges them by Id: rows with
    // an Id above the highest loaded one, and rows whose modification stamp is at or after the
    // previous refresh less a margin (an Id drawn early but committed late is not missed). With
    // `full`, and at least every few minutes, it also reconciles the rows loaded with the rows
    // the query returns now: rows deleted elsewhere leave, rows missed for any reason come in.
    // False after an error (box shown).
    bool appendNewRows(bool full = false);
    // Fetches the current row again; a row that no longer qualifies is removed when `deleteMissing`
    // is set, and the flag is inverted. False after an error (box shown, flag cleared).
    bool refreshCurrentRow(bool& deleteMissing);

    // ---- display conventions and handlers
    void attachDisplayConventions(DataSet* ds);
    void detachDisplayConventions(DataSet* ds);
    GetTextHandler getTextHandler(const QString& name);
    SetTextHandler setTextHandler(const QString& name);
    void setLookupTextSource(LookupTextSource* source) { m_lookup = source; }
    // The lookup-table service over this module's dictionary datasets (the default text source).
    LookupService& lookup() { return *m_lookupService; }

    // ---- values and names
    QString valueAsSqlLiteral(const Field* field) const;
    void tableDump(QStringList& out, DataSet* ds, const QString& table);
    QString userName(qint64 id);
    QString houseName(qint64 id);
    QString personName(qint64 id);
    void setControlsEnabled(bool on);
    bool changedSince(const DataSet* ds, const QDateTime& when) const;
    void stampChange(const DataSet* ds);

    // ---- file-valued columns
    // Local path of a stored value: the cached copy of a "//PLIKI:" reference (empty when the
    // row is gone), or the path with ".\" resolved.
    QString fileOf(const QString& stored);
    // The value to store for a typed path (see the write rules); throws DataSetError for a path
    // that does not exist.
    // The file goes into a new Pliki row in the owner's transaction (copy on write); the row it
    // replaces is deleted when the owner's change is written, so a rollback undoes both.
    QString storeFile(const QString& currentStored, const QString& typedPath, const DataSet* owner = nullptr);
    // Osoby.Foto, Osoby.Podpis, Raporty.Plik (and the print-form list's Plik).
    static bool isFileColumn(const QString& table, const QString& column);
    static QString fileReference(const QString& extension, qint64 id);
    static bool parseFileReference(const QString& text, QString* extension, qint64* id);
    QString cachePath(qint64 id, const QString& extension) const;

    // Logged and thrown: a lost connection closes it.
    void handleConnectionLoss(const std::exception& e);

    // ---- generators
    // Moves the table's generator up to the table's highest Id when it is below (logged); the
    // move is by GEN_ID, whose meaning does not depend on the server version. True when moved.
    bool repairGenerator(const QString& table);
    // Every table's generator at least its MAX(Id); run at every check-mode connection.
    void checkGenerators();

signals:
    void connected();
    void disconnected();
    // The table panel stops its timer and shows "Proszę czekać..." / restarts it.
    void mainQueryAboutToOpen();
    void mainQueryOpened();

private:
    struct Component;
    DataSet* makeDataSet(const QString& name, TransactionKind kind, bool client);
    void buildTables();
    void buildLists();
    void wireWriteHandlers(DataSet* ds);
    bool loadRows(DataSet& ds, RowAppender& out, int maxRows);
    void prepareOpen(DataSet& ds);
    // A SELECT of the record transaction with its values bound, opened.
    std::unique_ptr<fb::Statement> openBound(const sql::Statement& s);
    void afterConnect();
    void checkSignature();

    // write protocol
    void onAfterInsert(DataSet& ds);
    void onBeforePost(DataSet& ds);
    void onAfterPost(DataSet& ds);
    UpdateResult onUpdateRecord(DataSet& ds, Change& change);
    ReconcileAction onReconcileError(DataSet& ds, Change& change, const QString& error);
    QList<sql::Column> changeColumns(DataSet& ds, const Change& change) const;
    void logDictionaryChange(DataSet& ds, const Change& change);
    void dropFileCache(qint64 id);
    void releaseReplacedFiles(DataSet& ds, const Change& change, TransactionKind kind);
    void recoverUnwritten(DataSet& ds);
    void mergeRow(fb::Statement& st, int idColumn);
    qint64 nextId(const QString& table);

    std::unique_ptr<fb::Attachment> m_db;
    std::unique_ptr<fb::Transaction> m_tr;
    std::unique_ptr<fb::Transaction> m_lkp;
    std::optional<fb::ConnectionParams> m_params;
    bool m_checkMode = false;
    bool m_checking = false;
    qint64 m_session = 0;
    int m_reconcileErrors = 0;
    int m_user = 0;

    std::vector<DataSet*> m_sets; // owned through QObject parentage
    std::map<const DataSet*, std::unique_ptr<Component>> m_components;
    QHash<const DataSet*, TransactionKind> m_kind;
    QHash<const DataSet*, bool> m_client;
    QHash<const DataSet*, QDateTime> m_stamps;
    DataSet* m_query = nullptr;
    DataSet* m_clientQuery = nullptr;
    DataSet* m_query2 = nullptr;
    DataSet* m_clientQuery2 = nullptr;
    DataSet* m_querySimon = nullptr;
    DataSet* m_tempQuery = nullptr;
    DataSet* m_tempQuerySlave = nullptr;
    QStringList m_lookupStr;
    LookupTextSource* m_lookup = nullptr;
    std::unique_ptr<LookupService> m_lookupService;
    std::unique_ptr<LookupTextSource> m_lookupText;

    MainQuery m_main;
    qint64 m_maxId = 0;
    QDateTime m_lastRefresh;   // start of the last load or refresh of ClientQuery
    QDateTime m_lastReconcile; // last time the loaded Ids were compared with the query
    bool m_suppressAppend = false;
    bool m_postFailed = false;
    enum class Conflict { None, Deleted, Aborted };
    Conflict m_conflict = Conflict::None;
    ConflictResolver* m_resolver = nullptr;
    void tellDeleted() const;
    QHash<const DataSet*, qint64> m_drawnId; // Id the generator drew for the row being posted
    bool m_freshIdNeeded = false;            // an insert hit a key violation with a drawn Id
    int m_freshIdRetries = 0;
    QSet<qint64> m_newFiles; // Pliki rows written in the open record transaction
    bool m_controlsOff = false;

    QHash<qint64, QString> m_userNames;
};

} // namespace valdrin::data
