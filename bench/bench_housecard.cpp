// House card and row cards over a generated register (50,000 persons, 300 houses, each house with
// 4 insurances, 2 land and 2 building ownership rows, 2 vehicles with 3 insurances each; a ZUS and
// an NFZ row per person): opening the house card on a row and 100 x Next against fetching the same
// record and its six lists raw through the Firebird layer; creating the ZUS, NFZ and functions row
// cards (the ZUS and NFZ cards read the used branch names at each creation) against fetching the
// same statements raw (the card keeps the used names for a minute). Printed without and with the
// speed indexes of these lists.
#include "benchsupport.h"
#include "dataset/dataset.h"
#include "editors/houses/tedytordomow.h"
#include "editors/subrecords/subrecords.h"
#include "editors/subrecords/tedytorpodrekordu.h"
#include "fb/statement.h"
#include "fb/transaction.h"
#include "platform/messages.h"
#include "platform/settings.h"
#include "register/detaillists.h"
#include "register/modulequery.h"
#include "register/sqlgen.h"
#include "register/tdane.h"
#include "support/schemadb.h"

#include <QApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>

using namespace valdrin;
using bench::ms;
using namespace valdrin::data;

namespace {

void generate(TDane& d)
{
    // Builds the whole register in one EXECUTE BLOCK. It creates 40 communities with Ids 1001–1040
    // and 300 houses with Ids 1–300. Each house gets four insurances and four ownership rows with
    // Ids i*10+j, where IndDotyczy = j mod 2 gives 1, 0, 1, 0, so two rows of each kind. Each
    // house also gets two vehicles with three insurances each; for example, house 7, vehicle 2,
    // insurance 3 has Id 723. The block adds 600 house–community links and 50,000 persons, every
    // twentieth archived, each with one ZUS row (60 branch names) and one NFZ row (16 names).
    const char* const script = R"(
EXECUTE BLOCK AS
  DECLARE i INTEGER = 1;
  DECLARE j INTEGER;
BEGIN
  WHILE (i <= 40) DO BEGIN INSERT INTO Wspolnoty (Id, Nazwa) VALUES (:i + 1000, 'Wspólnota ' || :i); i = i + 1; END
  i = 1;
  WHILE (i <= 300) DO BEGIN
    INSERT INTO DomyZakonne (Id, Nazwa, Archiwum, IndPrzelozony) VALUES (:i, 'Dom zakonny nr ' || :i, 'F', :i);
    j = 1;
    WHILE (j <= 4) DO BEGIN
      INSERT INTO UbezpieczeniaDomow (Id, IndDomZakonny, DataOd, DataDo, NrPolisy, NazwaUbezp)
      VALUES (:i * 10 + :j, :i, DATEADD(:j - 3 YEAR TO CURRENT_DATE), DATEADD(:j - 2 YEAR TO CURRENT_DATE), 'P-' || :i, 'PZU');
      INSERT INTO WlasnosciDomow (Id, IndDomZakonny, IndDotyczy, DataOd, Wlasciciel)
      VALUES (:i * 10 + :j, :i, MOD(:j, 2), DATEADD(-:j YEAR TO CURRENT_DATE), 'Zgromadzenie');
      j = j + 1;
    END
    j = 1;
    WHILE (j <= 2) DO BEGIN
      INSERT INTO Pojazdy (Id, IndDomZakonny, Nazwa, Rejestracja) VALUES (:i * 10 + :j, :i, 'Auto ' || :j, 'WA ' || :i);
      INSERT INTO UbezpieczeniaPojazdow (Id, IndPojazd, IndRodzajUbezpieczenia, DataOd, DataDo)
      VALUES (:i * 100 + :j * 10 + 1, :i * 10 + :j, 1, DATEADD(-1 YEAR TO CURRENT_DATE), CURRENT_DATE);
      INSERT INTO UbezpieczeniaPojazdow (Id, IndPojazd, IndRodzajUbezpieczenia, DataOd, DataDo)
      VALUES (:i * 100 + :j * 10 + 2, :i * 10 + :j, 1, CURRENT_DATE, DATEADD(1 YEAR TO CURRENT_DATE));
      INSERT INTO UbezpieczeniaPojazdow (Id, IndPojazd, IndRodzajUbezpieczenia, DataOd, DataDo)
      VALUES (:i * 100 + :j * 10 + 3, :i * 10 + :j, 2, CURRENT_DATE, DATEADD(1 YEAR TO CURRENT_DATE));
      j = j + 1;
    END
    i = i + 1;
  END
  i = 1;
  WHILE (i <= 600) DO BEGIN
    INSERT INTO DomyWspolnoty (Id, IndWspolnota, IndDomZakonny, IndOsobyOdp, Archiwum)
    VALUES (:i, 1001 + MOD(:i, 40), 1 + MOD(:i, 300), :i, 'F');
    i = i + 1;
  END
  i = 1;
  WHILE (i <= 50000) DO BEGIN
    INSERT INTO Osoby (Id, Nazwisko, Imiona, Zmarl, Archiwum, IndDomZakonny, IndWspolnota)
    VALUES (:i, 'Nazwisko ' || MOD(:i * 31, 997), 'Jan Maria', 'F', IIF(MOD(:i, 20) = 0, 'T', 'F'),
            1 + MOD(:i, 300), 1001 + MOD(:i, 40));
    INSERT INTO UbezpieczeniaFilarI (Id, IndOsoba, OddzialZus) VALUES (:i, :i, 'Oddział ZUS nr ' || MOD(:i, 60));
    INSERT INTO NFZ (Id, IndOsoba, NazwaNFZ) VALUES (:i, :i, 'Oddział NFZ nr ' || MOD(:i, 16));
    i = i + 1;
  END
END)";
    fb::executeImmediate(d.database(), d.transaction(), QString::fromUtf8(script));
    // Commits the generated rows before the main query reads them.
    d.commit(false);
}

// Binds params by position, then reads every column of every row, so the raw side pays for
// decoding each value as well as fetching it.
void fetchAll(TDane& d, const QString& sql, const QVariantList& params)
{
    fb::Statement st(d.database(), d.transaction(), sql);
    for (int i = 0; i < params.size(); ++i)
        st.setParam(i, params.at(i));
    st.open();
    while (st.fetch())
        for (int c = 0; c < st.columnCount(); ++c)
            (void)st.value(c);
}

void fetchList(TDane& d, const char* name, qint64 id)
{
    // Turns the detail list's named SQL into positional form. A parameter named Dzis, in any case,
    // gets today's date, and every other parameter gets id.
    const sql::PositionalSql p = sql::toPositional(detailList(QString::fromLatin1(name))->sql);
    QVariantList params;
    for (const QString& n : p.names)
        params << (n.compare(QLatin1String("Dzis"), Qt::CaseInsensitive) == 0 ? QVariant(QDate::currentDate())
                                                                              : QVariant(id));
    fetchAll(d, p.sql, params);
}

// What the house card reads for one row, fetched raw.
void fetchHouseRaw(TDane& d, qint64 id)
{
    // The house row followed by the six lists the house card shows.
    fetchAll(d, QStringLiteral("SELECT * FROM DomyZakonne WHERE Id = ?"), {id});
    for (const char* list : {"OsobyWZakonie", "WspolnotyWZakonie", "UbezpDomow1", "WlasnoscGruntow1",
                             "WlasnoscBudynkow1", "PojazdyWDomu1"})
        fetchList(d, list, id);
}

// All times are in milliseconds. open, rawOne and the row-card figures are per single action;
// next100, raw100 and commit100 are totals for 100 actions.
struct Figures {
    double open = 0, next100 = 0, rawOne = 0, raw100 = 0, commit100 = 0;
    double zus = 0, nfz = 0, functions = 0, rawZus = 0, rawNfz = 0;
};

Figures measure(TDane& dane, editors::TEdytorDomow& card)
{
    Figures f;
    DataSet* ds = dane.dataSet(QStringLiteral("DomyZakonne"));
    DataSet* cq = dane.clientQuery();
    cq->first();
    // Starts from the first row of the main query; the next 100 rows supply the Ids that the 100 x
    // Next run visits.
    const qint64 first = cq->fieldByName(QStringLiteral("Id"))->asInteger();
    QElapsedTimer t;
    t.start();
    fetchHouseRaw(dane, first);
    f.rawOne = ms(t);
    QList<qint64> ids;
    // Rows 1–100 follow the first row. If the query has fewer rows, fewer Ids are fetched raw than
    // Next steps are taken.
    for (int i = 1; i <= 100 && i < cq->recordCount(); ++i)
        ids << cq->valueAt(i, cq->fieldIndex(QStringLiteral("Id"))).toLongLong();
    t.restart();
    for (qint64 id : ids)
        fetchHouseRaw(dane, id);
    f.raw100 = ms(t);
    // Each Next commits (retaining) the card's transaction first: its share of the difference.
    t.restart();
    // A hundred commits on their own, so the report can add them to the raw figure.
    for (int i = 0; i < 100; ++i)
        dane.commit(true);
    f.commit100 = ms(t);
    t.restart();
    // Queued with zero delay, so it runs only once execModal's event loop has started. f.open
    // therefore spans locating and opening the record, edit() and showing the card. BtnCancelClick
    // ends the modal loop; t and f are captured by reference and are still alive because execModal
    // blocks until then.
    QTimer::singleShot(0, &card, [&] {
        f.open = ms(t);
        QElapsedTimer n;
        n.start();
        for (int i = 0; i < 100; ++i)
            card.ActNextExecute();
        f.next100 = ms(n);
        card.BtnCancelClick();
    });
    dane.locateAndOpenRecord(ds, first, true);
    ds->edit();
    card.execModal();
    // Row cards: ten creations each.
    const editors::CardContext ctx{&dane, nullptr, nullptr};
    // Each row-card kind is constructed and destroyed ten times, and the total is divided by ten.
    for (auto [kind, out] :
         {std::pair{editors::SubRecord::UbezpFilarI, &f.zus}, std::pair{editors::SubRecord::NFZ, &f.nfz},
          std::pair{editors::SubRecord::Funkcje, &f.functions}}) {
        t.restart();
        for (int i = 0; i < 10; ++i)
            editors::TEdytorPodrekordu sub(kind, ctx);
        *out = ms(t) / 10;
    }
    // The raw side of the ZUS and NFZ comparisons is the query for their distinct branch names,
    // also averaged over ten runs.
    t.restart();
    for (int i = 0; i < 10; ++i)
        fetchAll(dane, QStringLiteral("SELECT Distinct OddzialZus FROM UbezpieczeniaFilarI"), {});
    f.rawZus = ms(t) / 10;
    t.restart();
    for (int i = 0; i < 10; ++i)
        fetchAll(dane, QStringLiteral("SELECT Distinct NazwaNFZ FROM NFZ"), {});
    f.rawNfz = ms(t) / 10;
    return f;
}

void report(const char* title, const Figures& f)
{
    std::printf("%s\n", title);
    std::printf("  house card on a row:   %8.2f ms  (raw fetch %7.2f ms, ratio %.2f)\n", f.open, f.rawOne,
                f.open / f.rawOne);
    std::printf("  100 x Next:            %8.2f ms  (raw fetch %7.2f ms, ratio %.2f)\n", f.next100, f.raw100,
                f.next100 / f.raw100);
    // This ratio puts the 100 commits that Next performs onto the raw side, so what remains is the
    // card's own overhead.
    std::printf("  of which 100 x commit: %8.2f ms  (ratio to raw with the commits %.2f)\n", f.commit100,
                f.next100 / (f.raw100 + f.commit100));
    std::printf("  ZUS row card created:  %8.2f ms  (raw used-values fetch %7.2f ms, ratio %.2f)\n", f.zus, f.rawZus,
                f.zus / f.rawZus);
    std::printf("  NFZ row card created:  %8.2f ms  (raw used-values fetch %7.2f ms, ratio %.2f)\n", f.nfz, f.rawNfz,
                f.nfz / f.rawNfz);
    std::printf("  functions row card:    %8.2f ms\n", f.functions);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    bench::Environment env(argc, argv);
    QTemporaryDir& dir = env.dir;
    WorkstationSettings& settings = env.settings;
    // Points CommonDir at a directory inside the benchmark's temporary directory.
    settings.setSectionValue(QString(), QStringLiteral("CommonDir"), dir.filePath(QStringLiteral("common")));
    bench::Register reg;
    if (!reg.open())
        return 1;
    TDane& dane = reg.dane;
    const QStringList indexes{QStringLiteral("UBEZPIECZENIADOMOWINDEX"), QStringLiteral("DOMYWSPOLNOTYDOMINDEX")};
    QStringList ddl;
    for (const QString& name : indexes) {
        // For each named index, gets "TABLE (FIELD,...)" from the system tables and stores it as a
        // CREATE INDEX statement before dropping the index. An index that doesn't exist returns no
        // value and is neither dropped nor recreated.
        const QVariant seg = fb::scalar(dane.database(), dane.transaction(),
                                        QStringLiteral("SELECT TRIM(RDB$RELATION_NAME) || ' (' || "
                                                       "(SELECT LIST(TRIM(RDB$FIELD_NAME)) FROM RDB$INDEX_SEGMENTS S "
                                                       "WHERE S.RDB$INDEX_NAME = I.RDB$INDEX_NAME) || ')' "
                                                       "FROM RDB$INDICES I WHERE RDB$INDEX_NAME = ?"),
                                        {name});
        if (seg.isValid() && !seg.isNull()) {
            ddl << QStringLiteral("CREATE INDEX %1 ON %2").arg(name, seg.toString());
            fb::executeImmediate(dane.database(), dane.transaction(), QStringLiteral("DROP INDEX ") + name);
        }
    }
    // The drops are committed before generate, so the rows are loaded without those indexes.
    dane.commit(true);
    generate(dane);
    std::fprintf(stderr, "generated\n");
    const ModuleQuery q = moduleQuery(11);
    dane.setMainQuery(q.selectList, q.from, q.where, q.order);
    dane.openMainQuery();
    // Fetches the whole main query, so that measure can read rows 1–100 of the client query.
    dane.clientQuery()->fetchAll();

    editors::TEdytorDomow card({&dane, nullptr, nullptr});
    card.setDataSet(dane.dataSet(QStringLiteral("DomyZakonne")));
    // Each configuration is measured twice and only the second run is reported, so caches and the
    // first show don't count.
    measure(dane, card); // warm-up
    report("Without the speed indexes of these lists:", measure(dane, card));
    // Recreates the dropped indexes, committing each one before the second pair of measurements.
    for (const QString& s : ddl) {
        fb::executeImmediate(dane.database(), dane.transaction(), s);
        dane.commit(true);
    }
    measure(dane, card);
    report("With them:", measure(dane, card));
    return 0;
}
