#pragma once
#include "dataset/fielddef.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QTime>
#include <functional>

namespace valdrin::data {

class Field;

// Text handlers replace the default conversion between a field's value and its text.
// GetText receives the field (read its value() — inside a grid it is positioned on the painted row)
// and whether the text is for display (true) or for editing (false).
using GetTextHandler = std::function<QString(const Field& field, bool displayText)>;
// SetText stores the typed text into the field (usually through setValue/setAsString).
using SetTextHandler = std::function<void(Field& field, const QString& text)>;
using FieldEvent = std::function<void(Field& field)>;

// Runtime field of one dataset. Reads the value of the current row (or the row a DataSet::RowScope
// points at); writes go to the edit buffer and need the dataset in Edit or Insert state
// (calculated fields: only inside onCalcFields). Null is distinct from an empty string.
// Conversion errors and writes in the wrong state throw DataSetError.
class Field {
public:
    Field(DataSet* dataSet, int index, const FieldDef& def);

    DataSet* dataSet() const { return m_dataSet; }
    int index() const { return m_index; }
    const FieldDef& def() const { return m_def; }
    const QString& name() const { return m_def.name; }
    FieldType type() const { return m_def.type; }
    FieldKind kind() const { return m_def.kind; }
    int size() const { return m_def.size; }
    bool isDataField() const { return m_def.kind == FieldKind::Data; }

    // Presentation and behaviour, changeable at run time (grid columns, conventions).
    QString displayLabel() const { return m_def.label(); }
    void setDisplayLabel(const QString& label);
    QString displayFormat() const { return m_def.displayFormat; }
    void setDisplayFormat(const QString& format);
    QString lookupResultField() const { return m_def.lookupResultField; }
    void setLookupResultField(const QString& name) { m_def.lookupResultField = name; }
    bool isRequired() const { return m_def.required; }
    void setRequired(bool on) { m_def.required = on; }
    bool isReadOnly() const { return m_def.readOnly; }
    void setReadOnly(bool on);
    bool isVisible() const { return m_def.visible; }
    void setVisible(bool on);
    int displayWidth() const;
    void setDisplayWidth(int chars);
    Qt::Alignment alignment() const; // explicit alignment, else numbers right, the rest left
    void setAlignment(Qt::Alignment a);
    ProviderFlags providerFlags() const { return m_def.providerFlags; }
    void setProviderFlags(ProviderFlags f) { m_def.providerFlags = f; }
    int tag() const { return m_def.tag; }
    void setTag(int tag) { m_def.tag = tag; }
    QVariant defaultValue() const { return m_def.defaultValue; }

    // Value of the current row: int (SmallInt, Integer), qlonglong (BigInt), double (Float, Bcd),
    // QDate, QTime, QDateTime, QString (text types), QByteArray (Blob); invalid QVariant = null.
    QVariant value() const;
    // Value the row had when loaded or last applied (before pending changes); null for new rows.
    QVariant oldValue() const;
    bool isNull() const { return !value().isValid(); }

    QString asString() const; // null → ""
    qint64 asInteger() const; // null → 0
    double asFloat() const;   // null → 0
    bool asBoolean() const;   // "T"/"1"/"Y" (any case) or non-zero number
    QDate asDate() const;
    QTime asTime() const;
    QDateTime asDateTime() const;
    QByteArray asBytes() const;

    void setValue(const QVariant& v); // converted to the field's type; invalid QVariant = null
    void clear() { setValue(QVariant()); }
    void setAsString(const QString& s) { setValue(s); }
    void setAsInteger(qint64 v) { setValue(QVariant::fromValue(v)); }
    void setAsFloat(double v) { setValue(v); }
    void setAsBoolean(bool v);
    void setAsDate(const QDate& d) { setValue(d); }
    void setAsDateTime(const QDateTime& d) { setValue(d); }
    void setAsTime(const QTime& t) { setValue(t); }

    // Text for showing / for editing: the get-text handler when attached, else the default form
    // (Polish conventions: "dd.MM.yyyy", decimal comma, displayFormat when set).
    QString displayText() const;
    QString text() const;
    // Stores typed text: the set-text handler when attached, else parsed by type ("" = null for
    // non-text types). Bad text throws DataSetError with a message for the user.
    void setText(const QString& text);

    void setOnGetText(GetTextHandler h) { m_getText = std::move(h); }
    void setOnSetText(SetTextHandler h) { m_setText = std::move(h); }
    bool hasGetText() const { return bool(m_getText); }
    bool hasSetText() const { return bool(m_setText); }
    void clearTextHandlers()
    {
        m_getText = {};
        m_setText = {};
    }

    // onValidate runs before a new value is stored (throw to refuse it); onChange after.
    FieldEvent onValidate;
    FieldEvent onChange;

    // Default conversions, usable by text handlers that only adjust the default.
    QString defaultText(const QVariant& value, bool displayText) const;
    QVariant parseText(const QString& text) const;
    // The value converted to this field's type; throws DataSetError when it does not convert.
    QVariant coerce(const QVariant& v) const;

private:
    DataSet* m_dataSet;
    int m_index;
    FieldDef m_def;
    GetTextHandler m_getText;
    SetTextHandler m_setText;
};

} // namespace valdrin::data
