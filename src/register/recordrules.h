#pragma once
#include <QDate>
#include <QString>

// Small record-level rules of the register: identification numbers, modules of record types,
// dwelling numbers.
namespace valdrin::data {

// Two-digit record-type code of a table: "01" Osoby, "02" DomyZakonne, "03" Wspolnoty, "04" Rodziny, else "00".
QString recordTypeCode(const QString& table);
// Type code followed by the Id padded to six digits (longer Ids are kept whole).
QString idn(const QString& table, qint64 id);

struct ParsedIdn {
    int type = 0;
    qint64 id = 0;
    bool valid() const { return type != 0; }
};
// Exactly eight digits, first "0", second not "0", last six not all "0"; anything else gives 0 and 0.
ParsedIdn parseIdn(const QString& text);

struct RecordModule {
    int module = 0;
    QString action;
};
// 1 → 13 ActOsoby, 2 → 11 ActDomyZakonne, 3 → 12 ActWspolnoty, 4 → 14 ActRodziny.
RecordModule moduleOfRecordType(int type);

// House "/" flat stored as two 10-character cells whose numbers sort numerically.
QString storeDwellingNumber(const QString& text);
QString showDwellingNumber(const QString& stored);

} // namespace valdrin::data
