/*
 * TLocate is a modal pick dialog that lists one kind of record and returns the chosen row's Id and
 * some of its texts. The caller sets the kind, layout file, preselected Id and exclusion before
 * showing it. showEvent loads the layout and runs kindQuery's statement into the data module's
 * clientQuery2, which is bound to the grid. It then sorts by the name column, places the cursor,
 * and starts a timer that keeps fetching rows. Enter, double-click or OK read field 0 as the Id
 * and fill the results through fillResults. hideEvent saves a changed layout and closes the query,
 * and m_open keeps the open and close steps paired.
 */
#include "browse/tlocate.h"

#include "browse/browsegrid.h"
#include "browse/quickfind.h"
#include "browse/tsortbydlg.h"
#include "dataset/dataset.h"
#include "dataset/datasetmodel.h"
#include "register/modulequery.h"
#include "register/tdane.h"
#include "platform/errortext.h"
#include "platform/messages.h"
#include "platform/paths.h"
#include "platform/programlog.h"

#include "ui_tlocate.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTimer>

namespace valdrin::browse {

using data::DataSet;

namespace {

// The aliases K, M and W must match the columns that the Parishes and HousesWithAddresses select
// lists read from them.
const char* const kParishJoins = "LEFT OUTER JOIN KodyPocztowe K ON (T.IndKod=K.Id) "
                                 "LEFT OUTER JOIN Miejscowosci M ON (T.IndMiejscowosc=M.Id) "
                                 "LEFT OUTER JOIN Wojewodztwa W ON (T.IndWojewodztwo=W.Id) ";
// Kept apart so HousesWithAddresses can put its Kraje join between kParishJoins and this one;
// alias P feeds the Poczta column.
const char* const kPostJoin = "LEFT OUTER JOIN Miejscowosci P ON (T.IndPoczta=P.Id) ";

// "nowy sącz-biała" → "Nowy Sącz-Biała".
QString townCase(const QString& text)
{
    // The whole text is lowered first, then the first character and each one after a '-' or ' ' is
    // raised, e.g. "NOWY SĄCZ-BIAŁA" gives "nowy sącz-biała", then "Nowy Sącz-Biała".
    QString out = text.toLower();
    bool up = true;
    for (QChar& c : out) {
        if (up)
            c = c.toUpper();
        // The flag is computed from the character just written, so it takes effect on the next
        // one.
        up = c == QLatin1Char('-') || c == QLatin1Char(' ');
    }
    return out;
}

} // namespace

TLocate::TLocate(QWidget* parent)
    : QDialog(parent)
    , ui(new Ui::TLocate)
    , m_keyTimer(new QTimer(this))
    , m_loadTimer(new QTimer(this))
{
    ui->setupUi(this);
    m_keyTimer->setObjectName(QStringLiteral("KeyTimer"));
    // The key timer is handed to the QuickFinder below and is not connected here.
    m_keyTimer->setInterval(4000);
    m_loadTimer->setObjectName(QStringLiteral("KeepLoadingTimer"));
    // Each 100 ms tick runs KeepLoadingTimerTimer, which fetches one more batch until the result
    // set is exhausted.
    m_loadTimer->setInterval(100);
    connect(m_loadTimer, &QTimer::timeout, this, &TLocate::KeepLoadingTimerTimer);
    m_finder = new QuickFinder(ui->Siatka, ui->QuickFind, m_keyTimer, this);
    m_finder->setBoxAlwaysShown(true);
    m_finder->setBeepWhenNotFound(false);
    ui->Wybor->addItem(QStringLiteral("Wszystkie pozycje"));
    // The filter sees the grid's key presses first, so Enter becomes OK and typed keys reach the
    // finder.
    ui->Siatka->installEventFilter(this);
    connect(ui->BtnOK, &QPushButton::clicked, this, &TLocate::BtnOKClick);
    connect(ui->BtnAnuluj, &QPushButton::clicked, this, &QDialog::reject);
    connect(ui->SortujBtn, &QPushButton::clicked, this, &TLocate::SortujBtnClick);
    // Marking the columns changed makes hideEvent save the layout, so the chosen sort order
    // persists.
    connect(ui->Siatka, &BrowseGrid::titleClicked, this, [this](int c) {
        ui->Siatka->sortByColumn(c);
        ui->Siatka->setColumnsChanged(true);
    });
    // A double-click on an empty list or on a row whose first field is null leaves the dialog
    // open. It does not reach BtnOKClick, which would reject and close it.
    connect(ui->Siatka, &QAbstractItemView::doubleClicked, this, [this] {
        DataSet* ds = ui->Siatka->dataSet();
        if (ds && ds->isActive() && !ds->isEmpty() && ds->fieldCount() > 0 && !ds->field(0)->isNull())
            BtnOKClick();
    });
}

TLocate::~TLocate()
{
    // Covers a dialog destroyed while still shown; closeQuery does nothing beyond stopping the
    // timer unless m_open is set.
    closeQuery();
    delete ui;
}

data::TDane* TLocate::dane() const
{
    // Without an explicit data module, the singleton instance is used; it may itself be null,
    // which openQuery and closeQuery check.
    return m_dane ? m_dane : data::TDane::instance();
}

BrowseGrid* TLocate::Siatka() const
{
    return ui->Siatka;
}

void TLocate::setLayoutFile(const QString& file)
{
    // Relative names are prefixed with the program directory. An empty name stays empty, which
    // turns off both loading and saving of the layout.
    m_layoutFile = file.isEmpty() || QDir::isAbsolutePath(file) ? file : Paths::programDir() + file;
}

// The names must match the column aliases of kindQuery's statement for the same kind. Kinds 10 and
// 12 return nothing, so both labels stay blank.
QStringList TLocate::shownFields(int kind)
{
    switch (kind) {
    case Houses: return {QStringLiteral("Nazwa"), QStringLiteral("NazwaZwyczajowa")};
    case ParishesAndInstitutions:
    case Parishes:
    case HousesWithAddresses: return {QStringLiteral("Nazwa"), QStringLiteral("Miejscowosc")};
    case Clergy:
    case Persons: return {QStringLiteral("Nazwisko"), QStringLiteral("Imie")};
    case ChanceryBook: return {QStringLiteral("Oznaczenie"), QStringLiteral("AdresatNadawca")};
    case OldChanceryBook: return {QStringLiteral("Oznaczenie"), QStringLiteral("OdKogo")};
    case Schools: return {QStringLiteral("Nazwa"), QStringLiteral("RodzajSzkoly")};
    case Institutions: return {QStringLiteral("Skrot"), QStringLiteral("Nazwa")};
    case AllParishes: return {QStringLiteral("Miejscowosc"), QStringLiteral("Wezwanie")};
    default: return {};
    }
}

// Only kinds 1 to 4 honour the exclusion. The Id is inserted with arg as a number, never as quoted
// text.
QString TLocate::kindQuery(int kind, bool exclude, qint64 excludeId)
{
    switch (kind) {
    case Houses: return QStringLiteral("SELECT Id, NAZWA, NAZWAZWYCZAJOWA From DomyZakonne ORDER BY 1 ASC ");
    case ParishesAndInstitutions:
    case Parishes: {
        QString s = QStringLiteral(
            "SELECT T.Id As Id, T.Nazwa, T.Wezwanie As Wezwanie, CASE WHEN T.Adres1 is null THEN '' ELSE T.Adres1 END "
            "As Adres, K.Nazwa As Kod, M.Nazwa As Miejscowosc, W.Nazwa As Wojewodztwo, T.IndKod, T.IndMiejscowosc, "
            "T.IndPoczta, CASE T.IndTypJednostki WHEN 0 THEN 'Parafia' WHEN 1 THEN 'Instytucja' WHEN 2 THEN 'Parafia "
            "spoza diecezji' END as IndTypJednostki, P.Nazwa as Poczta ");
        // Adds Adres2 only for this kind, which is why fillResults keeps Adres and Adres2 only for
        // ParishesAndInstitutions.
        if (kind == ParishesAndInstitutions)
            s += QStringLiteral(", CASE WHEN T.Adres2 is null THEN '' ELSE T.Adres2 END as Adres2 ");
        s += QStringLiteral("FROM Parafie T ") + QLatin1String(kParishJoins) + QLatin1String(kPostJoin);
        // The WHERE clause must come after the joins and before ORDER BY, so it is appended
        // between them.
        if (exclude)
            s += QStringLiteral("WHERE T.Id <> %1 ").arg(excludeId);
        return s + QStringLiteral("ORDER BY T.Nazwa ASC");
    }
    case Clergy: {
        QString s = QStringLiteral(
            "SELECT T.Id, T.PelnyTytul As Tytul, I.Nazwa As Imie, T.Nazwisko, T.DataUr, T.SwieceniaKapl as Swiecenia, "
            "P.Nazwa As Parafia, U.Nazwa As Urzad, D.Nazwa As Dekanat, T.NalezyDoDiecezji FROM Duchowni T LEFT OUTER "
            "JOIN Imiona I ON (T.IndImie=I.Id) LEFT OUTER JOIN Parafie P ON (T.IndParafia=P.Id) LEFT OUTER JOIN "
            "UrzedyParafialne U ON (T.IndUrzad=U.Id) LEFT OUTER JOIN Dekanaty D ON (P.IndDekanat=D.Id) ");
        // For clergy the Id is a parish, and the priests of that parish are left out.
        if (exclude)
            s += QStringLiteral("WHERE T.IndParafia <> %1 ").arg(excludeId);
        return s + QStringLiteral("ORDER BY T.PelnyTytul ASC, T.Nazwisko ");
    }
    case OldChanceryBook: {
        // The old book's own letters, the shown one left out (the Id is a number, never text).
        QString s = QStringLiteral(
            "SELECT T.Id, Coalesce(T.Rok, '') || '/' || Coalesce(S.Nazwa, '') || '/' || Coalesce(T.Numer, '') As Oznaczenie, "
            "T.OdKogo, T.DoKogo, T.TrescSkrPrzy, T.DataPrzy FROM KsiazkaKancelaryjna T LEFT JOIN Sygnatury S ON "
            "(S.Id = T.IndSygnatura) ");
        if (exclude)
            s += QStringLiteral("WHERE T.Id <> %1 ").arg(excludeId);
        return s + QStringLiteral("ORDER BY T.Rok DESC, T.Numer DESC");
    }
    case ChanceryBook: {
        // Takes its select list and FROM clause from module query 22. The ORDER BY assumes that
        // FROM gives the main table alias T with an AdresatNadawca column.
        const data::ModuleQuery q = data::moduleQuery(22);
        return QStringLiteral("SELECT %1, T.TematSprawy, T.NrAktu, T.NrSprawy FROM %2 ORDER BY T.AdresatNadawca DESC, "
                              "T.TematSprawy ")
            .arg(q.selectList.trimmed(), q.from.trimmed());
    }
    // No ORDER BY here, since showEvent sorts the grid by its name column anyway.
    case Schools:
        return QStringLiteral(
            "SELECT T.Id, T.Nazwa, R.Nazwa as RodzajSzkoly, T.ImieSzkoly, M.Nazwa as Miejscowosc FROM Szkoly T LEFT "
            "OUTER JOIN Miejscowosci M ON (T.IndMiejscowosc=M.Id) LEFT OUTER JOIN RodzajeSzkol R ON "
            "(T.IndRodzajSzkoly=R.Id) ");
    case Persons:
        return QStringLiteral(
            "SELECT T.Id, T.Nazwisko, I.Nazwa as Imie, coalesce(T.Adres1, '') as Adres1, coalesce(T.Adres2, '') as "
            "Adres2, coalesce(K.Nazwa, '') as Kraj, D.Nazwa as DomZakonny, T.PelnyTytul FROM Osoby T LEFT OUTER JOIN "
            "Imiona I ON (I.Id=T.IndImie) LEFT OUTER JOIN Kraje K ON (K.Id=T.IndKraj) LEFT OUTER JOIN DomyZakonne D "
            "ON (D.Id=T.IndDomZakonny)");
    case Institutions:
        return QStringLiteral("SELECT T.Id,  T.Skrot,  T.Nazwa,  T.Adres1,  T.Adres2,  coalesce(K.Nazwa, '') as Kraj "
                              "FROM Instytucje T LEFT JOIN Kraje K ON (K.Id = T.IndKraj) ORDER BY T.Nazwa ");
    case AllParishes:
        return QStringLiteral(
            "SELECT T.Id, T.Miejscowosc , T.Wezwanie, T.Adres1, T.Adres2, T.Telefon FROM ParafieAll T");
    // Family members not yet linked to a person (IndOsoba null or -1). fillResults has no case for
    // this kind, so only resultId is set.
    case UnlinkedFamilyMembers:
        return QStringLiteral("SELECT  R.Id,  RI.Nazwa AS Imie,  R.Nazwisko,  R.DataUrodzenia FROM Rodziny R INNER "
                              "JOIN Imiona RI ON (RI.Id = R.IndImie)WHERE   (R.IndOsoba is NULL) OR (R.IndOsoba = -1) "
                              "ORDER BY R.Nazwisko");
    case HousesWithAddresses:
        return QStringLiteral(
                   "SELECT T.Id As Id, T.Nazwa, CASE WHEN T.Adres1 is null THEN '' ELSE T.Adres1 END As Adres1, CASE "
                   "WHEN T.Adres2 is null THEN '' ELSE T.Adres2 END as Adres2, K.Nazwa As Kod, M.Nazwa As Miejscowosc, "
                   "W.Nazwa As Wojewodztwo, KR.Nazwa As Kraj, T.IndKod, T.IndMiejscowosc, T.IndPoczta, P.Nazwa as "
                   "Poczta ") +
               QStringLiteral("FROM DomyZakonne T ") + QLatin1String(kParishJoins) +
               QStringLiteral("LEFT OUTER JOIN Kraje KR ON (T.IndKraj=KR.Id) ") + QLatin1String(kPostJoin) +
               QStringLiteral("ORDER BY T.Nazwa ASC");
    // The left joins give one row per community, so a house with several communities appears
    // several times with the same Id.
    case HousesWithCommunities:
        return QStringLiteral(
            "SELECT T.Id, T.NAZWA, T.NAZWAZWYCZAJOWA, W.Id IndWspolnota, W.Nazwa Wspolnota From DomyZakonne T  left "
            "join DomyWspolnoty DW on (T.Id = DW.IndDomZakonny)  left join Wspolnoty W on (DW.IndWspolnota = W.Id) "
            "ORDER BY 1 ASC ");
    default: return {};
    }
}

// ---- show, hide ------------------------------------------------------------------------------------

void TLocate::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    // A show while already open keeps the current rows, position and results instead of reloading.
    if (m_open)
        return;
    m_open = true;
    m_resultId = 0;
    m_resultName.clear();
    m_results.clear();
    BrowseGrid* g = ui->Siatka;
    // The layout is applied before the query opens.
    if (!m_layoutFile.isEmpty() && QFile::exists(m_layoutFile))
        g->loadLayout(m_layoutFile);
    // A failing query is logged and shown, and the dialog stays up without rows. m_open is already
    // set, so hideEvent still runs closeQuery.
    try {
        openQuery();
    } catch (const std::exception& ex) {
        ProgramLog::add(QStringLiteral("WYJĄTEK WYKONANIA: ") + errorText(ex));
        Msg::error(errorText(ex));
        return;
    }
    g->applyTableFont();
    int sortColumn = -1;
    if (g->columnCount() > 0) {
        // When the first column is the Id (any case), the list is sorted by the second one. For
        // Houses (Id, NAZWA, …) this gives column 1; a one-column grid uses column 0.
        const bool idFirst = g->columns().first().fieldName.compare(QLatin1String("ID"), Qt::CaseInsensitive) == 0;
        sortColumn = idFirst && g->columnCount() > 1 ? 1 : 0;
        g->sortByColumn(sortColumn);
    }
    DataSet* ds = g->dataSet();
    // The timer starts only when rows are still pending after the first fetch.
    if (ds->hasMoreRows())
        m_loadTimer->start();
    // A preselected Id below 1, or one not in the list, falls back to the first row when there is
    // one.
    if (m_preselected < 1 || !g->locateId(m_preselected)) {
        if (!ds->isEmpty())
            ds->first();
    }
    // "Znajdź" searches the current column: start in the one the list is sorted by (the name),
    // not in the Id the grid would otherwise start in.
    if (sortColumn >= 0) {
        // The dataset column is looked up by field name because the grid's column order can differ
        // from the model's after a loaded layout.
        const int section = g->dataModel()->columnOf(g->columns().at(sortColumn).fieldName);
        const int row = g->dataModel()->currentRow();
        if (section >= 0 && row >= 0 && row < g->model()->rowCount())
            g->selectionModel()->setCurrentIndex(g->model()->index(row, section), QItemSelectionModel::NoUpdate);
    }
    // Called directly so the labels are filled even when no currentChanged followed the
    // positioning above.
    showCurrent();
    g->setFocus();
}

// The order matters: the dataset is closed and bound to the grid before the statement runs on
// query2 and the dataset reopens. UniqueConnection stops repeated shows from stacking showCurrent
// connections. An unknown kind throws, and showEvent catches it.
void TLocate::openQuery()
{
    data::TDane* d = dane();
    if (!d)
        return;
    const QString sql = kindQuery(m_kind, m_exclude, m_excludeId);
    if (sql.isEmpty())
        throw data::DataSetError(QStringLiteral("Nieznany rodzaj listy wyboru: %1.").arg(m_kind));
    DataSet* ds = d->clientQuery2();
    ds->close();
    ui->Siatka->setDataSet(ds);
    connect(ds, &DataSet::currentChanged, this, &TLocate::showCurrent, Qt::UniqueConnection);
    d->execSqlQuery(d->query2(), sql, true);
    ds->open();
}

// Loading stops when the dataset is gone or inactive, when nothing is pending, or when a fetch
// returns no rows or leaves none pending. An exception also stops it and is only logged.
void TLocate::KeepLoadingTimerTimer()
{
    DataSet* ds = ui->Siatka->dataSet();
    try {
        if (!ds || !ds->isActive() || !ds->hasMoreRows() || ds->fetchMore() == 0 || !ds->hasMoreRows())
            m_loadTimer->stop();
    } catch (const std::exception& e) {
        m_loadTimer->stop();
        ProgramLog::add(errorText(e));
    }
}

// The timer is always stopped. The remaining steps run only after a show opened the query.
void TLocate::closeQuery()
{
    m_loadTimer->stop();
    data::TDane* d = dane();
    if (!d || !m_open)
        return;
    DataSet* ds = d->clientQuery2();
    disconnect(ds, &DataSet::currentChanged, this, &TLocate::showCurrent);
    ds->close();
    // The filter and index names are cleared so the next user of clientQuery2 starts unfiltered
    // and in query order.
    ds->setFiltered(false);
    ds->setIndexFieldNames({});
    d->query2()->close();
    m_open = false;
}

void TLocate::hideEvent(QHideEvent* e)
{
    BrowseGrid* g = ui->Siatka;
    // The layout is saved before closeQuery, while the grid still has its columns, and only when
    // there are columns and they changed.
    if (!m_layoutFile.isEmpty() && g->columnCount() > 0 && g->columnsChanged())
        g->saveLayout(m_layoutFile);
    closeQuery();
    QDialog::hideEvent(e);
}

void TLocate::showCurrent()
{
    const QStringList fields = shownFields(m_kind);
    DataSet* ds = ui->Siatka->dataSet();
    // Yields an empty text for a missing dataset, an empty list, a kind with fewer shown fields or
    // a field absent from the statement.
    auto text = [&](int i) -> QString {
        if (!ds || !ds->isActive() || ds->isEmpty() || i >= fields.size())
            return {};
        const data::Field* f = ds->findField(fields.at(i));
        return f ? f->displayText() : QString();
    };
    ui->Pole1->setText(text(0));
    ui->Pole2->setText(text(1));
}

// ---- keys, sort, OK --------------------------------------------------------------------------------

bool TLocate::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == ui->Siatka && event->type() == QEvent::KeyPress) {
        auto* e = static_cast<QKeyEvent*>(event);
        // Return and keypad Enter both accept; the event is consumed so the grid does not also
        // move the cursor.
        if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
            BtnOKClick();
            return true;
        }
        // Keys the finder uses are consumed; the rest fall through to the normal filter.
        if (m_finder->keyPress(e))
            return true;
    }
    return QDialog::eventFilter(watched, event);
}

void TLocate::SortujBtnClick()
{
    // The dialog starts from the last chosen list.
    if (const QStringList chosen = TSortByDlg::sortGrid(ui->Siatka, this, m_lastSort); !chosen.isEmpty())
        m_lastSort = chosen;
}

void TLocate::BtnOKClick()
{
    DataSet* ds = ui->Siatka->dataSet();
    m_resultId = 0;
    // Field 0 is read as the Id; every statement except ChanceryBook's, whose select list comes
    // from the module query, lists the Id first.
    if (ds && ds->isActive() && !ds->isEmpty() && ds->fieldCount() > 0)
        m_resultId = ds->field(0)->asInteger();
    // No positive Id means no choice, so the dialog closes as cancelled and results stay cleared.
    if (m_resultId <= 0) {
        reject();
        return;
    }
    // Results are filled before accept, so a caller reading them right after exec sees this row's
    // values.
    fillResults();
    accept();
}

void TLocate::fillResults()
{
    DataSet* ds = ui->Siatka->dataSet();
    // A field missing from the kind's statement reads as an empty string, and isNull counts it as
    // null.
    auto v = [ds](const char* name) -> QString {
        const data::Field* f = ds->findField(QString::fromLatin1(name));
        return f ? f->asString() : QString();
    };
    auto isNull = [ds](const char* name) {
        const data::Field* f = ds->findField(QString::fromLatin1(name));
        return !f || f->isNull();
    };
    // Each listed name is stored even when its field is absent, giving an empty entry rather than
    // no entry.
    auto keep = [&](std::initializer_list<const char*> names) {
        for (const char* n : names)
            m_results.insert(QString::fromLatin1(n), v(n));
    };
    m_results.clear();
    switch (m_kind) {
    case Houses:
    case HousesWithAddresses:
        m_resultName = v("Nazwa");
        if (m_kind == HousesWithAddresses)
            keep({"Adres1", "Adres2"});
        break;
    case ParishesAndInstitutions:
    case Parishes: {
        m_resultName = v("Nazwa");
        // The post town falls back to the locality, e.g. Kod "33-300", Poczta null and Miejscowosc
        // "Nowy Sącz" give "33-300 Nowy Sącz". The three address lines are separated by \r.
        const QString post = isNull("Poczta") ? v("Miejscowosc") : v("Poczta");
        const QString postal = v("Kod") + QLatin1Char(' ') + post;
        m_results.insert(QStringLiteral("AdresTekst"),
                         QStringLiteral("Adres parafii/instytucji: \r %1 \r %2 \r woj.%3 ")
                             .arg(v("Adres"), postal, v("Wojewodztwo")));
        if (m_kind == ParishesAndInstitutions)
            keep({"Adres", "Adres2"});
        break;
    }
    case Clergy:
        // The result carries a leading and a trailing space, e.g. " Tytul Imie Nazwisko, ur.
        // DataUr ".
        m_resultName = QStringLiteral(" %1 %2 %3, ur. %4 ").arg(v("Tytul"), v("Imie"), v("Nazwisko"), v("DataUr"));
        break;
    case OldChanceryBook: m_resultName = v("Oznaczenie"); break;
    case ChanceryBook:
        m_resultName = v("Oznaczenie");
        // ChanceryBook's columns come from the module query, and any not present are stored as
        // empty texts.
        keep({"TematSprawy", "NrAktu", "AdresatNadawca", "NrSprawy", "Metryka"});
        break;
    case Schools:
        m_resultName = v("Nazwa");
        // A patron name adds " im. " and the name; a null or missing ImieSzkoly leaves the bare
        // school name.
        if (!isNull("ImieSzkoly"))
            m_resultName += QStringLiteral(" im. ") + v("ImieSzkoly");
        break;
    case Persons: {
        m_resultName = v("Nazwisko") + QLatin1Char(' ') + v("Imie");
        const QString title = v("PelnyTytul");
        // A non-empty title goes in front, so "Nazwisko Imie" becomes "PelnyTytul Nazwisko Imie".
        if (!title.isEmpty())
            m_resultName = title + QLatin1Char(' ') + m_resultName;
        keep({"Adres1", "Adres2", "Kraj"});
        break;
    }
    case Institutions:
        m_resultName = v("Skrot");
        keep({"Adres1", "Adres2", "Kraj"});
        break;
    case AllParishes:
        m_resultName = v("Wezwanie");
        keep({"Adres1", "Adres2", "Telefon"});
        // Stored after keep so it is replaced by the town-cased form of the locality.
        m_results.insert(QStringLiteral("Miejscowosc"), townCase(v("Miejscowosc")));
        break;
    default: break;
    }
}

TWskaz::TWskaz(QWidget* parent)
    : TLocate(parent)
{
    // Differs from TLocate only in object name and window title; the kind and all behaviour come
    // from the base.
    setObjectName(QStringLiteral("TWskaz"));
    setWindowTitle(QStringLiteral("Wskaż"));
}

} // namespace valdrin::browse
