// The schema upgrade from version 1 to the current one of a generated register of 50,000 persons:
// each step in milliseconds, the step that rebuilds the file through the copier included, against a
// backup and a restore of the same file by gbak measured in the same run. The tables of the rebuild
// that took longer than 0.1 s are listed on standard error.
#include "schema/copier.h"
#include "schema/schema.h"
#include "schema/schemacreate.h"
#include "schema/schemaupgrade.h"
#include "fb/error.h"
#include "fb/statement.h"
#include "fb/transaction.h"
#include "platform/messages.h"
#include "platform/programlog.h"
#include "support/tempdb.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cstdio>

using namespace valdrin;

namespace {

// Persons generated for the version-1 register; the final check compares the upgraded row count
// against it.
constexpr int kPersons = 50000;

double ms(const QElapsedTimer& t)
{
    return double(t.nsecsElapsed()) / 1e6;
}

// 8-digit yyyymmdd text with years 1930–2009 and days 01–28, so every value is a real date.
QString partialDate(QRandomGenerator& r)
{
    return QStringLiteral("%1%2%3")
        .arg(1930 + r.bounded(80))
        .arg(1 + r.bounded(12), 2, 10, QLatin1Char('0'))
        .arg(1 + r.bounded(28), 2, 10, QLatin1Char('0'));
}

// Inserts rows into `table` as a database of `version` has it: values of columns it did not have
// yet are left out.
class Inserter {
public:
    // Keeps only the columns the table has at `version`, remembering their positions. With 15
    // person columns of which two did not exist yet, the statement gets 13 placeholders and insert
    // drops the values at those two positions.
    Inserter(fb::Attachment& db, fb::Transaction& tr, const QString& table, const QStringList& columns, int version)
    {
        const schema::TableDef then = schema::table(table)->atVersion(version);
        QStringList kept, marks;
        for (int i = 0; i < columns.size(); ++i)
            if (then.columnIndex(columns.at(i)) >= 0) {
                m_keep << i;
                kept << columns.at(i);
                marks << QStringLiteral("?");
            }
        m_st = std::make_unique<fb::Statement>(
            db, tr,
            QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                .arg(table, kept.join(QStringLiteral(", ")), marks.join(QStringLiteral(", "))));
    }
    // values must be given in the same order and number as the constructor's column list; only the
    // positions in m_keep are bound.
    void insert(const QVariantList& values)
    {
        QVariantList kept;
        for (int i : m_keep)
            kept << values.at(i);
        m_st->setParams(kept);
        m_st->execute();
    }

private:
    // Positions of the kept columns, in ascending order.
    QList<int> m_keep;
    // Created in the constructor body, because the SQL text is known only after the kept columns
    // have been worked out.
    std::unique_ptr<fb::Statement> m_st;
};

// A fixed seed of 7 makes every run build the same register. All rows go in one transaction, and
// the generators are moved on afterwards in a second one.
void fill(fb::Attachment& db, int version)
{
    QRandomGenerator r(7);
    fb::Transaction tr(db);
    tr.start();
    auto dictionary = [&](const QString& table, int count, const QString& prefix) {
        Inserter in(db, tr, table, {QStringLiteral("Id"), QStringLiteral("Nazwa")}, version);
        for (int i = 1; i <= count; ++i)
            in.insert({i + 1000, QStringLiteral("%1 %2").arg(prefix).arg(i)});
    };
    dictionary(QStringLiteral("Imiona"), 600, QStringLiteral("Imię"));
    dictionary(QStringLiteral("Miejscowosci"), 3000, QStringLiteral("Miejscowość"));
    dictionary(QStringLiteral("Obywatelstwa"), 20, QStringLiteral("Obywatelstwo"));
    {
        Inserter houses(db, tr, QStringLiteral("DomyZakonne"),
                        {QStringLiteral("Id"), QStringLiteral("Nazwa"), QStringLiteral("Archiwum")}, version);
        for (int i = 1; i <= 300; ++i)
            houses.insert({i, QStringLiteral("Dom zakonny nr %1").arg(i), QStringLiteral("F")});
    }
    const QStringList personColumns = {
        QStringLiteral("Id"),           QStringLiteral("Nazwisko"),        QStringLiteral("IndImie"),
        QStringLiteral("Imiona"),       QStringLiteral("DataUrodzenia"),   QStringLiteral("Zmarl"),
        QStringLiteral("Archiwum"),     QStringLiteral("IndObywatelstwo"), QStringLiteral("IndDomZakonny"),
        QStringLiteral("IndMiejsceUr"), QStringLiteral("Pesel"),           QStringLiteral("Adres1"),
        QStringLiteral("Telefon"),      QStringLiteral("Adnotacje"),       QStringLiteral("DataUtworzenia")};
    Inserter person(db, tr, QStringLiteral("Osoby"), personColumns, version);
    Inserter stay(db, tr, QStringLiteral("HistoriaPobytu"),
                  {QStringLiteral("Id"), QStringLiteral("IndDomZakonny"), QStringLiteral("IndOsoba"),
                   QStringLiteral("DataOd"), QStringLiteral("DataDo"), QStringLiteral("PelnioneFunkcje")},
                  version);
    // Every person gets two stays; about one in four gets multi-line notes of eight repeated
    // lines, which gives the rebuild large values to copy.
    for (int id = 1; id <= kPersons; ++id) {
        person.insert(
            {id, QStringLiteral("Wiśniewski"), 1001 + r.bounded(600), QStringLiteral("Jan Maria"), partialDate(r),
             r.bounded(10) ? QStringLiteral("F") : QStringLiteral("T"), QStringLiteral("F"), 1001 + r.bounded(20),
             1 + r.bounded(300), 1001 + r.bounded(3000), QString::number(80000000000LL + id),
             QStringLiteral("ul. Długa %1").arg(id % 200), QStringLiteral("+48 600 %1").arg(id),
             r.bounded(4) ? QVariant() : QVariant(QStringLiteral("Uwagi sekretariatu; wiersz\r\n").repeated(8)),
             QDateTime(QDate(2001, 1, 1), QTime(8, 0))});
        for (int k = 0; k < 2; ++k)
            stay.insert({id * 2 + k, 1 + r.bounded(300), id, QDate(1990 + k * 10, 1, 1), QDate(1999 + k * 10, 12, 31),
                         QStringLiteral("przełożony")});
    }
    tr.commit();
    fb::Transaction gen(db);
    gen.start();
    // Moves the generators to the highest ids used: persons up to 50000, stays up to 2*50000+1 =
    // 100001.
    fb::nextValue(db, gen, QStringLiteral("GEN_OSOBY"), kPersons);
    fb::nextValue(db, gen, QStringLiteral("GEN_HISTORIAPOBYTU"), 2 * kPersons + 2);
    gen.commit();
}

// Runs gbak with an argument list; the milliseconds it took, or -1.
double gbak(const QStringList& arguments)
{
    // Returns -1 when gbak is not on PATH, or when it does not finish normally with exit code 0;
    // in that last case its standard error is printed.
    const QString program = QStandardPaths::findExecutable(QStringLiteral("gbak"));
    if (program.isEmpty())
        return -1;
    QProcess p;
    QElapsedTimer t;
    t.start();
    p.start(program, arguments);
    if (!p.waitForFinished(-1) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        std::fprintf(stderr, "gbak %s: %s\n", qPrintable(arguments.join(QLatin1Char(' '))),
                     p.readAllStandardError().constData());
        return -1;
    }
    return ms(t);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ScriptedMessages quiet;
    QTemporaryDir dir;
    qputenv("VALDRIN_HOME", dir.path().toUtf8());
    test::TempDatabase db(QStringLiteral("register.fdb"));
    if (!db.isValid()) {
        std::fprintf(stderr, "%s\n", qPrintable(db.errorString()));
        return 1;
    }
    try {
        QElapsedTimer gen;
        gen.start();
        // Builds the register as version 1 and fills it, then detaches so gbak and the upgrade
        // steps each open the file on their own.
        schema::createSchemaAt(db.attachment(), 1);
        fill(db.attachment(), 1);
        db.attachment().detach();
        std::fprintf(stderr, "generated a version-1 register of %d persons in %.0f ms (%lld MB)\n", kPersons, ms(gen),
                     QFileInfo(db.path()).size() / (1024 * 1024));

        // gbak of the same file: backup, then restore into a new one.
        const QString archive = dir.filePath(QStringLiteral("register.fbk"));
        const QString restored = dir.filePath(QStringLiteral("restored.fdb"));
        // Backup and restore of the same version-1 file; only their times are kept, and both files
        // are deleted at once.
        const double backup =
            gbak({QStringLiteral("-b"), QStringLiteral("-user"), db.params().user, db.path(), archive});
        const double restore =
            gbak({QStringLiteral("-c"), QStringLiteral("-user"), db.params().user, archive, restored});
        QFile::remove(archive);
        QFile::remove(restored);

        // The steps, as the start-up runs them: the rebuild for the step to 8 (the step itself runs
        // on the copy the rebuild reads), in place for the others.
        std::printf("%-22s %12s\n", "step", "ms");
        double total = 0;
        double inPlace = 0;
        // One step per version, from 1 up to the current one; each step is timed separately and
        // added to the total.
        for (int from = 1; from < schema::currentVersion(); ++from) {
            ProgramLog::resetForTests();
            QElapsedTimer t;
            t.start();
            // The step to 8 runs through DatabaseCopier: prepare runs that step in place on the
            // source before the copy reads it, and its time is kept apart in inPlace.
            if (from + 1 == 8) {
                schema::DatabaseCopier copier(db.params(), 8);
                copier.prepare = [from, &inPlace](fb::Attachment& source) {
                    QElapsedTimer s;
                    s.start();
                    schema::SchemaUpgrade(source).runStep(from);
                    inPlace = ms(s);
                };
                QElapsedTimer lap;
                lap.start();
                QString last;
                // Called throughout the copy. When the table changes, the time spent on the
                // previous one is printed if it exceeded 100 ms; every call returns true.
                copier.progress = [&](int, int, const QString& table) {
                    if (table != last) {
                        if (lap.elapsed() > 100)
                            std::fprintf(stderr, "  %-28s %8lld ms\n",
                                         qPrintable(last.isEmpty() ? QStringLiteral("(start)") : last), lap.elapsed());
                        last = table;
                        lap.restart();
                    }
                    return true;
                };
                copier.run();
                copier.finish();
            } else {
                // Every other step attaches, runs in place and detaches before the next step
                // starts.
                auto att = fb::Attachment::attach(db.params());
                schema::SchemaUpgrade(*att).runStep(from);
                att->detach();
            }
            const double step = ms(t);
            total += step;
            std::printf("%d -> %-2d%-16s %12.1f\n", from, from + 1, from + 1 == 8 ? " (rebuild)" : "", step);
        }
        {
            // After the last step the stored version must equal the current one and the person
            // count must equal kPersons, or the benchmark exits with status 1.
            auto att = fb::Attachment::attach(db.params());
            const int version = schema::SchemaUpgrade::storedVersion(*att);
            fb::Transaction tr(*att);
            tr.start();
            const qint64 persons = fb::scalar(*att, tr, QStringLiteral("SELECT COUNT(*) FROM Osoby")).toLongLong();
            tr.commit();
            att->detach();
            if (persons != kPersons || version != schema::currentVersion()) {
                std::fprintf(stderr, "upgrade lost rows or did not reach the current version\n");
                return 1;
            }
        }
        std::printf("%-22s %12.1f\n", "  of which 7 -> 8 step", inPlace);
        std::printf("%-22s %12.1f\n", "upgrade 1 -> 10", total);
        std::printf("%-22s %12.1f\n", "gbak -b", backup);
        std::printf("%-22s %12.1f\n", "gbak -c", restore);
        // The ratio is printed only when both gbak timings succeeded, since gbak returns -1
        // otherwise.
        if (backup > 0 && restore > 0)
            std::printf("%-22s %12.2f\n", "ratio (goal <= 2)", total / (backup + restore));
    } catch (const fb::Error& e) {
        // Any database error during generation, gbak or the upgrade ends the run with its message
        // and status 1.
        std::fprintf(stderr, "%s\n", qPrintable(e.message()));
        return 1;
    }
    return 0;
}
