#pragma once
#include "dataset/dataset.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

namespace valdrin::fb {
class Attachment;
class Transaction;
} // namespace valdrin::fb

namespace valdrin::data {

class Field;
class Permissions;

// Raised by the lookup service for a request it cannot serve; message() is for the user.
class LookupError : public std::runtime_error {
public:
    explicit LookupError(const QString& message)
        : std::runtime_error(message.toStdString())
        , m_message(message)
    {
    }
    const QString& message() const { return m_message; }

private:
    QString m_message;
};

// One slot of the dictionary catalogue (row of `Slowniki` with the slot's number as Id).
struct DictionaryInfo {
    QString name;
    QString table;
    int typeCode = 0;
    bool readOnly = false;
    QString hiddenFields;
    QString capitalisedFields;
    QString comment;
    bool isEmpty() const { return table.isEmpty(); }
};

// What the dictionary editor is asked to do when an entry is offered for adding.
struct DictionaryAddRequest {
    int slot = -1;
    DictionaryInfo info;
    DataSet* dataSet = nullptr;
    int typeCode = 0; // 0 for codes above 100
    QString text;     // offered as the new entry's text when trimmed non-empty and not present
};
struct DictionaryAddResult {
    bool confirmed = false;
    QString text; // the display text of the entry the user stored or chose
};
using DictionaryEditor = std::function<DictionaryAddResult(const DictionaryAddRequest&)>;

// The lookup-table service of the data module: one cached text list per dictionary dataset,
// the list operations of the dictionary combo box, look-ups by name and by id, adding entries,
// and the dictionary catalogue in 100 slots.
//
// Datasets come from the data module: a dataset is a lookup table when its Tag (the index of the
// shown and searched field) is positive and its name is a table of the connected database.
// Entries are added through the dataset (insert + post), so the data module's write protocol
// stores them and records them in its change log.
class LookupService {
public:
    static constexpr int SlotCount = 100;
    enum Operation { FindId = 0, OfferAdd = 1, List = 2, Stamp = 3, TextOfId = 4 };

    using DatabaseAccess = std::function<fb::Attachment&()>;
    using TransactionAccess = std::function<fb::Transaction&()>;
    using DataSetsAccess = std::function<QList<DataSet*>()>;

    // The connection and the dictionary transaction are asked for at each use, so the service may
    // outlive a connection.
    LookupService(DatabaseAccess database, TransactionAccess lkpTransaction, DataSetsAccess dataSets);
    LookupService(fb::Attachment& database, fb::Transaction& lkpTransaction, QList<DataSet*> dataSets);

    // Adding through the combo boxes needs the dictionary right of this user; without a
    // permissions object nothing may be added interactively.
    void setPermissions(const Permissions* permissions) { m_permissions = permissions; }
    // The dictionary editor that adds or picks an entry. Without one the user is asked to confirm
    // adding the typed text as it stands.
    void setDictionaryEditor(DictionaryEditor editor) { m_editor = std::move(editor); }

    // ---- catalogue
    // Refills the slots from `Slowniki` (rows with Id 0..99). On failure logs and keeps the slots.
    void loadDictionaryInfo();
    const DictionaryInfo& dictionary(int slot) const; // an empty one outside 0..99
    // Slot of the catalogue entry for a table with a type code, -1 when none.
    int slotOf(const QString& table, int typeCode) const;
    // A slot names this table with type code 0 or 1 (the display conventions ask it).
    bool servesTable(const QString& table) const;

    // ---- list operations of the combo box
    // Throws LookupError for a table that is not a lookup table; every failure is logged.
    void processListEvent(const QString& table, int operation, int& param, QString& str);
    // The same for a control's list event: logs the request and the answer under the control's
    // name, and a failure with the request before it is re-raised.
    void processControlListEvent(const QString& controlName, const QString& table, int operation, int& param,
                                 QString& str);

    // ---- look-ups for the rest of the program
    // Id of a name in a catalogue slot; -1 for an empty name, a slot outside 0..99 or no entry.
    // When missing and asked for, adds it: silently (a plain insert), or through the editor.
    int idOfName(int slot, const QString& name, bool addIfMissing = false, bool silently = false);
    // Stored value for a text of a reference field: an inline list's position, a dictionary id,
    // -1 when nothing matches or the field has no list.
    int valueOfText(const Field& field, const QString& text);
    // Text of a stored value of a reference field; empty for a negative value.
    QString textOfValue(const Field& field, qint64 value);
    QString textOfId(const QString& table, qint64 id);
    // "Name=edit text" of every field of the row with this Id, in field order; empty when none.
    QStringList record(const QString& table, qint64 id);
    QString recordValue(const QString& table, qint64 id, const QString& fieldName);
    // Cached list of a slot's table with the slot's type code.
    QString listText(int slot);
    // Current change stamp of a table (operation 3).
    int stamp(const QString& table);

    bool isLookupTable(const QString& table);
    DataSet* lookupDataSet(const QString& table);
    // Forget the registry; it is rebuilt on the next request. Stamps keep growing across resets.
    void reset();

private:
    struct Entry {
        QString table;
        DataSet* dataSet = nullptr;
        QStringList list;
        int displayIndex = 0;
        int filterCode = 0;
        int loads = 0;
        bool loaded = false;
        QHash<qint64, int> rowOfId; // view position of each Id at the last load; checked before use
    };

    void ensureRegistry();
    int indexOf(const QString& table);
    int requireIndex(const QString& table);
    void load(int index, int filterCode, bool force = false);
    Field* displayField(const Entry& e) const;
    int findId(Entry& e, const QString& text, int typeFilter);
    QString textOf(Entry& e, qint64 id);
    int offerAdd(int index, int param, QString& str);
    DictionaryAddResult runEditor(int slot, Entry& e, int typeCode, const QString& text);
    // Inserts an entry with derived columns; returns the stored display text.
    QString insertEntry(Entry& e, const QString& text, int typeCode);
    bool mayAdd() const;

    DatabaseAccess m_database;
    TransactionAccess m_lkp;
    DataSetsAccess m_dataSets;
    const Permissions* m_permissions = nullptr;
    DictionaryEditor m_editor;

    std::array<DictionaryInfo, SlotCount> m_slots;
    std::vector<std::shared_ptr<Entry>> m_entries; // shared: callbacks may reset the registry
    bool m_registryBuilt = false;
    QHash<QString, int> m_stamps; // upper-cased table → reload counter; survives reset
};

} // namespace valdrin::data
