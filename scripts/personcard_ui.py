#!/usr/bin/env python3
"""Writes src/editors/person/tedytorosob.ui: the pages of the person card.

The card has some three hundred controls on fixed positions (so that a saved layout can move them
by name); they are placed here from the page lists below and the column types of `Osoby` in
src/schema/schema_tables.cpp. Run from the repository root after changing either.
"""
import re
import sys
from xml.sax.saxutils import escape

ROOT = sys.argv[1] if len(sys.argv) > 1 else "."
PAGE_W, PAGE_H = 980, 610
COL_W, GAP = 236, 4
ROW_H = 40

cols = {}
src = open(f"{ROOT}/src/schema/schema_tables.cpp", encoding="utf-8").read()
block = src[src.index('make("Osoby"'):]
block = block[: block.index("\n    }")]
for m in re.finditer(r'\{"(\w+)", "([^"]+)", "([^"]*)", "([^"]*)", "([^"]*)"', block):
    name, typ, _default, label, ref = m.groups()
    cols[name] = (typ, label, ref)

CAPTIONS = {
    "Nazwisko": "Nazwisko", "Telefon": "Telefon", "NIP": "NIP", "Wydalono": "Wydalony", "Zmarl": "Zmarł",
    "Wystapil": "Wystąpił", "ZyjeOjciec": "Ojciec żyje", "ZyjeMatka": "Matka żyje",
    "PodwojneObywatelstwo": "Podwójne", "Adnotacje": "Adnotacje", "Zainteresowania": "Zainteresowania",
    "Adres1": "Ulica i numer", "TymczAdres1": "Ulica i numer", "ZamieszkAdres1": "Ulica i numer",
}

# Page: object name, caption, group (5: every group), columns, items.
# Items: a column name, or "KIND:arguments" for the special controls.
PAGES = [
    ("Grp1a", "Dane osobowe", 1, 3, [
        "Nazwisko", "IndImie", "IndDrugieImie", "IndImieZakonne", "IndDrugieImieZakonne", "DataUrodzenia",
        "IndMiejsceUr", "ParafiaUr", "IndDiecezjaUr", "NAMEDAY:", "NIP", "Pesel", "EMAIL:", "Telefon", "TelefonKom",
        "IndZwrot", "IndTytul", "IndTytulNaukowy", "IndTytulHonorowy", "IndPredykat", "IndNarodowosc",
        "IndStatusZakonny", "IndStatusSpoleczny", "IndGrupaKrwi", "HOUSE:", "COMMUNITY:", "IndProwincja",
        "IndProwincjaCzasowa", "IndWikariat", "DomWyjety", "EksklaustracjaOd", "EksklaustracjaDo",
        "IndEksklaustracjaMiejsce", "EksklaustracjaPrzyczyna", "PICTURES:"]),
    ("Grp1b", "Adresy", 1, 4, [
        "HDR:Adres stały (zameldowania)", "Adres1", "IndMiejscowosc", "IndKodPocztowy", "IndPoczta", "IndGmina",
        "IndPowiat", "IndWojewodztwo", "IndKraj", "ZameldowanieStaleOd", "SporzadzonoNIP3",
        "BTN:BtnAdresDomuStaly:Wstaw adres domu...", "BREAK:",
        "HDR:Adres tymczasowy", "TymczAdres1", "IndTymczMiejscowosc", "IndTymczKod", "IndTymczPoczta",
        "IndTymczGmina", "IndTymczPowiat", "IndTymczWojewodztwo", "IndTymczKraj", "TymczTelefon", "TymczUwagi",
        "BREAK:", "BTN:BtnAdresDomuTymcz:Wstaw adres domu...", "BTN:BtnTymczJakWyzej:Wstaw adres jak wyżej",
        "BTN:BtnTymczWyczysc:Wyczyść"]),
    ("TabSheet1", "Adresy c.d.", 1, 4, [
        "HDR:Adres miejsca zamieszkania", "ZamieszkAdres1", "IndZamieszkMiejscowosc", "IndZamieszkKod",
        "IndZamieszkPoczta", "IndZamieszkGmina", "IndZamieszkPowiat", "IndZamieszkWojewodztwo", "IndZamieszkKraj",
        "ZamieszkTelefon", "BREAK:", "BTN:BtnAdresDomuZamieszk:Wstaw adres domu...",
        "BTN:BtnZamieszkStaly:Wstaw adres stały (zameldowania)", "BTN:BtnZamieszkTymcz:Wstaw adres tymczasowy",
        "BTN:BtnZamieszkWyczysc:Wyczyść", "BREAK:", "HDR:Konto bankowe", "NrRachunku", "NazwaBanku"]),
    ("Grp1c", "Dokumenty", 1, 4, [
        "DowodNumer", "DowodData", "DowodWaznyDo", "IndDowodWydany", "IndObywatelstwo", "StaryDowodNumer",
        "PodwojneObywatelstwo", "BREAK:", "PrawoJazdyKat", "PrawoJazdyData", "PrawoJazdyWazneDo", "IndPrawoJazdyWyd",
        "PaszportNumer", "PaszportData", "PaszportWaznyDo", "IndPaszportWydany", "InnyDokument", "IndInnyDokWydany",
        "BREAK:", "KsiazeczkaWojskSeria", "IndKsiazeczkaWojskWyd", "IndStopienWojsk", "BREAK:", "LegitymacjaNumer",
        "LegitymacjaData", "LegitymacjaWaznaDo", "IndLegitymacjaMiejsce"]),
    ("TabSheet2", "Drugie obywatelstwo", 1, 4, [
        "Dowod2Numer", "Dowod2Data", "Dowod2WaznyDo", "IndDowod2Wydany", "IndObywatelstwo2", "IndRodzajDowodu2",
        "BREAK:", "Paszport2Numer", "Paszport2Data", "Paszport2WaznyDo", "IndPaszport2Wydany"]),
    ("Grp1d", "Certyfikaty", 1, 4, [
        "JezykiObceBiegle", "JezykiObceDobrze", "IndWyksztalcenie", "IndZawodWyuczony", "SpecjalizacjaZawodowa",
        "BREAK:", "GRID:siatkaCertyfikaty:Certyfikaty:300:Dodaj,Edytuj,Usun"]),
    ("Grp1e", "Dane rodziny", 1, 4, [
        "NazwiskoOjca", "NazwiskoRodoweOjca", "IndImieOjca", "IndZawodOjca", "DataUrOjca", "ZyjeOjciec",
        "DataSmierciOjca", "BREAK:", "NazwiskoMatki", "NazwiskoRodoweMatki", "IndImieMatki", "IndZawodMatki",
        "DataUrMatki", "ZyjeMatka", "DataSmierciMatki", "DataSlubuRodzicow", "HDR:Kontakt z rodziną",
        "RodzinaAdresat", "RodzinaAdres1", "IndRodzinaMiejscowosc", "IndRodzinaKod", "IndRodzinaPoczta",
        "IndRodzinaGmina", "IndRodzinaPowiat", "IndRodzinaWojewodztwo", "IndRodzinaKraj", "RodzinaTelefon",
        "IndStopienPokr", "BREAK:", "GRID:siatkaRodziny:Rodziny:150:Edytuj,Dodaj,Usun,Dolacz,Odlacz"]),
    ("Grp1f", "Dane o śmierci", 1, 4, [
        "Zmarl", "BREAK:", "DataZgonu", "IndMiejsceZgonu", "IndPrzyczynaZgonu", "BREAK:", "DataPogrzebu",
        "IndMiejscowoscPochowku", "MiejscePochowku", "BREAK:", "UwagiZgon"]),
    ("Grp2a", "Sakramenty", 2, 4, [
        "HDR:Chrzest", "ChrzestData", "ChrzestParafia", "ChrzestParafiaAdres1", "ChrzestParafiaAdres2",
        "IndChrzestMiejscowosc", "ChrzestNrAkt", "IndChrzestDiecezja", "HDR:Pierwsza Komunia Święta", "KomuniaData",
        "KomuniaParafia", "IndKomuniaMiejscowosc", "IndKomuniaDeicezja", "HDR:Bierzmowanie", "BierzmowanieData",
        "BierzmowanieParafia", "IndBierzmowanieMiejscowosc", "IndBierzmowanieDiecezja", "BierzmowanieNrAkt"]),
    ("Grp2b", "Formacja", 2, 4, [
        "PoznalZgromadzenieData", "PoznalZgromadzeniePrzez", "IndPoznalZgromadzenieW", "BREAK:",
        "WstapienieData", "WstapieniePrzez", "IndWstapienieMiejscowosc", "HOUSEOF:IndWstapienieDomZakonny",
        "KandydaturaDataOd", "KandydaturaDataDo", "IndKandydaturaMiejscowosc", "IndKandydaturaProwincja",
        "KandydaturaWychowawczyni", "BREAK:", "PostulatDataOd", "PostulatDataDo", "IndPostulatMiejscowosc",
        "HOUSEOF:IndPostulatDomZakonny", "NowicjatDataOd", "NowicjatDataDo", "IndNowicjatMiejscowosc",
        "HOUSEOF:IndNowicjatDomZakonny", "MistrzNowicjatu", "BREAK:", "Nowicjat2DataOd", "Nowicjat2DataDo",
        "IndNowicjat2Miejscowosc", "HOUSEOF:IndNowicjat2DomZakonny", "MistrzNowicjatu2", "BREAK:",
        "ObloczynyData", "IndObloczynyMiejscowosc", "HOUSEOF:IndObloczynyDomZakonny", "ObloczynySzafarz"]),
    ("Grp2c", "Śluby", 2, 4, [
        "PierwszaProfData", "PierwszaProfDataDo", "IndPierwszaProfMiejscowosc", "HOUSEOF:IndPierwszaProfDomZakonny",
        "PierwszaProfSzafarz", "PierwszaProfProwincjal", "BREAK:", "ProbacjaData", "ProbacjaDataDo",
        "IndProbacjaMiejscowosc", "HOUSEOF:IndProbacjaDomZakonny", "ProbacjaSzafarz", "BREAK:", "ProfesjaWieczData",
        "IndProfesjaWieczMiejscowosc", "HOUSEOF:IndProfesjaWieczDomZakonny", "ProfesjaWieczSzafarz",
        "ProfesjaWieczProwincjal", "BREAK:", "GRID:SiatkaProfesjeCzasowe:ProfesjeCzasowe:240:Dodaj,Edytuj,Usun"]),
    ("TabSheet3", "Jubileusze", 2, 4, [
        "Jubileusz25Data", "IndJubileusz25Miejscowosc", "Jubileusz25Szafarz", "Jubileusz25OdbylSie", "BREAK:",
        "Jubileusz50Data", "IndJubileusz50Miejscowosc", "Jubileusz50Szafarz", "Jubileusz50OdbylSie"]),
    ("Grp2d", "Święcenia", 2, 4, [
        "LektoratData", "IndLektoratMiejscowosc", "LektoratSzafarz", "HOUSEOF:IndLektoratDomZakonny",
        "AkolitatData", "IndAkolitatMiejscowosc", "AkolitatSzafarz", "HOUSEOF:IndAkolitatDomZakonny",
        "DiakonatData", "IndDiakonatMiejscowosc", "DiakonatBiskup", "BREAK:", "KaplanstwoData",
        "IndKaplanstwoMiejscowosc", "KaplanstwoBiskup", "BREAK:", "SwieceniaBiskData", "IndSwieceniaBiskMiejscowosc",
        "SwieceniaBiskKonsekr", "BREAK:", "SwieceniaBiskPomocnik1", "SwieceniaBiskPomocnik2", "BREAK:",
        "SwieceniaKardData", "IndSwieceniaKadrMiejscowosc", "SwieceniaKardKonsystorz"]),
    ("Grp2e", "Wystąpienie", 2, 4, [
        "Wystapil", "Wydalono", "Zwolnienie", "BREAK:", "DataWystapienia", "IndMiejscowoscWystapienia",
        "HOUSEOF:IndDomZakonnyWystapienia", "BREAK:", "UwagiWystapienia"]),
    ("Grp3a", "Szkoła", 3, 4, [
        "IndSzkolaPodstNazwa", "IndSzkolaPodstMiejscowosc", "MARKED:SzkolaPodstUkonczonoData", "BREAK:",
        "IndSzkolaPonadNazwa", "IndSzkolaPonadMiejscowosc", "MARKED:SzkolaPonadUkonczonoData", "BREAK:",
        "IndSzkolaPoMatNazwa", "IndSzkolaPomatMiejscowosc", "MARKED:SzkolaPomatUkonczonoData", "BREAK:",
        "IndWyksztalcenie@SzkIndWyksztalcenie:2", "IndZawodWyuczony@SzkIndZawodWyuczony:2",
        "SpecjalizacjaZawodowa@SzkSpecjalizacjaZawodowa:2"]),
    ("Grp3b", "Studia", 3, 4, [
        "HDR:Studia 1", "Studia1DataOd", "MARKED:Studia1DataDo", "IndStudia1Uczelnia", "IndStudia1Miejscowosc",
        "IndStudia1Kierunek", "IndStudia1Dziedzina", "IndStudia1TytulNaukowy", "Studia1Promotor",
        "Studia1TytulPracy", "HDR:Studia 2", "Studia2DataOd", "MARKED:Studia2DataDo", "IndStudia2Uczelnia",
        "IndStudia2Miejscowosc", "IndStudia2Kierunek", "IndStudia2Dziedzina", "IndStudia2TytulNaukowy",
        "Studia2Promotor", "Studia2TytulPracy"]),
    ("Grp3c", "Studia cd.", 3, 4, [
        "HDR:Studia 3", "Studia3DataOd", "MARKED:Studia3DataDo", "IndStudia3Uczelnia", "IndStudia3Miejscowosc",
        "IndStudia3Kierunek", "IndStudia3Dziedzina", "IndStudia3TytulNaukowy", "Studia3Promotor",
        "Studia3TytulPracy", "HDR:Studia 4", "Studia4DataOd", "MARKED:Studia4DataDo", "IndStudia4Uczelnia",
        "IndStudia4Miejscowosc", "IndStudia4Kierunek", "IndStudia4Dziedzina", "IndStudia4TytulNaukowy",
        "Studia4Promotor", "Studia4TytulPracy"]),
    ("Grp3d", "Praca naukowa", 3, 4, [
        "HDR:Uzyskane tytuły naukowe", "GRID:siatkaStuKariera:StuKariera:240:Dodaj,Edytuj,Usun",
        "HDR:Publikacje", "GRID:siatkaStuPublikacje:StuPublikacje:250:Dodaj,Edytuj,Usun"]),
    ("Grp3e", "Kursy i szkolenia", 3, 4, ["GRID:siatkaSzkolenia:Szkolenia:560:Dodaj,Edytuj,Usun"]),
    ("Grp4a", "Historia pobytu", 4, 4, [
        "STAYHOUSE:", "HDR:Historia pobytu", "GRID:siatkaHistoriaPobytu:HistPobytu:180:Dodaj,Edytuj,Usun",
        "HDR:Pełnione funkcje", "GRID:siatkaFunkcji:HistFunkcji:200:Dodaj,Edytuj,Usun,Aktualna", "FUNKCJE:"]),
    ("Grp4b", "Miejsca pracy", 4, 4, ["GRID:SiatkaPracy:HistPracy:560:Dodaj,Edytuj,Usun,Aktualne"]),
    ("Grp4c", "Ubezpieczenia społ.", 4, 4, [
        "HDR:Filar I (ZUS)", "GRID:siatkaFilarI:FilarI:150:Dodaj,Edytuj,Usun", "HDR:Filar II",
        "GRID:siatkaFilarII:FilarII:150:Dodaj,Edytuj,Usun", "HDR:Filar III",
        "GRID:siatkaFilarIII:FilarIII:150:Dodaj,Edytuj,Usun"]),
    ("Grp4d", "Ubezpieczenia inne", 4, 4, [
        "HDR:Inne ubezpieczenia", "GRID:siatkaUbezpInne:UbezpInne:250:Dodaj,Edytuj,Usun", "HDR:NFZ",
        "GRID:siatkaNFZ:NFZ:250:Dodaj,Edytuj,Usun"]),
    ("Grp4e", "Wyróżnienia", 4, 4, [
        "HDR:Wyróżnienia", "GRID:siatkaWyroznien:Wyroznienia:250:Dodaj,Edytuj,Usun", "HDR:Upomnienia",
        "GRID:siatkaUpomnien:Upomnienia:250:Dodaj,Edytuj,Usun"]),
    ("Grp4f", "Podróże", 4, 4, ["GRID:siatkaPodrozy:Podroze:560:Dodaj,Edytuj,Usun"]),
    ("Grp5a", "Adnotacje", 5, 4, ["Adnotacje:4:260", "Zainteresowania:4:250"]),
    ("Grp5b", "Inne", 5, 4, [
        "IndCechaSlo1", "IndCechaSlo2", "IndCechaSlo3", "BREAK:", "CechaText1:2", "CechaText2:2", "CechaText3:2",
        "BREAK:", "CechaMemo:4:300"]),
]

BUTTON_TEXT = {"Dodaj": "Dodaj ", "Edytuj": "Edytuj ", "Usun": "Usuń ", "Dolacz": "Dołącz ", "Odlacz": "Odłącz ",
               "Aktualna": "Aktualna", "Aktualne": "Aktualne"}

out = []


def rect(x, y, w, h):
    return f'<property name="geometry"><rect><x>{x}</x><y>{y}</y><width>{w}</width><height>{h}</height></rect></property>'


def prop(name, value, kind="string", dynamic=False):
    std = ' stdset="0"' if dynamic else ""
    if kind == "string":
        return f'<property name="{name}"{std}><string>{escape(value)}</string></property>'
    return f'<property name="{name}"{std}><{kind}>{value}</{kind}></property>'


def widget(cls, name, geo, *props, children=""):
    out.append(f'<widget class="{cls}" name="{name}">{geo}{"".join(props)}{children}</widget>')


def label(name, text, x, y, w, bold=False):
    font = '<property name="font"><font><bold>true</bold></font></property>' if bold else ""
    widget("QLabel", name, rect(x, y, w, 16), prop("text", text), font)


def caption(col):
    return CAPTIONS.get(col) or cols[col][1] or col


def control(col, x, y, w, h=22, obj=None):
    typ, _lab, ref = cols[col]
    df = prop("dataField", col)
    name = obj or col
    if typ in ("partial date", "date"):
        widget("valdrin::controls::TTesselDBDateEdit", name, rect(x, y, min(w, 130), 22), df)
    elif typ == "flag":
        widget("valdrin::controls::TDBCheckBox", name, rect(x, y, w, 22), prop("text", caption(col)), df)
    elif typ == "text":
        widget("valdrin::controls::TDBMemo", name, rect(x, y, w, h), df)
    elif col.startswith("Ind") and (ref or typ == "smallint"):
        widget("valdrin::controls::TDBComboPosition", name, rect(x, y, w, 22), df)
    else:
        widget("valdrin::controls::TDBEdit", name, rect(x, y, w, 22), df)


def place(page, ncols, items):
    x0 = 8
    col = 0
    y = 8

    def newline():
        nonlocal col, y
        if col:
            col = 0
            y += ROW_H

    def slot(span):
        nonlocal col
        if col + span > ncols:
            newline()
        x = x0 + col * (COL_W + GAP)
        col += span
        return x, span * COL_W + (span - 1) * GAP

    for item in items:
        kind, _, arg = item.partition(":") if ":" in item and item.split(":")[0].isupper() else ("", "", item)
        if kind == "BREAK":
            newline()
        elif kind == "HDR":
            newline()
            label(f"Hdr{page}{y}", arg, x0, y, ncols * (COL_W + GAP) - GAP, bold=True)
            y += 22
        elif kind == "BTN":
            name, text = arg.split(":")
            x, w = slot(1)
            widget("QPushButton", name, rect(x, y + 14, w, 24), prop("text", text))
        elif kind == "GRID":
            newline()
            name, section, height, buttons = arg.split(":")
            height = int(height)
            grid_w = ncols * (COL_W + GAP) - GAP - 104
            widget("valdrin::controls::TDBAdvGrid", name, rect(x0, y, grid_w, height),
                   prop("layoutSection", section, dynamic=True))
            stem = section
            for i, b in enumerate(buttons.split(",")):
                widget("QPushButton", f"Btn{stem}{b}", rect(x0 + grid_w + 8, y + i * 30, 96, 26),
                       prop("text", BUTTON_TEXT[b]))
            y += height + 8
        elif kind == "NAMEDAY":
            x, w = slot(1)
            label("LblDzienImienin", caption("DzienImienin"), x, y, w)
            control("DzienImienin", x, y + 16, 40)
            widget("QComboBox", "ImieninyMiesiac", rect(x + 46, y + 16, w - 46, 22), prop("editable", "true", "bool"))
        elif kind == "EMAIL":
            x, w = slot(1)
            label("LblEmail", caption("Email"), x, y, w)
            control("Email", x, y + 16, w - 30)
            widget("QToolButton", "BtnEmail", rect(x + w - 26, y + 16, 26, 22), prop("text", "@"),
                   prop("toolTip", "Napisz wiadomość e-mail"))
        elif kind == "HOUSE":
            x, w = slot(2)
            label("LblObecnyDomZakonny", "Dom zakonny", x, y, w)
            widget("QLineEdit", "ObecnyDomZakonny", rect(x, y + 16, w - 60, 22), prop("readOnly", "true", "bool"))
            widget("QToolButton", "BtnObecnyDomZakonny", rect(x + w - 56, y + 16, 26, 22), prop("text", "..."),
                   prop("toolTip", "Wskaż dom zakonny"))
            widget("QToolButton", "BtnObecnyDomZakonnyDelete", rect(x + w - 26, y + 16, 26, 22), prop("text", "X"),
                   prop("toolTip", "Usuń"))
        elif kind == "COMMUNITY":
            x, w = slot(1)
            label("LblWspolnoty", "Wspólnota", x, y, w)
            widget("valdrin::controls::TDBLookupCombo", "Wspolnoty", rect(x, y + 16, w - 30, 22),
                   prop("dataField", "IndWspolnota"), prop("keyField", "ID"), prop("listField", "NAZWA"))
            widget("QToolButton", "BtnWspolnotaClear", rect(x + w - 26, y + 16, 26, 22), prop("text", "X"),
                   prop("toolTip", "Usuń"))
        elif kind == "STAYHOUSE":
            x, w = slot(2)
            label("LblHistPobytuDZ", "Obecny dom zakonny", x, y, w)
            widget("QLineEdit", "HistPobytuDZ", rect(x, y + 16, w, 22), prop("readOnly", "true", "bool"))
            x, w = slot(1)
            widget("QPushButton", "spHistPobytuDom", rect(x, y + 14, w, 24), prop("text", "Wskaż nowy dom zakonny"))
            newline()
        elif kind == "FUNKCJE":
            newline()
            label("LblFunkcje", caption("Funkcje"), x0, y, 400)
            widget("valdrin::controls::TDBEdit", "dbFunkcje", rect(x0, y + 16, ncols * (COL_W + GAP) - GAP - 104, 22),
                   prop("dataField", "Funkcje"), prop("dataReadOnly", "true", "bool"))
            y += ROW_H
        elif kind == "HOUSEOF":
            x, w = slot(1)
            label(f"Lbl{arg}", caption(arg), x, y, w)
            widget("valdrin::controls::TDBLookupCombo", arg, rect(x, y + 16, w - (30 if arg != "IndDomZakonnyWystapienia" else 0), 22),
                   prop("dataField", arg))
            if arg != "IndDomZakonnyWystapienia":
                widget("QToolButton", f"BtnUsun{arg}", rect(x + w - 26, y + 16, 26, 22), prop("text", "X"),
                       prop("toolTip", "Usuń"), prop("helpKeyword", arg, dynamic=True))
        elif kind == "MARKED":
            x, w = slot(1)
            label(f"Lbl{arg}", caption(arg), x, y, w)
            control(arg, x, y + 16, w)
            widget("QLabel", f"Znacznik{arg}", rect(x + 140, y + 19, 16, 16), prop("text", "●"),
                   prop("toolTip", "Data późniejsza niż data wskazana w ustawieniach"))
        elif kind == "PICTURES":
            px = x0 + 3 * (COL_W + GAP) + 4
            label("LblFoto", "Fotografia", px, 8, 200)
            widget("valdrin::controls::TDBImage", "Foto", rect(px, 24, 135, 171), prop("dataField", "Foto"),
                   prop("frameShape", "QFrame::Box", "enum"))
            widget("QPushButton", "BtnLoadFoto", rect(px + 141, 24, 104, 24), prop("text", "Załącz fotografię"))
            widget("QPushButton", "BtnDeleteFoto", rect(px + 141, 52, 104, 24), prop("text", "Usuń fotografię"))
            label("LblPodpis", "Podpis", px, 204, 200)
            widget("valdrin::controls::TDBImage", "Podpis", rect(px - 4, 220, 250, 63), prop("dataField", "Podpis"),
                   prop("frameShape", "QFrame::Box", "enum"),
                   prop("toolTip", "Optymalne wymiary: 2 x 8 cm \nw rozdzielczości 600 DPI"))
            widget("QPushButton", "BtnLoadPodpis", rect(px, 288, 120, 24), prop("text", "Załącz fotografię"))
            widget("QPushButton", "BtnDeletePodpis", rect(px + 124, 288, 120, 24), prop("text", "Usuń fotografię"))
            widget("QPushButton", "BtnPodgladLegitymacji", rect(px, 330, 244, 26),
                   prop("text", "Generuj podgląd legitymacji"))
        else:
            parts = arg.split(":")
            name, _, obj = parts[0].partition("@")
            obj = obj or name
            typ = cols[name][0]
            span = int(parts[1]) if len(parts) > 1 else 0
            if not span:
                size = int(re.sub(r"\D", "", typ) or 0)
                span = ncols if typ == "text" else (2 if size >= 100 else 1)
            if typ == "text":
                newline()
                height = int(parts[2]) if len(parts) > 2 else 120
                label(f"Lbl{name}", caption(name), x0, y, 400)
                control(name, x0, y + 16, span * COL_W + (span - 1) * GAP, height)
                y += height + 24
                continue
            x, w = slot(span)
            if typ == "flag":
                control(name, x, y + 16, w, obj=obj)
            else:
                label(f"Lbl{obj}", caption(name), x, y, w)
                control(name, x, y + 16, w, obj=obj)
    newline()
    if y > PAGE_H:
        sys.exit(f"page {page} overflows: {y}")


out.append('<?xml version="1.0" encoding="UTF-8"?>\n<ui version="4.0">\n <class>TEdytorOsobStrony</class>\n'
           f' <widget class="QWidget" name="TEdytorOsobStrony">{rect(0, 0, PAGE_W, PAGE_H)}\n')
for name, title, group, ncols, items in PAGES:
    out.append(f'<widget class="QWidget" name="{name}">{rect(0, 0, PAGE_W, PAGE_H)}{prop("windowTitle", title)}'
               f'{prop("pageGroup", str(group), "number", True)}\n')
    place(name, ncols, items)
    out.append("</widget>\n")
widget("valdrin::controls::TDBCheckBox", "dbArchiwum", rect(0, 0, 160, 22), prop("text", "Karta archiwalna"),
       prop("dataField", "Archiwum"))
out.append(' </widget>\n <customwidgets>')
for cls, base, header in [("TDBAdvGrid", "QTableView", "tdbadvgrid.h"), ("TDBCheckBox", "QCheckBox", "dbcontrols.h"),
                          ("TDBComboPosition", "QComboBox", "tdbcomboposition.h"),
                          ("TDBEdit", "QLineEdit", "dbcontrols.h"), ("TDBMemo", "QPlainTextEdit", "dbcontrols.h"),
                          ("TDBImage", "QLabel", "dbcontrols.h"), ("TDBLookupCombo", "QComboBox", "dbcontrols.h"),
                          ("TTesselDBDateEdit", "QLineEdit", "tesseldbdateedit.h")]:
    out.append(f'<customwidget><class>valdrin::controls::{cls}</class><extends>{base}</extends>'
               f'<header>controls/{header}</header></customwidget>')
out.append('</customwidgets>\n <resources/>\n <connections/>\n</ui>\n')
open(f"{ROOT}/src/editors/person/tedytorosob.ui", "w", encoding="utf-8").write("".join(out).replace("><widget", ">\n<widget"))
