#pragma once
#include "dataset/field.h"

#include <QCollator>
#include <QList>
#include <QObject>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <memory>
#include <stdexcept>
#include <unordered_map>
#include <vector>

namespace valdrin::data {

namespace detail {
class Column;
}

// Error raised by datasets and fields; message() is the Polish text for the user.
class DataSetError : public std::runtime_error {
public:
    explicit DataSetError(const QString& message)
        : std::runtime_error(message.toStdString())
        , m_message(message)
    {
    }
    const QString& message() const { return m_message; }

private:
    QString m_message;
};

// Thrown by a Before* handler to cancel the operation silently (nothing to show to the user).
class AbortOperation : public std::exception {
public:
    const char* what() const noexcept override { return "operation aborted"; }
};

// Names a row independently of sort, filter and later inserts; invalid after close/reopen or
// when the row was deleted.
struct Bookmark {
    qint32 row = -1;
    quint32 generation = 0;
    bool isNull() const { return row < 0; }
    friend bool operator==(const Bookmark&, const Bookmark&) = default;
};

// One pending change, as handed to beforeUpdateRecord / onReconcileError.
struct Change {
    enum Kind : quint8 { Insert, Modify, Delete };
    Kind kind = Modify;
    Bookmark bookmark;
    QVariantList oldValues; // values of every field when first loaded/applied (empty for Insert)
    QVariantList newValues; // current values of every field (empty for Delete); a reconcile handler
                            // may change them and answer Correct
    // A field whose new value differs from the old (every field of an insert, none of a delete).
    bool isChanged(int field) const;
};

enum class UpdateResult : quint8 {
    Applied, // written to the database: merged out of the change log
    Failed,  // reported to onReconcileError; stays pending unless the reconcile action says otherwise
    Skipped, // not written, no error: stays pending
};

enum class ReconcileAction : quint8 {
    Skip,    // leave the change pending, go on with the next
    Abort,   // leave it pending and stop applying
    Merge,   // forget the change as if it had been applied
    Correct, // take the handler's Change::newValues into the row; stays pending for the next apply
    Cancel,  // revert the row to its old values (remove an insert, restore a delete)
    Refresh, // as Cancel; the caller reloads the row from the database
};

enum class DataSetState : quint8 { Inactive, Browse, Edit, Insert };

struct SortKey {
    int field = 0;
    bool descending = false;
    bool caseInsensitive = false;
};

enum class LocateOption : quint8 { CaseInsensitive = 0x1, PartialKey = 0x2 };
Q_DECLARE_FLAGS(LocateOptions, LocateOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(LocateOptions)

// Fills a dataset fast: one row at a time, cells set by field index, no events, no change log.
class RowAppender {
public:
    void beginRow(); // appends a row of nulls
    void setNull(int field);
    void setValue(int field, const QVariant& v); // converted like Field::setValue
    void setInteger(int field, qint64 v);        // integer, date (julian day) types: use setValue
    void setFloat(int field, double v);
    void setString(int field, QStringView v); // text types
    void setBytes(int field, const QByteArray& v);
    void endRow();
    int rowsAppended() const { return m_count; }

private:
    friend class DataSet;
    explicit RowAppender(DataSet* ds)
        : m_ds(ds)
    {
    }
    DataSet* m_ds;
    int m_row = -1;
    int m_count = 0;
};

class DataSet;
using DataSetEvent = std::function<void(DataSet&)>;

// Handlers the program hangs on a dataset. One shared handler can be assigned to every dataset:
// each receives the dataset it runs for. An exception thrown by a before* handler (or onNewRecord)
// cancels the operation and leaves the dataset as it was; the exception reaches the caller.
struct DataSetEvents {
    DataSetEvent beforeOpen, afterOpen, beforeClose, afterClose;
    DataSetEvent beforeInsert, afterInsert, beforeEdit, afterEdit;
    DataSetEvent beforePost, afterPost, beforeCancel, afterCancel;
    DataSetEvent beforeDelete, afterDelete, beforeScroll, afterScroll;
    DataSetEvent beforeRefresh, afterRefresh;
    DataSetEvent onNewRecord;  // Insert state, new row's defaults set
    DataSetEvent onCalcFields; // set calculated/lookup fields of the current row
    // Writes one pending change (applyUpdates). A thrown exception counts as Failed with its text.
    std::function<UpdateResult(DataSet&, Change&)> beforeUpdateRecord;
    // Decides about one failed change; without a handler failed changes are skipped.
    std::function<ReconcileAction(DataSet&, Change&, const QString& error)> onReconcileError;
};

// Feeds rows when the dataset opens, refreshes or fetches the next packet: append up to maxRows
// rows (-1 = all) and return true when more remain.
using RowLoader = std::function<bool(DataSet&, RowAppender&, int maxRows)>;
using RowFilter = std::function<bool(DataSet&)>;

struct Param {
    QString name;
    QVariant value;
};

// In-memory client dataset: field definitions, rows (compact, column-wise), change log, cursor,
// states, index, filter, bookmarks and events. Not thread-safe; lives on the UI thread.
//
// Rows are addressed three ways: the cursor (recNo 1..recordCount, in index/filter order), the view
// position (recNo - 1, used by the model) and bookmarks (stable).
class DataSet : public QObject {
    Q_OBJECT
public:
    explicit DataSet(QObject* parent = nullptr);
    ~DataSet() override;

    // ---- identity and settings
    QString name() const { return objectName(); }
    void setName(const QString& name) { setObjectName(name); }
    QString commandText() const { return m_commandText; }
    void setCommandText(const QString& sql) { m_commandText = sql; }
    int tag() const { return m_tag; }
    void setTag(int tag) { m_tag = tag; }
    bool isReadOnly() const { return m_readOnly; }
    void setReadOnly(bool on);
    bool logChanges() const { return m_logChanges; }
    void setLogChanges(bool on) { m_logChanges = on; }

    // Named parameters (e.g. "Ind"), read by the loader. Names compare case-insensitively.
    QList<Param>& params() { return m_params; }
    bool hasParam(const QString& name) const;
    QVariant param(const QString& name) const;                 // invalid when absent
    void setParam(const QString& name, const QVariant& value); // adds when absent

    DataSetEvents& events() { return m_events; }

    // ---- fields (definitions can change only while Inactive)
    void setFieldDefs(const QList<FieldDef>& defs);
    void addFieldDef(const FieldDef& def);
    QList<FieldDef> fieldDefs() const;
    int fieldCount() const { return int(m_fields.size()); }
    Field* field(int index) const { return m_fields.at(size_t(index)).get(); }
    Field* findField(const QString& name) const;   // case-insensitive; nullptr when absent
    Field* fieldByName(const QString& name) const; // throws DataSetError when absent
    int fieldIndex(const QString& name) const;     // -1 when absent
    QVariantList fieldValues() const;              // all fields of the current row

    // ---- open / close / loading
    void setLoader(RowLoader loader) { m_loader = std::move(loader); }
    void setPacketRecords(int n) { m_packetRecords = n; } // -1 = everything at open
    int packetRecords() const { return m_packetRecords; }
    void open();  // beforeOpen, loader (first packet), Browse on the first row, afterOpen, afterScroll
    void close(); // beforeClose, drops rows, edits and the change log, afterClose
    void setActive(bool on) { on ? open() : close(); }
    bool isActive() const { return m_state != DataSetState::Inactive; }
    bool hasMoreRows() const { return m_moreRows; }
    int fetchMore(); // next packet through the loader; returns rows added
    void fetchAll();
    // Reloads all rows through the loader (refused while changes are pending), keeping the cursor
    // on the same position when possible. beforeRefresh/afterRefresh around it.
    void refresh();
    // Appends rows without events or change log (bulk loading, tests). Cheap: no per-cell objects.
    void loadRows(const std::function<void(RowAppender&)>& fill);

    // ---- state machine
    DataSetState state() const { return m_state; }
    bool isEditing() const { return m_state == DataSetState::Edit || m_state == DataSetState::Insert; }
    bool isModified() const { return m_modified; } // a field was set since edit/insert
    // Insert state with a field set, or Edit state whose buffer differs from the stored row.
    bool hasUnpostedChanges() const;
    bool canModify() const { return isActive() && !m_readOnly; }
    void append(); // new row at the end
    void insert(); // new row before the current one
    void edit();   // on an empty dataset this inserts
    void post();   // required fields, beforePost, store, change log, afterPost
    void cancel();
    void deleteRecord(); // in Insert state the same as cancel
    // Convenience: append + set values by field position + post.
    void appendRecord(const QVariantList& values);
    // Writes back control contents (field links) without posting; post() does it first.
    void updateRecord();

    // ---- cursor (moving from a modified row posts it first, like every browse operation)
    void first();
    void last();
    void next();
    void prior();
    int moveBy(int distance); // returns the distance actually moved
    bool bof() const { return m_bof; }
    bool eof() const { return m_eof; }
    bool isEmpty() const { return m_view.empty(); }
    int recordCount() const { return int(m_view.size()); }
    int recNo() const; // 1-based position; 0 when empty or inserting
    void setRecNo(int recNo);

    // ---- bookmarks
    Bookmark bookmark() const;                   // null when empty or inserting
    bool bookmarkValid(const Bookmark& b) const; // row exists (maybe hidden by the filter)
    bool gotoBookmark(const Bookmark& b);        // false when the row is gone or filtered out
    int viewPosition(const Bookmark& b) const;   // -1 when not visible
    Bookmark bookmarkAt(int viewPos) const;

    // ---- searching
    // Moves to the first row (in index order) matching; fields separated by ';'.
    bool locate(const QString& fields, const QVariantList& values, LocateOptions options = {});
    bool locate(const QString& field, const QVariant& value, LocateOptions options = {})
    {
        return locate(field, QVariantList{value}, options);
    }
    // Value(s) of resultFields (';'-separated: a QVariantList) of the first matching row, without
    // moving; invalid QVariant when none.
    QVariant lookup(const QString& keyFields, const QVariantList& keyValues, const QString& resultFields) const;
    // View position of the first matching row, -1 when none.
    int findRow(const QString& fields, const QVariantList& values, LocateOptions options = {}) const;

    // ---- filter
    void setFilter(RowFilter filter); // predicate reading fields of the row it is called for
    void setFiltered(bool on);
    bool isFiltered() const { return m_filtered; }

    // ---- index: stable order by several fields; keeps the current row
    void setSort(const QList<SortKey>& keys);
    QList<SortKey> sort() const { return m_sort; }
    // "Nazwisko;Imie" (ascending); a field may end with " DESC". Empty clears the index.
    void setIndexFieldNames(const QString& names);
    QString indexFieldNames() const;
    QCollator& collator() { return m_collator; } // Polish by default

    // ---- change log
    int changeCount() const { return int(m_log.size()); }
    QList<Change> changes() const; // in the order they were made
    bool hasChange(const Bookmark& b) const;
    // Hands each pending change to beforeUpdateRecord; returns the number of failures. Stops after
    // more than maxErrors failures (-1: never). A pending edit is posted first.
    int applyUpdates(int maxErrors = -1);
    void mergeChangeLog(); // accept all changes as the new original values
    void cancelUpdates();  // revert all changes (also cancels a pending edit)
    void revertRecord();   // revert the change of the current row
    // Reverts the pending change of one row, wherever the cursor is; false when it has none.
    bool revertChange(const Bookmark& row);
    // Takes a posted but unwritten change back into the edit buffer, as if the post had not
    // happened: the stored row returns to its old values (a pending insert leaves the rows), the
    // cursor goes to the row and the dataset is in Edit (Insert) state holding the values that
    // were posted, marked modified. No before/after handlers run. False (nothing changed) when the
    // row has no pending insert or modification, or the dataset is editing already.
    bool resumeEdit(const Bookmark& row);

    // ---- notifications
    void disableControls();
    void enableControls(); // last one re-shows everything that changed meanwhile
    bool controlsDisabled() const { return m_disableCount > 0; }

    // ---- values by row without moving (models, exporters)
    // While a RowScope lives, fields read the given row; no scroll events happen.
    class RowScope {
    public:
        RowScope(const DataSet& ds, int viewPos);
        ~RowScope();
        RowScope(const RowScope&) = delete;
        RowScope& operator=(const RowScope&) = delete;

    private:
        friend class DataSet;
        RowScope(const DataSet& ds, int physicalRow, bool);
        const DataSet& m_ds;
        int m_saved;
        int m_savedPos;
    };
    QVariant valueAt(int viewPos, int field) const;
    QString displayTextAt(int viewPos, int field) const;

    // Bytes used by the row storage (benchmarks, diagnostics).
    size_t storageBytes() const;

signals:
    void stateChanged();
    void currentChanged(int viewPos);                // cursor moved (or the current row was replaced)
    void fieldChanged(int field);                    // a value of the edited row changed
    void rowChanged(int viewPos);                    // stored values of one row changed
    void rowsAboutToBeInserted(int first, int last); // view positions
    void rowsInserted(int first, int last);
    void rowsAboutToBeRemoved(int first, int last);
    void rowsRemoved(int first, int last);
    void rowsAboutToBeReordered();                      // same rows, new view positions
    void rowsReordered(const QList<int>& newPositions); // old view position → new one
    void aboutToReset();                                // rows, order or columns change wholesale
    void resetDone();
    void fieldsChanged();         // a field's label/visibility/alignment changed
    void updateRecordRequested(); // field links: write back pending control text

private:
    friend class Field;
    friend class RowAppender;
    struct LogEntry {
        Change::Kind kind;
        QVariantList oldValues;
        quint64 seq;
    };
    static constexpr int kInsertRow = -2;

    void checkActive() const;
    void checkCanModify() const;
    void checkBrowseMode(); // posts a modified edit, cancels an unmodified one
    int currentRow() const; // physical row under the cursor, -1 none
    int activeRow() const;  // physical row fields read
    QVariant storedValue(int row, int field) const;
    QVariant readField(int field) const;
    QVariant readOldField(int field) const;
    void writeField(int field, const QVariant& v);
    QVariant calcValue(int field) const;
    void computeCalc() const;
    void notifyFieldsChanged();
    QVariantList rowValues(int row) const;
    void storeRow(int row, const QVariantList& values);
    int appendPhysicalRow();
    void clearStorage();
    void squeezeStorage(); // gives back spare capacity once the last packet is in
    void buildView(int keepRow);
    bool rowPasses(int row) const;
    bool rowLess(int a, int b) const;
    int sortedPosition(int row) const;
    int placeRowInView(int row); // -1 when the filter hides it
    void removeFromView(int pos);
    void repositionRow(int row);
    int viewIndexOf(int row) const;
    void ensureNatPos() const;
    void naturalAppend(int row);
    void incorporateNewRows(int firstPhysical);
    template <typename F> void notify(F&& f)
    {
        if (m_disableCount == 0)
            f();
        else
            m_pendingReset = true;
    }
    void moveCursorTo(int pos, bool bofFlag, bool eofFlag);
    void setCursorSilently(int pos);
    void setState(DataSetState s);
    void startNew(bool appendMode);
    void fire(const DataSetEvent& e)
    {
        if (e)
            e(*this);
    }
    int loadPacket(int maxRows);
    bool matches(int row, const std::vector<int>& fields, const QVariantList& values, LocateOptions o) const;
    std::vector<int> parseFieldList(const QString& fields) const;
    void logModify(int row, const QVariantList& oldValues);
    void logInsert(int row);
    void logDelete(int row, const QVariantList& currentValues);
    void revertRow(int row, bool updateView);
    Change makeChange(int row, const LogEntry& e) const;
    void emitCurrent();
    void invalidateCalc() const { m_calcValid = false; }

    // definitions
    std::vector<std::unique_ptr<Field>> m_fields;
    std::vector<int> m_columnOf; // field → column, -1 for calculated/lookup
    std::vector<std::unique_ptr<detail::Column>> m_columns;
    // rows
    std::vector<bool> m_deleted;       // physical rows removed (kept for undo)
    std::vector<int> m_natural;        // physical rows in natural order
    std::vector<int> m_view;           // visible rows in index order
    mutable std::vector<int> m_natPos; // physical row → position in m_natural
    mutable bool m_natPosValid = false;
    int m_cursor = -1; // view position
    bool m_bof = true;
    bool m_eof = true;
    quint32 m_generation = 1;
    // editing
    DataSetState m_state = DataSetState::Inactive;
    int m_editRow = -1; // physical row in Edit, kInsertRow in Insert
    QVariantList m_buffer;
    int m_insertAnchor = -1; // natural anchor row of a pending insert
    bool m_insertAppend = false;
    bool m_modified = false;
    // calculated fields, for the row in m_calcRow
    mutable QVariantList m_calc;
    mutable int m_calcRow = -1;
    mutable bool m_calcValid = false;
    mutable bool m_inCalc = false;
    mutable int m_scopeRow = -1; // RowScope override
    mutable int m_scopePos = -1;
    // change log, by physical row
    std::unordered_map<int, LogEntry> m_log;
    quint64 m_seq = 0;
    bool m_logChanges = true;
    // order and filter
    QList<SortKey> m_sort;
    QCollator m_collator;
    QCollator m_collatorCi;
    RowFilter m_filter;
    bool m_filtered = false;
    // loading
    RowLoader m_loader;
    int m_packetRecords = -1;
    bool m_moreRows = false;
    // misc
    DataSetEvents m_events;
    QList<Param> m_params;
    QString m_commandText;
    int m_tag = 0;
    bool m_readOnly = false;
    int m_disableCount = 0;
    bool m_pendingReset = false;
};

} // namespace valdrin::data

Q_DECLARE_METATYPE(valdrin::data::Bookmark)
