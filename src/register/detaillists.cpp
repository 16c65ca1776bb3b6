/*
 * Builds, once, the fixed table of read-only lists and queries that record cards, reports and the
 * chancery book use, and finds entries in it by name. build() appends one DetailListDef per list
 * in aggregate order: name, SQL, column labels, row-number field, then the two flags, which
 * default to false. Most queries take the owning record's id as :Ind; the dated ones end with the
 * shared newest-first order, and three of them add a computed AKTUALNE column that needs :Dzis.
 * detailLists() keeps the result in a function-local static, and detailList() returns pointers
 * into it, so those pointers stay valid for the rest of the program.
 */
#include "register/detaillists.h"

namespace valdrin::data {

namespace {

// Current row of a dated insurance or ownership record.
const char* const kAktualne = "CASE WHEN (T.DATAOD <= :Dzis AND (T.DATADO >= :Dzis OR T.DATADO IS NULL))"
                              " OR (T.DATAOD IS NULL AND T.DATADO >= :Dzis) THEN 1 ELSE 0 END AS AKTUALNE";

// Decodes a UTF-8 literal, so grid labels with Polish letters such as "Imię" or "Wspólnota" come
// out as the right characters.
QString s(const char* text)
{
    return QString::fromUtf8(text);
}

// Places the AKTUALNE expression between two parts of a select list. `before` must end with ", "
// and `after` must start with ", " so that the column sits among the others. A row counts as
// current when it started on or before :Dzis and has no end or ends on or after :Dzis, or when it
// has no start and ends on or after :Dzis. A row with both dates null gives 0.
QString withAktualne(const char* before, const char* after)
{
    return s(before) + s(kAktualne) + s(after);
}

using Labels = QList<QPair<QString, QString>>;

// Each append gives name, SQL, labels and row-number field. Entries that leave the last two flags
// out get false for both.
QList<DetailListDef> build()
{
    QList<DetailListDef> l;
    // Starts with a blank so it can follow a WHERE clause directly. It sorts the latest end date
    // first, then the latest start date.
    const QString order = QStringLiteral(" ORDER BY T.DataDo DESC, T.DataOd DESC");

    // The LEFT OUTER JOINs keep relatives whose first name, kinship or profession reference points
    // nowhere; those columns then come back null. Only three columns get grid labels here.
    l.append({s("RodzinaWOsobie"),
              s("SELECT T.Id, T.Nazwisko, I.Nazwa AS Imie, S.Nazwa AS Pokrewienstwo, Z.Nazwa AS Zawod, T.IndOsoba"
                " FROM RODZINY T"
                " LEFT OUTER JOIN Imiona I ON I.Id = T.IndImie"
                " LEFT OUTER JOIN StopniePokrew S ON S.Id = T.IndStopienPokr"
                " LEFT OUTER JOIN Zawody Z ON Z.Id = T.IndZawod"
                " WHERE T.indOsoba = :Ind ORDER BY T.Nazwisko, I.Nazwa"),
              Labels{{s("Nazwisko"), s("Nazwisko")}, {s("Imie"), s("Imię")}, {s("Pokrewienstwo"), s("Pokrewieństwo")}},
              {}});
    // Joins four dictionaries and the community to show names in place of ids. T.Przelozony and
    // T.OsobaOdp are returned as stored.
    l.append({s("HistoriaFunkcji1"),
              s("SELECT T.Id, T.DataOd, T.DataDo, T.FunkcjaAktualna, F.Nazwa AS Funkcja, M.Nazwa AS Miejscowosc,"
                " D.Nazwa AS DomZakonny, T.Przelozony, W.Nazwa AS Wspolnota, T.OsobaOdp, T.IndOsoba"
                " FROM HistoriaFunkcji T"
                " LEFT OUTER JOIN Funkcje F ON F.Id = T.indFunkcja"
                " LEFT OUTER JOIN Miejscowosci M ON M.Id = T.IndFunkcjaMiejscowosc"
                " LEFT OUTER JOIN DomyZakonne D ON D.Id = T.IndFunkcjaDomZakonny"
                " LEFT OUTER JOIN Wspolnoty W ON W.Id = T.IndWspolnota"
                " WHERE T.IndOsoba = :Ind") +
                  order,
              Labels{{s("DataOd"), s("Data od")},
                     {s("DataDo"), s("Data do")},
                     {s("FunkcjaAktualna"), s("Aktualna")},
                     {s("Funkcja"), s("Pełniona funkcja")},
                     {s("Miejscowosc"), s("Miejscowość")},
                     {s("DomZakonny"), s("Dom zakonny")},
                     {s("Przelozony"), s("Przełożony")},
                     {s("Wspolnota"), s("Wspólnota")},
                     {s("OsobaOdp"), s("Osoba odpowiedzialna")}},
              {}});
    // MiejscePracyAktualne is renamed to Aktualne so that the label pair below can address it by
    // that name.
    l.append({s("HistoriaMiejscPracy1"),
              s("SELECT T.Id, T.DataOd, T.DataDo, T.MiejscePracyAktualne AS Aktualne, MP.Nazwa AS Zaklad,"
                " M.Nazwa AS Miejscowosc, SP.Nazwa AS Stanowisko, Z.Nazwa AS Zawod, U.Nazwa AS Umowa, T.Wymiar,"
                " SC.Nazwa AS Specjalizacja, T.IndOsoba"
                " FROM HistoriaMiejscPracy T"
                " LEFT OUTER JOIN MiejscaPracy MP ON MP.Id = T.IndMiejscePracyZaklad"
                " LEFT OUTER JOIN StanowiskaPracy SP ON SP.Id = T.IndMiejscePracyStanowisko"
                " LEFT OUTER JOIN Miejscowosci M ON M.Id = T.IndMiescePracyMiejscowsc"
                " LEFT OUTER JOIN Zawody Z ON Z.Id = T.IndMiejscePracyZawod"
                " LEFT OUTER JOIN UmowyZatrudnienia U ON U.Id = T.IndMiejscePracyZatrudnienie"
                " LEFT OUTER JOIN Specjalizacja SC ON SC.Id = T.IndSpecjalizacja"
                " WHERE T.IndOsoba = :Ind") +
                  order,
              Labels{{s("Aktualne"), s("Aktualne")},
                     {s("Zaklad"), s("Zakład pracy")},
                     {s("Zawod"), s("Zawód wykonywany")},
                     {s("Umowa"), s("Umowa zatrudnienia")}},
              {}});
    // Sorts by end date ascending, unlike the shared newest-first order that most dated lists use.
    l.append(
        {s("HistoriaPobytu1"),
         s("SELECT T.Id, T.DataOd, T.DataDo, D.Nazwa AS DomZakonny, T.PelnioneFunkcje AS Funkcja, T.Uwagi,"
           " T.IndOsoba"
           " FROM HistoriaPobytu T"
           " LEFT OUTER JOIN DomyZakonne D ON D.Id = T.IndDomZakonny"
           " WHERE T.IndOsoba = :Ind ORDER BY T.DataDo"),
         Labels{{s("DomZakonny"), s("Dom zakonny")}, {s("Funkcja"), s("Pełniona funkcja")}, {s("Uwagi"), s("Uwagi")}},
         {}});
    // Trips to other countries, with the country name looked up from Kraje.
    l.append({s("Podroze1"),
              s("SELECT T.Id, T.Cel, T.DataOd, T.DataDo, T.Miejsce, K.Nazwa AS Kraj, T.IndOsoba"
                " FROM PODROZE T"
                " LEFT OUTER JOIN Kraje K ON K.Id = T.IndKraj"
                " WHERE T.indOsoba = :Ind") +
                  order,
              Labels{{s("Cel"), s("Cel")}, {s("Kraj"), s("Kraj")}},
              {}});
    // Builds two lists from the same Wyroznienia table, differing only in the IndTyp filter.
    // "Wyroznienia1" gets IndTyp = 0 and "Upomnienia1" gets IndTyp = 1. The number is put into the
    // SQL text by arg() from this fixed pair, not bound as a parameter.
    for (const auto& [name, type] : {std::pair{"Wyroznienia1", 0}, std::pair{"Upomnienia1", 1}}) {
        l.append({s(name),
                  s("SELECT T.Id, T.Uwagi, T.ZaCo AS Powod, T.Data, T.IndTyp, T.IndOsoba"
                    " FROM Wyroznienia T"
                    " WHERE T.indOsoba = :Ind AND T.IndTyp = %1 ORDER BY T.Data DESC")
                      .arg(type),
                  Labels{{s("Powod"), s("Powód")}},
                  {}});
    }
    // Has no labels but asks for a calculated "Lp" column. The header describes that column as
    // numbering the rows 1, 2, ….
    l.append({s("ProfesjeCzasowe1"),
              s("SELECT T.Id, T.Uwagi, M.Nazwa AS Miejscowosc, T.Data, T.Przelozony, T.NaOkres, D.Nazwa AS DomZakonny,"
                " T.IndOsoba"
                " FROM ProfesjeCzasowe T"
                " LEFT OUTER JOIN Miejscowosci M ON M.Id = T.IndMiejscowosc"
                " LEFT OUTER JOIN DomyZakonne D ON D.Id = T.IndDomZakonny"
                " WHERE T.indOsoba = :Ind ORDER BY T.Data DESC"),
              {},
              s("Lp")});
    // Certificates, with the issuing body's name from OrganyWydajace, oldest first.
    l.append({s("Certyfikaty1"),
              s("SELECT T.Id, T.Data, T.Nazwa, T.Uwagi, T.Uprawnienia, O.Nazwa AS Przez, T.IndOsoba"
                " FROM Certyfikaty T"
                " LEFT OUTER JOIN OrganyWydajace O ON O.Id = T.IndPrzez"
                " WHERE T.indOsoba = :Ind ORDER BY T.Data"),
              {},
              {}});
    // Joins the person's own Osoby row to compute two flags through the DATESINTERVAL procedure's
    // SIGN column. PoWstapieniu is 1 when WstapienieData is neither null nor eight blanks and the
    // sign from it to T.Data is positive. PoNowicjacie also requires NowicjatDataOd to be
    // non-blank and measures from that date instead.
    l.append({s("StudiaKariera1"),
              s("SELECT T.Id, T.Data, T.Uwagi, TN.Nazwa AS Tytul, U.Nazwa AS Uczelnia, M.Nazwa AS Miejscowosc,"
                " SD.Nazwa AS Dziedzina,"
                " CASE WHEN O.WstapienieData IS NOT NULL AND O.WstapienieData <> '        '"
                " AND (SELECT DI.SIGN FROM DATESINTERVAL(O.WstapienieData, T.Data) DI) > 0 THEN 1 ELSE 0 END"
                " AS PoWstapieniu,"
                " CASE WHEN O.WstapienieData IS NOT NULL AND O.WstapienieData <> '        '"
                " AND O.NowicjatDataOd <> '        '"
                " AND (SELECT DI.SIGN FROM DATESINTERVAL(O.NowicjatDataOd, T.Data) DI) > 0 THEN 1 ELSE 0 END"
                " AS PoNowicjacie,"
                " T.IndOsoba"
                " FROM StudiaKariera T"
                " LEFT OUTER JOIN TytulyNaukowe TN ON TN.Id = T.IndtytulNaukowy"
                " LEFT OUTER JOIN Uczelnie U ON U.Id = T.IndUczelnia"
                " LEFT OUTER JOIN Miejscowosci M ON M.Id = T.IndMiejscowosc"
                " LEFT OUTER JOIN StudiaDziedziny SD ON SD.Id = T.IndDziedzina"
                " LEFT OUTER JOIN Osoby O ON O.Id = T.IndOsoba"
                " WHERE T.IndOsoba = :Ind ORDER BY T.Data DESC"),
              Labels{{s("Data"), s("Data uzyskania")}, {s("Tytul"), s("Tytuł naukowy")}},
              {}});
    // Publications with their field of study, newest first.
    l.append({s("StudiaPublikacje1"),
              s("SELECT T.Id, T.Data, T.Autorzy, T.TytulPublikacji, T.MiejscePublikacji, T.Uwagi,"
                " SD.Nazwa AS Dziedzina, T.IndOsoba"
                " FROM StudiaPublikacje T"
                " LEFT OUTER JOIN StudiaDziedziny SD ON SD.Id = T.IndDziedzina"
                " WHERE T.IndOsoba = :Ind ORDER BY T.Data DESC"),
              Labels{{s("Data"), s("Data publikacji")},
                     {s("TytulPublikacji"), s("Tytuł publikacji")},
                     {s("MiejscePublikacji"), s("Miejsce publikacji")}},
              {}});
    // Also joins the linked certificate, so the grid can show its name and Uprawnienia next to the
    // course.
    l.append({s("SzkoleniaKursy1"),
              s("SELECT T.Id, T.DataOd, T.DataDo, M.Nazwa AS Miejscowosc, ST.Nazwa AS Typ, C.Nazwa AS Certyfikat,"
                " C.Uprawnienia AS Uprawnienia, T.Organizator, T.IndOsoba"
                " FROM SzkoleniaKursy T"
                " LEFT OUTER JOIN Miejscowosci M ON M.Id = T.IndMiejscowosc"
                " LEFT OUTER JOIN SzkoleniaTyp ST ON ST.Id = T.IndTyp"
                " LEFT OUTER JOIN Certyfikaty C ON C.Id = T.IndCertyfikat"
                " WHERE T.IndOsoba = :Ind") +
                  order,
              Labels{{s("Typ"), s("Typ szkolenia")}},
              {}});
    // Spells the same newest-first order inline instead of appending `order`.
    l.append({s("UbezpFilarI1"),
              s("SELECT T.Id, T.DataOd, T.DataDo, T.OddzialZus, T.KodTytuluUbez, T.NKP, T.Platnik, T.IndOsoba"
                " FROM UbezpieczeniaFilarI T WHERE T.IndOsoba = :Ind ORDER BY T.DataDo DESC, T.dataOd DESC"),
              Labels{{s("OddzialZus"), s("Oddział ZUS")}, {s("KodTytuluUbez"), s("Kod tytułu ubezp.")}},
              {}});
    // One loop yields the second- and third-pillar lists. Their tables and columns differ only by
    // the suffix.
    for (const char* table : {"II", "III"}) {
        // Builds the name from the suffix plus '1': "II" gives "UbezpFilarII1" over
        // UbezpieczeniaFilarII, and "III" gives "UbezpFilarIII1".
        l.append({s("UbezpFilar%1").arg(s(table)) + QLatin1Char('1'),
                  s("SELECT T.Id, T.DataOd, T.DataDo, T.NazwaFunduszu, T.NrKlienta, T.IndOsoba"
                    " FROM UbezpieczeniaFilar%1 T WHERE T.IndOsoba = :Ind")
                          .arg(s(table)) +
                      order,
                  Labels{{s("NazwaFunduszu"), s("Nazwa funduszu")}, {s("NrKlienta"), s("Numer klienta")}},
                  {}});
    }
    // Other insurances, with their kind named from UbezpRodzaj.
    l.append({s("UbezpInne1"),
              s("SELECT T.Id, T.DataOd, T.DataDo, T.NazwaUbezp, T.NrPolisy, T.Uwagi, R.Nazwa AS Rodzaj, T.IndOsoba"
                " FROM UbezpieczeniaInne T"
                " LEFT OUTER JOIN UbezpRodzaj R ON R.Id = T.IndRodzajUbezpieczenia"
                " WHERE T.IndOsoba = :Ind") +
                  order,
              Labels{{s("NazwaUbezp"), s("Nazwa ubezp.")}, {s("NrPolisy"), s("Numer polisy")}},
              {}});
    // Dated health-fund entries with family-doctor details, newest first.
    l.append({s("NFZ1"),
              s("SELECT T.Id, T.DataOd, T.DataDo, T.NazwaNFZ, T.LekarzRodzinny, T.LekarzKontakt, T.IndOsoba"
                " FROM NFZ T WHERE T.IndOsoba = :Ind") +
                  order,
              Labels{{s("NazwaNFZ"), s("Nazwa NFZ")},
                     {s("LekarzRodzinny"), s("Lekarz rodzinny (przychodnia)")},
                     {s("LekarzKontakt"), s("Lekarz - kontakt")}},
              {}});

    // The superior join also names the person's own house: a superior of another house is no
    // superior here, and a superior of several houses appears once.
    l.append({s("OsobyWZakonie"),
              s("SELECT T.Id, T.PelnyTytul AS Tytul, T.Nazwisko, T.Imiona,"
                " TRIM(COALESCE(T.Imiona, '') || ' ' || COALESCE(T.Nazwisko, '')) AS Osoba,"
                " S.Nazwa AS StatusZakonny, W.Nazwa AS Wspolnota,"
                " D.IndPrzelozony AS Przelozony, DW.IndOsobyOdp AS Odpowiedzialny"
                " FROM OSOBY T"
                " LEFT OUTER JOIN StatusyZakonne S ON S.Id = T.IndStatusZakonny"
                " LEFT OUTER JOIN Wspolnoty W ON W.Id = T.Indwspolnota"
                " LEFT OUTER JOIN DomyZakonne D ON D.IndPrzelozony = T.Id AND D.Id = T.IndDomZakonny"
                " LEFT OUTER JOIN DomyWspolnoty DW ON DW.IndDomZakonny = T.IndDomZakonny"
                " AND DW.IndWspolnota = T.IndWspolnota AND DW.IndOsobyOdp = T.Id"
                " WHERE T.IndDomZakonny = :Ind AND T.Archiwum = 'F'"
                " ORDER BY W.Nazwa, T.Nazwisko, T.Imiona"),
              {},
              {}});
    // Communities of house :Ind that are not archived. COALESCE turns each missing part of the
    // responsible person's name into '', and TRIM drops the blanks around it, so a community
    // without a person shows an empty string instead of null.
    l.append({s("WspolnotyWZakonie"),
              s("SELECT T.Id, W.Nazwa AS Wspolnota,"
                " TRIM(COALESCE(O.PelnyTytul, '') || ' ' || COALESCE(O.Imiona, '') || ' ' || COALESCE(O.Nazwisko, ''))"
                " AS Odpowiedzialny, T.Telefon"
                " FROM DomyWspolnoty T"
                " LEFT OUTER JOIN Osoby O ON O.Id = T.IndOsobyOdp"
                " LEFT OUTER JOIN Wspolnoty W ON W.Id = T.IndWspolnota"
                " WHERE T.IndDomZakonny = :Ind AND T.Archiwum = 'F' ORDER BY W.Nazwa"),
              {},
              {}});
    // Here :Ind is a DomyWspolnoty row id, not a house id. The inner JOIN picks non-archived
    // people whose community and house both match that row. Odpowiedzialny is that row's
    // responsible-person id, so it carries the same value on every row.
    l.append({s("OsobyWeWspolnocie"),
              s("SELECT T.Id, T.PelnyTytul AS Tytul, T.Imiona, T.Nazwisko,"
                " TRIM(COALESCE(T.Imiona, '') || ' ' || COALESCE(T.Nazwisko, '')) AS Osoba,"
                " S.Nazwa AS StatusZakonny, DW.IndOsobyOdp AS Odpowiedzialny, T.Funkcje"
                " FROM DomyWspolnoty DW"
                " JOIN OSOBY T ON T.IndWspolnota = DW.IndWspolnota AND T.IndDomZakonny = DW.IndDomZakonny"
                " LEFT OUTER JOIN StatusyZakonne S ON S.Id = T.IndStatusZakonny"
                " WHERE DW.Id = :Ind AND T.Archiwum = 'F' ORDER BY T.Nazwisko, T.Imiona"),
              Labels{{s("Funkcje"), s("Aktualnie pełnione funkcje")}},
              {}});
    // The only list bound by :IndDomZakonny instead of :Ind. The DomyZakonne table only confirms
    // that the house exists; the communities come through DomyWspolnoty.
    l.append({s("WspolnotyWDomu"),
              s("SELECT W.ID, W.NAZWA FROM WSPOLNOTY W, DOMYZAKONNE DZ, DOMYWSPOLNOTY DW"
                " WHERE DZ.ID = :IndDomZakonny AND DW.INDDOMZAKONNY = DZ.ID AND DW.INDWSPOLNOTA = W.ID"),
              {},
              {}});
    // House insurances with the computed AKTUALNE column, so this query needs :Dzis as well as
    // :Ind.
    l.append({s("UbezpDomow1"),
              withAktualne("SELECT T.Id, T.DataOd, T.DataDo, T.NazwaUbezp, T.NrPolisy, T.Obszar,"
                           " R.Nazwa AS RodzajUbezp, T.Uwagi, ",
                           ", T.IndDomZakonny FROM UbezpieczeniaDomow T"
                           " LEFT OUTER JOIN UbezpRodzaj R ON R.Id = T.IndRodzajUbezpieczenia"
                           " WHERE T.IndDomZakonny = :Ind") +
                  order,
              {},
              {}});
    // Land and building ownership share WlasnosciDomow and are told apart by IndDotyczy, 0 for the
    // first name and 1 for the second. arg() fills the only %1, because neither kAktualne nor the
    // rest of the text contains another marker.
    for (const auto& [name, which] : {std::pair{"WlasnoscGruntow1", 0}, std::pair{"WlasnoscBudynkow1", 1}}) {
        l.append({s(name),
                  withAktualne("SELECT T.Id, T.DataOd, T.DataDo, F.Nazwa AS FormaWlasnosci, T.Wlasciciel, ",
                               ", T.IndDomZakonny FROM WlasnosciDomow T"
                               " LEFT OUTER JOIN FormyWlasnosci F ON F.Id = T.IndFormaWlasnosci"
                               " WHERE T.IndDotyczy = %1 AND T.IndDomZakonny = :Ind")
                          .arg(which) +
                      order,
                  {},
                  {}});
    }
    // The subquery takes the latest end date among the vehicle's insurance rows with
    // IndRodzajUbezpieczenia = 1. It is null when the vehicle has no such row.
    l.append({s("PojazdyWDomu1"),
              s("SELECT T.Id, T.Nazwa, T.Rejestracja, T.NrDowoduRej, T.Wlasciciel, T.BadaniaDataDo,"
                " (SELECT MAX(U.DataDo) FROM UbezpieczeniaPojazdow U"
                " WHERE U.IndPojazd = T.Id AND U.IndRodzajUbezpieczenia = 1) AS OCDataDo, T.IndDomZakonny"
                " FROM Pojazdy T WHERE T.IndDomZakonny = :Ind"),
              {},
              {}});
    // Insurances of one vehicle, with :Ind as the vehicle id, plus the AKTUALNE flag.
    l.append({s("UbezpPojazdu1"),
              withAktualne("SELECT T.Id, R.Nazwa AS RodzajUbezpieczenia, T.DataOd, T.DataDo, T.Ubezpieczyciel,"
                           " T.NrPolisy, T.Uwagi, ",
                           ", T.IndPojazd FROM UbezpieczeniaPojazdow T"
                           " LEFT OUTER JOIN ubezppojrodzaje R ON R.Id = T.IndRodzajUbezpieczenia"
                           " WHERE T.IndPojazd = :Ind") +
                  order,
              {},
              {}});
    // Takes no parameter and lists every house that is not archived, by name.
    l.append({s("ListaDomow"), s("SELECT Id, Nazwa FROM DomyZakonne WHERE Archiwum = 'F' ORDER BY Nazwa"), {}, {}});

    // Reads a selectable procedure with :Ind and two fixed zeros. Both flags are set: the header
    // says it runs in LkpTransaction and carries the shared write handlers.
    l.append({s("HistoriaKorespondencji"), s("SELECT * FROM HistoriaKorespondencji(:Ind, 0,0)"), {}, {}, true, true});
    // Items of document :Ind in insertion order of their ids.
    l.append({s("PozycjeQuery"),
              s("SELECT Id, IndDokument, Pozycja FROM Pozycje WHERE IndDokument = :Ind ORDER BY Id"),
              {},
              {}});
    // Every report definition, including its two SQL texts, sorted by title.
    l.append({s("Wydruki"),
              s("SELECT Id, Tytul, Plik, IndTyp, IndModul, IndWypelnianie, Format, OdnotujWKsiazce, TrescWy, NrAktu,"
                " Opis, SQL, SQL2 FROM Raporty ORDER BY Tytul"),
              {},
              {}});
    // Report parameters with a calculated "ParamNum" row number.
    l.append(
        {s("ParametryQuery"), s("select * from PARAMETRY where IndRaport = :Ind order by NAZWA"), {}, s("ParamNum")});
    return l;
}

} // namespace

// The static is built on the first call, and that start-up is thread-safe under C++11. Every later
// call returns the same list.
const QList<DetailListDef>& detailLists()
{
    static const QList<DetailListDef> lists = build();
    return lists;
}

// Scans the list in order and compares names ignoring case, so "nfz1" finds "NFZ1". All names in
// the list differ, so at most one entry matches. An unknown name gives nullptr.
const DetailListDef* detailList(const QString& name)
{
    for (const DetailListDef& d : detailLists())
        if (d.name.compare(name, Qt::CaseInsensitive) == 0)
            return &d;
    return nullptr;
}

} // namespace valdrin::data
