// SQL console over a generated register of 50,000 persons: the table script of "SELECT * FROM
// Osoby" written to a file, and that file read and run back (one block, one transaction), each
// against the same SELECT fetched raw through the Firebird layer in the same run.
#include "fb/sqlscript.h"
#include "fb/statement.h"
#include "fb/transaction.h"
#include "support/schemadb.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstdio>
#include <ctime>

using namespace valdrin;

namespace {

// Every count is checked against this at the end: the raw fetch, the export and the table after
// the script is run back.
constexpr int kPersons = 50000;

double ms(const QElapsedTimer& t)
{
    // From nanoseconds, so sub-millisecond steps keep their fractions.
    return double(t.nsecsElapsed()) / 1e6;
}

// Processor time of the whole process (the embedded engine's threads included): on a shared
// machine the wall time says more about the neighbours than about the work.
double cpuMs()
{
    // For example, a clock() of 2,500,000 with CLOCKS_PER_SEC at 1,000,000 gives 2,500 ms.
    return double(std::clock()) * 1000.0 / CLOCKS_PER_SEC;
}

void generate(fb::Attachment& db)
{
    // Every tenth person is marked Zmarl 'T', and modification times step one minute per row from
    // 2000-01-01.
    const char* const script = R"(
EXECUTE BLOCK AS
  DECLARE i INTEGER = 1;
BEGIN
  WHILE (i <= 50000) DO BEGIN
    INSERT INTO Osoby (Id, Nazwisko, Imiona, Adres1, Adres2, Telefon, Email, Zmarl, Archiwum, DataModyfikacji)
    VALUES (:i, 'Nazwisko ' || :i, 'Jan Maria', 'ul. Długa ' || MOD(:i, 200), '00-' || MOD(:i, 1000) || ' Łódź',
        '+48 600 ' || :i, 'osoba' || :i || '@example.org', IIF(MOD(:i, 10) = 0, 'T', 'F'), 'F',
        DATEADD(:i MINUTE TO TIMESTAMP '2000-01-01 00:00'));
    i = i + 1;
  END
END)";
    // Uses a transaction of its own, committed at once, since the console works on the bare
    // attachment.
    fb::Transaction tr(db);
    tr.start();
    fb::executeImmediate(db, tr, QString::fromUtf8(script));
    tr.commit();
}

qint64 rawSelect(fb::Attachment& db)
{
    // A read-only transaction, committed after the last row. The function returns the row count,
    // which main checks.
    fb::TransactionOptions options;
    options.readOnly = true;
    fb::Transaction tr(db, options);
    tr.start();
    fb::Statement st(db, tr, QStringLiteral("SELECT * FROM Osoby"));
    st.open();
    qint64 n = 0;
    while (st.fetch()) {
        for (int c = 0; c < st.columnCount(); ++c)
            (void)st.value(c);
        ++n;
    }
    tr.commit();
    return n;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    test::SchemaDatabase db(QStringLiteral("register.fdb"));
    if (!db.isValid()) {
        std::fprintf(stderr, "%s\n", qPrintable(db.errorString()));
        return 1;
    }
    generate(db.attachment());
    std::fprintf(stderr, "generated\n");

    QElapsedTimer t;
    double rawMs = 0;
    double rawCpu = 0;
    qint64 raw = 0;
    // Two passes, keeping only the second, so the baseline excludes first-time costs.
    for (int pass = 0; pass < 2; ++pass) {
        const double c0 = cpuMs();
        t.start();
        raw = rawSelect(db.attachment());
        rawMs = ms(t);
        rawCpu = cpuMs() - c0;
    }

    const QString file = dir.filePath(QStringLiteral("Osoby.sql"));
    double c0 = cpuMs();
    t.start();
    const qint64 exported = fb::SqlScript::writeTableFile(db.attachment(), QStringLiteral("Osoby"), file);
    const double exportMs = ms(t);
    const double exportCpu = cpuMs() - c0;

    c0 = cpuMs();
    t.start();
    QList<fb::ScriptStatement> script;
    {
        QFile in(file);
        // The benchmark stops with status 1 if the script file cannot be read back.
        if (!in.open(QIODevice::ReadOnly))
            return 1;
        script = fb::SqlScript::readFile(in);
    }
    const double readMs = ms(t);
    const double readCpu = cpuMs() - c0;
    c0 = cpuMs();
    t.start();
    fb::ScriptRunner runner(db.attachment());
    // run returns the number of failed statements, which must be 0.
    const int errors = runner.run(script);
    const double runMs = ms(t);
    const double runCpu = cpuMs() - c0;
    // Counted again so a run that left a different number of rows is caught.
    const qint64 after = rawSelect(db.attachment());

    // Any mismatch exits with status 1 before any figure is printed.
    if (raw != kPersons || exported != kPersons || after != kPersons || errors != 0) {
        std::fprintf(stderr, "wrong result: raw %lld, exported %lld, after the run %lld, errors %d\n", qint64(raw),
                     qint64(exported), qint64(after), errors);
        return 1;
    }
    // Both ratios are relative to the second raw pass, wall against wall and CPU against CPU.
    auto line = [&](const char* what, double wall, double cpu) {
        std::printf("%-44s %9.0f ms wall %9.0f ms cpu  (ratio %.2f wall, %.2f cpu)\n", what, wall, cpu, wall / rawMs,
                    cpu / rawCpu);
    };
    std::printf("Osoby: %lld rows, script %.1f MB, %lld statements\n", qint64(raw),
                double(QFileInfo(file).size()) / 1e6, qint64(script.size()));
    line("SELECT * FROM Osoby fetched raw", rawMs, rawCpu);
    line("Console export to the table script", exportMs, exportCpu);
    line("Script file read into statements", readMs, readCpu);
    line("Script run back (one block, one transaction)", runMs, runCpu);
    // Sums reading and running, the full cost of replaying the file from disk.
    line("Re-run whole (read + run)", readMs + runMs, readCpu + runCpu);
    return 0;
}
