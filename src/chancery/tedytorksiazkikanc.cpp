/*
 * The card editor of the old chancery book (KsiazkaKancelaryjna, module 23), built on
 * TFormTemplate with an incoming and an outgoing page. EnterNewRecord prepares each record in
 * order: numbering on insert, the previous letter's label, then the choice lists. Those lists fill
 * m_recent, where places 1–10 are institutions, 11–20 senders and 21–30 addressees. When a
 * correspondent is chosen, its place decides where the address is read from. Numer is proposed by
 * nextNumber when a record is inserted or its signature changes. BeforeSave takes the numbering
 * lock and recomputes an automatic number; SaveFailed releases the lock. m_updating keeps
 * onFieldChanged from reacting to the editor's own writes of Numer.
 */
#include "chancery/tedytorksiazkikanc.h"
#include "ui_tedytorksiazkikanc.h"

#include "access/permissions.h"
#include "browse/tlocate.h"
#include "controls/tdbcomboposition.h"
#include "dataset/dataset.h"
#include "editors/dictionaries/tlookupedytor.h"
#include "fb/statement.h"
#include "platform/errortext.h"
#include "platform/messages.h"
#include "platform/programlog.h"
#include "register/chancerybook.h"
#include "register/lookupservice.h"
#include "register/tdane.h"
#include "settings/appsettings.h"

#include <QLineEdit>

#include <algorithm>

namespace valdrin::chancery {

using data::DataSet;
using data::DataSetState;
namespace book = data::chancery;

namespace {

// Returns the first column, trimmed, of at most limit rows, with params bound by position. The
// size check comes first, so a limit of 0 fetches nothing. Query errors are passed to the caller.
QStringList firstRows(data::TDane* dane, const QString& sql, const QVariantList& params, int limit)
{
    QStringList out;
    ProgramLog::add(sql);
    fb::Statement st(dane->database(), dane->transaction(), sql);
    for (int i = 0; i < params.size(); ++i)
        st.setParam(i, params.at(i));
    st.open();
    while (out.size() < limit && st.fetch())
        out << st.value(0).toString().trimmed();
    return out;
}

// The newest ten institutions, the ones the recent lists leave to the institutions' places.
const char* const kNewestInstitution =
    "EXISTS (SELECT 1 FROM Instytucje I WHERE I.Skrot = %1 AND I.Id >= (SELECT MAX(I2.Id) FROM Instytucje I2) - 10)";

} // namespace

TEdytorKsiazkiKanc::TEdytorKsiazkiKanc(const editors::CardContext& context, data::AppSettings* settings,
                                       QWidget* parent)
    : TFormTemplate(context, 23, parent)
    , ui(new Ui::TEdytorKsiazkiKancStrony)
    , m_settings(settings)
{
    setObjectName(QStringLiteral("EdytorKsiazkiKanc"));
    // The pages are built in a hidden host widget and then moved onto the card through addPage.
    auto* host = new QWidget(this);
    host->hide();
    ui->setupUi(host);
    addPage(ui->TabPrzychodzaca);
    addPage(ui->TabWychodzaca);
    setFixedSize(740, 700);
    // The lookup combos get the lookup service only when a data module is present.
    if (dane())
        for (controls::TDBComboPosition* c : findChildren<controls::TDBComboPosition*>())
            c->setLookupService(&dane()->lookup());
    // m_recent has RecentPlaces + 1 entries. Place 0 stays empty, because recentPlace starts at 1
    // and fillChoiceLists writes places 1 to 30.
    for (int i = 0; i <= RecentPlaces; ++i)
        m_recent << QString();
    // The parish registers are not part of this database: their sources cannot be offered.
    for (QPushButton* b :
         {ui->BtnAdresParafiiOd, ui->BtnAdresParafiiPolskichOd, ui->BtnAdresParafiiDo, ui->BtnAdresParafiiPolskichDo})
        b->setEnabled(false);
    connect(ui->BtnAdresDuchownegoOd, &QAbstractButton::clicked, this,
            [this] { insertAddress(Incoming, browse::TLocate::Persons); });
    connect(ui->BtnAdresInstytucjiOd, &QAbstractButton::clicked, this,
            [this] { insertAddress(Incoming, browse::TLocate::Institutions); });
    connect(ui->BtnAdresDuchownegoDo, &QAbstractButton::clicked, this,
            [this] { insertAddress(Outgoing, browse::TLocate::Persons); });
    connect(ui->BtnAdresInstytucjiDo, &QAbstractButton::clicked, this,
            [this] { insertAddress(Outgoing, browse::TLocate::Institutions); });
    connect(ui->BtnDodajDoSlownikaOd, &QAbstractButton::clicked, this, [this] { BtnDodajDoSlownikaClick(Incoming); });
    connect(ui->BtnDodajDoSlownikaDo, &QAbstractButton::clicked, this, [this] { BtnDodajDoSlownikaClick(Outgoing); });
    for (QToolButton* b : {ui->BtnWybierzPoprzedniaPrzy, ui->BtnWybierzPoprzedniaWy})
        connect(b, &QAbstractButton::clicked, this, &TEdytorKsiazkiKanc::BtnWybierzPoprzedniaClick);
    for (QToolButton* b : {ui->BtnWyczyscPoprzedniaPrzy, ui->BtnWyczyscPoprzedniaWy})
        connect(b, &QAbstractButton::clicked, this, &TEdytorKsiazkiKanc::BtnWyczyscPoprzedniaClick);
    // For each half, picking an item goes through correspondentChosen and leaving the typed text
    // goes through correspondentLeft. Both end up writing the name field.
    for (int half : {int(Incoming), int(Outgoing)}) {
        QComboBox* b = box(half);
        connect(b, &QComboBox::activated, this,
                [this, half, b](int index) { correspondentChosen(half, b->itemText(index)); });
        connect(b->lineEdit(), &QLineEdit::editingFinished, this, [this, half] { correspondentLeft(half); });
    }
    auto directed = [this] {
        // SkierowaneDo is written only on a normal card with an active data set, so the combo does
        // nothing elsewhere.
        if (cardMode() == Normal && dataSet() && dataSet()->isActive())
            setField(QStringLiteral("SkierowaneDo"), ui->SkierowaneCombo->currentText().trimmed());
    };
    connect(ui->SkierowaneCombo, &QComboBox::activated, this, directed);
    connect(ui->SkierowaneCombo->lineEdit(), &QLineEdit::editingFinished, this, directed);
}

TEdytorKsiazkiKanc::~TEdytorKsiazkiKanc()
{
    delete ui;
}

QComboBox* TEdytorKsiazkiKanc::box(int half) const
{
    // Any half other than Outgoing gets the incoming combo.
    return half == Outgoing ? ui->DoKogoCombo : ui->OdKogoCombo;
}

bool TEdytorKsiazkiKanc::bySignature() const
{
    // Without settings, numbering is by signature.
    return m_settings ? m_settings->readSharedFlag(QStringLiteral("SelfNrBySignature"), true) : true;
}

QVariant TEdytorKsiazkiKanc::value(const QString& name) const
{
    const DataSet* ds = dataSet();
    // An inactive data set or an unknown field gives an invalid QVariant.
    const data::Field* f = ds && ds->isActive() ? ds->findField(name) : nullptr;
    return f ? f->value() : QVariant();
}

qint64 TEdytorKsiazkiKanc::intValue(const QString& name, qint64 none) const
{
    const QVariant v = value(name);
    // Both invalid and null values give none.
    return v.isValid() && !v.isNull() ? v.toLongLong() : none;
}

void TEdytorKsiazkiKanc::setField(const QString& name, const QVariant& v)
{
    DataSet* ds = dataSet();
    data::Field* f = ds ? ds->findField(name) : nullptr;
    if (!f)
        return;
    // A value counts as empty when it is invalid, null or an empty string. An empty value clears
    // the field.
    const bool empty = !v.isValid() || v.isNull() || (v.typeId() == QMetaType::QString && v.toString().isEmpty());
    // An unchanged value is not written. The comparison is by text, so a field holding 5 and the
    // value "5" count as equal. That case puts the data set into edit mode and emits fieldChanged.
    if (empty ? f->isNull() : (!f->isNull() && f->value().toString() == v.toString()))
        return;
    if (!ds->isEditing())
        ds->edit();
    if (empty)
        f->clear();
    else
        f->setValue(v);
}

void TEdytorKsiazkiKanc::setDataSet(DataSet* ds)
{
    // Drops the link to the previous data set so that its field changes no longer reach this card.
    if (m_fieldConnection)
        disconnect(m_fieldConnection);
    TFormTemplate::setDataSet(ds);
    if (ds)
        m_fieldConnection = connect(ds, &DataSet::fieldChanged, this, &TEdytorKsiazkiKanc::onFieldChanged);
}

void TEdytorKsiazkiKanc::onFieldChanged(int index)
{
    DataSet* ds = dataSet();
    // Returns early for the editor's own numbering writes (m_updating), for other card modes and
    // for an index outside the fields.
    if (m_updating || cardMode() != Normal || !ds || index < 0 || index >= ds->fieldCount())
        return;
    const QString name = ds->field(index)->name();
    // A new signature can change the number series, so the record is numbered again.
    if (name.compare(QLatin1String("IndSygnatura"), Qt::CaseInsensitive) == 0) {
        numbering();
    } else if (name.compare(QLatin1String("Numer"), Qt::CaseInsensitive) == 0) {
        // A number the user gives stays his.
        m_autoNumber = false;
    }
}

// ---- showing -------------------------------------------------------------------------------------

void TEdytorKsiazkiKanc::EnterNewRecord()
{
    TFormTemplate::EnterNewRecord();
    DataSet* ds = dataSet();
    if (cardMode() != Normal || !ds || !ds->isActive())
        return;
    // Keeps the number and signature the record came with, so that numbering can restore them if
    // the user returns to the original signature.
    m_rememberedNumber = intValue(QStringLiteral("Numer"), 0);
    m_rememberedSignature = intValue(QStringLiteral("IndSygnatura"));
    m_autoNumber = false;
    try {
        // Only a new record is numbered here. An edited one keeps its number until its signature
        // changes.
        if (ds->state() == DataSetState::Insert)
            numbering();
        showPrevious();
        fillChoiceLists();
    } catch (const std::exception& e) {
        Msg::error(errorText(e));
    }
    // Runs even after an error above, so the signature kind always matches the current field.
    showSignatureKind();
}

void TEdytorKsiazkiKanc::numbering()
{
    DataSet* ds = dataSet();
    if (cardMode() != Normal || !ds || !ds->isActive() || !dane())
        return;
    // The previous flag is saved and restored, so a nested call does not clear an outer one. While
    // the flag is set, the Numer write below is ignored by onFieldChanged.
    const bool updating = m_updating;
    m_updating = true;
    try {
        const bool inserting = ds->state() == DataSetState::Insert;
        const qint64 signature = intValue(QStringLiteral("IndSygnatura"));
        // Example: an edited record has Numer 12 and signature 3. Switching to signature 4 asks
        // nextNumber for a number. Switching back to 3 restores 12 and marks the number as not
        // automatic.
        if (inserting || signature != m_rememberedSignature) {
            setField(QStringLiteral("Numer"),
                     book::nextNumber(*dane(), book::OldTable, value(QStringLiteral("Rok")), signature, bySignature(),
                                      intValue(QStringLiteral("Id"), 0)));
            m_autoNumber = true;
            // The year the number was proposed for. BeforeSave uses it to explain a later change.
            m_numberedYear = value(QStringLiteral("Rok"));
        } else {
            setField(QStringLiteral("Numer"), m_rememberedNumber);
            m_autoNumber = false;
        }
    } catch (const std::exception& e) {
        Msg::error(errorText(e));
    }
    m_updating = updating;
    showSignatureKind();
}

void TEdytorKsiazkiKanc::showSignatureKind()
{
    const qint64 signature = intValue(QStringLiteral("IndSygnatura"));
    QString kind;
    if (signature > 0 && dane()) {
        try {
            const QVariant k = dane()->scalarValue(
                QStringLiteral("SELECT IndRodzajSygnatury FROM Sygnatury WHERE Id = ?"), {signature});
            // The kind Id is used as an index into this list. An index outside 0–3 gives an empty
            // text through QStringList::value.
            static const QStringList kinds = {QStringLiteral("parafialna"), QStringLiteral("personalna"),
                                              QStringLiteral("poza kancelarią"), QStringLiteral("rzeczowa")};
            if (k.isValid() && !k.isNull())
                kind = kinds.value(k.toInt());
        } catch (const std::exception& e) {
            // A failed lookup is only logged and leaves the kind blank.
            ProgramLog::add(errorText(e));
        }
    }
    ui->RodzajSygnatury->setText(kind);
    ui->RodzajSygnaturyWy->setText(kind);
}

void TEdytorKsiazkiKanc::showPrevious()
{
    ui->PoprzedniaPrzy->clear();
    ui->PoprzedniaWy->clear();
    // Zero or below, including the -1 that setPrevious stores for none, leaves both labels empty.
    const qint64 previous = intValue(QStringLiteral("IndPoprzedniej"));
    if (previous <= 0 || !dane())
        return;
    const QString sql =
        QStringLiteral("SELECT K.Id, K.Rok, S.Nazwa, K.Numer From KsiazkaKancelaryjna K LEFT JOIN Sygnatury S "
                       "ON (S.Id = K.IndSygnatura) WHERE K.id = ?");
    fb::Statement st(dane()->database(), dane()->transaction(), sql);
    st.setParam(0, previous);
    // Errors are not caught here. EnterNewRecord reports them.
    st.open();
    if (!st.fetch())
        return;
    // The label reads year/signature/number.
    const QString text = st.value(1).toString().trimmed() + QLatin1Char('/') + st.value(2).toString().trimmed() +
                         QLatin1Char('/') + st.value(3).toString().trimmed();
    ui->PoprzedniaPrzy->setText(text);
    ui->PoprzedniaWy->setText(text);
}

int TEdytorKsiazkiKanc::recentPlace(const QString& name) const
{
    if (name.isEmpty())
        return -1;
    // The first match wins. A name that is both a recent institution and a sender resolves to the
    // institution place (1–10).
    for (int i = 1; i < m_recent.size(); ++i)
        if (m_recent.at(i) == name)
            return i;
    return -1;
}

void TEdytorKsiazkiKanc::fillChoiceLists()
{
    for (QString& r : m_recent)
        r.clear();
    if (!dane())
        return;
    // The ten newest institutions by Id take places 1–10. Senders and addressees named like an
    // institution whose Id is within 10 of the highest one are left out. With a highest Id of 50,
    // that covers Ids 40 to 50.
    const QStringList institutions = firstRows(
        dane(), QStringLiteral("SELECT Skrot FROM Instytucje WHERE Skrot IS NOT NULL ORDER BY Id DESC"), {}, 10);
    // Distinct names, newest first (DISTINCT cannot be ordered by another column).
    const QStringList senders =
        firstRows(dane(),
                  QStringLiteral("SELECT K.OdKogo FROM KsiazkaKancelaryjna K WHERE K.OdKogo IS NOT NULL AND NOT %1 "
                                 "GROUP BY K.OdKogo ORDER BY MAX(K.DataModyfikacji) DESC")
                      .arg(QString::fromLatin1(kNewestInstitution).arg(QStringLiteral("K.OdKogo"))),
                  {}, 10);
    // Addressees that also occur as senders are left out as well, so such a name keeps its sender
    // place.
    const QStringList addressees = firstRows(
        dane(),
        QStringLiteral(
            "SELECT K.DoKogo FROM KsiazkaKancelaryjna K WHERE K.DoKogo IS NOT NULL AND NOT EXISTS (SELECT 1 FROM "
            "KsiazkaKancelaryjna K2 WHERE K2.OdKogo = K.DoKogo) AND NOT %1 "
            "GROUP BY K.DoKogo ORDER BY MAX(K.DataModyfikacji) DESC")
            .arg(QString::fromLatin1(kNewestInstitution).arg(QStringLiteral("K.DoKogo"))),
        {}, 10);
    for (int i = 0; i < institutions.size(); ++i)
        m_recent[1 + i] = institutions.at(i);
    for (int i = 0; i < senders.size(); ++i)
        m_recent[11 + i] = senders.at(i);
    for (int i = 0; i < addressees.size(); ++i)
        m_recent[21 + i] = addressees.at(i);
    const bool inserting = dataSet() && dataSet()->state() == DataSetState::Insert;
    // Adds the card's own value, drops empty and duplicate names, and sorts the rest in locale
    // order after a leading empty entry. A new card shows empty text. Otherwise the own value is
    // selected, or the empty entry when it is not found.
    auto fill = [inserting](QComboBox* b, const QString& own, QStringList names) {
        const QSignalBlocker block(b);
        b->clear();
        if (!own.isEmpty())
            names << own;
        names.removeAll(QString());
        names.removeDuplicates();
        std::sort(names.begin(), names.end(),
                  [](const QString& x, const QString& y) { return x.localeAwareCompare(y) < 0; });
        b->addItem(QString());
        b->addItems(names);
        const QString shown = inserting ? QString() : own;
        b->setCurrentIndex(std::max(0, int(b->findText(shown))));
        b->setEditText(shown);
    };
    // Both correspondent combos offer the same combined list.
    const QStringList all = institutions + senders + addressees;
    fill(ui->OdKogoCombo, value(QStringLiteral("OdKogo")).toString().trimmed(), all);
    fill(ui->DoKogoCombo, value(QStringLiteral("DoKogo")).toString().trimmed(), all);
    const QStringList directed = firstRows(
        dane(),
        QStringLiteral(
            "SELECT K.SkierowaneDo FROM KsiazkaKancelaryjna K WHERE K.SkierowaneDo IS NOT NULL GROUP BY K.SkierowaneDo "
            "ORDER BY MAX(K.DataModyfikacji) DESC"),
        {}, 10);
    fill(ui->SkierowaneCombo, value(QStringLiteral("SkierowaneDo")).toString().trimmed(), directed);
}

// ---- correspondents ------------------------------------------------------------------------------

void TEdytorKsiazkiKanc::correspondentChosen(int half, const QString& text)
{
    {
        // Sets the text without emitting edit signals. correspondentLeft then writes the field
        // once.
        const QSignalBlocker block(box(half));
        box(half)->setEditText(text);
    }
    correspondentLeft(half);
}

void TEdytorKsiazkiKanc::correspondentLeft(int half)
{
    if (cardMode() != Normal || !dataSet() || !dataSet()->isActive() || !dane())
        return;
    const bool in = half == Incoming;
    const QString nameField = in ? QStringLiteral("OdKogo") : QStringLiteral("DoKogo");
    const QString a1 = in ? QStringLiteral("Adres1Od") : QStringLiteral("Adres1Do");
    const QString a2 = in ? QStringLiteral("Adres2Od") : QStringLiteral("Adres2Do");
    const QString kraj = in ? QStringLiteral("IndKrajOd") : QStringLiteral("IndKrajDo");
    const QString text = box(half)->currentText().trimmed();
    setField(nameField, text);
    // Clearing the name clears both address lines and sets the country to -1.
    if (text.isEmpty()) {
        setField(a1, QVariant());
        setField(a2, QVariant());
        setField(kraj, -1);
        return;
    }
    // The address source follows the name's place, not the half. For example, a name at place 12
    // typed as an addressee takes Adres1Od, Adres2Od and IndKrajOd from the newest letter sent by
    // that name, and writes them to the Do fields.
    const int place = recentPlace(text);
    QString sql;
    if (place >= 1 && place <= 10)
        sql = QStringLiteral("SELECT I.Adres1, I.Adres2, I.IndKraj FROM Instytucje I WHERE (I.Skrot = ?)");
    else if (place >= 11 && place <= 20)
        sql = QStringLiteral(
            "SELECT K.Adres1Od, K.Adres2Od, K.IndKrajOd, K.DataModyfikacji FROM KsiazkaKancelaryjna K WHERE "
            "(K.OdKogo = ?) AND (K.Adres1Od is not null) ORDER BY K.DataModyfikacji DESC");
    else if (place >= 21 && place <= 30)
        sql = QStringLiteral(
            "SELECT K.Adres1Do, K.Adres2Do, K.IndKrajDo, K.DataModyfikacji FROM KsiazkaKancelaryjna K WHERE "
            "(K.DoKogo = ?) AND (K.Adres1Do is not null) ORDER BY K.DataModyfikacji DESC");
    // This also covers place 0 and any place above 30.
    if (sql.isEmpty())
        return; // not a recent correspondent: the address stays as it is
    try {
        ProgramLog::add(sql);
        fb::Statement st(dane()->database(), dane()->transaction(), sql);
        st.setParam(0, text);
        st.open();
        // When no row is found, the address fields keep their values.
        if (st.fetch()) {
            setField(a1, st.value(0));
            setField(a2, st.value(1));
            setField(kraj, st.value(2));
        }
    } catch (const std::exception& e) {
        Msg::error(errorText(e));
    }
}

void TEdytorKsiazkiKanc::insertAddress(int half, int source)
{
    if (cardMode() != Normal || isReadOnlyView() || !dataSet() || !dataSet()->isActive() || !dane())
        return;
    browse::TLocate pick(this);
    pick.setDane(dane());
    pick.setKind(source);
    // The picker's layout file and title depend on whether persons or institutions are listed.
    if (source == browse::TLocate::Persons) {
        pick.setLayoutFile(QStringLiteral("Person.grid"));
        pick.setWindowTitle(QStringLiteral("Wybierz osobę"));
    } else {
        pick.setLayoutFile(QStringLiteral("Instytution.grid"));
        pick.setWindowTitle(QStringLiteral("Wybierz adresata/nadawcę"));
    }
    // A cancelled pick or an Id of 0 or below changes nothing.
    if (pick.exec() != QDialog::Accepted || pick.resultId() <= 0)
        return;
    const QString name = pick.resultName().trimmed();
    QComboBox* b = box(half);
    // The picked name is added to the combo if it is missing. It is then selected with signals
    // blocked, so only correspondentChosen writes it.
    if (b->findText(name) < 0)
        b->addItem(name);
    {
        const QSignalBlocker block(b);
        b->setCurrentIndex(b->findText(name));
    }
    correspondentChosen(half, name);
    const bool in = half == Incoming;
    // The picker's address is written after correspondentChosen, so it replaces any address taken
    // from the recent lists.
    try {
        setField(in ? QStringLiteral("Adres1Od") : QStringLiteral("Adres1Do"),
                 pick.resultText(QStringLiteral("Adres1")).trimmed());
        setField(in ? QStringLiteral("Adres2Od") : QStringLiteral("Adres2Do"),
                 pick.resultText(QStringLiteral("Adres2")).trimmed());
        const QString country = pick.resultText(QStringLiteral("Kraj")).trimmed();
        const qint64 id =
            country.isEmpty()
                ? -1
                : dane()->scalarValue(QStringLiteral("SELECT Id FROM Kraje WHERE Nazwa = ?"), {country}).toLongLong();
        // A missing country name, or an Id of 0 or below, is stored as -1.
        setField(in ? QStringLiteral("IndKrajOd") : QStringLiteral("IndKrajDo"), id > 0 ? id : -1);
    } catch (const std::exception& e) {
        Msg::error(errorText(e));
    }
}

void TEdytorKsiazkiKanc::BtnDodajDoSlownikaClick(int half)
{
    if (!dane() || !dataSet() || !dataSet()->isActive())
        return;
    // Adding to the dictionary needs the Slowniki permission.
    if (!context().permissions || !context().permissions->has(data::Flag::Slowniki)) {
        Msg::error(DeniedText);
        return;
    }
    // Writes the combo text first, so the check below uses what the user typed.
    correspondentLeft(half);
    const bool in = half == Incoming;
    const QString text = value(in ? QStringLiteral("OdKogo") : QStringLiteral("DoKogo")).toString().trimmed();
    try {
        // An empty name, or one already used as an institution's Skrot, is refused with
        // EntryExistsText.
        if (text.isEmpty() ||
            dane()->scalarValue(QStringLiteral("SELECT COUNT(*) FROM Instytucje WHERE Skrot = ?"), {text}).toInt() >
                0) {
            Msg::error(EntryExistsText);
            return;
        }
        const int slot = dane()->lookup().slotOf(QStringLiteral("Instytucje"), 0);
        editors::TLookUpEdytor editor(*dane(), this);
        // Stops when no dictionary slot is found or fixDictionary returns false.
        if (slot < 0 || !editor.fixDictionary(slot, 0, text))
            return;
        // When the dictionary record is open for editing, it is given the name and the card's
        // address and country for this half before the dialog shows.
        if (DataSet* d = editor.dataSet(); d && d->isEditing()) {
            const QHash<QString, QString> from = {
                {QStringLiteral("Adres1"), in ? QStringLiteral("Adres1Od") : QStringLiteral("Adres1Do")},
                {QStringLiteral("Adres2"), in ? QStringLiteral("Adres2Od") : QStringLiteral("Adres2Do")},
                {QStringLiteral("IndKraj"), in ? QStringLiteral("IndKrajOd") : QStringLiteral("IndKrajDo")},
            };
            if (data::Field* f = d->findField(QStringLiteral("Skrot")))
                f->setValue(text);
            for (auto it = from.cbegin(); it != from.cend(); ++it)
                if (data::Field* f = d->findField(it.key()))
                    f->setValue(value(it.value()));
        }
        editor.exec();
    } catch (const std::exception& e) {
        Msg::error(errorText(e));
    }
}

// ---- previous letter -----------------------------------------------------------------------------

void TEdytorKsiazkiKanc::setPrevious(qint64 id, const QString& text)
{
    ui->PoprzedniaPrzy->setText(text);
    ui->PoprzedniaWy->setText(text);
    // -1 stands for no previous letter, which showPrevious shows as empty labels.
    setField(QStringLiteral("IndPoprzedniej"), id > 0 ? id : -1);
}

void TEdytorKsiazkiKanc::BtnWybierzPoprzedniaClick()
{
    if (cardMode() != Normal || isReadOnlyView() || !dataSet() || !dataSet()->isActive() || !dane())
        return;
    browse::TLocate pick(this);
    pick.setDane(dane());
    pick.setKind(browse::TLocate::OldChanceryBook);
    pick.setLayoutFile(QStringLiteral("Kancelaria.grid"));
    pick.setWindowTitle(QStringLiteral("Wybierz pismo"));
    // The card's own letter is excluded from the list, and the letter it already points to is
    // preselected.
    pick.setExclusion(true, intValue(QStringLiteral("Id"), 0));
    pick.setPreselectedId(intValue(QStringLiteral("IndPoprzedniej")));
    if (pick.exec() != QDialog::Accepted || pick.resultId() <= 0)
        return;
    setPrevious(pick.resultId(), pick.resultName().trimmed());
}

void TEdytorKsiazkiKanc::BtnWyczyscPoprzedniaClick()
{
    if (cardMode() != Normal || isReadOnlyView() || !dataSet() || !dataSet()->isActive())
        return;
    setPrevious(-1, QString());
}

// ---- saving --------------------------------------------------------------------------------------

void TEdytorKsiazkiKanc::BeforeSave()
{
    DataSet* ds = dataSet();
    if (cardMode() != Normal || !ds || !ds->isActive() || !dane())
        return;
    // Writes the combo texts first, so a name typed but not yet left is still saved.
    for (int half : {int(Incoming), int(Outgoing)})
        setField(half == Incoming ? QStringLiteral("OdKogo") : QStringLiteral("DoKogo"),
                 box(half)->currentText().trimmed());
    if (!m_autoNumber)
        return; // a number the user gave is his; the unique index refuses a taken one
    // When the lock cannot be taken, the user is warned and AbortOperation stops the save.
    if (!book::lockNumbering(*dane())) {
        Msg::warning(BusyText);
        throw data::AbortOperation();
    }
    const qint64 before = intValue(QStringLiteral("Numer"), 0);
    const bool updating = m_updating;
    // Without the flag, onFieldChanged would see the new Numer and mark the number as the user's.
    m_updating = true;
    setField(QStringLiteral("Numer"), book::nextNumber(*dane(), book::OldTable, value(QStringLiteral("Rok")),
                                                       intValue(QStringLiteral("IndSygnatura")), bySignature(),
                                                       intValue(QStringLiteral("Id"), 0)));
    m_updating = updating;
    const qint64 after = intValue(QStringLiteral("Numer"), 0);
    const QVariant year = value(QStringLiteral("Rok"));
    const QVariant numberedYear = m_numberedYear;
    m_numberedYear = year;
    // Nothing is shown when the number under the lock is the same as the one proposed.
    if (after == before)
        return;
    // A year changed since the number was proposed moved it, not another workstation.
    if (numberedYear.isValid() && numberedYear.toString() != year.toString())
        Msg::information(YearChangedText.arg(numberedYear.toString(), year.toString()).arg(before).arg(after));
    else
        Msg::information(NumberChangedText.arg(before).arg(after));
}

void TEdytorKsiazkiKanc::SaveFailed()
{
    // Releases the numbering lock after a failed save, but only on a normal card with a data
    // module.
    if (cardMode() == Normal && dane())
        book::releaseNumbering(*dane());
}

} // namespace valdrin::chancery
