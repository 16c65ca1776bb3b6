// The rows a new database holds: signature and version, modules, the dictionary catalogue,
// addressing profiles, shared font values, vehicle insurance kinds and the program's object
// and column catalogue.
#include "schema/schema.h"

#include <QHash>

#include <algorithm>

namespace valdrin::schema {

namespace {

// Q_ASSERT only checks in debug builds. A release build accepts mismatched lists, and
// insertStatement() and the key look-ups then pair names with the wrong values.
FixedRow row(const QString& table, const QStringList& columns, const QVariantList& values)
{
    Q_ASSERT(columns.size() == values.size());
    return FixedRow{table, columns, values};
}

// Turns a C string into a bound value. A null pointer gives a null QVariant that still has the
// QString type, so the parameter is written as NULL. An empty string stays an empty string:
// text("") is "", while text(nullptr) is NULL.
QVariant text(const char* s)
{
    return s ? QVariant(QString::fromUtf8(s)) : QVariant(QMetaType(QMetaType::QString));
}

// One Moduly row. fixedRowVersion() and fixedRowsAt() act on id; the other fields go into Nazwa,
// Akcja, Tabela and Grupa through text().
struct Module {
    int id;
    const char* name;
    const char* action;
    const char* table; // null: the module has no main table
    const char* group;
};

// Ids 22 and 23 are special-cased: fixedRowVersion() dates them to versions 4 and 6, and
// fixedRowsAt() rewrites the action and table of 22 for versions before 6.
const Module kModules[] = {
    {11, "Domy zakonne", "ActDomyZakonne", "DomyZakonne", "Zgromadzenie"},
    {12, "Wspólnoty", "ActWspolnoty", "DomyWspolnoty", "Zgromadzenie"},
    {13, "Osoby", "ActOsoby", "Osoby", "Zgromadzenie"},
    {14, "Rodziny", "ActRodziny", "Rodziny", "Zgromadzenie"},
    {21, "Formularze wydruków", "ActRaporty", "Raporty", "Dodatki"},
    {22, "Książka kancelaryjna", "ActKsiazkaKancelaryjna2", "KsiazkaKancelaryjna2", "Zgromadzenie"},
    {23, "Stara książka kancelaryjna", "ActKsiazkaKancelaryjna", "KsiazkaKancelaryjna", "Zgromadzenie"},
    {51, "Narzędzia administracyjne", "ActAdministracja", nullptr, "Dodatki"},
    {61, "Wykazy", "ActWykazy", nullptr, "Dodatki"},
};

// One Slowniki row. fixedRowVersion() looks up `table` and takes that table's `since` as the row's
// version. `capitalised` is a semicolon-separated field list; a null pointer is stored as an empty
// string, not NULL.
struct Dictionary {
    int slot;
    const char* name;
    const char* table;
    const char* capitalised; // fields whose first letter is forced to upper case
};

// Slots 11 and 13 (deaneries, metropolises) are not offered as dictionaries; 22-24 are free.
const Dictionary kDictionaries[] = {
    {1, "Imiona", "Imiona", "Nazwa;NazwaDopelniacz"},
    {2, "Zwroty", "Zwroty", nullptr},
    {3, "Tytuły", "Tytuly", nullptr},
    {4, "Tytuły naukowe", "TytulyNaukowe", nullptr},
    {5, "Tytuły honorowe", "TytulyHonorowe", nullptr},
    {6, "Miejscowości", "Miejscowosci", "Nazwa;NazwaMiejscownik"},
    {7, "Kody pocztowe", "KodyPocztowe", nullptr},
    {8, "Powiaty", "Powiaty", nullptr},
    {9, "Województwa", "Wojewodztwa", nullptr},
    {10, "Gminy", "Gminy", nullptr},
    {12, "Funkcje", "Funkcje", nullptr},
    {14, "Diecezje", "Diecezje", nullptr},
    {15, "Kierunki studiów", "StudiaKierunki", nullptr},
    {16, "Dziedziny studiów", "StudiaDziedziny", nullptr},
    {17, "Miejsca pracy", "MiejscaPracy", nullptr},
    {18, "Miejsca pochówku", "MiejscaPochowku", nullptr},
    {19, "Przyczyny zgonu", "PrzyczynyZgonu", nullptr},
    {20, "Stopnie pokrewieństwa", "StopniePokrew", nullptr},
    {21, "Stanowiska pracy", "StanowiskaPracy", nullptr},
    {25, "Statusy zakonne", "StatusyZakonne", nullptr},
    {26, "Szkoły", "Szkoly", nullptr},
    {27, "Umowy zatrudnienia", "UmowyZatrudnienia", nullptr},
    {28, "Uczelnie", "Uczelnie", nullptr},
    {29, "Organy wydające", "OrganyWydajace", nullptr},
    {30, "Zawody", "Zawody", nullptr},
    {31, "Obywatelstwa", "Obywatelstwa", nullptr},
    {32, "Kraje", "Kraje", "Nazwa"},
    {33, "Prowincje", "Prowincje", nullptr},
    {34, "Predykaty", "Predykaty", nullptr},
    {35, "Wikariaty misyjne", "Wikariaty", nullptr},
    {36, "Kategorie domów zakonnych", "KategorieDomow", nullptr},
    {37, "Wspólnoty", "Wspolnoty", nullptr},
    {38, "Statusy społeczne", "StatusySpoleczne", nullptr},
    {39, "Stopnie wojskowe", "StopnieWojskowe", nullptr},
    {40, "Typy szkoleń", "SzkoleniaTyp", nullptr},
    {41, "Narodowości", "Narodowosc", nullptr},
    {42, "Specjalizacje", "Specjalizacja", nullptr},
    {43, "Rodzaje ubezpieczeń", "UbezpRodzaj", nullptr},
    {44, "Cecha indywidualna 1", "CechaSlo1", nullptr},
    {45, "Cecha indywidualna 2", "CechaSlo2", nullptr},
    {46, "Cecha indywidualna 3", "CechaSlo3", nullptr},
    {47, "Sygnatury", "Sygnatury", nullptr},
    {48, "Status rozwiązania sprawy", "StatusRozwiazania", nullptr},
    {49, "Rodzaj sprawy", "RodzajSprawy", nullptr},
    {50, "Instytucje", "Instytucje", nullptr},
    {51, "Rodzaje ubezpieczeń pojazdów", "UbezpPojRodzaje", nullptr},
    {52, "Formy własności", "FormyWlasnosci", nullptr},
    {53, "Rodzaje dokumentów tożsamości", "RodzajeDokTozsamosci", nullptr},
    {54, "Wydziały", "Wydzialy", nullptr},
    {55, "Temat sprawy", "TematSprawy", nullptr},
};

// Addressing profile: the line cells 1A..5B hold literal text or a column in brackets.
struct Profile {
    // Stored as Adresowanie.Id. fixedRowVersion() dates ids up to 9 to version 4, id 11 to version
    // 5, and any other id to version 6.
    int id;
    const char* table;
    const char* name;
    // Cells in the order 1A 1B 1C 2A 2B 2C 3A 3B 4A 4B 5A 5B; null: no value.
    const char* cells[12];
};

// In the cells, a null pointer becomes NULL and "" becomes an empty string, so profiles 2 and 4
// store an empty value in one cell where other profiles store NULL.
const Profile kProfiles[] = {
    {1,
     "DomyZakonne",
     "Adres domu zakonnego",
     {nullptr, nullptr, nullptr, "[Nazwa]", nullptr, nullptr, "[Adres1]", nullptr, "[Adres2]", nullptr, "[IndKraj]",
      nullptr}},
    {2,
     "Osoby",
     "Adres osoby",
     {"[Pelnytytul]", nullptr, nullptr, "", "[Imiona]", "[Nazwisko]", "[Adres1]", nullptr, "[Adres2]", nullptr,
      "[IndKraj]", nullptr}},
    {3,
     "DomyWspolnoty",
     "Adres wspólnoty",
     {nullptr, nullptr, nullptr, "[IndWspolnota]", nullptr, nullptr, "[Adres1]", nullptr, "[Adres2]", nullptr,
      "[IndKraj]", nullptr}},
    {4,
     "Osoby",
     "Adres członka rodziny",
     {"Sz.P.", nullptr, nullptr, "[RodzinaAdresat]", "", nullptr, "[Adres1]", nullptr, "[Adres2]", nullptr, "[IndKraj]",
      nullptr}},
    {5,
     "Osoby",
     "Adres tymczasowy",
     {"[Pelnytytul]", nullptr, nullptr, "[Imiona]", "[Nazwisko]", nullptr, "[TymczAdres1]", nullptr, "[TymczAdres2]",
      nullptr, "[IndTymczKraj]", nullptr}},
    {6,
     "Osoby",
     "Adres parafii chrztu",
     {nullptr, nullptr, nullptr, "[ChrzestParafia]", nullptr, nullptr, "[ChrzestParafiaAdres1]", nullptr,
      "[ChrzestParafiaAdres2]", nullptr, nullptr, nullptr}},
    {7,
     "Rodziny",
     "Adres członka rodziny",
     {"Sz.P.", nullptr, nullptr, "[IndImie]", "[Nazwisko]", nullptr, "[Adres1]", nullptr, "[Adres2]", nullptr,
      "[IndKraj]", nullptr}},
    {8,
     "KsiazkaKancelaryjna",
     "Adres korespondencji przychodzącej",
     {nullptr, nullptr, nullptr, "[OdKogo]", nullptr, nullptr, "[Adres1Od]", nullptr, "[Adres2Od]", nullptr,
      "[IndKrajOd]", nullptr}},
    {9,
     "KsiazkaKancelaryjna",
     "Adres korespondencji wychodzącej lub odpowiedzi",
     {nullptr, nullptr, nullptr, "[DoKogo]", nullptr, nullptr, "[Adres1Do]", nullptr, "[Adres2Do]", nullptr,
      "[IndKrajDo]", nullptr}},
    {11,
     "Osoby",
     "Adres zamieszkania",
     {"[Pelnytytul]", nullptr, nullptr, nullptr, "[Imiona]", "[Nazwisko]", "[TymczAdres1]", nullptr, "[TymczAdres2]",
      nullptr, "[IndTymczKraj]", nullptr}},
    {12,
     "KsiazkaKancelaryjna2",
     "Adres korespondencji",
     {nullptr, nullptr, nullptr, "[AdresatNadawca]", nullptr, nullptr, "[Adres1]", nullptr, "[Adres2]", nullptr,
      "[IndKraj]", nullptr}},
};

// Editor control type recorded in the column catalogue.
QString controlType(const ColumnDef& c)
{
    // The first match wins. A PartialDate column therefore gets the date editor even though
    // isText() counts it as text.
    if (c.type == ColumnType::Date || c.type == ColumnType::PartialDate)
        return QStringLiteral("TesselDBDateEdit");
    // A reference column whose lookupResultField is empty skips the combo and falls through to the
    // later checks.
    if (c.isReference() && !c.lookupResultField.isEmpty())
        return QStringLiteral("LookUpCombo");
    if (c.isFlag())
        return QStringLiteral("CheckBox");
    if (c.type == ColumnType::Text)
        return QStringLiteral("Memo");
    return QStringLiteral("Edit");
}

// Appends one QRN$OBIEKTY row per table and one QRN$POLA row per column. It follows the order of
// tables() and the declared column order, and the value order of each row must match its column
// list.
void addCatalogue(QList<FixedRow>& rows)
{
    // The column spellings must match keyColumns() exactly: NAZWAOBIEKTU here, but NazwaObiektu
    // and NazwaPola below. keyValues() finds them with a case-sensitive indexOf().
    const QStringList objectColumns = {QStringLiteral("APLIKACJA"),      QStringLiteral("NAZWAOBIEKTU"),
                                       QStringLiteral("NAZWARAPORT"),    QStringLiteral("TYPOBIEKTU"),
                                       QStringLiteral("NAZWASEKWENCJI"), QStringLiteral("TYLKODOODCZYTU")};
    const QStringList fieldColumns = {
        QStringLiteral("NazwaObiektu"), QStringLiteral("Domena"),           QStringLiteral("Typ"),
        QStringLiteral("NazwaPola"),    QStringLiteral("NazwaWyswietlana"), QStringLiteral("NazwaRaport"),
        QStringLiteral("ZDuzejLitery"), QStringLiteral("TylkoDoOdczytu"),   QStringLiteral("Ukryte"),
        QStringLiteral("Dlugosc"),      QStringLiteral("ObiektPodrzedny")};
    // A typed null, so NULL cells bind with a string type, like text(nullptr).
    const QVariant null = QVariant(QMetaType(QMetaType::QString));
    for (const TableDef& t : tables()) {
        // Catalogue tables are skipped, so the catalogue lists no rows for its own tables.
        if (t.kind == TableKind::Catalogue)
            continue;
        // Both the object name and the report name are the table name. NAZWASEKWENCJI is
        // generatorName(), which is an empty string, not NULL, for a table without Id.
        rows << row(QStringLiteral("QRN$OBIEKTY"), objectColumns,
                    {0, t.name, t.name, QStringLiteral("TABELA"), t.generatorName(), 0});
        for (const ColumnDef& c : t.columns) {
            // Fills both display-name columns, falling back to the column name when the label is
            // empty.
            const QString shown = c.label.isEmpty() ? c.name : c.label;
            // Dlugosc is filled only for character columns; every other type gets a null integer.
            // A Flag column, for example, records its size, which the header gives as 1.
            const bool sized =
                c.type == ColumnType::Varchar || c.type == ColumnType::Char || c.isPartialDate() || c.isFlag();
            // ObiektPodrzedny is set only when lookupResultField names a table that table() finds,
            // ignoring case. Inline lists such as "(a, b)" and reference texts that name no table
            // give NULL.
            const bool refersToTable = c.isReference() && !c.lookupResultField.isEmpty() && !c.isInlineList() &&
                                       table(c.lookupResultField) != nullptr;
            // ZDuzejLitery, TylkoDoOdczytu and Ukryte are always 0 here.
            rows << row(QStringLiteral("QRN$POLA"), fieldColumns,
                        {t.name, c.domain.isEmpty() ? null : QVariant(c.domain), controlType(c), c.name, shown, shown,
                         0, 0, 0, sized ? QVariant(c.size) : QVariant(QMetaType(QMetaType::Int)),
                         refersToTable ? QVariant(c.lookupResultField) : null});
        }
    }
}

} // namespace

// Emits one placeholder per column, so values are bound by position in `columns` order. A Setup
// row gives "INSERT INTO Setup (Id, Klucz, Wartosc) VALUES (?, ?, ?)".
QString FixedRow::insertStatement() const
{
    QStringList marks;
    for (int i = 0; i < columns.size(); ++i)
        marks << QStringLiteral("?");
    return QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
        .arg(table, columns.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")));
}

// The table names are compared exactly, with case. Every other table is keyed by Id alone, which
// assumes the row lists an Id column.
QStringList FixedRow::keyColumns() const
{
    if (table == QLatin1String("QRN$OBIEKTY"))
        return {QStringLiteral("NAZWAOBIEKTU")};
    if (table == QLatin1String("QRN$POLA"))
        return {QStringLiteral("NazwaObiektu"), QStringLiteral("NazwaPola")};
    if (table == QLatin1String("Wartosci"))
        return {QStringLiteral("Klucz"), QStringLiteral("IndUzytkownik")};
    return {QStringLiteral("Id")};
}

// Values come out in keyColumns() order, the same order as the placeholders of countStatement().
// If a key column is absent from `columns`, indexOf() returns -1 and value(-1) yields an invalid
// QVariant.
QVariantList FixedRow::keyValues() const
{
    QVariantList values;
    for (const QString& k : keyColumns())
        values << this->values.value(columns.indexOf(k));
    return values;
}

// For a QRN$POLA row this gives "SELECT COUNT(*) FROM QRN$POLA WHERE NazwaObiektu = ? AND
// NazwaPola = ?", with keyValues() bound in order.
QString FixedRow::countStatement() const
{
    QStringList where;
    for (const QString& k : keyColumns())
        where << k + QStringLiteral(" = ?");
    return QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2").arg(table, where.join(QStringLiteral(" AND ")));
}

int fixedRowVersion(const FixedRow& r)
{
    // Reads the first value as the row's id. For catalogue rows that value is APLIKACJA or a table
    // name, but neither catalogue branch uses id.
    const int id = r.values.value(0).toInt();
    if (r.table == QLatin1String("Moduly"))
        return id == 22 ? 4 : id == 23 ? 6 : 1;
    if (r.table == QLatin1String("Slowniki")) {
        // Value 2 is Tabela, so a dictionary entry dates from the version that created its table.
        // An unknown table counts as version 1.
        const TableDef* t = table(r.values.value(2).toString());
        return t ? t->since : 1;
    }
    if (r.table == QLatin1String("Adresowanie"))
        return id <= 9 ? 4 : id == 11 ? 5 : 6;
    if (r.table == QLatin1String("Wartosci"))
        return 4;
    if (r.table == QLatin1String("QRN$OBIEKTY")) {
        // Value 1 is NAZWAOBIEKTU, the described table's name.
        const TableDef* t = table(r.values.value(1).toString());
        return t ? t->since : 1;
    }
    if (r.table == QLatin1String("QRN$POLA")) {
        // Value 0 is the table name and value 3 is NazwaPola, so a field row dates from the
        // version that added its column.
        const TableDef* t = table(r.values.value(0).toString());
        const ColumnDef* c = t ? t->column(r.values.value(3).toString()) : nullptr;
        return c ? c->since : 1;
    }
    // Covers rows of ordinary tables such as Setup and UbezpPojRodzaje, which take the version
    // that created their table.
    if (const TableDef* t = table(r.table))
        return t->since;
    return 1;
}

// Rebuilds the fixed rows of an older database. It keeps the rows that existed by `version`, cuts
// each one down to the columns its table had then, and patches the values that differed.
QList<FixedRow> fixedRowsAt(int version)
{
    QList<FixedRow> out;
    for (const FixedRow& r : fixedRows()) {
        if (fixedRowVersion(r) > version)
            continue;
        const TableDef* t = table(r.table);
        // A row whose table table() cannot find is dropped rather than emitted.
        if (!t)
            continue;
        const TableDef then = t->atVersion(version);
        FixedRow old{r.table, {}, {}};
        for (int i = 0; i < r.columns.size(); ++i) {
            // Columns are matched by the row's current names through columnIndex(), which ignores
            // case.
            if (then.columnIndex(r.columns.at(i)) < 0)
                continue;
            old.columns << r.columns.at(i);
            old.values << r.values.at(i);
        }
        if (r.table == QLatin1String("Setup") && r.values.value(0).toInt() == 3)
            old.values[old.columns.indexOf(QStringLiteral("Wartosc"))] = QString::number(version);
        // Before version 6, module 22 pointed at the old register's action and table.
        if (r.table == QLatin1String("Moduly") && r.values.value(0).toInt() == 22 && version < 6) {
            old.values[old.columns.indexOf(QStringLiteral("Akcja"))] = QStringLiteral("ActKsiazkaKancelaryjna");
            old.values[old.columns.indexOf(QStringLiteral("Tabela"))] = QStringLiteral("KsiazkaKancelaryjna");
        }
        // For a QRN$POLA row, NazwaPola is set back to its old name when the rename came after
        // `version`. A rename made at version 7 shows oldName in fixedRowsAt(6).
        if (r.table == QLatin1String("QRN$POLA")) {
            const QString column = r.values.value(3).toString();
            for (const ColumnRename& rename : columnRenames())
                if (rename.version > version && rename.table == r.values.value(0).toString() &&
                    rename.newName == column)
                    old.values[3] = rename.oldName;
        }
        out << old;
    }
    // These two entries take slots 11 and 13. They are appended after every other row, including
    // the catalogue rows.
    if (version < 2) {
        // The first version listed deaneries and metropolises as dictionaries.
        const QStringList slowniki = {QStringLiteral("Id"), QStringLiteral("Nazwa"), QStringLiteral("Tabela"),
                                      QStringLiteral("TylkoDoOdczytu")};
        out << row(QStringLiteral("Slowniki"), slowniki,
                   {11, QStringLiteral("Dekanaty"), QStringLiteral("Dekanaty"), QStringLiteral("F")})
            << row(QStringLiteral("Slowniki"), slowniki,
                   {13, QStringLiteral("Metropolie"), QStringLiteral("Metropolie"), QStringLiteral("F")});
    }
    return out;
}

QList<FixedRow> fixedRows()
{
    // Builds a new list on every call. The order is Setup, Moduly, Slowniki, Adresowanie,
    // Wartosci, UbezpPojRodzaje, then the catalogue. Every row outside the catalogue lists Id
    // first, which generatorStartValues() relies on.
    QList<FixedRow> rows;
    const QStringList setup = {QStringLiteral("Id"), QStringLiteral("Klucz"), QStringLiteral("Wartosc")};
    rows << row(QStringLiteral("Setup"), setup, {1, QStringLiteral("Program name"), productName()})
         << row(QStringLiteral("Setup"), setup, {2, QStringLiteral("Program version"), productGeneration()})
         << row(QStringLiteral("Setup"), setup,
                {3, QStringLiteral("Database version"), QString::number(currentVersion())});

    const QStringList moduly = {QStringLiteral("Id"), QStringLiteral("Nazwa"), QStringLiteral("Akcja"),
                                QStringLiteral("Tabela"), QStringLiteral("Grupa")};
    // A module without a main table gets a NULL Tabela through text(nullptr).
    for (const Module& m : kModules)
        rows << row(QStringLiteral("Moduly"), moduly,
                    {m.id, text(m.name), text(m.action), text(m.table), text(m.group)});

    const QStringList slowniki = {QStringLiteral("Id"),         QStringLiteral("Nazwa"),
                                  QStringLiteral("Tabela"),     QStringLiteral("TylkoDoOdczytu"),
                                  QStringLiteral("PolaUkryte"), QStringLiteral("PolaZDuzejLitery")};
    for (const Dictionary& d : kDictionaries)
        rows << row(QStringLiteral("Slowniki"), slowniki,
                    {d.slot, text(d.name), text(d.table), QStringLiteral("F"), QString(),
                     text(d.capitalised ? d.capitalised : "")});

    // Adds the cell columns Linia1A to Linia5B in the same order as Profile::cells, for 15 columns
    // in all. This matches the 3 + 12 values built below.
    QStringList adresowanie = {QStringLiteral("Id"), QStringLiteral("Tabela"), QStringLiteral("Nazwa")};
    for (const char* cell : {"1A", "1B", "1C", "2A", "2B", "2C", "3A", "3B", "4A", "4B", "5A", "5B"})
        adresowanie << QStringLiteral("Linia") + QLatin1String(cell);
    for (const Profile& p : kProfiles) {
        QVariantList values = {p.id, text(p.table), text(p.name)};
        for (const char* cell : p.cells)
            values << text(cell);
        rows << row(QStringLiteral("Adresowanie"), adresowanie, values);
    }

    // keyColumns() identifies these rows by Klucz and IndUzytkownik, not by Id.
    const QStringList wartosci = {QStringLiteral("Id"), QStringLiteral("Klucz"), QStringLiteral("IndUzytkownik"),
                                  QStringLiteral("IndTypKlucza"), QStringLiteral("Wartosc0")};
    rows << row(QStringLiteral("Wartosci"), wartosci,
                {1, QStringLiteral("adrLabelFont"), -2, 0, QStringLiteral("Arial;9;")})
         << row(QStringLiteral("Wartosci"), wartosci,
                {2, QStringLiteral("adrRecipientFont"), -2, 0, QStringLiteral("Arial;12;")})
         << row(QStringLiteral("Wartosci"), wartosci,
                {3, QStringLiteral("adrSenderFont"), -2, 0, QStringLiteral("Arial;10;")});

    const QStringList ubezp = {QStringLiteral("Id"), QStringLiteral("Nazwa")};
    // The pre-increment numbers the kinds 1 to 4: "OC" gets Id 1 and "Assistance" gets Id 4.
    int id = 0;
    for (const char* kind : {"OC", "AC", "NNW", "Assistance"})
        rows << row(QStringLiteral("UbezpPojRodzaje"), ubezp, {++id, QString::fromUtf8(kind)});

    // Runs last, so the catalogue rows follow all the data rows.
    addCatalogue(rows);
    return rows;
}

// Records, for each generator, the highest Id the fixed rows use. For example, Moduly ends at 61
// and UbezpPojRodzaje at 4.
QList<GeneratorValue> generatorStartValues()
{
    // Generators of tables the program adds rows to continue past the fixed rows.
    QHash<QString, qint64> highest;
    for (const FixedRow& r : fixedRows()) {
        const TableDef* t = table(r.table);
        // Rows are skipped when their table is unknown, when the table has no generator, or when
        // their first column is not Id, as with the catalogue rows.
        if (!t || t->generatorName().isEmpty() || r.columns.value(0) != QLatin1String("Id"))
            continue;
        // operator[] starts a new entry at 0, and std::max raises it to the largest Id seen.
        qint64& value = highest[t->generatorName()];
        value = std::max(value, r.values.value(0).toLongLong());
    }
    QList<GeneratorValue> values;
    // The output follows the order of tables(), not the order of the rows, and lists only
    // generators that some fixed row draws from.
    for (const TableDef& t : tables())
        if (highest.contains(t.generatorName()))
            values << GeneratorValue{t.generatorName(), highest.value(t.generatorName())};
    return values;
}

} // namespace valdrin::schema
