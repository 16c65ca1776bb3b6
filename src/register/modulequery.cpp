/*
 * Holds the fixed browse queries of the modules that have a main table and looks them up by module
 * number. The list is built once into a function-local static on the first call. Each entry pairs
 * a module number with its main-window action, main table, select list and FROM clause with joins.
 * WHERE and ORDER BY are left empty, so the panel opens each query unfiltered and in the
 * database's own order.
 */
#include "register/modulequery.h"

namespace valdrin::data {

const QList<ModuleQuery>& moduleQueries()
{
    // The lambda runs only on the first call, and C++ guarantees that a function-local static is
    // initialised thread-safely. Later calls return the same list by reference.
    static const QList<ModuleQuery> queries = [] {
        QList<ModuleQuery> q;
        // Fills one ModuleQuery. The grid file defaults to the table name plus ".grid", so "Osoby"
        // gives "Osoby.grid", and lookupField stays empty unless one is passed.
        auto add = [&](int module, const char* action, const char* table, const char* select, const char* from,
                       const char* gridFile = nullptr, const char* lookupField = nullptr) {
            ModuleQuery m;
            m.module = module;
            m.action = QString::fromUtf8(action);
            m.table = QString::fromUtf8(table);
            m.selectList = QString::fromUtf8(select);
            m.from = QString::fromUtf8(from);
            m.gridFile = gridFile ? QString::fromUtf8(gridFile) : m.table + QStringLiteral(".grid");
            if (lookupField)
                m.lookupField = QString::fromUtf8(lookupField);
            q.append(m);
        };
        // Every join is LEFT OUTER, so a row whose reference column is NULL or has no matching row
        // still appears, with NULL in the joined columns. In SQL a concatenation with NULL yields
        // NULL, so such a row shows no combined person name.
        add(11, "ActDomyZakonne", "DomyZakonne",
            "T.Id, T.Nazwa, M.Nazwa As Miejscowosc, D.Nazwa As Diecezja, O.Nazwisko || ' ' || O.Imiona As "
            "Przelozony, K.Nazwa as Kategoria",
            "DomyZakonne T LEFT OUTER JOIN Miejscowosci M ON (T.IndMiejscowosc=M.Id) LEFT OUTER JOIN Diecezje D ON "
            "(T.IndDiecezji=D.Id) LEFT OUTER JOIN Osoby O ON (T.IndPrzelozony=O.Id) LEFT OUTER JOIN KategorieDomow K "
            "ON (T.IndKategoria=K.Id)");
        add(12, "ActWspolnoty", "DomyWspolnoty",
            "T.Id, W.Nazwa As Wspolnota, D.Nazwa As DomZakonny, M.Nazwa As Miejscowosc, O.Nazwisko || ' ' || "
            "O.Imiona As Odpowiedzialny ",
            "DomyWspolnoty T LEFT OUTER JOIN Wspolnoty W ON (T.IndWspolnota=W.Id) LEFT OUTER JOIN DomyZakonne D ON "
            "(T.IndDomZakonny=D.Id) LEFT OUTER JOIN Miejscowosci M ON (T.IndMiejscowosc=M.Id) LEFT OUTER JOIN Osoby O "
            "ON (T.IndOsobyOdp=O.Id) ");
        // Imiona is joined four times under separate aliases, one per name reference column, so
        // that each name column resolves independently.
        add(13, "ActOsoby", "Osoby",
            "T.Id, T.Nazwisko, I.Nazwa As Imie, I2.Nazwa As Imie2, I3.Nazwa As Imie3, I4.Nazwa As Imie4, T.Imiona, "
            "T.ProfesjaWieczData, T.DataUrodzenia, T.DataZgonu, T.Zmarl, T.Archiwum, O.Nazwa As Obywatelstwo, "
            "N.Nazwa As Narodowosc, D.Nazwa As DomZakonny, MU.Nazwa As MiejsceUrodzenia, T.PierwszaProfData, "
            "W.Nazwa as Wspolnota ",
            "Osoby T LEFT OUTER JOIN Imiona I ON (T.IndImie=I.Id) LEFT OUTER JOIN Imiona I2 ON (T.IndDrugieImie=I2.Id) "
            "LEFT OUTER JOIN Imiona I3 ON (T.IndImieZakonne=I3.Id) LEFT OUTER JOIN Imiona I4 ON "
            "(T.IndDrugieImieZakonne=I4.Id) LEFT OUTER JOIN DomyZakonne D ON (T.IndDomZakonny=D.Id) LEFT OUTER JOIN "
            "Miejscowosci MU ON (T.IndMiejsceUr=MU.Id) LEFT OUTER JOIN Obywatelstwa O ON (T.IndObywatelstwo=O.Id) "
            "LEFT OUTER JOIN Narodowosc N ON (T.IndNarodowosc=N.Id) LEFT OUTER JOIN Wspolnoty W ON "
            "(T.IndWspolnota=W.id)");
        add(14, "ActRodziny", "Rodziny",
            "T.Id, T.Nazwisko, I.Nazwa As Imie, S.Nazwa As Pokrewienstwo, O.Nazwisko || ' ' || O.Imiona As "
            "OsobaPowiazana ",
            "RODZINY T LEFT OUTER JOIN Imiona I ON (T.IndImie=I.Id) LEFT OUTER JOIN StopniePokrew S ON "
            "(T.IndStopienPokr=S.Id) LEFT OUTER JOIN Osoby O ON (T.IndOsoba=O.Id)");
        // Raporty is the only entry that passes a lookupField, IndTyp. Its grid file falls back to
        // the default, Raporty.grid.
        add(21, "ActRaporty", "Raporty", "T.Id, T.Tytul, T.IndTyp, M.Nazwa AS Modul, T.Format, T.OdnotujWKsiazce ",
            "Raporty T LEFT OUTER JOIN Moduly M ON (T.IndModul=M.Id)", nullptr, "IndTyp");
        // Coalesce keeps each concatenation non-NULL, so a missing part leaves an empty gap
        // between the slashes of Metryka instead of blanking the whole text. A missing LpWatku
        // shows as 0 in Oznaczenie. In the CASE columns only 'T' gives Tak, and any other value,
        // NULL included, gives Nie. An IndTypKoresp of 0 gives przychodząca and any other value
        // wychodząca.
        add(22, "ActKsiazkaKancelaryjna2", "KsiazkaKancelaryjna2",
            "T.Id, T.Rok, T.NrWatku, T.LpWatku, T.Numer, S.Nazwa as Sygnatura, S.Symbol as Symbol, "
            "Coalesce(T.Oznaczenie, '') || ' (' || Coalesce(T.LpWatku, 0) || ')' as Oznaczenie, Coalesce(T.Rok, '') "
            "||'/'|| Coalesce(T.NrWatku, '') ||'/'|| Coalesce(T.LpWatku, '') as Metryka, T.Data, T.AdresatNadawca, "
            "T.IndRodzajSprawy, R.Nazwa as Rodzaj, CASE T.Zakonczona WHEN 'T' THEN 'Tak' ELSE 'Nie' END AS "
            "Zakonczona, CASE T.Odpowiedz WHEN 'T' THEN 'Tak' ELSE 'Nie' END AS Odpowiedz, T.TematSprawy as Temat, "
            "CASE T.IndTypKoresp WHEN 0 THEN 'przychodząca' ELSE 'wychodząca' END AS Typ ",
            "KsiazkaKancelaryjna2 T LEFT OUTER JOIN Sygnatury S ON (T.IndSygnatura=S.Id) LEFT OUTER JOIN RodzajSprawy "
            "R ON (T.IndRodzajSprawy=R.Id) ",
            "KsiazkaKancelaryjna2.grid");
        add(23, "ActKsiazkaKancelaryjna", "KsiazkaKancelaryjna",
            "T.Id, T.Rok, T.Numer, T.IndSygnatura, S.Nazwa, T.DataPrzy, T.OdKogo, T.TrescSkrPrzy, T.DataWy, "
            "T.DoKogo, T.TrescSkrWy ",
            "KsiazkaKancelaryjna T LEFT OUTER JOIN Sygnatury S ON (T.IndSygnatura=S.Id)", "KsiazkaKancelaryjna.grid");
        return q;
    }();
    return queries;
}

// Linear search over the seven entries, where the first match wins. An unknown number returns a
// default ModuleQuery whose module is 0, so isValid is false.
ModuleQuery moduleQuery(int module)
{
    for (const ModuleQuery& q : moduleQueries())
        if (q.module == module)
            return q;
    return {};
}

} // namespace valdrin::data
