// Main query of the persons module over a generated register: opening into ClientQuery against
// the same SELECT fetched raw, appending new rows, refreshing one row at two register sizes.
#include "register/tdane.h"
#include "fb/statement.h"
#include "fb/transaction.h"
#include "platform/messages.h"
#include "platform/programlog.h"
#include "support/schemadb.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <cstdio>

using namespace valdrin;
using namespace valdrin::data;

namespace {

// Column list of the persons module's main query: person fields plus names looked up in the
// dictionary tables joined in kFrom.
const char* const kSelect =
    "T.Id, T.Nazwisko, I.Nazwa As Imie, I2.Nazwa As Imie2, I3.Nazwa As Imie3, I4.Nazwa As Imie4, T.Imiona, "
    "T.ProfesjaWieczData, T.DataUrodzenia, T.DataZgonu, T.Zmarl, T.Archiwum, O.Nazwa As Obywatelstwo, "
    "N.Nazwa As Narodowosc, D.Nazwa As DomZakonny, MU.Nazwa As MiejsceUrodzenia, T.PierwszaProfData, "
    "W.Nazwa as Wspolnota ";
// Every dictionary is LEFT OUTER JOINed, so persons whose reference ids match no row are kept with
// null names; the generated data relies on this for the -1 second religious name.
const char* const kFrom =
    "Osoby T LEFT OUTER JOIN Imiona I ON (T.IndImie=I.Id) LEFT OUTER JOIN Imiona I2 ON (T.IndDrugieImie=I2.Id) "
    "LEFT OUTER JOIN Imiona I3 ON (T.IndImieZakonne=I3.Id) LEFT OUTER JOIN Imiona I4 ON "
    "(T.IndDrugieImieZakonne=I4.Id) LEFT OUTER JOIN DomyZakonne D ON (T.IndDomZakonny=D.Id) LEFT OUTER JOIN "
    "Miejscowosci MU ON (T.IndMiejsceUr=MU.Id) LEFT OUTER JOIN Obywatelstwa O ON (T.IndObywatelstwo=O.Id) LEFT "
    "OUTER JOIN Narodowosc N ON (T.IndNarodowosc=N.Id) LEFT OUTER JOIN Wspolnoty W ON (T.IndWspolnota=W.id)";

const QStringList kSurnames{"Nowak",     "Kowalski",    "Wiśniewski", "Wójcik",    "Kowalczyk",
                            "Kamiński",  "Lewandowski", "Zieliński",  "Szymański", "Woźniak",
                            "Dąbrowski", "Kozłowski",   "Jankowski",  "Mazur"};

// 8-digit text yyyymmdd with years 1930–2009 (bounded(80) gives 0..79) and days 01–28, so every
// value is a real date.
QString partialDate(QRandomGenerator& r)
{
    return QStringLiteral("%1%2%3")
        .arg(1930 + r.bounded(80))
        .arg(1 + r.bounded(12), 2, 10, QLatin1Char('0'))
        .arg(1 + r.bounded(28), 2, 10, QLatin1Char('0'));
}

// Inserts persons fromId..fromId+persons-1 in the data module's transaction and commits them. The
// generator is seeded with fromId, so each batch is reproducible; e.g. the batch from 10001 is the
// same on every run.
void fill(TDane& d, int fromId, int persons)
{
    QRandomGenerator r(fromId);
    fb::Attachment& db = d.database();
    fb::Transaction& tr = d.transaction();
    // Dictionary rows get ids 1001..1000+count, the range the person rows draw from with 1001 +
    // bounded(count).
    auto dictionary = [&](const char* table, int count, const char* prefix) {
        fb::Statement st(db, tr, QStringLiteral("INSERT INTO %1 (Id, Nazwa) VALUES (?, ?)").arg(QLatin1String(table)));
        for (int i = 1; i <= count; ++i) {
            st.setParams({i + 1000, QStringLiteral("%1 %2").arg(QString::fromUtf8(prefix)).arg(i)});
            st.execute();
        }
    };
    // Dictionaries and houses are inserted only with the first batch; a later batch reuses them,
    // and inserting them again would repeat their ids.
    if (fromId == 1) {
        dictionary("Imiona", 600, "Imię");
        dictionary("Miejscowosci", 3000, "Miejscowość");
        dictionary("Obywatelstwa", 20, "Obywatelstwo");
        dictionary("Narodowosc", 20, "Narodowość");
        dictionary("Wspolnoty", 40, "Wspólnota");
        fb::Statement houses(db, tr,
                             QStringLiteral("INSERT INTO DomyZakonne (Id, Nazwa, Archiwum) VALUES (?, ?, 'F')"));
        for (int i = 1; i <= 300; ++i) {
            houses.setParams({i, QStringLiteral("Dom zakonny nr %1").arg(i)});
            houses.execute();
        }
    }
    fb::Statement p(
        db, tr,
        QStringLiteral(
            "INSERT INTO Osoby (Id, Nazwisko, IndImie, IndDrugieImie, IndImieZakonne, IndDrugieImieZakonne, Imiona, "
            "ProfesjaWieczData, DataUrodzenia, DataZgonu, Zmarl, Archiwum, IndObywatelstwo, IndNarodowosc, IndDomZakonny, "
            "IndMiejsceUr, PierwszaProfData, IndWspolnota, Pesel, Adres1, Telefon) "
            "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    fb::Statement stay(
        db, tr,
        QStringLiteral(
            "INSERT INTO HistoriaPobytu (Id, IndDomZakonny, IndOsoba, DataOd, DataDo, PelnioneFunkcje) VALUES (?, ?, ?, ?, ?, ?)"));
    fb::Statement func(
        db, tr,
        QStringLiteral(
            "INSERT INTO HistoriaFunkcji (Id, IndOsoba, DataOd, IndFunkcja, FunkcjaAktualna) VALUES (?, ?, ?, -1, 'T')"));
    for (int id = fromId; id < fromId + persons; ++id) {
        // About one person in ten is dead and gets a death date and Zmarl 'T'; the others get a
        // null death date.
        const bool dead = r.bounded(10) == 0;
        // Two draws in three (bounded(3) non-zero) give -1 for the second religious name, an id no
        // Imiona row has, which the outer join turns into null. About one person in twenty is
        // archived.
        p.setParams({id,
                     kSurnames.at(r.bounded(kSurnames.size())),
                     1001 + r.bounded(600),
                     1001 + r.bounded(600),
                     1001 + r.bounded(600),
                     r.bounded(3) ? QVariant(-1) : QVariant(1001 + r.bounded(600)),
                     QStringLiteral("Jan Maria"),
                     partialDate(r),
                     partialDate(r),
                     dead ? QVariant(partialDate(r)) : QVariant(),
                     dead ? "T" : "F",
                     r.bounded(20) ? "F" : "T",
                     1001 + r.bounded(20),
                     1001 + r.bounded(20),
                     1 + r.bounded(300),
                     1001 + r.bounded(3000),
                     partialDate(r),
                     1001 + r.bounded(40),
                     QString::number(80000000000LL + id),
                     QStringLiteral("ul. Długa %1").arg(id % 200),
                     QStringLiteral("+48 600 %1").arg(id)});
        p.execute();
        for (int k = 0; k < 2; ++k) {
            // Stay ids id*2+k are unique per person; the two stays cover 1990–1999 and 2000–2009
            // in random houses 1..300.
            stay.setParams({id * 2 + k, 1 + r.bounded(300), id, QDate(1990 + k * 10, 1, 1),
                            QDate(1999 + k * 10, 12, 31), QStringLiteral("przełożony")});
            stay.execute();
        }
        // One current function row per person, with function id -1 and the person id as the row
        // id.
        func.setParams({id, id, QDate(2000, 1, 1)});
        func.execute();
    }
    d.commit(false);
}

// Milliseconds from the nanosecond counter, keeping fractions for sub-millisecond refreshes.
double ms(const QElapsedTimer& t)
{
    return double(t.nsecsElapsed()) / 1e6;
}

// Runs f `runs` times and returns the fastest time, which is less affected by one-off stalls than
// the mean.
double best(int runs, const std::function<void()>& f)
{
    double b = 1e18;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        f();
        b = std::min(b, ms(t));
    }
    return b;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ScriptedMessages quiet;
    QTemporaryDir dir;
    qputenv("VALDRIN_HOME", dir.path().toUtf8());
    test::SchemaDatabase db(QStringLiteral("register.fdb"));
    if (!db.isValid()) {
        std::fprintf(stderr, "%s\n", qPrintable(db.errorString()));
        return 1;
    }
    TDane dane;
    dane.setConnectionParams(db.params());
    dane.connect(false);

    std::printf("%-10s %12s %12s %8s %14s %14s\n", "persons", "raw ms", "open ms", "ratio", "append100 ms",
                "refresh1 ms");
    int loaded = 0;
    // The register grows in place: the second pass adds only ids 10001..50000, because `loaded`
    // remembers the 10000 persons already there.
    for (const int target : {10000, 50000}) {
        QElapsedTimer gen;
        gen.start();
        fill(dane, loaded + 1, target - loaded);
        loaded = target;
        std::fprintf(stderr, "generated %d persons in %.0f ms\n", target, ms(gen));

        dane.setMainQuery(QString::fromLatin1(kSelect), QString::fromLatin1(kFrom), QString(),
                          QStringLiteral("T.Nazwisko"));
        // The module's own query text is reused, so the raw fetch and the module's open run the
        // same SELECT.
        const QString text = dane.mainQuery().text();
        // The raw baseline runs in a transaction of its own, reads every column of every row and
        // aborts if the row count differs from the register size, so both timings cover the same
        // rows.
        const double raw = best(3, [&] {
            fb::Transaction tr(dane.database());
            fb::Statement st(dane.database(), tr, text);
            st.open();
            int rows = 0;
            while (st.fetch()) {
                for (int c = 0; c < st.columnCount(); ++c)
                    (void)st.value(c);
                ++rows;
            }
            if (rows != target)
                std::abort();
        });
        // openMainQuery is repeated three times; the register count check makes a short or stale
        // result abort rather than time as fast.
        const double open = best(3, [&] {
            dane.openMainQuery();
            if (dane.clientQuery()->recordCount() != target)
                std::abort();
        });

        // 100 new persons, then the incremental fetch.
        {
            // Ids 1000000+target+1..+100 lie above every generated id, e.g. 1010001..1010100 for
            // 10000 persons.
            fb::Statement ins(dane.database(), dane.transaction(),
                              QStringLiteral("INSERT INTO Osoby (Id, Nazwisko, Archiwum) VALUES (?, 'Nowy', 'F')"));
            for (int i = 1; i <= 100; ++i) {
                ins.setParam(0, 1000000 + target + i);
                ins.execute();
            }
        }
        QElapsedTimer t;
        t.start();
        // Timed once, since it changes the data: a second call would find no new rows. The count
        // must then be exactly target+100.
        dane.appendNewRows();
        const double append = ms(t);
        if (dane.clientQuery()->recordCount() != target + 100)
            std::abort();
        // Puts the cursor on the middle person, the row refreshCurrentRow re-reads.
        dane.clientQuery()->locate(QStringLiteral("Id"), target / 2);
        bool flag = true;
        const double refresh = best(20, [&] { dane.refreshCurrentRow(flag); });
        // Rolling back removes the 100 inserted persons, so the next size's open returns exactly
        // its target count; the generated persons were committed by fill and stay.
        dane.rollback(false);
        dane.clientQuery()->close();
        ProgramLog::resetForTests();
        // The ratio is open time over raw fetch time for the same query.
        std::printf("%-10d %12.1f %12.1f %8.2f %14.1f %14.2f\n", target, raw, open, open / raw, append, refresh);
    }
    return 0;
}
