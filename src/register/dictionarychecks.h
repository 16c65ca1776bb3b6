#pragma once
#include <QString>

namespace valdrin::data {

class TDane;

// The database-side checks of the dictionary editor. Every value is a bound parameter: the names
// compared are what users type, and the LIKE comparison the dictionaries have always used is kept
// with its wildcards escaped, so "ala%" never matches "Ala_ma".
class DictionaryChecks {
public:
    explicit DictionaryChecks(TDane& dane)
        : m_dane(dane)
    {
    }

    // A LIKE pattern matching exactly `text`: '\', '%' and '_' escaped with '\'.
    static QString likeLiteral(const QString& text);

    // Id of another entry of `table` whose `field` equals `text` ignoring case, -1 when none.
    // Throws std::invalid_argument for a table or field name that is not a plain identifier.
    qint64 nameCollision(const QString& table, const QString& field, const QString& text, qint64 id);
    // The same for the symbol of a chancery signature (Sygnatury.Symbol).
    qint64 symbolCollision(const QString& symbol, qint64 id);

    // How many values of the register's reference columns point at entry `id` of dictionary
    // `table` (a record holding it in two columns counts twice).
    qint64 referenceCount(const QString& table, qint64 id);

private:
    qint64 collision(const QString& table, const QString& field, const QString& text, qint64 id);

    TDane& m_dane;
};

} // namespace valdrin::data
