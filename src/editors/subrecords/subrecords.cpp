/*
 * Holds the row-card definitions for every sub-record kind, built once, together with the
 * free-value lists and lookups the cards fill their fields from. It also provides the owner-side
 * helpers that open a row card on a dataset row and delete a grid row. openSubRecord puts the
 * kind's dataset on an existing row or a new one and sets the parent key. It then runs
 * TEdytorPodrekordu modally, discards any unposted edit and closes the dataset. Last, it reopens
 * the master list on the row it worked on. usedValues keeps distinct column values for a minute
 * per data module, table and column.
 */
#include "editors/subrecords/subrecords.h"

#include "controls/tdbadvgrid.h"
#include "dataset/dataset.h"
#include "editors/common/tformtemplate.h"
#include "editors/subrecords/tedytorpodrekordu.h"
#include "fb/statement.h"
#include "platform/clock.h"
#include "platform/errortext.h"
#include "platform/inifile.h"
#include "platform/messages.h"
#include "platform/paths.h"
#include "platform/programlog.h"
#include "register/tdane.h"

#include <QDateTime>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>

#include <stdexcept>

namespace valdrin::editors {

namespace {

// Literals are decoded as UTF-8 so the Polish letters in labels and lists survive.
QString s(const char* text)
{
    return QString::fromUtf8(text);
}

SubRecordField f(const char* column, const char* label, SubControl control, bool half = false)
{
    return SubRecordField{s(column), s(label), control, half};
}

// The shared from/to date pair that starts every kind whose rows cover a period.
const SubRecordField kOd = f("DataOd", "Data od", SubControl::Date, true);
const SubRecordField kDo = f("DataDo", "Data do", SubControl::Date, true);

// Each definition lists, in order: kind, form name, window title, page caption, table, parent key
// column, master list, a flag, a number, an optional column and the fields. The flag is true for
// exactly the kinds whose fields hold DataOd and DataDo.
QList<SubRecordDef> build()
{
    using C = SubControl;
    QList<SubRecordDef> l;
    l.append(
        {SubRecord::Funkcje,
         s("TEdytorFunkcji"),
         s("Edytor pełnionych funkcji"),
         s("Pełniona funkcja"),
         s("HistoriaFunkcji"),
         s("IndOsoba"),
         s("HistoriaFunkcji1"),
         true,
         -1,
         {},
         {kOd, kDo, f("IndFunkcja", "Funkcja", C::Dictionary), f("FunkcjaAktualna", "Aktualna", C::Flag),
          f("IndFunkcjaDomZakonny", "Dom zakonny", C::House), f("IndFunkcjaMiejscowosc", "Miejscowość", C::Dictionary),
          f("Przelozony", "Przełożony domu zakonnego (w tamtym czasie)", C::Text),
          f("IndWspolnota", "Wspólnota", C::Dictionary),
          f("OsobaOdp", "Osoba odpowiedzialna za wspolnotę (w tamtym czasie)", C::Text)}});
    // This is the only kind that fills the optional column, with IndDomZakonny.
    l.append({SubRecord::HistoriaPobytu,
              s("TEdytorHistoriiPobytu"),
              s("Historia pobytu na placówkach"),
              s("Pobyt na placówce"),
              s("HistoriaPobytu"),
              s("IndOsoba"),
              s("HistoriaPobytu1"),
              true,
              -1,
              s("IndDomZakonny"),
              {kOd, kDo, f("IndDomZakonny", "Dom zakonny", C::House),
               f("PelnioneFunkcje", "Pełniona funkcja:", C::Text), f("Uwagi", "Uwagi:", C::Text)}});
    l.append(
        {SubRecord::MiejscaPracy,
         s("TEdytorMiejscPracy"),
         s("Edytor Miejsc Pracy"),
         s("Miejsce pracy"),
         s("HistoriaMiejscPracy"),
         s("IndOsoba"),
         s("HistoriaMiejscPracy1"),
         true,
         -1,
         {},
         {kOd, kDo, f("IndMiejscePracyStanowisko", "Stanowisko pracy", C::Dictionary),
          f("MiejscePracyAktualne", "Aktualna", C::Flag), f("IndMiescePracyMiejscowsc", "Miejscowość", C::Dictionary),
          f("IndMiejscePracyZaklad", "Zakład pracy", C::Dictionary),
          f("IndMiejscePracyZawod", "Zawód wykonywany", C::Dictionary),
          f("IndMiejscePracyZatrudnienie", "Umowa zatrudnienia", C::Dictionary),
          f("IndSpecjalizacja", "Specjalizacja, uprawnienia zawodowe", C::Dictionary),
          f("Wymiar", "Wymiar", C::FreeList)}});
    l.append({SubRecord::Certyfikaty,
              s("TEdytorCertyfikaty"),
              s("Certyfikat"),
              s("Certyfikat"),
              s("Certyfikaty"),
              s("IndOsoba"),
              s("Certyfikaty1"),
              false,
              -1,
              {},
              {f("Data", "Data", C::Date), f("IndPrzez", "Wydany przez", C::Dictionary), f("Nazwa", "Nazwa", C::Text),
               f("Uprawnienia", "Uprawnienia", C::Text), f("Uwagi", "Uwagi", C::Memo)}});
    l.append({SubRecord::ProfesjeCzasowe,
              s("TEdytorProfesjeCzasowe"),
              s("Edytor Profesji Czasowych"),
              s("Profesja czasowa"),
              s("ProfesjeCzasowe"),
              s("IndOsoba"),
              s("ProfesjeCzasowe1"),
              false,
              -1,
              {},
              {f("Data", "Data", C::Date), f("IndMiejscowosc", "Miejscowość", C::Dictionary),
               f("Przelozony", "Przełożony", C::Text), f("IndDomZakonny", "Dom zakonny", C::House),
               f("NaOkres", "Na okres (ilość miesięcy)", C::Text), f("Uwagi", "Uwagi", C::Memo)}});
    l.append({SubRecord::StudiaKariera,
              s("TEdytorStudiaKariera"),
              s("Edytor uzyskanych tytułów naukowych"),
              s("Praca naukowa"),
              s("StudiaKariera"),
              s("IndOsoba"),
              s("StudiaKariera1"),
              false,
              -1,
              {},
              {f("Data", "Data", C::Date), f("IndDziedzina", "Dziedzina", C::Dictionary),
               f("IndTytulNaukowy", "Tytuł naukowy", C::Dictionary), f("IndUczelnia", "Uczelnia", C::Dictionary),
               f("IndMiejscowosc", "Miejscowość", C::Dictionary), f("Uwagi", "Uwagi", C::Memo)}});
    l.append({SubRecord::StudiaPublikacje,
              s("TEdytorStudiaPublikacje"),
              s("Edytor publikacji naukowych"),
              s("Publikacje naukowe"),
              s("StudiaPublikacje"),
              s("IndOsoba"),
              s("StudiaPublikacje1"),
              false,
              -1,
              {},
              {f("Data", "Data", C::Date), f("TytulPublikacji", "Tytuł publikacji", C::Text),
               f("MiejscePublikacji", "Miejsce publikacji", C::Text), f("IndDziedzina", "Dziedzina", C::Dictionary),
               f("Autorzy", "Autorzy", C::Text), f("Uwagi", "Uwagi", C::Memo)}});
    l.append({SubRecord::Szkolenia,
              s("TEdytorSzkolen"),
              s("Edytor szkoleń i kursów"),
              s("Szkolenie/kurs"),
              s("SzkoleniaKursy"),
              s("IndOsoba"),
              s("SzkoleniaKursy1"),
              true,
              -1,
              {},
              {kOd, kDo, f("IndTyp", "Typ szkolenia", C::Dictionary), f("Organizator", "Organizator", C::Text),
               f("IndMiejscowosc", "Miejscowość", C::Dictionary), f("Certyfikat", "Certyfikat", C::Certificate)}});
    l.append({SubRecord::UbezpFilarI,
              s("TEdytorUbezpFilarI"),
              s("Edytor ubezpieczeń - ZUS"),
              s("Ubezpieczenia - ZUS"),
              s("UbezpieczeniaFilarI"),
              s("IndOsoba"),
              s("UbezpFilarI1"),
              true,
              -1,
              {},
              {kOd, kDo, f("OddzialZus", "Oddział ZUS", C::FreeList),
               f("KodTytuluUbez", "Kod tytułu ubezpieczenia", C::FreeList), f("NKP", "NKP", C::Text),
               f("Platnik", "Płatnik", C::Text),
               f("Interpretacja", "Interpretacja kodu tytułu ubezpieczenia", C::Interpretation)}});
    // Filar II and Filar III differ only in kind, form name, page, table and list, so one loop
    // builds both.
    for (const auto& [kind, form, page, table, list] :
         {std::tuple{SubRecord::UbezpFilarII, "TEdytorUbezpFilarII", "Ubezpieczenia - Filar II", "UbezpieczeniaFilarII",
                     "UbezpFilarII1"},
          std::tuple{SubRecord::UbezpFilarIII, "TEdytorUbezpFilarIII", "Ubezpieczenia - Filar III",
                     "UbezpieczeniaFilarIII", "UbezpFilarIII1"}})
        l.append(
            {kind,
             s(form),
             s("Edytor ubezpieczeń"),
             s(page),
             s(table),
             s("IndOsoba"),
             s(list),
             true,
             -1,
             {},
             {kOd, kDo, f("NazwaFunduszu", "Nazwa funduszu", C::Text), f("NrKlienta", "Kod identyfikujący", C::Text)}});
    l.append({SubRecord::UbezpInne,
              s("TEdytorUbezpInne"),
              s("Edytor ubezpieczeń"),
              s("Ubezpieczenia inne"),
              s("UbezpieczeniaInne"),
              s("IndOsoba"),
              s("UbezpInne1"),
              true,
              -1,
              {},
              {kOd, kDo, f("NrPolisy", "Numer polisy", C::Text), f("NazwaUbezp", "Nazwa ubezpieczyciela", C::Text),
               f("IndRodzajUbezpieczenia", "Rodzaj ubezpieczenia", C::Dictionary), f("Uwagi", "Uwagi", C::Memo)}});
    l.append({SubRecord::NFZ,
              s("TEdytorNFZ"),
              s("Edytor ubezpieczeń"),
              s("Oddział NFZ"),
              s("NFZ"),
              s("IndOsoba"),
              s("NFZ1"),
              true,
              -1,
              {},
              {kOd, kDo, f("NazwaNFZ", "Nazwa NFZ", C::FreeList), f("LekarzRodzinny", "Lekarz rodzinny", C::Text),
               f("LekarzKontakt", "Lekarz - kontakt", C::Text)}});
    // Wyróżnienia and Upomnienia below share the table Wyroznienia and the parent key; only their
    // number (0 here, 1 there), list and labels differ.
    l.append({SubRecord::Wyroznienia,
              s("TEdytorWyroznien"),
              s("Wyróżnienie"),
              s("Wyróżnienie"),
              s("Wyroznienia"),
              s("IndOsoba"),
              s("Wyroznienia1"),
              false,
              0,
              {},
              {f("Data", "Data", C::Date), f("ZaCo", "Powód wyróżnienia", C::Text), f("Uwagi", "Uwagi", C::Text)}});
    l.append({SubRecord::Upomnienia,
              s("TEdytorUpomnien"),
              s("Edytor upomnień"),
              s("Upomnienie"),
              s("Wyroznienia"),
              s("IndOsoba"),
              s("Upomnienia1"),
              false,
              1,
              {},
              {f("Data", "Data", C::Date), f("ZaCo", "Powód upomnienia", C::Text), f("Uwagi", "Uwagi", C::Text)}});
    l.append({SubRecord::Podroze,
              s("TEdytorPodrozy"),
              s("Podróz"),
              s("Podróż"),
              s("Podroze"),
              s("IndOsoba"),
              s("Podroze1"),
              true,
              -1,
              {},
              {kOd, kDo, f("IndKraj", "Kraj podróży", C::Dictionary), f("Cel", "Cel ", C::Text),
               f("Miejsce", "Miejsce", C::Text)}});
    // This kind and the next two hang off a house or a vehicle rather than a person, which
    // ownerModule reflects.
    l.append({SubRecord::UbezpDomow,
              s("TEdytorUbezpDomow"),
              s("Edytor ubezpieczeń domów zakonnych"),
              s("Ubezpieczenie"),
              s("UbezpieczeniaDomow"),
              s("IndDomZakonny"),
              s("UbezpDomow1"),
              true,
              -1,
              {},
              {kOd, kDo, f("NrPolisy", "Numer polisy", C::Text), f("NazwaUbezp", "Nazwa ubezpieczyciela", C::Text),
               f("IndRodzajUbezpieczenia", "Rodzaj ubezpieczenia", C::Dictionary), f("Uwagi", "Uwagi", C::Memo),
               f("Obszar", "Obszar", C::Text)}});
    // Master list and table have the same name here, so openSubRecord does not reopen a separate
    // list afterwards.
    l.append(
        {SubRecord::WlasnoscDomu,
         s("TEdytorWlasnosciDomu"),
         s("Własność gruntu"),
         s("Własność gruntu"),
         s("WlasnosciDomow"),
         s("IndDomZakonny"),
         s("WlasnosciDomow"),
         true,
         -1,
         {},
         {kOd, kDo, f("IndFormaWlasnosci", "Forma własności", C::Dictionary), f("Wlasciciel", "Właściciel", C::Text)}});
    l.append(
        {SubRecord::UbezpPojazdow,
         s("TEdytorUbezpPojazdow"),
         s("Ubezpieczenie pojazdu"),
         s("Ubezpieczenie pojazdu"),
         s("UbezpieczeniaPojazdow"),
         s("IndPojazd"),
         s("UbezpPojazdu1"),
         true,
         -1,
         {},
         {f("IndRodzajUbezpieczenia", "Rodzaj ubezpieczenia", C::Dictionary), f("DataOd", "Od dnia", C::Date, true),
          f("DataDo", "Do dnia", C::Date, true), f("Ubezpieczyciel", "Ubezpieczyciel", C::Text),
          f("NrPolisy", "Numer polisy", C::Text), f("Uwagi", "Uwagi", C::Memo)}});
    return l;
}

// Trims the parts, drops empty ones, joins them with single spaces and cuts the result when
// maxLength is positive; {"ks.", " Jan ", null, "Nowak"} gives "ks. Jan Nowak", and with maxLength
// 6 it gives "ks. Ja".
QString joinedName(const QVariantList& parts, int maxLength)
{
    QStringList words;
    for (const QVariant& p : parts) {
        const QString w = p.toString().trimmed();
        if (!w.isEmpty())
            words << w;
    }
    QString name = words.join(QLatin1Char(' '));
    if (maxLength > 0 && name.size() > maxLength)
        name.truncate(maxLength);
    return name;
}

} // namespace

const QList<SubRecordDef>& subRecordDefs()
{
    // Built on the first call and then shared; the language makes that first initialisation happen
    // once even across threads.
    static const QList<SubRecordDef> defs = build();
    return defs;
}

// Searches the list in order; a kind without a definition throws std::logic_error, which
// deleteSubRecord turns into a message.
const SubRecordDef& subRecordDef(SubRecord kind)
{
    for (const SubRecordDef& d : subRecordDefs())
        if (d.kind == kind)
            return d;
    throw std::logic_error("unknown row card");
}

// House and vehicle kinds belong to module 11; every other kind belongs to module 13, the person
// card's module.
int ownerModule(SubRecord kind)
{
    switch (kind) {
    case SubRecord::UbezpDomow:
    case SubRecord::WlasnoscDomu:
    case SubRecord::UbezpPojazdow: return 11;
    default: return 13;
    }
}

// ---- free-value lists ------------------------------------------------------------------------

QStringList workingTimes()
{
    // The empty first entry lets the field be left without a value.
    return {QString(), s("pełny etat"), s("3/4 etatu"), s("1/2 etatu"), s("1/4 etatu")};
}

QStringList zusBranches()
{
    // Five numbered branches come first, then 36 town branches, then Wrocław, added separately
    // because it takes "we" instead of "w": 42 names in all, built once.
    static const QStringList names = [] {
        QStringList l{s("I Oddział ZUS w Warszawie"), s("II Oddział ZUS w Łodzi"), s("II Oddział ZUS w Poznaniu"),
                      s("II Oddział ZUS w Warszawie"), s("III Oddział ZUS w Warszawie")};
        for (const char* town : {"Białymstoku",
                                 "Bielsku-Białej",
                                 "Biłgoraju",
                                 "Bydgoszczy",
                                 "Chorzowie",
                                 "Chrzanowie",
                                 "Częstochowie",
                                 "Elblągu",
                                 "Gdańsku",
                                 "Gorzowie Wielkopolskim",
                                 "Jaśle",
                                 "Kielcach",
                                 "Koszalinie",
                                 "Krakowie",
                                 "Legnicy",
                                 "Lublinie",
                                 "Łodzi",
                                 "Nowym Sączu",
                                 "Olsztynie",
                                 "Opolu",
                                 "Ostrowie Wielkopolskim",
                                 "Pile",
                                 "Płocku",
                                 "Poznaniu",
                                 "Radomiu",
                                 "Rybniku",
                                 "Rzeszowie",
                                 "Siedlcach",
                                 "Słupsku",
                                 "Sosnowcu",
                                 "Szczecinie",
                                 "Tomaszowie Mazowieckim",
                                 "Toruniu",
                                 "Wałbrzychu",
                                 "Zabrzu",
                                 "Zielonej Górze"})
            l << s("Oddział ZUS w ") + s(town);
        l << s("Oddział ZUS we Wrocławiu");
        return l;
    }();
    return names;
}

QStringList nfzBranches()
{
    QStringList l;
    // One name per voivodeship, 16 in all.
    for (const char* v : {"Dolnośląski", "Kujawsko-Pomorski", "Lubelski", "Lubuski", "Łódzki", "Małopolski",
                          "Mazowiecki", "Opolski", "Podkarpacki", "Podlaski", "Pomorski", "Śląski", "Świętokrzyski",
                          "Warmińsko-Mazurski", "Wielkopolski", "Zachodniopomorski"})
        l << s(v) + s(" Oddział Wojewódzki NFZ");
    return l;
}

// Builds 6 title codes × 3 pension digits × 5 disability digits = 90 codes, each shaped "10 TT
// PD"; title "12" with pension 1 and disability 3 gives "10 12 13", which interpretTitleCode reads
// back.
QStringList titleCodes()
{
    QStringList l;
    for (const char* title : {"10", "11", "12", "20", "40", "50"})
        for (int pension = 0; pension <= 2; ++pension)
            for (int disability = 0; disability <= 4; ++disability)
                l << QStringLiteral("10 %1 %2%3").arg(s(title)).arg(pension).arg(disability);
    return l;
}

// The result starts with an empty item, then the used values in their order with blanks and
// repeats skipped, then the built-in values not already present with blanks removed. Built-in {"",
// "pełny etat", "1/2 etatu"} and used {"1/2 etatu", " "} give {"", "1/2 etatu", "pełny etat"}.
QStringList freeValueItems(const QStringList& builtIn, const QStringList& used)
{
    QStringList items{QString()};
    QStringList rest = builtIn;
    rest.removeAll(QString());
    for (const QString& u : used) {
        if (u.trimmed().isEmpty() || items.contains(u))
            continue;
        items << u;
        rest.removeAll(u);
    }
    items << rest;
    return items;
}

QStringList usedValues(data::TDane& dane, const QString& table, const QString& column)
{
    // Table and column are spliced into the SQL text, so only plain identifiers are accepted; any
    // other name gives an empty list.
    static const QRegularExpression identifier(QStringLiteral("^[A-Za-z_][A-Za-z0-9_$]*$"));
    if (!identifier.match(table).hasMatch() || !identifier.match(column).hasMatch())
        return {};
    // The distinct values of a large table cost tens of milliseconds; a row card reads them each
    // time it opens. They are kept for a minute, and read again at once after this program wrote
    // to the table.
    struct Cached {
        QDateTime loaded;
        QStringList values;
    };
    static QHash<QString, Cached> cache;
    // The key combines the data module's address with the table and column names in upper case, so
    // different cases of one name share an entry.
    const QString key = QStringLiteral("%1|%2|%3").arg(quintptr(&dane)).arg(table.toUpper(), column.toUpper());
    const QDateTime now = Clock::now();
    const auto it = cache.constFind(key);
    // A cached entry is used only when it was loaded in the last 60 seconds (a load time later
    // than now counts as stale) and the table's dataset has not been written since.
    if (it != cache.constEnd() && it->loaded <= now && it->loaded.secsTo(now) < 60 &&
        !dane.changedSince(dane.dataSet(table), it->loaded))
        return it->values;
    const QString sql = QStringLiteral("SELECT Distinct %1 FROM %2").arg(column, table);
    QStringList values;
    try {
        ProgramLog::add(sql);
        fb::Statement st(dane.database(), dane.transaction(), sql);
        st.open();
        // NULLs are skipped; other values are kept untrimmed, so values differing only in spaces
        // stay separate.
        while (st.fetch())
            if (!st.isNull(0))
                values << st.value(0).toString();
    } catch (const std::exception& e) {
        ProgramLog::add(errorText(e));
        // A failed read returns what was fetched so far and is not cached, so the next call tries
        // again.
        return values;
    }
    cache.insert(key, Cached{now, values});
    return values;
}

QString interKodPath()
{
    return Paths::programFile(QStringLiteral("InterKod.ini"));
}

// Looks up three keys in the ini file: section Kod with the first five characters, Emerytura with
// the seventh and Inwalidztwo with the eighth. For "10 12 13" the keys are "10 12", "1" and "3". A
// blank code or a missing file gives an empty list, and a code too short for a position looks up
// an empty key.
QStringList interpretTitleCode(const QString& code, const QString& iniPath)
{
    const QString c = code.trimmed();
    if (c.isEmpty() || !QFileInfo::exists(iniPath))
        return {};
    const IniFile ini(iniPath);
    auto at = [&](int i) { return i < c.size() ? QString(c.at(i)) : QString(); };
    return {ini.value(QStringLiteral("Kod"), c.left(5)), ini.value(QStringLiteral("Emerytura"), at(6)),
            ini.value(QStringLiteral("Inwalidztwo"), at(7))};
}

// Gives title, names and surname of the house's superior joined by joinedName; an id of 0 or less
// gives an empty string, and database errors reach the caller.
QString houseSuperior(data::TDane& dane, qint64 house, int maxLength)
{
    if (house <= 0)
        return {};
    const QString sql = QStringLiteral(
        "SELECT O.PelnyTytul, O.Imiona, O.Nazwisko FROM DomyZakonne D JOIN Osoby O ON O.Id = D.IndPrzelozony "
        "WHERE D.Id = ?");
    ProgramLog::add(sql + QStringLiteral(" [%1]").arg(house));
    fb::Statement st(dane.database(), dane.transaction(), sql);
    st.setParam(0, house);
    st.open();
    return st.fetch() ? joinedName(st.values(), maxLength) : QString();
}

// With a house, the first matching link by Id decides. Without one, a name is returned only when
// exactly one link exists; a second link gives an empty string, so the answer never depends on row
// order.
QString communityResponsible(data::TDane& dane, qint64 community, qint64 house, int maxLength)
{
    if (community <= 0)
        return {};
    const QString base = QStringLiteral(
        "SELECT O.PelnyTytul, O.Imiona, O.Nazwisko FROM DomyWspolnoty W JOIN Osoby O ON O.Id = W.IndOsobyOdp "
        "WHERE W.IndWspolnota = ?");
    const bool byHouse = house > 0;
    const QString sql = byHouse ? base + QStringLiteral(" AND W.IndDomZakonny = ? ORDER BY W.Id")
                                : base + QStringLiteral(" ORDER BY W.Id");
    ProgramLog::add(sql + QStringLiteral(" [%1, %2]").arg(community).arg(house));
    fb::Statement st(dane.database(), dane.transaction(), sql);
    st.setParam(0, community);
    if (byHouse)
        st.setParam(1, house);
    st.open();
    if (!st.fetch())
        return {};
    const QString name = joinedName(st.values(), maxLength);
    // Without a house the answer must not depend on which of several houses came first.
    if (!byHouse && st.fetch())
        return {};
    return name;
}

// ---- the owner's side ------------------------------------------------------------------------

bool openSubRecord(TFormTemplate& owner, const SubRecordRequest& request)
{
    // Nothing opens without a data module or a stored parent, because the new row would point to
    // no one.
    data::TDane* dane = owner.dane();
    if (!dane || request.parentId <= 0)
        return false;
    const SubRecordDef& def = subRecordDef(request.kind);
    data::DataSet* ds = dane->dataSet(def.table);
    // A list passed in the request replaces the definition's master list.
    data::DataSet* list = request.master ? request.master : dane->dataSet(def.masterList);
    if (!ds)
        return false;
    TEdytorPodrekordu card(request.kind, CardContext{dane, owner.context().permissions, owner.context().window},
                           &owner);
    bool ok = false;
    qint64 rowId = request.rowId;
    try {
        if (rowId > 0) {
            // A row deleted on another workstation: said so; the list is read again below.
            if (!dane->openRecordForEdit(ds, rowId))
                throw data::AbortOperation();
        } else {
            // A new row: the dataset is positioned on no record (id 0) and a row is appended.
            dane->locateAndOpenRecord(ds, 0);
            ds->append();
        }
        // The parent key is written for new and edited rows alike.
        ds->fieldByName(def.parentKey)->setAsInteger(request.parentId);
        // Land ownership rows also record which object they concern, taken from the request.
        if (request.kind == SubRecord::WlasnoscDomu)
            ds->fieldByName(QStringLiteral("IndDotyczy"))->setAsInteger(request.dotyczy);
        if (request.prepare)
            request.prepare(*ds);
        card.setDataSet(ds);
        card.setMainDataSet(false);
        card.setMasterDataSet(list);
        card.setPreparedIsInput(request.preparedIsInput);
        if (!request.label.isEmpty())
            card.setWriteLabel(request.label);
        ok = card.execModal();
        // The owner is marked as changed, and a posted id replaces the requested one so the list
        // can locate a newly added row.
        if (ok) {
            owner.setDetailChanged(true);
            if (card.postedId() > 0)
                rowId = card.postedId();
            card.afterAccepted();
        }
    } catch (const data::AbortOperation&) {
        ok = false;
    } catch (const std::exception& e) {
        Msg::error(errorText(e));
    }
    // Whatever happened, an unposted edit is discarded and the dataset is closed before the list
    // is touched.
    if (ds->isEditing())
        ds->cancel();
    ds->close();
    // The list is reopened for the parent only when it is a different dataset than the edited
    // table.
    if (list && def.masterList.compare(def.table, Qt::CaseInsensitive) != 0) {
        try {
            list->close();
            list->setParam(QStringLiteral("Ind"), request.parentId);
            list->open();
            // With no row id, or a row no longer in the list, the cursor goes to the last row.
            if (rowId <= 0 || !list->locate(QStringLiteral("Id"), rowId))
                list->last();
        } catch (const std::exception& e) {
            Msg::error(errorText(e));
        }
    }
    return ok;
}

// Hands the grid's current row, the table and the page caption to the owner's deleteDetailRow. A
// null grid, an unknown kind or an error gives false, and errors are shown as a message.
bool deleteSubRecord(TFormTemplate& owner, SubRecord kind, controls::TDBAdvGrid* grid, qint64 parentId)
{
    if (!grid)
        return false;
    try {
        const SubRecordDef& def = subRecordDef(kind);
        return owner.deleteDetailRow(grid, parentId, grid->currentId(), def.table, def.page);
    } catch (const std::exception& e) {
        Msg::error(errorText(e));
        return false;
    }
}

} // namespace valdrin::editors
