/*
 * Edits one letter of the chancery book table KsiazkaKancelaryjna2 as a card with correspondence,
 * content and history pages, where each letter belongs to a thread of incoming and outgoing
 * replies. EnterNewRecord drives the display: it sets up a new entry (by wizard or directly as a
 * new thread), proposes a number, opens the thread history, shows the linked letters and fills the
 * choice boxes. Later edits reach onFieldChanged, which recounts the number or the marking, and
 * the flag m_updating mutes it while the card writes fields itself. BeforeSave takes the numbering
 * lock and recounts number, thread and position inside the commit, and SaveFailed releases the
 * lock.
 */
#include "chancery/tedytorksiazkikanc2.h"
#include "ui_tedytorksiazkikanc2.h"

#include "access/permissions.h"
#include "browse/tlocate.h"
#include "chancery/tedytorkkpodglad.h"
#include "chancery/tkreatorkoresp.h"
#include "chancery/ttabelaksiag.h"
#include "controls/tdbadvgrid.h"
#include "controls/tdbcomboposition.h"
#include "dataset/dataset.h"
#include "editors/dictionaries/tlookupedytor.h"
#include "fb/statement.h"
#include "platform/clock.h"
#include "platform/errortext.h"
#include "platform/messages.h"
#include "platform/programlog.h"
#include "register/chancerybook.h"
#include "register/lookupservice.h"
#include "register/tdane.h"
#include "settings/appsettings.h"
#include "settings/settingpatterns.h"

#include <QActionGroup>
#include <QLineEdit>
#include <QMenu>
#include <QTabWidget>

#include <cmath>

namespace valdrin::chancery {

using data::DataSet;
using data::DataSetState;
namespace book = data::chancery;

namespace {

// The rows one query gives, first column as text.
QStringList texts(data::TDane* dane, const QString& sql, const QVariantList& params)
{
    // Each query is logged first, parameters are bound by position, and every row's first column
    // is trimmed, so padded CHAR values compare equal to typed text.
    QStringList out;
    ProgramLog::add(sql);
    fb::Statement st(dane->database(), dane->transaction(), sql);
    for (int i = 0; i < params.size(); ++i)
        st.setParam(i, params.at(i));
    st.open();
    while (st.fetch())
        out << st.value(0).toString().trimmed();
    return out;
}

// Fills an editable choice box: an empty item, the entry's own value, then the others.
void fillChoice(QComboBox* box, const QString& own, const QStringList& others)
{
    // Signals are blocked so refilling the box does not fire the activated handlers that write to
    // the record.
    const QSignalBlocker block(box);
    box->clear();
    box->addItem(QString());
    if (!own.isEmpty())
        box->addItem(own);
    for (const QString& o : others)
        if (!o.isEmpty() && o != own)
            box->addItem(o);
    // Index 0 is the empty item and index 1 is the entry's own value, which was added first; with
    // no own value the empty item is selected.
    box->setCurrentIndex(own.isEmpty() ? 0 : 1);
    box->setEditText(own);
}

} // namespace

TEdytorKsiazkiKanc2::TEdytorKsiazkiKanc2(const editors::CardContext& context, data::AppSettings* settings,
                                         QWidget* parent)
    : TFormTemplate(context, 22, parent)
    , ui(new Ui::TEdytorKsiazkiKanc2Strony)
    , m_settings(settings)
{
    setObjectName(QStringLiteral("TEdytorKsiazkiKanc2"));
    // The generated pages are built on a hidden host widget, and only their tab pages are moved
    // into the card through addPage.
    auto* host = new QWidget(this);
    host->hide();
    ui->setupUi(host);
    addPage(ui->TabKorespondencja);
    addPage(ui->TabTresc);
    addPage(ui->TabHistoria);
    setFixedSize(740, 640);
    if (dane()) {
        // Every position combo in the card resolves its lookups through the data module's shared
        // lookup service.
        for (controls::TDBComboPosition* c : findChildren<controls::TDBComboPosition*>())
            c->setLookupService(&dane()->lookup());
        ui->SiatkaHistorii->setDataSet(dane()->dataSet(QStringLiteral("HistoriaKorespondencji")));
    }
    ui->SiatkaHistorii->setColumns({
        {40, QStringLiteral("Id"), QStringLiteral("Id"), {}, false},
        {50, QStringLiteral("Pierwsza"), QStringLiteral("Pierwsza"), {}, false},
        {130, QStringLiteral("Oznaczenie"), QStringLiteral("Oznaczenie"), {}, false},
        {170, QStringLiteral("Temat"), QStringLiteral("Temat"), {}, false},
        {120, QStringLiteral("Kto"), QStringLiteral("Kto"), {}, false},
        {70, QStringLiteral("Data"), QStringLiteral("Data"), {}, false},
        {80, QStringLiteral("Typ"), QStringLiteral("Typ"), {}, false},
        {1, QStringLiteral("Poz"), QStringLiteral("Poz"), {}, false},
        {80, QStringLiteral("Metryka"), QStringLiteral("Metryka"), {}, false},
    });
    // Rows are tinted by thread level (Poz 0 to 6): green for outgoing letters, yellow for the
    // rest, and paler the deeper the level; a level outside 0 to 6 or a missing column gives no
    // colour.
    ui->SiatkaHistorii->setRowColour([](DataSet& ds, int row) {
        const int poz = ds.fieldIndex(QStringLiteral("Poz"));
        const int typ = ds.fieldIndex(QStringLiteral("Typ"));
        if (poz < 0 || typ < 0)
            return QColor();
        const int level = ds.displayTextAt(row, poz).trimmed().toInt();
        if (level > 6 || level < 0)
            return QColor();
        const bool outgoing = ds.displayTextAt(row, typ).trimmed() == QStringLiteral("wychodząca");
        const QColor base = outgoing ? QColor(0xAF, 0xFF, 0xA4) : QColor(0xFF, 0xFF, 0xA0);
        // The colour is blended toward white by level: light(c) = 255 -
        // round((c-255)*(level-6)/6). For blue 0xA0 (160): level 0 gives 160, level 6 gives 255,
        // and level 3 gives 255 - round(47.5) = 207.
        auto light = [level](int c) { return 255 - int(std::lround((c - 255) * (level - 6) / 6.0)); };
        return QColor(light(base.red()), light(base.green()), light(base.blue()));
    });
    // The history row of the letter open in the card is shown bold; it is matched by Id, and a
    // card without a positive Id bolds nothing.
    ui->SiatkaHistorii->setRowBold([this](DataSet& ds, int row) {
        const int id = ds.fieldIndex(QStringLiteral("Id"));
        const qint64 own = intValue(QStringLiteral("Id"), 0);
        return id >= 0 && own > 0 && ds.valueAt(row, id).toLongLong() == own;
    });
    ui->SiatkaHistorii->setSelectionBehavior(QAbstractItemView::SelectRows);

    // "Adres wstaw z ..." runs its checked source; its menu chooses and runs one.
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("MenuAdresZ"));
    m_addressGroup = new QActionGroup(this);
    m_addressGroup->setExclusive(true);
    // Each menu action stores its address source in its data and joins the exclusive group, so
    // BtnAdresZClick can read the checked action's source later; triggering an action calls
    // insertAddress for that source.
    auto item = [&](const char* name, const QString& text, int source, bool visible) {
        QAction* a = menu->addAction(text);
        a->setObjectName(QString::fromLatin1(name));
        a->setCheckable(true);
        a->setData(source);
        a->setVisible(visible);
        m_addressGroup->addAction(a);
        connect(a, &QAction::triggered, this, [this, source] { insertAddress(source); });
        return a;
    };
    item("MenuAdresDuchownego", QStringLiteral("Wstaw adres duchownego"), FromClergy, true);
    item("MenuAdresInstytucji", QStringLiteral("Wstaw adres ze słownika instytucji"), FromInstitutions, true);
    item("MenuAdresDomu", QStringLiteral("Wstaw adres domu zakonnego"), FromHouses, true)->setChecked(true);
    // The parish registers are not part of this database: their sources stay hidden.
    item("MenuAdresParafii", QStringLiteral("Wstaw adres z modułu parafii"), -1, false);
    item("MenuAdresParafiiPolskich", QStringLiteral("Wstaw adres z bazy parafii polskich"), -1, false);
    ui->BtnAdresZ->setMenu(menu);
    ui->BtnAdresZ->setPopupMode(QToolButton::MenuButtonPopup);

    connect(ui->BtnAdresZ, &QAbstractButton::clicked, this, &TEdytorKsiazkiKanc2::BtnAdresZClick);
    connect(ui->BtnInstytucje, &QAbstractButton::clicked, this, &TEdytorKsiazkiKanc2::BtnInstytucjeClick);
    connect(ui->BtnDodajDoSlownika, &QAbstractButton::clicked, this, &TEdytorKsiazkiKanc2::BtnDodajDoSlownikaClick);
    for (QPushButton* b : {ui->BtnPodgladOdpNa, ui->BtnPodgladOdpNa2})
        connect(b, &QAbstractButton::clicked, this, &TEdytorKsiazkiKanc2::BtnPodgladOdpNaClick);
    for (QPushButton* b : {ui->BtnPodgladOdp, ui->BtnPodgladOdp2})
        connect(b, &QAbstractButton::clicked, this, &TEdytorKsiazkiKanc2::BtnPodgladOdpClick);
    connect(ui->BtnPodgladPierwsza, &QAbstractButton::clicked, this, &TEdytorKsiazkiKanc2::BtnPodgladPierwszaClick);

    // Choosing a correspondent from the list replaces the address; finishing a typed name only
    // fills the address when it is empty (see correspondentLeft).
    connect(ui->Korespondent, &QComboBox::activated, this,
            [this](int index) { correspondentChosen(ui->Korespondent->itemText(index)); });
    connect(ui->Korespondent->lineEdit(), &QLineEdit::editingFinished, this, &TEdytorKsiazkiKanc2::correspondentLeft);
    // The subject and "directed to" boxes write their trimmed text straight to the field, but only
    // in normal mode with an open data set, so filter mode and a closed card write nothing.
    auto textBox = [this](QComboBox* box, const QString& field) {
        auto store = [this, box, field] {
            if (cardMode() == Normal && dataSet() && dataSet()->isActive())
                setField(field, box->currentText().trimmed());
        };
        connect(box, &QComboBox::activated, this, store);
        connect(box->lineEdit(), &QLineEdit::editingFinished, this, store);
    };
    textBox(ui->TematCombo, QStringLiteral("TematSprawy"));
    textBox(ui->SkierowaneCombo, QStringLiteral("SkierowaneDo"));
    // The signature symbol is resolved to a signature Id both on a list choice and when typing
    // ends.
    connect(ui->SymbolSygn, &QComboBox::activated, this, &TEdytorKsiazkiKanc2::SymbolSygnExit);
    connect(ui->SymbolSygn->lineEdit(), &QLineEdit::editingFinished, this, &TEdytorKsiazkiKanc2::SymbolSygnExit);
}

TEdytorKsiazkiKanc2::~TEdytorKsiazkiKanc2()
{
    delete ui;
}

// ---- helpers -------------------------------------------------------------------------------------

TTabelaKsiag* TEdytorKsiazkiKanc2::panel() const
{
    // The card is embedded in the book table panel; with any other parent this gives null, and
    // panelTab then falls back to tab 0.
    return qobject_cast<TTabelaKsiag*>(parentWidget());
}

int TEdytorKsiazkiKanc2::panelTab() const
{
    const TTabelaKsiag* p = panel();
    return p ? p->currentTab() : 0;
}

bool TEdytorKsiazkiKanc2::flag(const char* key, bool defaultValue) const
{
    // Shared settings flags fall back to the given default when the card has no settings object.
    return m_settings ? m_settings->readSharedFlag(QString::fromLatin1(key), defaultValue) : defaultValue;
}

int TEdytorKsiazkiKanc2::defaultYear() const
{
    return m_settings ? m_settings->defaultChanceryYear() : Clock::today().year();
}

QVariant TEdytorKsiazkiKanc2::value(const QString& name) const
{
    const DataSet* ds = dataSet();
    // A closed data set or an unknown field name gives an invalid QVariant, which intValue turns
    // into its "none" value.
    const data::Field* f = ds && ds->isActive() ? ds->findField(name) : nullptr;
    return f ? f->value() : QVariant();
}

qint64 TEdytorKsiazkiKanc2::intValue(const QString& name, qint64 none) const
{
    const QVariant v = value(name);
    // Null and invalid values both give "none" (default -1), so callers test "<= 0" or "< 0" to
    // mean "not set".
    return v.isValid() && !v.isNull() ? v.toLongLong() : none;
}

// Writes a field only when the value really changes, and only then puts the data set into edit
// mode. An empty string, an invalid value or a null clears the field. Other values are compared as
// text, so writing 5 to a field holding 5 leaves the record untouched. An unknown field name is
// ignored.
void TEdytorKsiazkiKanc2::setField(const QString& name, const QVariant& v)
{
    DataSet* ds = dataSet();
    data::Field* f = ds ? ds->findField(name) : nullptr;
    if (!f)
        return;
    const QVariant now = f->value();
    const bool empty = !v.isValid() || v.isNull() || (v.typeId() == QMetaType::QString && v.toString().isEmpty());
    if (empty ? f->isNull() : (now.isValid() && now.toString() == v.toString()))
        return;
    if (!ds->isEditing())
        ds->edit();
    if (empty)
        f->clear();
    else
        f->setValue(v);
}

void TEdytorKsiazkiKanc2::setDataSet(DataSet* ds)
{
    // The previous data set's fieldChanged connection is dropped first, so only one data set at a
    // time reaches onFieldChanged.
    if (m_fieldConnection)
        disconnect(m_fieldConnection);
    TFormTemplate::setDataSet(ds);
    if (ds)
        m_fieldConnection = connect(ds, &DataSet::fieldChanged, this, &TEdytorKsiazkiKanc2::onFieldChanged);
}

// ---- showing an entry ----------------------------------------------------------------------------

void TEdytorKsiazkiKanc2::showSequence()
{
    // Controls are switched for the current mode before the base class shows the card.
    applyModeControls(cardMode());
    TFormTemplate::showSequence();
}

void TEdytorKsiazkiKanc2::hideSequence()
{
    // The history query is closed whenever the card hides, so it does not keep an open cursor.
    if (DataSet* h = ui->SiatkaHistorii->dataSet())
        h->close();
    TFormTemplate::hideSequence();
}

// Prepares the card for the current record. A new record without a thread first gets set up,
// through the wizard or directly, and then gets a default year and a number proposal. A stored
// record opens its thread history instead. Both then show type captions, initiator, links and
// choice lists, and finally the signature and the marking.
void TEdytorKsiazkiKanc2::EnterNewRecord()
{
    TFormTemplate::EnterNewRecord();
    applyModeControls(cardMode());
    DataSet* ds = dataSet();
    if (cardMode() != Normal || !ds || !ds->isActive())
        return;
    const bool inserting = ds->state() == DataSetState::Insert;
    m_autoNumber = false;
    if (!inserting) {
        // For a stored record the thread number and position are never recounted on saving,
        // because BeforeSave recounts them only for inserts.
        m_autoThread = false;
        m_autoPosition = false;
    }
    bool setUp = false;
    if (inserting && intValue(QStringLiteral("IndPierwsza")) < 0) {
        // The wizard only runs when it is enabled and no correspondent has been filled in yet.
        if (m_wizardEnabled && value(QStringLiteral("AdresatNadawca")).toString().isEmpty())
            runWizard();
        else {
            // Set up without asking (default values named the correspondent): a new thread of the tab's type.
            const int tab = panelTab();
            // The fields are type, starter and answered Id, after the reply flag: tab 1 gives an
            // outgoing letter started by the curia (0), and any other tab gives an incoming letter
            // started by a petitioner (1), with no answered letter.
            setUpNewEntry({false, tab == 1 ? 1 : 0, tab == 1 ? 0 : 1, 0});
        }
        setUp = true;
    }
    m_updating = true;
    try {
        if (value(QStringLiteral("Rok")).isNull())
            setField(QStringLiteral("Rok"), defaultYear());
        // The number and signature held at opening are remembered, so numbering can tell a changed
        // signature from the one the record came with, and can restore the number.
        m_rememberedNumber = intValue(QStringLiteral("Numer"), 0);
        m_rememberedSignature = intValue(QStringLiteral("IndSygnatura"));
        m_updating = false;
        if (inserting)
            numbering();
        m_updating = true;
        if (!inserting)
            openHistory();
        // A stored letter keeps its type; a new one takes the tab's when nothing set it, and only 0 or 1.
        const qint64 type = intValue(QStringLiteral("IndTypKoresp"));
        // A new letter that nothing set up takes the panel's tab as its type. Otherwise a new
        // letter's type is forced to 0 unless it is already 0 or 1. A stored letter's type is
        // never changed here.
        if (inserting && !setUp && (panelTab() == 0 || panelTab() == 1))
            setField(QStringLiteral("IndTypKoresp"), panelTab());
        else if (inserting && type != 0 && type != 1)
            setField(QStringLiteral("IndTypKoresp"), 0);
        applyTypeCaptions(int(intValue(QStringLiteral("IndTypKoresp"), 0)));
        const qint64 starter = intValue(QStringLiteral("IndKtoZapoczatkowal"));
        // Initiator 0 is shown as the curia and 1 as the petitioner; any other value shows empty
        // text.
        ui->KtoZapoczatkowal->setText(starter == 0   ? QStringLiteral("kuria")
                                      : starter == 1 ? QStringLiteral("petent")
                                                     : QString());
        // The "first in thread" box is ticked unless Odpowiedz holds "T", so a null value also
        // counts as the first letter.
        ui->PierwszaWWatku->setChecked(value(QStringLiteral("Odpowiedz")).toString() != QLatin1String("T"));
        showLinks();
        fillChoiceLists();
    } catch (const std::exception& e) {
        // m_updating must not stay set after a failure, or every later field edit would be ignored
        // by onFieldChanged.
        m_updating = false;
        Msg::error(errorText(e));
    }
    m_updating = false;
    showSignature();
    recomputeMarking();
}

void TEdytorKsiazkiKanc2::runWizard()
{
    // The wizard starts with the tab's default type and initiator. Choosing a type in it switches
    // the panel tab, through the typeChosen connection, while the dialog is open.
    TKreatorKoresp wizard(dane(), this);
    const int tab = panelTab();
    wizard.setType(tab == 1 ? 1 : 0);
    wizard.setStarter(tab == 1 ? 0 : 1);
    if (TTabelaKsiag* p = panel())
        connect(&wizard, &TKreatorKoresp::typeChosen, p, &TTabelaKsiag::setCurrentTab);
    wizard.exec();
    NewEntry entry;
    // An entry counts as a reply only when the wizard names an existing answered letter (Id > 0);
    // otherwise setUpNewEntry starts a new thread.
    entry.reply = wizard.isReply() && wizard.answeredId() > 0;
    entry.type = wizard.type();
    entry.starter = wizard.starter();
    entry.answered = wizard.answeredId();
    setUpNewEntry(entry);
}

// Makes the record the first letter of a new thread. The Id is drawn first, because IndPierwsza
// must point to the record itself. The letter answers nothing (IndOdpNa -1), and its level is 0
// and position 1.
void TEdytorKsiazkiKanc2::newThread(int starter)
{
    if (intValue(QStringLiteral("Id"), 0) <= 0)
        setField(QStringLiteral("Id"), book::drawId(*dane()));
    setField(QStringLiteral("IndKtoZapoczatkowal"), starter == 0 ? 0 : 1);
    setField(QStringLiteral("IndPierwsza"), intValue(QStringLiteral("Id"), 0));
    setField(QStringLiteral("IndOdpNa"), -1);
    setField(QStringLiteral("Odpowiedz"), QStringLiteral("F"));
    setField(QStringLiteral("Poziom"), 0);
    setField(QStringLiteral("LpWatku"), 1);
    m_autoPosition = false;
    // m_autoThread makes BeforeSave count the thread number again under the numbering lock, since
    // the number shown here was counted without it.
    m_autoThread = true;
    setField(QStringLiteral("NrWatku"), book::nextThreadNumber(*dane()));
}

void TEdytorKsiazkiKanc2::setUpNewEntry(const NewEntry& entry)
{
    DataSet* ds = dataSet();
    if (!ds || !ds->isActive() || !dane())
        return;
    // The caller's m_updating is saved and restored, so the writes below do not trigger numbering
    // or marking through onFieldChanged, even when this runs outside EnterNewRecord.
    const bool updating = m_updating;
    m_updating = true;
    setField(QStringLiteral("IndTypKoresp"), entry.type == 1 ? 1 : 0);
    m_autoThread = false;
    m_autoPosition = false;
    try {
        if (entry.reply && entry.answered > 0) {
            // Everything is read before anything is written, so a failure leaves no half-made reply.
            const QString sql = QStringLiteral("SELECT * FROM KsiazkaKancelaryjna2 WHERE Id = ?");
            ProgramLog::add(sql + QStringLiteral(" [%1]").arg(entry.answered));
            QHash<QString, QVariant> answered;
            {
                fb::Statement st(dane()->database(), dane()->transaction(), sql);
                st.setParam(0, entry.answered);
                st.open();
                if (!st.fetch())
                    throw std::runtime_error("Wybrane pismo nie istnieje już w książce kancelaryjnej.");
                for (const char* c : {"Id", "IndKtoZapoczatkowal", "IndPierwsza", "NrWatku", "Poziom", "AdresatNadawca",
                                      "Adres1", "Adres2", "TematSprawy", "NaglowekKorespondencji", "Rok",
                                      "IndSygnatura", "Numer", "NrSprawy", "NrAktu"})
                    answered.insert(QString::fromLatin1(c), st.value(QString::fromLatin1(c)));
            }
            // The reply joins the answered letter's thread at the next free position and one level
            // deeper. For example, answering a level-2 letter in thread 40 gives level 3 in thread
            // 40, at whatever position nextThreadPosition returns.
            const qint64 thread = answered.value(QStringLiteral("NrWatku")).toLongLong();
            const qint64 position = book::nextThreadPosition(*dane(), thread);
            if (intValue(QStringLiteral("Id"), 0) <= 0)
                setField(QStringLiteral("Id"), book::drawId(*dane()));
            setField(QStringLiteral("IndKtoZapoczatkowal"), answered.value(QStringLiteral("IndKtoZapoczatkowal")));
            setField(QStringLiteral("IndOdpNa"), entry.answered);
            setField(QStringLiteral("IndPierwsza"), answered.value(QStringLiteral("IndPierwsza")));
            setField(QStringLiteral("NrWatku"), thread);
            setField(QStringLiteral("LpWatku"), position);
            setField(QStringLiteral("Odpowiedz"), QStringLiteral("T"));
            setField(QStringLiteral("Poziom"), answered.value(QStringLiteral("Poziom")).toLongLong() + 1);
            // Each pair names a shared settings flag (default on) and the field it copies from the
            // answered letter; the case number and act number use flags that default to off.
            static const char* const copies[][2] = {
                {"OznAdresat", "AdresatNadawca"},
                {"OznAdres1", "Adres1"},
                {"OznAdres2", "Adres2"},
                {"OznTemat", "TematSprawy"},
                {"OznNaglowek", "NaglowekKorespondencji"},
                {"OznRok", "Rok"},
                {"OznSygnatura", "IndSygnatura"},
                {"OznNumer", "Numer"},
            };
            for (const auto& c : copies)
                if (flag(c[0], true))
                    setField(QString::fromLatin1(c[1]), answered.value(QString::fromLatin1(c[1])));
            if (flag("OznNrSprawy", false))
                setField(QStringLiteral("NrSprawy"), answered.value(QStringLiteral("NrSprawy")));
            if (flag("OznNrAkt", false))
                setField(QStringLiteral("NrAktu"), answered.value(QStringLiteral("NrAktu")));
            // The position counted here can be taken by another workstation before saving, so
            // BeforeSave counts it again for inserts.
            m_autoPosition = true;
        } else {
            newThread(entry.starter);
        }
    } catch (const std::exception& e) {
        ProgramLog::add(QStringLiteral("Kreator korespondencji: ") + errorText(e));
        Msg::error(WizardFailedText.arg(errorText(e)));
        // If setting up the reply failed, the entry falls back to a new thread. If that also
        // fails, BeforeSave supplies a thread number because NrWatku is still unset.
        try {
            newThread(entry.starter);
        } catch (const std::exception& again) {
            // The thread is given on saving.
            ProgramLog::add(QStringLiteral("Kreator korespondencji: ") + errorText(again));
        }
    }
    m_updating = updating;
}

void TEdytorKsiazkiKanc2::openHistory()
{
    // The history lists every letter whose thread starts at this record's first letter; with no
    // first letter the grid stays closed.
    DataSet* h = ui->SiatkaHistorii->dataSet();
    if (!h)
        return;
    h->close();
    const qint64 first = intValue(QStringLiteral("IndPierwsza"));
    if (first <= 0)
        return;
    h->setParam(QStringLiteral("Ind"), first);
    h->open();
    // The cursor is placed on the open letter's own row.
    ui->SiatkaHistorii->locateId(intValue(QStringLiteral("Id"), 0));
}

// Gives the referenced letter's marking followed by its thread position in parentheses; a
// non-positive Id or a missing row gives an empty string.
QString TEdytorKsiazkiKanc2::linkText(qint64 id)
{
    if (id <= 0)
        return {};
    const QStringList t =
        texts(dane(),
              QStringLiteral("SELECT Coalesce(K.Oznaczenie, '') || ' (' || Coalesce(K.LpWatku, 0) || ')' "
                             "FROM KsiazkaKancelaryjna2 K WHERE K.Id = ?"),
              {id});
    return t.value(0);
}

void TEdytorKsiazkiKanc2::showLinks()
{
    const qint64 answered = intValue(QStringLiteral("IndOdpNa"));
    const qint64 first = intValue(QStringLiteral("IndPierwsza"));
    const qint64 own = intValue(QStringLiteral("Id"), 0);
    const QString answeredText = linkText(answered);
    const QString firstText = linkText(first);
    // m_firstReply holds the earliest reply to this letter by date, or -1 when there is none or
    // the record has no Id yet; the reply preview button opens it.
    m_firstReply = -1;
    QString replyText;
    if (own > 0 && dane()) {
        const QString sql =
            QStringLiteral("SELECT K.Id, Coalesce(K.Oznaczenie, '') || ' (' || Coalesce(K.LpWatku, 0) || ')' "
                           "FROM KsiazkaKancelaryjna2 K WHERE K.IndOdpNa = ? ORDER BY K.Data");
        ProgramLog::add(sql);
        fb::Statement st(dane()->database(), dane()->transaction(), sql);
        st.setParam(0, own);
        st.open();
        if (st.fetch()) {
            m_firstReply = st.value(0).toLongLong();
            replyText = st.value(1).toString().trimmed();
        }
    }
    // Each link is shown twice because the same labels appear on two pages.
    ui->OdpowiedzNa->setText(answeredText);
    ui->OdpowiedzNa2->setText(answeredText);
    ui->UdzielonaOdp->setText(replyText);
    ui->UdzielonaOdp2->setText(replyText);
    ui->Pierwsza2->setText(firstText);
}

void TEdytorKsiazkiKanc2::fillChoiceLists()
{
    if (!dane())
        return;
    // The correspondent and "directed to" boxes list every distinct value used in the book, and
    // the subject box lists the subject dictionary. The entry's own value goes second, after the
    // empty item, and is left out of the query results so it does not appear twice.
    const QString own = value(QStringLiteral("AdresatNadawca")).toString().trimmed();
    fillChoice(ui->Korespondent, own,
               texts(dane(),
                     QStringLiteral(
                         "SELECT Distinct(AdresatNadawca) FROM KsiazkaKancelaryjna2 WHERE AdresatNadawca is not Null "
                         "AND AdresatNadawca <> ? ORDER BY AdresatNadawca"),
                     {own}));
    const QString directed = value(QStringLiteral("SkierowaneDo")).toString().trimmed();
    fillChoice(
        ui->SkierowaneCombo, directed,
        texts(dane(),
              QStringLiteral("SELECT distinct(SkierowaneDo) FROM KsiazkaKancelaryjna2 WHERE SkierowaneDo is not null "
                             "AND SkierowaneDo <> ? ORDER BY SkierowaneDo"),
              {directed}));
    const QString subject = value(QStringLiteral("TematSprawy")).toString().trimmed();
    fillChoice(
        ui->TematCombo, subject,
        texts(dane(),
              QStringLiteral(
                  "SELECT distinct(Nazwa) FROM TematSprawy WHERE Nazwa is not null AND Nazwa <> ? ORDER BY Nazwa"),
              {subject}));
    // The symbol box gets no own value here; showSignature sets its edit text from the record's
    // signature.
    const QStringList symbols = texts(
        dane(), QStringLiteral("SELECT Distinct(Symbol) FROM Sygnatury WHERE Symbol is not null ORDER BY Symbol"), {});
    const QSignalBlocker block(ui->SymbolSygn);
    ui->SymbolSygn->clear();
    ui->SymbolSygn->addItem(QString());
    ui->SymbolSygn->addItems(symbols);
}

void TEdytorKsiazkiKanc2::applyTypeCaptions(int type)
{
    // Only type 1 counts as outgoing; every other value, including -1, gets the incoming captions.
    const bool out = type == 1;
    ui->GrpPismo->setTitle(out ? OutgoingGroup : IncomingGroup);
    ui->LblKorespondent->setText(out ? QStringLiteral("Adresat") : QStringLiteral("Nadawca"));
    ui->LblData->setText(out ? QStringLiteral("Data wysłania") : QStringLiteral("Data otrzymania"));
    ui->LblTrescSkr->setText(out ? QStringLiteral("Skrót wysłanej korespondencji")
                                 : QStringLiteral("Skrót otrzymanej korespondencji"));
}

void TEdytorKsiazkiKanc2::showSignature()
{
    // Reads the signature's kind and symbol by Id. A kind number is looked up in the four names by
    // index, so a value outside 0 to 3 shows empty. Query errors are only logged, and the labels
    // are then cleared.
    const qint64 signature = intValue(QStringLiteral("IndSygnatura"));
    QString kind;
    QString symbol;
    if (signature > 0 && dane()) {
        try {
            const QString sql = QStringLiteral("SELECT IndRodzajSygnatury, Symbol FROM Sygnatury WHERE Id = ?");
            fb::Statement st(dane()->database(), dane()->transaction(), sql);
            st.setParam(0, signature);
            st.open();
            if (st.fetch()) {
                static const QStringList kinds = {QStringLiteral("parafialna"), QStringLiteral("personalna"),
                                                  QStringLiteral("poza kancelarią"), QStringLiteral("rzeczowa")};
                const QVariant k = st.value(0);
                if (!k.isNull())
                    kind = kinds.value(k.toInt());
                symbol = st.value(1).toString().trimmed();
            }
        } catch (const std::exception& e) {
            ProgramLog::add(errorText(e));
        }
    }
    ui->RodzajSygnatury->setText(kind);
    // Blocked so that setting the text does not reach SymbolSygnExit through the box's signals.
    const QSignalBlocker block(ui->SymbolSygn);
    ui->SymbolSygn->setEditText(symbol);
}

void TEdytorKsiazkiKanc2::recomputeMarking()
{
    DataSet* ds = dataSet();
    if (cardMode() != Normal || !ds || !ds->isActive() || !dane())
        return;
    // The marking pattern comes from shared settings, or the built-in default when there are none.
    // It is filled from the record's current values and cut to 100 characters before it is stored.
    const QString pattern = m_settings ? m_settings->readSharedOrDefault(QStringLiteral("OznWatku")).toString()
                                       : data::patterns::DefaultMarkingPattern;
    const QString text = book::marking(pattern, book::markingValues(*ds, &dane()->lookup()));
    const bool updating = m_updating;
    m_updating = true;
    setField(QStringLiteral("Oznaczenie"), text.left(100));
    m_updating = updating;
}

// ---- numbering -----------------------------------------------------------------------------------

void TEdytorKsiazkiKanc2::numbering()
{
    // Proposes a number for the letter. A new letter, or a letter whose signature differs from the
    // remembered one, gets the next number for its year and signature, and m_autoNumber marks it
    // for recounting on save. When the signature is the remembered one, the remembered number is
    // put back, for a new letter only when the OznNumer flag allows it.
    DataSet* ds = dataSet();
    if (cardMode() != Normal || !ds || !ds->isActive() || !dane())
        return;
    const bool updating = m_updating;
    m_updating = true;
    try {
        const bool inserting = ds->state() == DataSetState::Insert;
        const qint64 signature = intValue(QStringLiteral("IndSygnatura"));
        if (inserting || signature != m_rememberedSignature) {
            setField(QStringLiteral("Numer"),
                     book::nextNumber(*dane(), book::NewTable, value(QStringLiteral("Rok")), signature,
                                      flag("SelfNrBySignature", true), intValue(QStringLiteral("Id"), 0)));
            m_autoNumber = true;
            m_numberedYear = value(QStringLiteral("Rok"));
        }
        // On an insert, the signature still equals the one remembered at opening, so with OznNumer
        // on the counted number is replaced at once by the number the record held then, and it is
        // no longer recounted on save.
        if (signature == m_rememberedSignature && (!inserting || flag("OznNumer", true))) {
            setField(QStringLiteral("Numer"), m_rememberedNumber);
            m_autoNumber = false;
        }
    } catch (const std::exception& e) {
        // On failure the number and the auto flag stay as they were, and the signature and marking
        // are not refreshed.
        m_updating = updating;
        Msg::error(errorText(e));
        return;
    }
    m_updating = updating;
    showSignature();
    recomputeMarking();
}

void TEdytorKsiazkiKanc2::onFieldChanged(int index)
{
    DataSet* ds = dataSet();
    // Writes made by the card itself run with m_updating set and are skipped here, so numbering
    // and marking never call back into themselves.
    if (m_updating || cardMode() != Normal || !ds || index < 0 || index >= ds->fieldCount())
        return;
    const QString name = ds->field(index)->name();
    auto is = [&name](const char* n) { return name.compare(QLatin1String(n), Qt::CaseInsensitive) == 0; };
    if (is("IndSygnatura")) {
        numbering();
    } else if (is("IndTypKoresp")) {
        numbering();
        applyTypeCaptions(int(intValue(QStringLiteral("IndTypKoresp"), 0)));
    } else if (is("Numer")) {
        // A number the user gives is his: remembered, and not counted again on saving.
        m_rememberedNumber = intValue(QStringLiteral("Numer"), 0);
        m_autoNumber = false;
        recomputeMarking();
    } else if (is("Rok") || is("NrSprawy") || is("NrAktu") || is("NrWatku") || is("LpWatku")) {
        recomputeMarking();
    }
}

// Turns the typed symbol into a signature Id. Only the first column (Id) of the first matching
// signature is used. An unknown symbol changes nothing.
void TEdytorKsiazkiKanc2::SymbolSygnExit()
{
    const QString symbol = ui->SymbolSygn->currentText().trimmed();
    if (symbol.isEmpty() || cardMode() != Normal || !dataSet() || !dataSet()->isActive() || !dane())
        return;
    try {
        const QStringList ids =
            texts(dane(), QStringLiteral("SELECT Id, Nazwa, Symbol FROM Sygnatury WHERE Symbol = ?"), {symbol});
        if (ids.isEmpty())
            return;
        const qint64 id = ids.first().toLongLong();
        // Writing a new signature Id reaches onFieldChanged, which runs numbering; an unchanged Id
        // only needs the marking refreshed.
        if (id != intValue(QStringLiteral("IndSygnatura")))
            setField(QStringLiteral("IndSygnatura"), id); // numbering follows the change
        else
            recomputeMarking();
    } catch (const std::exception& e) {
        Msg::error(errorText(e));
    }
}

// ---- saving --------------------------------------------------------------------------------------

void TEdytorKsiazkiKanc2::ValidateRecord(bool& ok)
{
    // The card accepts every record.
    ok = true;
}

void TEdytorKsiazkiKanc2::BeforeSave()
{
    DataSet* ds = dataSet();
    if (cardMode() != Normal || !ds || !ds->isActive() || !dane())
        return;
    // Counted and written under the lock, within the transaction the card commits.
    if (!book::lockNumbering(*dane())) {
        Msg::warning(BusyText);
        throw data::AbortOperation();
    }
    const bool inserting = ds->state() == DataSetState::Insert;
    const bool updating = m_updating;
    m_updating = true;
    // The guard puts m_updating back to the caller's value on every exit, including when a
    // counting call throws.
    struct Restore {
        bool& flag;
        bool value;
        ~Restore() { flag = value; }
    } restore{m_updating, updating};
    // A type other than 0 or 1 is replaced by the panel tab's type: tab 1 gives 1 and any other
    // tab gives 0.
    const qint64 type = intValue(QStringLiteral("IndTypKoresp"));
    if (type != 0 && type != 1)
        setField(QStringLiteral("IndTypKoresp"), panelTab() == 1 ? 1 : 0);
    if (inserting && intValue(QStringLiteral("Id"), 0) <= 0)
        setField(QStringLiteral("Id"), book::drawId(*dane()));
    // A letter without a first letter becomes its own thread start when it is new or answers
    // nothing. A stored reply is left alone, so its link to an existing thread is not broken.
    if (intValue(QStringLiteral("IndPierwsza")) <= 0 && (inserting || intValue(QStringLiteral("IndOdpNa")) <= 0))
        setField(QStringLiteral("IndPierwsza"), intValue(QStringLiteral("Id"), 0));
    if (intValue(QStringLiteral("IndOdpNa")) > 0)
        setField(QStringLiteral("Odpowiedz"), QStringLiteral("T"));
    // The number and metric from before counting are kept, so the user can be told when the save
    // changed them.
    const qint64 number = intValue(QStringLiteral("Numer"), 0);
    const QString metricBefore =
        book::metric(value(QStringLiteral("Rok")), value(QStringLiteral("NrWatku")), value(QStringLiteral("LpWatku")));
    if (m_autoNumber)
        setField(QStringLiteral("Numer"),
                 book::nextNumber(*dane(), book::NewTable, value(QStringLiteral("Rok")),
                                  intValue(QStringLiteral("IndSygnatura")), flag("SelfNrBySignature", true),
                                  intValue(QStringLiteral("Id"), 0)));
    // A new letter gets a fresh thread number when the card proposed one or none is set, and
    // position 1 when it has none.
    if (inserting && (m_autoThread || intValue(QStringLiteral("NrWatku"), 0) <= 0)) {
        setField(QStringLiteral("NrWatku"), book::nextThreadNumber(*dane()));
        if (intValue(QStringLiteral("LpWatku"), 0) <= 0)
            setField(QStringLiteral("LpWatku"), 1);
    }
    if (inserting && m_autoPosition)
        setField(QStringLiteral("LpWatku"), book::nextThreadPosition(*dane(), intValue(QStringLiteral("NrWatku"), 0)));
    m_updating = false;
    recomputeMarking();
    m_updating = true;
    const qint64 counted = intValue(QStringLiteral("Numer"), 0);
    const QString metricAfter =
        book::metric(value(QStringLiteral("Rok")), value(QStringLiteral("NrWatku")), value(QStringLiteral("LpWatku")));
    const QVariant year = value(QStringLiteral("Rok"));
    const QVariant numberedYear = m_numberedYear;
    if (m_autoNumber)
        m_numberedYear = year;
    // A recounted number that differs from the shown one is reported. For example, if 12 was shown
    // and nextNumber now returns 13, the message names 12 and 13, and 13 becomes the remembered
    // number.
    if (counted != number) {
        // The number shown was counted for the year the letter had then: when the user changed the
        // year since, that is what moved it, not another workstation.
        const bool yearChanged = m_autoNumber && numberedYear.isValid() && numberedYear.toString() != year.toString();
        Msg::information(yearChanged ? YearChangedText.arg(numberedYear.toString(), year.toString())
                                           .arg(number)
                                           .arg(counted)
                                           .arg(value(QStringLiteral("Oznaczenie")).toString())
                                     : NumberChangedText.arg(number).arg(counted).arg(
                                           value(QStringLiteral("Oznaczenie")).toString()));
        m_rememberedNumber = counted;
    } else if (metricAfter != metricBefore && !metricBefore.endsWith(QLatin1String("//")) && inserting) {
        Msg::information(ThreadChangedText.arg(metricAfter));
    }
}

void TEdytorKsiazkiKanc2::SaveFailed()
{
    // Releases the numbering lock taken in BeforeSave when the commit fails.
    if (cardMode() == Normal && dane())
        book::releaseNumbering(*dane());
}

// ---- modes ---------------------------------------------------------------------------------------

void TEdytorKsiazkiKanc2::ModeChanged(int newMode)
{
    TFormTemplate::ModeChanged(newMode);
    // newMode is passed explicitly because cardMode() still holds the old mode at this point.
    applyModeControls(newMode); // the card's mode changes after this call
}

void TEdytorKsiazkiKanc2::applyModeControls(int mode)
{
    // In filter mode the plain fields replace the choice boxes, the marking becomes editable and
    // the history tab is hidden; normal mode reverses all three.
    const bool filter = mode == FilterMode;
    for (QWidget* w :
         std::initializer_list<QWidget*>{ui->Korespondent, ui->SkierowaneCombo, ui->TematCombo, ui->KtoZapoczatkowal,
                                         ui->PierwszaWWatku, ui->Metryka, ui->LblMetryka})
        w->setVisible(!filter);
    for (QWidget* w :
         std::initializer_list<QWidget*>{ui->AdresatNadawca, ui->TematSprawy, ui->SkierowaneDo, ui->NrWatku,
                                         ui->LpWatku, ui->LblNrLpWatku, ui->IndKtoZapoczatkowal})
        w->setVisible(filter);
    ui->Oznaczenie->setReadOnly(!filter);
    if (QTabWidget* tabs = Zakladki())
        tabs->setTabVisible(tabs->indexOf(ui->TabHistoria), !filter);
}

// ---- correspondent and addresses -----------------------------------------------------------------

void TEdytorKsiazkiKanc2::correspondentChosen(const QString& text)
{
    // The old address lines are cleared first, so correspondentLeft fetches the address stored for
    // the newly chosen name.
    if (cardMode() != Normal || !dataSet() || !dataSet()->isActive())
        return;
    setField(QStringLiteral("Adres1"), QVariant());
    setField(QStringLiteral("Adres2"), QVariant());
    setField(QStringLiteral("AdresatNadawca"), text.trimmed());
    {
        const QSignalBlocker block(ui->Korespondent);
        ui->Korespondent->setEditText(text.trimmed());
    }
    correspondentLeft();
}

void TEdytorKsiazkiKanc2::correspondentLeft()
{
    if (cardMode() != Normal || !dataSet() || !dataSet()->isActive() || !dane())
        return;
    // Stores the typed name. When an address line is already filled it stops there, so an address
    // the user entered is never overwritten.
    const QString text = ui->Korespondent->currentText().trimmed();
    setField(QStringLiteral("AdresatNadawca"), text);
    if (!value(QStringLiteral("Adres1")).toString().isEmpty() || !value(QStringLiteral("Adres2")).toString().isEmpty())
        return;
    // An empty name also clears both address lines and sets the country to -1.
    if (text.isEmpty()) {
        setField(QStringLiteral("Adres1"), QVariant());
        setField(QStringLiteral("Adres2"), QVariant());
        setField(QStringLiteral("IndKraj"), -1);
        return;
    }
    // The address the correspondent had on his latest letter of the same type.
    const QString sql =
        QStringLiteral("SELECT K.Adres1, K.Adres2, K.IndKraj FROM KsiazkaKancelaryjna2 K WHERE (K.AdresatNadawca = ?) "
                       "AND (K.Adres1 is not null) AND (K.IndTypKoresp = ?) ORDER BY K.DataModyfikacji DESC");
    try {
        ProgramLog::add(sql);
        fb::Statement st(dane()->database(), dane()->transaction(), sql);
        st.setParam(0, text);
        st.setParam(1, intValue(QStringLiteral("IndTypKoresp"), 0));
        st.open();
        // Only the latest row is used; when the correspondent has no earlier letter of this type,
        // the address stays empty.
        if (st.fetch()) {
            setField(QStringLiteral("Adres1"), st.value(0));
            setField(QStringLiteral("Adres2"), st.value(1));
            setField(QStringLiteral("IndKraj"), st.value(2));
        }
    } catch (const std::exception& e) {
        Msg::error(errorText(e));
    }
}

void TEdytorKsiazkiKanc2::applyAddress(const QString& name, const QString& line1, const QString& line2, qint64 country)
{
    // A picked name missing from the box is added, so it can be selected without firing the box's
    // signals.
    const QString n = name.trimmed();
    if (ui->Korespondent->findText(n) < 0)
        ui->Korespondent->addItem(n);
    {
        const QSignalBlocker block(ui->Korespondent);
        ui->Korespondent->setCurrentIndex(ui->Korespondent->findText(n));
    }
    // correspondentChosen clears the address and may fill in a stored one, so the picked address
    // lines are written after it and take precedence.
    correspondentChosen(n);
    setField(QStringLiteral("Adres1"), line1.trimmed());
    setField(QStringLiteral("Adres2"), line2.trimmed());
    // A country of 0 or below is stored as -1.
    setField(QStringLiteral("IndKraj"), country > 0 ? country : -1);
}

void TEdytorKsiazkiKanc2::insertAddress(int source)
{
    if (cardMode() != Normal || isReadOnlyView() || !dataSet() || !dataSet()->isActive() || !dane())
        return;
    // The group's action at the position given by source is checked, so a plain click on the
    // button repeats this source. A source of -1 finds no action and leaves the check unchanged.
    if (QAction* a = m_addressGroup->actions().value(source))
        a->setChecked(true);
    browse::TLocate pick(this);
    pick.setDane(dane());
    switch (source) {
    case FromClergy:
        pick.setKind(browse::TLocate::Persons);
        pick.setLayoutFile(QStringLiteral("Person.grid"));
        pick.setWindowTitle(QStringLiteral("Wybierz osobę"));
        break;
    case FromInstitutions:
        pick.setKind(browse::TLocate::Institutions);
        pick.setLayoutFile(QStringLiteral("Instytution.grid"));
        pick.setWindowTitle(QStringLiteral("Wybierz adresata/nadawcę"));
        break;
    case FromHouses:
        pick.setKind(browse::TLocate::HousesWithAddresses);
        pick.setLayoutFile(QStringLiteral("Houses.grid"));
        pick.setWindowTitle(QStringLiteral("Wybierz dom zakonny"));
        break;
    default: return;
    }
    // A cancelled dialog or a result without a positive Id changes nothing.
    if (pick.exec() != QDialog::Accepted || pick.resultId() <= 0)
        return;
    try {
        qint64 country = -1;
        // A religious house's country is read by the house Id; for other sources the country name
        // shown in the result is looked up in Kraje, and an empty name leaves it at -1.
        if (source == FromHouses) {
            country =
                dane()
                    ->scalarValue(QStringLiteral("SELECT IndKraj FROM DomyZakonne WHERE Id = ?"), {pick.resultId()})
                    .toLongLong();
        } else {
            const QString name = pick.resultText(QStringLiteral("Kraj")).trimmed();
            if (!name.isEmpty())
                country =
                    dane()->scalarValue(QStringLiteral("SELECT Id FROM Kraje WHERE Nazwa = ?"), {name}).toLongLong();
        }
        applyAddress(pick.resultName(), pick.resultText(QStringLiteral("Adres1")),
                     pick.resultText(QStringLiteral("Adres2")), country);
    } catch (const std::exception& e) {
        Msg::error(errorText(e));
    }
}

void TEdytorKsiazkiKanc2::BtnAdresZClick()
{
    QAction* checked = m_addressGroup->checkedAction();
    // With no checked action, the religious houses source is used, matching the action checked in
    // the constructor.
    insertAddress(checked ? checked->data().toInt() : int(FromHouses));
}

void TEdytorKsiazkiKanc2::BtnInstytucjeClick()
{
    insertAddress(FromInstitutions);
}

// Adds the current correspondent to the institutions dictionary. It needs the dictionaries
// permission, a name that is not empty and a short name not yet present in Instytucje.
void TEdytorKsiazkiKanc2::BtnDodajDoSlownikaClick()
{
    if (!dane() || !dataSet() || !dataSet()->isActive())
        return;
    if (!context().permissions || !context().permissions->has(data::Flag::Slowniki)) {
        Msg::error(DeniedText);
        return;
    }
    // The text still in the box is committed first, so an unfinished typed name is the one checked
    // and added.
    correspondentLeft();
    const QString text = value(QStringLiteral("AdresatNadawca")).toString().trimmed();
    try {
        if (text.isEmpty() ||
            dane()->scalarValue(QStringLiteral("SELECT COUNT(*) FROM Instytucje WHERE Skrot = ?"), {text}).toInt() >
                0) {
            Msg::error(EntryExistsText);
            return;
        }
        const int slot = dane()->lookup().slotOf(QStringLiteral("Instytucje"), 0);
        editors::TLookUpEdytor editor(*dane(), this);
        // A missing dictionary slot or a refused dictionary setup ends without showing the editor.
        if (slot < 0 || !editor.fixDictionary(slot, 0, text))
            return;
        // When the editor is already editing a record, its short name gets the correspondent's
        // name and its address lines and country are copied from the card, for whichever of these
        // fields the dictionary has.
        if (DataSet* d = editor.dataSet(); d && d->isEditing()) {
            for (const char* f : {"Skrot", "Adres1", "Adres2", "IndKraj"}) {
                const QString name = QString::fromLatin1(f);
                if (data::Field* field = d->findField(name))
                    field->setValue(name == QLatin1String("Skrot") ? QVariant(text) : value(name));
            }
        }
        editor.exec();
    } catch (const std::exception& e) {
        Msg::error(errorText(e));
    }
}

// ---- previews ------------------------------------------------------------------------------------

void TEdytorKsiazkiKanc2::BtnPodgladOdpNaClick()
{
    // The previews take an Id from the record, or the earliest reply, which is -1 when showLinks
    // found none.
    TEdytorKKPodglad::preview(dane(), intValue(QStringLiteral("IndOdpNa")), this);
}

void TEdytorKsiazkiKanc2::BtnPodgladOdpClick()
{
    TEdytorKKPodglad::preview(dane(), m_firstReply, this);
}

void TEdytorKsiazkiKanc2::BtnPodgladPierwszaClick()
{
    TEdytorKKPodglad::preview(dane(), intValue(QStringLiteral("IndPierwsza")), this);
}

} // namespace valdrin::chancery
