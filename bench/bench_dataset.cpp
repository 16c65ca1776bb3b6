// Loads a register-sized dataset (50,000 rows × 40 columns) and reports load time, memory per row,
// and the cost of sorting, locating and filtering. Run: build/bin/bench_dataset [rows]
#include "dataset/dataset.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <cstdio>

using namespace valdrin::data;

namespace {

// Returns the resident set size in KiB. It reads the second field of /proc/self/statm, which
// counts pages, and multiplies by 4 on the basis of a 4 KiB page. It returns 0 when the file can't
// be opened or has fewer than two fields, so on such systems every growth figure prints as zero.
long residentKb()
{
    QFile f("/proc/self/statm");
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> parts = f.readAll().split(' ');
    return parts.size() > 1 ? parts[1].toLong() * 4 : 0;
}

// Values for Tekst0 in the generated rows. "Żak" is among them, so the later case-insensitive
// partial locate for lower-case "żak" has a surname it can match.
const QStringList kSurnames{"Nowak",       "Kowalski",  "Wiśniewski",  "Wójcik",  "Kowalczyk", "Kamiński",
                            "Lewandowski", "Zieliński", "Szymański",   "Woźniak", "Dąbrowski", "Kozłowski",
                            "Jankowski",   "Mazur",     "Łukaszewicz", "Ścisło",  "Żak",       "Sowa"};
const QStringList kNames{"Anna",  "Maria",     "Katarzyna", "Małgorzata", "Agnieszka", "Jan",
                         "Piotr", "Krzysztof", "Andrzej",   "Józef",      "Łucja",     "Świętosław"};

// Column positions: Id is 0, Ind0–Ind5 are 1–6, Tekst0–Tekst13 are 7–20, Data0–Data4 are 21–25 and
// Flaga0–Flaga7 are 26–33. Kwota is 34, Kwota2 is 35, the two DateTime columns are 36–37 and the
// two Memo columns are 38–39. main's field(7) and field(26) depend on these positions.
QList<FieldDef> registerDefs()
{
    QList<FieldDef> defs;
    defs << FieldDef{.name = "Id", .type = FieldType::Integer};
    for (int i = 0; i < 6; ++i)
        defs << FieldDef{.name = QString("Ind%1").arg(i), .type = FieldType::Integer};
    for (int i = 0; i < 14; ++i)
        defs << FieldDef{.name = QString("Tekst%1").arg(i), .type = FieldType::String, .size = 60};
    for (int i = 0; i < 5; ++i)
        defs << FieldDef{.name = QString("Data%1").arg(i), .type = FieldType::FixedChar, .size = 8};
    for (int i = 0; i < 8; ++i)
        defs << FieldDef{.name = QString("Flaga%1").arg(i), .type = FieldType::Boolean, .size = 1};
    defs << FieldDef{.name = "Kwota", .type = FieldType::Bcd} << FieldDef{.name = "Kwota2", .type = FieldType::Bcd};
    defs << FieldDef{.name = "DataUtworzenia", .type = FieldType::DateTime}
         << FieldDef{.name = "DataModyfikacji", .type = FieldType::DateTime};
    defs << FieldDef{.name = "Uwagi", .type = FieldType::Memo} << FieldDef{.name = "Opis", .type = FieldType::Memo};
    return defs; // 40 columns
}

// One generated row, as a result set would deliver it.
struct SourceRow {
    QVariantList values;
};

// Fills the rows in the same 40-column order as registerDefs. The fixed seed gives the same rows
// on every run with the same row count. A QVariant() cell stands for a null: about a quarter of
// Tekst2–Tekst13, all of Kwota2 and Opis, and about two thirds of Uwagi.
std::vector<SourceRow> generate(int rows)
{
    QRandomGenerator rng(20240301);
    std::vector<SourceRow> out(static_cast<size_t>(rows));
    const QDateTime stamp(QDate(2023, 5, 17), QTime(10, 30));
    for (int r = 0; r < rows; ++r) {
        QVariantList& v = out[size_t(r)].values;
        v.reserve(40);
        // Ids run from 1 to rows, so Id 1 ends up in the last row once the data is sorted by Id
        // DESC.
        v << r + 1;
        for (int i = 0; i < 6; ++i)
            v << int(rng.bounded(-1, 500));
        // The surname and given name fill Tekst0 and Tekst1, which are the columns the sorts below
        // use.
        v << kSurnames[int(rng.bounded(kSurnames.size()))] << kNames[int(rng.bounded(kNames.size()))];
        for (int i = 2; i < 14; ++i)
            v << (rng.bounded(4) == 0 ? QVariant()
                                      : QVariant(QString("ul. Długa %1 m. %2").arg(rng.bounded(200)).arg(i)));
        // Each date is "19", then two digits from 10–98, then 10 or 11, then two spaces. For
        // example, 45 and 10 give "194510  ", which is eight characters, matching FixedChar size
        // 8.
        for (int i = 0; i < 5; ++i)
            v << QString("19%1%2  ").arg(rng.bounded(10, 99)).arg(rng.bounded(10, 12));
        for (int i = 0; i < 8; ++i)
            v << QString(rng.bounded(2) ? "T" : "F");
        // Kwota runs from 0.00 to 99.99 in steps of 0.01, and Kwota2 is always null.
        v << rng.bounded(10000) / 100.0 << QVariant();
        // From the fixed stamp, the creation time advances one second per row and the modification
        // time two seconds per row.
        v << stamp.addSecs(r) << stamp.addSecs(2 * r);
        v << (rng.bounded(3) == 0 ? QVariant("Uwagi do karty osoby") : QVariant()) << QVariant();
    }
    return out;
}

// Runs f once and returns its wall-clock time in milliseconds.
template <typename F> double timeMs(F&& f)
{
    QElapsedTimer t;
    t.start();
    f();
    return t.nsecsElapsed() / 1e6;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // The optional first argument sets the row count; without it the count is 50,000.
    const int rows = argc > 1 ? QByteArray(argv[1]).toInt() : 50000;
    std::printf("rows: %d, columns: 40\n", rows);
    const std::vector<SourceRow> source = generate(rows);

    DataSet ds;
    ds.setFieldDefs(registerDefs());
    // Typed appends, as the Firebird reader delivers typed columns.
    ds.setLoader([&](DataSet& d, RowAppender& out, int) {
        for (const SourceRow& s : source) {
            out.beginRow();
            for (int f = 0; f < 40; ++f) {
                const QVariant& v = s.values[f];
                // Null cells are skipped, so they stay unset in the appended row. Every other
                // value goes through the setter for its column's type, and String, FixedChar,
                // Boolean and Memo columns all use setString.
                if (!v.isValid())
                    continue;
                switch (d.field(f)->type()) {
                case FieldType::Integer: out.setInteger(f, v.toInt()); break;
                case FieldType::Bcd: out.setFloat(f, v.toDouble()); break;
                case FieldType::DateTime: out.setValue(f, v); break;
                default: out.setString(f, v.toString()); break;
                }
            }
        }
        return false;
    });
    // Memory is sampled just before and after open(). For example, 100 MB of growth (102,400 KiB)
    // over 50,000 rows prints 2,097 bytes per row.
    const long before = residentKb();
    const double loadMs = timeMs([&] { ds.open(); });
    const long after = residentKb();
    std::printf("load (typed appends):      %8.1f ms  (%.2f us/row)\n", loadMs, loadMs * 1000 / rows);
    std::printf("storage:                   %8.1f MB  (%zu bytes/row)\n", ds.storageBytes() / 1048576.0,
                ds.storageBytes() / size_t(rows));
    std::printf("resident growth:           %8.1f MB  (%ld bytes/row)\n", (after - before) / 1024.0,
                (after - before) * 1024 / rows);

    // A second argument "load" stops the run after the load figures.
    if (argc > 2 && QByteArray(argv[2]) == "load")
        return 0;
    // Baseline: the same rows as a QVariant per cell.
    {
        const long b0 = residentKb();
        std::vector<QVariantList> copy;
        copy.reserve(size_t(rows));
        const double ms = timeMs([&] {
            for (const SourceRow& s : source) {
                QVariantList row;
                row.reserve(40);
                // String cells are rebuilt from their characters, so each copy owns its own buffer
                // rather than sharing the source row's data. The resident growth then counts the
                // string data the way a per-cell QVariant store would hold it.
                for (const QVariant& v : s.values)
                    row << (v.metaType().id() == QMetaType::QString
                                ? QVariant(QString(v.toString().data(), v.toString().size()))
                                : v);
                copy.push_back(std::move(row));
            }
        });
        const long b1 = residentKb();
        std::printf("baseline QVariant-per-cell: %7.1f ms, resident growth %.1f MB (%ld bytes/row)\n", ms,
                    (b1 - b0) / 1024.0, (b1 - b0) * 1024 / rows);
    }

    std::printf("sort by surname (Polish):  %8.1f ms\n", timeMs([&] { ds.setIndexFieldNames("Tekst0"); }));
    std::printf("sort surname;name DESC:    %8.1f ms\n", timeMs([&] { ds.setIndexFieldNames("Tekst0;Tekst1 DESC"); }));
    std::printf("sort by Id DESC:           %8.1f ms\n", timeMs([&] { ds.setIndexFieldNames("Id DESC"); }));
    bool found = false;
    // After the Id DESC sort, Id 1 is in the last row. found is overwritten by the next locate, so
    // the exit code depends only on the partial search.
    std::printf("locate last Id:            %8.1f ms\n", timeMs([&] { found = ds.locate("Id", 1); }));
    std::printf("locate partial, no case:   %8.1f ms\n", timeMs([&] {
                    found =
                        ds.locate("Tekst0", QVariant("żak"), LocateOption::PartialKey | LocateOption::CaseInsensitive);
                }));
    // Field 26 is Flaga0, which is "T" in about half the generated rows. The timing covers only
    // switching the filter on.
    ds.setFilter([](DataSet& d) { return d.field(26)->asString() == QLatin1String("T"); });
    const double filterMs = timeMs([&] { ds.setFiltered(true); });
    std::printf("filter on a flag:          %8.1f ms  (%d rows)\n", filterMs, ds.recordCount());
    ds.setFiltered(false);
    // Changes field 7 (Tekst0) of the current record and posts it.
    std::printf("edit+post one row:         %8.3f ms\n", timeMs([&] {
                    ds.edit();
                    ds.field(7)->setValue("Zmieniony");
                    ds.post();
                }));
    std::printf("display text of all cells: %8.1f ms\n", timeMs([&] {
                    // The text lengths are summed and tested so that the display texts are used. n
                    // can't be negative, so nothing is printed.
                    qsizetype n = 0;
                    for (int r = 0; r < ds.recordCount(); ++r)
                        for (int f = 0; f < 40; ++f)
                            n += ds.displayTextAt(r, f).size();
                    if (n < 0)
                        std::printf("?");
                }));
    // Exits with 0 only when the case-insensitive partial locate found a row.
    return found ? 0 : 1;
}
