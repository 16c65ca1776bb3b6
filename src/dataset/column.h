#pragma once
#include "dataset/fielddef.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>
#include <vector>

class QCollator;

namespace valdrin::data::detail {

// One column of a dataset's rows, stored by type: integers, dates and times as qint64, numbers as
// double, texts as entries in one byte pool, blobs as QByteArray. A text entry is its UTF-8 length
// (7 bits a byte) followed by its UTF-8 bytes, so a row costs 8 bytes per number/date cell and
// 4 bytes plus about one byte per character per text cell, instead of a QVariant per cell.
class Column {
public:
    explicit Column(FieldType type);

    enum class Storage : quint8 { Int, Real, Text, Bytes };
    Storage storage() const { return m_storage; }
    FieldType type() const { return m_type; }

    void clear();
    void reserve(size_t rows);
    size_t size() const { return m_null.size(); }
    void appendNull();

    bool isNull(int row) const { return m_null[size_t(row)]; }
    // Values are expected already converted to the field's type (Field::coerce).
    QVariant get(int row) const;
    void set(int row, const QVariant& value);
    void setNull(int row);
    void setInt(int row, qint64 v);
    void setReal(int row, double v);
    void setText(int row, QStringView v);
    void setBytes(int row, const QByteArray& v);

    qint64 intAt(int row) const { return m_int[size_t(row)]; }
    double realAt(int row) const { return m_real[size_t(row)]; }
    QString textAt(int row) const;
    const QByteArray& bytesAt(int row) const { return m_bytes[size_t(row)]; }

    // <0, 0, >0; null sorts before any value.
    int compare(int a, int b, const QCollator& collator) const;

    size_t memoryBytes() const;
    // Gives back spare capacity once no more rows are coming.
    void squeeze();

    // Encodings of the date/time types in the integer store.
    static qint64 encodeDateTime(const QDateTime& dt);
    static QDateTime decodeDateTime(qint64 v);

private:
    // The UTF-8 bytes of a non-null text cell.
    QByteArrayView textBytes(int row) const;
    size_t entrySize(int row) const; // bytes of a non-null cell's pool entry
    void compactPool();

    FieldType m_type;
    Storage m_storage;
    std::vector<bool> m_null;
    std::vector<qint64> m_int;
    std::vector<double> m_real;
    std::vector<quint32> m_offset; // text: pool offset of the cell's entry
    std::vector<char> m_pool;
    size_t m_garbage = 0; // pool bytes no longer referenced
    std::vector<QByteArray> m_bytes;
};

} // namespace valdrin::data::detail
