// Envelopes, labels, publication and anniversary lists over a generated register of 50,000 persons,
// each against the raw work measured in the same run:
//  - labels for every person to PDF (addresses built from a profile, then drawn) vs the same
//    columns fetched raw;
//  - a publication of 50,000 cards x 100 fields to .xlsx vs the same SELECT fetched raw, and vs
//    LibreOffice converting the same data, written as CSV, to .xlsx (when soffice is installed);
//  - the birthday list of a whole year through the data module vs the same statement fetched raw.
// Peak memory (VmHWM) is printed after each step.
#include "benchsupport.h"
#include "dataset/dataset.h"
#include "fb/statement.h"
#include "fb/transaction.h"
#include "platform/messages.h"
#include "platform/settings.h"
#include "register/sqlgen.h"
#include "register/tdane.h"
#include "reports/addressdata.h"
#include "reports/addressprint.h"
#include "reports/anniversarylist.h"
#include "reports/publication.h"
#include "support/schemadb.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QPdfWriter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <cstdio>

using namespace valdrin;
using bench::ms;
using bench::peakKb;
using namespace valdrin::data;

namespace {

// Fills 300 houses, 200 places and 50,000 persons in one EXECUTE BLOCK and commits it, so every
// later step reads the same committed data. Each person points at house 1 + i mod 300 and place 1
// + i mod 200, so both references always hit an inserted row. Surnames take 997 values from i*31
// mod 997, which scatters them so that sorting by surname does not follow Id.
void generate(TDane& d)
{
    // DataUrodzenia is an eight-character YYYYMMDD string: for i = 1 it is 1931, month 02, day 02,
    // giving "19310202". Days stop at 28, so each generated date exists in every month.
    // KaplanstwoData carries two spaces in place of its two day digits.
    const char* const script = R"(
EXECUTE BLOCK AS
  DECLARE i INTEGER = 1;
BEGIN
  WHILE (i <= 300) DO BEGIN INSERT INTO DomyZakonne (Id, Nazwa, Archiwum) VALUES (:i, 'Dom zakonny nr ' || :i, 'F'); i = i + 1; END
  i = 1;
  WHILE (i <= 200) DO BEGIN INSERT INTO Miejscowosci (Id, Nazwa) VALUES (:i, 'Miejscowość ' || :i); i = i + 1; END
  i = 1;
  WHILE (i <= 50000) DO BEGIN
    INSERT INTO Osoby (Id, Nazwisko, Imiona, Zmarl, Archiwum, IndDomZakonny, IndWspolnota, IndMiejscowosc,
                       Adres1, Adres2, DataUrodzenia, KaplanstwoData, Zainteresowania)
    VALUES (:i, 'Nazwisko ' || MOD(:i * 31, 997), 'Jan Maria', 'F', 'F', 1 + MOD(:i, 300), -1, 1 + MOD(:i, 200),
            'ul. Klasztorna ' || MOD(:i, 120), 'm. ' || MOD(:i, 40),
            LPAD(1930 + MOD(:i, 70), 4, '0') || LPAD(1 + MOD(:i, 12), 2, '0') || LPAD(1 + MOD(:i, 28), 2, '0'),
            LPAD(1960 + MOD(:i, 60), 4, '0') || LPAD(1 + MOD(:i, 12), 2, '0') || '  ', 'Uwagi do karty ' || :i);
    i = i + 1;
  END
END)";
    // The script runs in the register's own transaction, and the commit below makes its rows
    // visible to the statements the later steps open.
    fb::executeImmediate(d.database(), d.transaction(), QString::fromUtf8(script));
    d.commit(false);
}

// Every row of `sql`, each value read, through the Firebird layer alone.
double fetchRaw(TDane& d, const QString& sql, const QVariantList& params = {})
{
    // Times the prepare, open, fetch and read of every column. Parameters are bound by position
    // from index 0. Each value is read and discarded so that decoding columns is part of the
    // baseline, as it is for the reports; rows are counted but only the time is returned.
    QElapsedTimer t;
    t.start();
    fb::Statement st(d.database(), d.transaction(), sql);
    for (int i = 0; i < params.size(); ++i)
        st.setParam(i, params.at(i));
    st.open();
    qint64 n = 0;
    while (st.fetch()) {
        for (int c = 0; c < st.columnCount(); ++c)
            (void)st.value(c);
        ++n;
    }
    return ms(t);
}

void line(const char* what, double ours, double raw, const char* rawName)
{
    // The ratio is 0 when the baseline measured no time, which avoids a division by zero. The peak
    // is the process high-water mark, so it only grows across steps in the order main runs them.
    std::printf("  %-46s %9.0f ms   %s %9.0f ms   ratio %5.2f   peak %ld MB\n", what, ours, rawName, raw,
                raw > 0 ? ours / raw : 0.0, peakKb() / 1024);
}

QList<qint64> allIds(TDane& d)
{
    QList<qint64> ids;
    // Ties among the 997 surnames are broken by Id, so the order is fully determined. The label
    // and publication steps take the ids in this order.
    fb::Statement st(d.database(), d.transaction(), QStringLiteral("SELECT Id FROM Osoby ORDER BY Nazwisko, Id"));
    st.open();
    while (st.fetch())
        ids << st.value(0).toLongLong();
    return ids;
}

void labelsToPdf(TDane& d, const QList<qint64>& ids, const QString& dir)
{
    // The profile sends person columns into the address parts and leaves parts 5 and 7 unset. The
    // raw baseline below joins Miejscowosci and DomyZakonne for the two Ind columns.
    reports::AddressProfile profile;
    profile.table = QStringLiteral("Osoby");
    profile.name = QStringLiteral("Profil adresowania (1)");
    profile.parts[0] = QStringLiteral("Ks.");
    profile.parts[1] = QStringLiteral("[Imiona]");
    profile.parts[2] = QStringLiteral("[Nazwisko]");
    profile.parts[3] = QStringLiteral("[Adres1]");
    profile.parts[4] = QStringLiteral("[Adres2]");
    profile.parts[6] = QStringLiteral("[IndMiejscowosc]");
    profile.parts[8] = QStringLiteral("[IndDomZakonny]");

    QElapsedTimer t;
    t.start();
    const QList<reports::Address> addresses = reports::AddressStore(d).addresses(QStringLiteral("Osoby"), profile, ids);
    // Only the address store is timed here. The timer keeps running, so `all` below covers
    // building, laying out and printing together.
    const double build = ms(t);
    reports::LabelSettings label;
    label.grid = {70, 37, 0, 0};
    // The grid numbers are used as given; the sheets are laid out before the PDF writer exists,
    // and printing is timed with the rest.
    const reports::AddressSheets sheets = reports::AddressSheets::labels(label, addresses);
    const QString pdf = dir + QStringLiteral("/etykiety.pdf");
    QPdfWriter writer(pdf);
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setPageMargins({});
    // 600 dpi on A4 with no margins sets the resolution the sheets are drawn at.
    writer.setResolution(600);
    // A failed print is only reported in the header line; the timings are still printed.
    const bool ok = sheets.print(writer);
    const double all = ms(t);
    // One joined statement, with no id list and no ORDER BY, reads all 50,000 rows in a single
    // pass.
    const double raw = fetchRaw(
        d, QStringLiteral("SELECT O.Id, O.Imiona, O.Nazwisko, O.Adres1, O.Adres2, M.Nazwa, D.Nazwa FROM Osoby O"
                          " LEFT JOIN Miejscowosci M ON M.Id = O.IndMiejscowosc"
                          " LEFT JOIN DomyZakonne D ON D.Id = O.IndDomZakonny"));
    // The same batched statements the address store runs (the profile's columns of 500 cards at a
    // time, in grid order), fetched raw.
    QElapsedTimer b;
    b.start();
    const int size = reports::AddressStore::BatchSize;
    // ids.mid returns a shorter last batch when the count is not a multiple of the batch size.
    // With 50,000 ids and batches of 500, this loop runs 100 statements of 500 markers each.
    for (qsizetype from = 0; from < ids.size(); from += size) {
        const QList<qint64> batch = ids.mid(from, size);
        // One "?" per id, joined by commas and bound by position below, so each statement text
        // depends only on the batch length.
        QStringList marks(batch.size(), QStringLiteral("?"));
        fb::Statement st(d.database(), d.transaction(),
                         QStringLiteral("SELECT Id, Imiona, Nazwisko, Adres1, Adres2, IndMiejscowosc, IndDomZakonny"
                                        " FROM Osoby WHERE Id IN (%1)")
                             .arg(marks.join(QLatin1Char(','))));
        for (int i = 0; i < batch.size(); ++i)
            st.setParam(i, batch.at(i));
        st.open();
        while (st.fetch())
            for (int c = 0; c < st.columnCount(); ++c)
                (void)st.value(c);
    }
    const double rawBatches = ms(b);
    // The header is printed after all measurements, with the page count and the PDF size in MB.
    std::printf("Labels for %lld persons (%d pages, %s, %.1f MB):\n", qint64(addresses.size()), sheets.pageCount(),
                ok ? "written" : "FAILED", QFileInfo(pdf).size() / 1048576.0);
    line("addresses from the profile", build, raw, "raw fetch");
    line("addresses from the profile", build, rawBatches, "raw batches");
    line("addresses + PDF", all, raw, "raw fetch");
}

// Writes all persons with up to 100 columns to .xlsx and then to .csv through the same writer.
// Each is timed against one raw SELECT of those columns. When soffice is on the PATH, LibreOffice
// converting that CSV into .xlsx is timed as well.
void publication(TDane& d, const QList<qint64>& ids, const QString& dir)
{
    // The first hundred columns of the person table, as the wizard offers them.
    QStringList fields;
    {
        fb::Statement st(d.database(), d.transaction(),
                         QStringLiteral("SELECT TRIM(RDB$FIELD_NAME) FROM RDB$RELATION_FIELDS"
                                        " WHERE RDB$RELATION_NAME = 'OSOBY' ORDER BY RDB$FIELD_POSITION"));
        st.open();
        // fetch() runs before the size test, so the list stops at 100 names, or holds every column
        // if the table has fewer.
        while (st.fetch() && fields.size() < 100)
            fields << st.value(0).toString();
    }
    // Both formats run the same sequence: begin with the title, the current time, the row count
    // and the field list, then stream each row from the address store into addRow. A failing
    // finish is written to stderr without stopping the benchmark.
    const auto write = [&](reports::PublicationWriter::Format format, const QString& file) {
        reports::PublicationWriter out(format, file);
        out.begin(QStringLiteral("Osoby zakonne"), QDateTime::currentDateTime(), int(ids.size()), fields);
        reports::AddressStore(d).publicationRows(QStringLiteral("Osoby"), ids, fields,
                                                 [&](int, const QVariantList& values) { return out.addRow(values); });
        if (!out.finish())
            std::fprintf(stderr, "%s\n", qPrintable(out.errorString()));
    };
    QElapsedTimer t;
    t.start();
    const QString xlsx = dir + QStringLiteral("/publikacja.xlsx");
    write(reports::PublicationWriter::Format::Xlsx, xlsx);
    const double ours = ms(t);
    // Same column list as the publication, with no WHERE and no ordering, over every row of the
    // table.
    const double raw = fetchRaw(d, QStringLiteral("SELECT %1 FROM Osoby").arg(fields.join(QLatin1Char(','))));
    std::printf("Publication, %lld cards x %lld fields to .xlsx (%.1f MB):\n", qint64(ids.size()),
                qint64(fields.size()), QFileInfo(xlsx).size() / 1048576.0);
    line("publication to .xlsx", ours, raw, "raw fetch");
    const QString csv = dir + QStringLiteral("/publikacja.csv");
    t.restart();
    write(reports::PublicationWriter::Format::Csv, csv);
    line("publication to .csv", ms(t), raw, "raw fetch");

    // Without soffice the step ends after the .xlsx and .csv lines.
    const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    if (soffice.isEmpty()) {
        std::printf("  soffice not installed: no LibreOffice comparison\n");
        return;
    }
    QElapsedTimer c;
    c.start();
    QProcess p;
    p.setWorkingDirectory(dir);
    // -env:UserInstallation gives LibreOffice a fresh profile inside the temporary directory, so
    // it neither uses nor locks the user's own profile. The converted file goes to dir/lo.
    p.start(soffice, {QStringLiteral("--headless"),
                      QStringLiteral("-env:UserInstallation=file://") + dir + QStringLiteral("/lo-profile"),
                      QStringLiteral("--convert-to"), QStringLiteral("xlsx"), QStringLiteral("--outdir"),
                      dir + QStringLiteral("/lo"), csv});
    // A timeout of -1 waits as long as the conversion takes.
    p.waitForFinished(-1);
    const double lo = ms(c);
    // Here the baseline is LibreOffice's time, so a ratio below 1 means the publication writer was
    // faster.
    line("publication to .xlsx vs soffice --convert-to", ours, lo, "soffice  ");
}

void anniversaries(TDane& d)
{
    // Times the whole-year list through the data module's query dataset, then the same SQL,
    // rewritten with positional markers, fetched raw.
    const reports::ListKind& kind = reports::listKinds().at(0); // birthdays
    // The range is given as YYYYMMDD strings with both further options unset. A non-empty error
    // means no query was built, and the step is skipped.
    const reports::ListQuery q = reports::anniversaryQuery(
        kind, {QStringLiteral("20250101"), QStringLiteral("20251231"), std::nullopt, std::nullopt});
    if (!q.error.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(q.error));
        return;
    }
    QElapsedTimer t;
    t.start();
    DataSet* ds = d.clientQuery2();
    // Clearing first keeps parameters from any earlier use of this dataset from being bound with
    // the list's own.
    ds->params().clear();
    for (const auto& [name, value] : q.params)
        ds->setParam(name, value);
    d.execSqlQuery(d.query2(), q.sql, true);
    ds->open();
    // Fetches until the dataset reports no more rows or a fetch loads none, so recordCount counts
    // every loaded row. The time is taken before close.
    while (ds->hasMoreRows() && ds->fetchMore() > 0) {
    }
    const int rows = ds->recordCount();
    const double ours = ms(t);
    ds->close();
    const sql::PositionalSql p = sql::toPositional(q.sql);
    QVariantList params;
    // Values are put into the order of p.names, matching names without regard to case. A name that
    // occurs twice in the SQL gets its value twice.
    for (const QString& name : p.names)
        for (const auto& [n, v] : q.params)
            if (n.compare(name, Qt::CaseInsensitive) == 0)
                params << v;
    const double raw = fetchRaw(d, p.sql, params);
    std::printf("Birthday list of a whole year (%d rows):\n", rows);
    line("list through the data module", ours, raw, "raw fetch");
}

} // namespace

int main(int argc, char** argv)
{
    bench::Environment env(argc, argv);
    QTemporaryDir& dir = env.dir;
    bench::Register reg;
    if (!reg.open())
        return 1;
    TDane& dane = reg.dane;
    generate(dane);
    const QList<qint64> ids = allIds(dane);
    std::printf("Register: %lld persons, peak %ld MB after generating\n", qint64(ids.size()), peakKb() / 1024);
    // An optional first argument of "lists", "labels" or "publication" runs only that step. No
    // argument runs all three, and any other word runs none.
    const QString which = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    if (which.isEmpty() || which == QLatin1String("lists"))
        anniversaries(dane);
    if (which.isEmpty() || which == QLatin1String("labels"))
        labelsToPdf(dane, ids, dir.path());
    if (which.isEmpty() || which == QLatin1String("publication"))
        publication(dane, ids, dir.path());
    return 0;
}
