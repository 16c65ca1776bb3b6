/*
 * Builds and runs the small modal card for each SubRecord kind. The constructor lays out one page
 * from the kind's field list and fills the free-value combos. showSequence binds those combos and
 * hooks field changes before the template shows the row, and EnterNewRecord refreshes the derived
 * displays each time a row is entered. TFreeValueCombo is an editable combo bound through a
 * FieldLink; its m_showing flag keeps it from writing back while it displays the field. For
 * trainings, BeforeSave reserves a certificate Id and afterAccepted opens a Certyfikaty card for
 * that Id; for function rows, a change of house or community fills in the superior and the
 * responsible person.
 */
#include "editors/subrecords/tedytorpodrekordu.h"

#include "controls/dbcontrols.h"
#include "controls/tdbcomboposition.h"
#include "controls/tesseldbdateedit.h"
#include "dataset/dataset.h"
#include "dataset/fieldlink.h"
#include "platform/errortext.h"
#include "platform/messages.h"
#include "platform/programlog.h"
#include "register/tdane.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QToolButton>

namespace valdrin::editors {

using data::DataSet;

namespace {

constexpr int kPageWidth = 470;
constexpr int kMargin = 8;
// Two halves and three margins fill the page exactly: 8 + 223 + 8 + 223 + 8 = 470, since (470 -
// 24) / 2 = 223.
constexpr int kHalf = (kPageWidth - 3 * kMargin) / 2;

// Returns -1 for a missing or inactive dataset, a missing field or a null value, so callers treat
// only positive values as set Ids.
qint64 intValue(const DataSet* ds, const QString& name)
{
    if (!ds || !ds->isActive())
        return -1;
    const data::Field* f = ds->findField(name);
    return f && !f->isNull() ? f->asInteger() : -1;
}

} // namespace

// ---- TFreeValueCombo -------------------------------------------------------------------------

TFreeValueCombo::TFreeValueCombo(QWidget* parent)
    : QComboBox(parent)
    , m_link(new data::FieldLink(this))
{
    setEditable(true);
    // Typed text is not added as an item; it reaches the field through textEdited and write, and
    // showField appends the stored value when no item matches it.
    setInsertPolicy(QComboBox::NoInsert);
    connect(m_link, &data::FieldLink::dataChanged, this, &TFreeValueCombo::showField);
    connect(this, &QComboBox::activated, this, [this](int index) {
        // m_showing is true while items are loaded or the field is shown, so only the user's own
        // choice writes to the field.
        if (!m_showing && index >= 0)
            write(itemText(index));
    });
    connect(lineEdit(), &QLineEdit::textEdited, this, [this](const QString& text) {
        if (!m_showing)
            write(text);
    });
}

data::DataSet* TFreeValueCombo::dataSource() const
{
    return m_link->dataSet();
}

void TFreeValueCombo::setDataSource(data::DataSet* dataSet)
{
    m_link->setDataSet(dataSet);
}

QString TFreeValueCombo::dataField() const
{
    return m_link->fieldName();
}

void TFreeValueCombo::setDataField(const QString& name)
{
    m_link->setFieldName(name);
}

void TFreeValueCombo::setItems(const QStringList& items)
{
    // The guard keeps clear() and addItems() from writing; showField then selects the field's
    // value among the new items.
    m_showing = true;
    clear();
    addItems(items);
    m_showing = false;
    showField();
}

void TFreeValueCombo::showField()
{
    m_showing = true;
    const data::Field* f = m_link->field();
    const QString value = f ? f->asString() : QString();
    // Limits typing to the column's size; a size of 0 leaves the limit alone.
    if (f && f->size() > 0)
        lineEdit()->setMaxLength(f->size());
    int index = -1;
    // A blank value selects the empty item when the list has one. A stored value missing from the
    // list, such as an old branch name, is appended and selected, so the box never shows a value
    // other than the field's.
    if (value.trimmed().isEmpty()) {
        index = findText(QString(), Qt::MatchExactly);
    } else {
        index = findText(value, Qt::MatchExactly);
        if (index < 0) {
            addItem(value);
            index = count() - 1;
        }
    }
    setCurrentIndex(index);
    if (index < 0)
        setEditText(value);
    m_showing = false;
}

void TFreeValueCombo::write(const QString& text)
{
    const data::Field* f = m_link->field();
    // Nothing is written unless the field exists and the link can put the dataset into editing.
    if (!f || !m_link->edit())
        return;
    QString value = text;
    // Example: with a field size of 30, text of 35 characters is cut to its first 30.
    if (f->size() > 0 && value.size() > f->size())
        value.truncate(f->size());
    // The guard stays on while the link writes, so handlers reached during the update do not write
    // a second time.
    m_showing = true;
    try {
        m_link->setText(value);
    } catch (const std::exception& e) {
        Msg::error(errorText(e));
    }
    m_showing = false;
    // Listeners get the value as written, after truncation; the title-code combo uses this to
    // refresh the interpretation.
    emit valueChosen(value);
}

// ---- TEdytorPodrekordu -----------------------------------------------------------------------

TEdytorPodrekordu::TEdytorPodrekordu(SubRecord kind, const CardContext& context, QWidget* parent)
    : TFormTemplate(context, ownerModule(kind), parent)
    , m_kind(kind)
    , m_def(subRecordDef(kind))
{
    setObjectName(m_def.form);
    setMainDataSet(false);
    setBaseCaption(m_def.caption);
    setWriteLabel(m_def.page);
    buildPage();
    addPage(m_page);
    // The card does not resize: its size follows from the page height that buildPage has just
    // worked out.
    setFixedSize(kPageWidth + 24, m_page->height() + 120);
    // Must come after buildPage, because the combos are looked up by their column names.
    fillFreeLists();
}

TEdytorPodrekordu::~TEdytorPodrekordu() = default;

TFreeValueCombo* TEdytorPodrekordu::freeList(const QString& column) const
{
    // Null when the column has no control or the control is not a free-value combo; fillFreeLists
    // uses this to skip lists the kind does not have.
    return qobject_cast<TFreeValueCombo*>(control(column));
}

void TEdytorPodrekordu::buildPage()
{
    m_page = new QWidget(this);
    m_page->setObjectName(QStringLiteral("TabSheet1"));
    m_page->setWindowTitle(m_def.page);
    int y = kMargin;
    // Two consecutive half fields share one line: the first sits at x 8, the second at x 16 + 223
    // = 239.
    int column = 0; // 0 left or whole line, 1 right half
    for (const SubRecordField& fd : m_def.fields) {
        const int x = column == 1 ? kMargin * 2 + kHalf : kMargin;
        int width = fd.half ? kHalf : kPageWidth - 2 * kMargin;
        int height = 22;
        QWidget* w = nullptr;
        switch (fd.control) {
        case SubControl::Date: {
            auto* d = new controls::TTesselDBDateEdit(m_page);
            d->setDataField(fd.column);
            // The date edit keeps a fixed width whether or not the field is marked half.
            width = 130; // its calendar button sits to the right
            w = d;
            break;
        }
        case SubControl::Dictionary: {
            auto* c = new controls::TDBComboPosition(m_page);
            c->setDataField(fd.column);
            w = c;
            break;
        }
        case SubControl::Flag: {
            auto* c = new controls::TDBCheckBox(m_page);
            c->setDataField(fd.column);
            c->setText(fd.label);
            w = c;
            break;
        }
        case SubControl::House: {
            auto* c = new controls::TDBLookupCombo(m_page);
            c->setDataField(fd.column);
            if (dane())
                c->setListSource(dane()->dataSet(QStringLiteral("ListaDomow")));
            auto* clear = new QToolButton(m_page);
            clear->setObjectName(QStringLiteral("BtnUsunDom"));
            clear->setText(QStringLiteral("X"));
            clear->setToolTip(QStringLiteral("Usuń"));
            // The clear button sits at the right end of the field's area, level with the combo,
            // which is narrowed by 30 below to leave room for it.
            clear->setGeometry(x + width - 26, y + 16, 26, 22);
            connect(clear, &QToolButton::clicked, this, &TEdytorPodrekordu::BtnUsunDomClick);
            w = c;
            break;
        }
        case SubControl::Text: {
            auto* e = new controls::TDBEdit(m_page);
            e->setDataField(fd.column);
            w = e;
            break;
        }
        case SubControl::Memo: {
            auto* m = new controls::TDBMemo(m_page);
            m->setDataField(fd.column);
            height = 70;
            w = m;
            break;
        }
        case SubControl::FreeList: {
            auto* c = new TFreeValueCombo(m_page);
            c->setDataField(fd.column);
            w = c;
            break;
        }
        case SubControl::Interpretation: {
            m_interpretation = new QPlainTextEdit(m_page);
            m_interpretation->setReadOnly(true);
            height = 60;
            w = m_interpretation;
            break;
        }
        case SubControl::Certificate: {
            m_certificate = new QLineEdit(m_page);
            m_certificate->setMaxLength(50); // Certyfikaty.Nazwa
            w = m_certificate;
            break;
        }
        }
        // The column name becomes the control's object name, which the template uses to find the
        // control.
        w->setObjectName(fd.column);
        const bool withClear = fd.control == SubControl::House;
        // A check box shows its own label text, so it gets no QLabel above it.
        if (fd.control != SubControl::Flag) {
            auto* label = new QLabel(fd.label, m_page);
            label->setObjectName(QStringLiteral("Lbl") + fd.column);
            // Labels are at least half a page wide, so a narrow control such as the date edit
            // still has room for its caption.
            label->setGeometry(x, y, std::max(width, kHalf), 16);
            label->setBuddy(w);
            w->setGeometry(x, y + 16, withClear ? width - 30 : width, height);
        } else {
            w->setGeometry(x, y + 16, width, height);
        }
        // The lookup key is lower-cased.
        m_controls.insert(fd.column.toLower(), w);
        // After a left half field, y stays where it is and the next field goes to the right half
        // of the same line.
        if (fd.half && column == 0) {
            column = 1;
            continue;
        }
        column = 0;
        // Each line takes 16 for the label, the control's height and an 8 gap, e.g. 46 for a
        // one-line field and 94 for a memo.
        y += 16 + height + 8;
    }
    m_page->resize(kPageWidth, y + kMargin);
}

void TEdytorPodrekordu::fillFreeLists()
{
    if (TFreeValueCombo* c = freeList(QStringLiteral("Wymiar")))
        c->setItems(workingTimes());
    if (TFreeValueCombo* c = freeList(QStringLiteral("KodTytuluUbez"))) {
        // The title codes are led by an empty item so a blank code can be chosen; each choice
        // refreshes the interpretation memo.
        c->setItems(QStringList{QString()} + titleCodes());
        connect(c, &TFreeValueCombo::valueChosen, this, &TEdytorPodrekordu::showInterpretation);
    }
    if (TFreeValueCombo* c = freeList(QStringLiteral("OddzialZus")))
        c->setItems(freeValueItems(
            zusBranches(), dane() ? usedValues(*dane(), m_def.table, QStringLiteral("OddzialZus")) : QStringList{}));
    if (TFreeValueCombo* c = freeList(QStringLiteral("NazwaNFZ")))
        c->setItems(freeValueItems(nfzBranches(), dane() ? usedValues(*dane(), m_def.table, QStringLiteral("NazwaNFZ"))
                                                         : QStringList{}));
}

void TEdytorPodrekordu::showSequence()
{
    // The free-value combos are not among the template's controls: bind them here.
    for (TFreeValueCombo* c : findChildren<TFreeValueCombo*>())
        c->setDataSource(dataSet());
    if (DataSet* ds = dataSet()) {
        // Disconnecting first keeps repeated showings from connecting twice, which would run
        // onFieldChanged twice per change.
        disconnect(ds, &DataSet::fieldChanged, this, nullptr);
        connect(ds, &DataSet::fieldChanged, this, &TEdytorPodrekordu::onFieldChanged);
    }
    if (m_kind == SubRecord::WlasnoscDomu) {
        // IndDotyczy 1 means a building; 0 or a missing value (-1) gives the land caption.
        const QString caption = intValue(dataSet(), QStringLiteral("IndDotyczy")) == 1
                                    ? QStringLiteral("Własność budynku")
                                    : QStringLiteral("Własność gruntu");
        setBaseCaption(caption);
        setWriteLabel(caption);
        Zakladki()->setTabText(Zakladki()->indexOf(m_page), caption);
    }
    TFormTemplate::showSequence();
    if (m_kind == SubRecord::UbezpPojazdow)
        if (QWidget* from = control(QStringLiteral("DataOd")))
            from->setFocus();
}

void TEdytorPodrekordu::EnterNewRecord()
{
    // Keeps onFieldChanged from overwriting Przelozony or OsobaOdp while the template loads the
    // row and the fixed type is set.
    m_entering = true;
    TFormTemplate::EnterNewRecord();
    DataSet* ds = dataSet();
    // The type is written only when it differs, so a row that already has the right type is not
    // put into editing.
    if (m_def.fixedType >= 0 && ds && ds->isActive() && intValue(ds, QStringLiteral("IndTyp")) != m_def.fixedType) {
        if (!ds->isEditing())
            ds->edit();
        ds->fieldByName(QStringLiteral("IndTyp"))->setAsInteger(m_def.fixedType);
        // Part of what the card is, not a change the user made.
        takeSnapshot();
    }
    // The combos are redisplayed from the row just entered.
    for (TFreeValueCombo* c : findChildren<TFreeValueCombo*>())
        c->showField();
    if (m_interpretation) {
        const data::Field* code = ds && ds->isActive() ? ds->findField(QStringLiteral("KodTytuluUbez")) : nullptr;
        showInterpretation(code ? code->asString() : QString());
    }
    if (m_certificate) {
        // m_certificateShown holds the name as read at entry; IsModified and afterAccepted compare
        // against it to tell whether the user changed it.
        m_certificateShown.clear();
        const qint64 certificate = intValue(ds, QStringLiteral("IndCertyfikat"));
        if (certificate > 0 && dane())
            m_certificateShown =
                dane()
                    ->scalarValue(QStringLiteral("SELECT Nazwa FROM Certyfikaty WHERE Id=?"), {certificate})
                    .toString()
                    .trimmed();
        m_certificate->setText(m_certificateShown);
    }
    m_entering = false;
}

void TEdytorPodrekordu::ValidateRecord(bool& ok)
{
    ok = true;
    // Only kinds marked dateCheck have their DataOd and DataDo order checked.
    if (m_def.dateCheck)
        ok = checkDateOrder(QStringLiteral("DataOd"), QStringLiteral("DataDo"));
}

bool TEdytorPodrekordu::IsModified()
{
    if (TFormTemplate::IsModified())
        return true;
    // When the prepared values count as input, a row still being edited counts as modified, so OK
    // writes a certificate prefilled from the training card.
    if (m_preparedIsInput && dataSet() && dataSet()->isEditing())
        return true;
    // The certificate box is not bound to a field, so a changed name is a modification the
    // template cannot see on its own.
    return m_certificate && certificateName() != m_certificateShown;
}

QString TEdytorPodrekordu::certificateName() const
{
    return m_certificate ? m_certificate->text().trimmed() : QString();
}

void TEdytorPodrekordu::BeforeSave()
{
    DataSet* ds = dataSet();
    // Only a training card with a certificate name typed in goes on.
    if (!m_certificate || !ds || !dane() || certificateName().isEmpty())
        return;
    // A training without a reserved certificate Id gets one before it is written, so that the
    // certificate made next carries the Id the training points to.
    if (intValue(ds, QStringLiteral("IndCertyfikat")) <= 0) {
        // Takes the next value of the CERTYFIKATY generator and stores it in the training row.
        const qint64 id = dane()->scalarQuery(
            QStringLiteral("SELECT GEN_ID(GEN_%1, 1) AS ID FROM RDB$DATABASE").arg(QStringLiteral("CERTYFIKATY")));
        if (!ds->isEditing())
            ds->edit();
        ds->fieldByName(QStringLiteral("IndCertyfikat"))->setAsInteger(id);
    }
}

void TEdytorPodrekordu::afterAccepted()
{
    if (!m_certificate || !dane())
        return;
    const QString name = certificateName();
    // An empty or unchanged name means no certificate card is opened.
    if (name.isEmpty() || name == m_certificateShown)
        return;
    // The training row was written and the card's dataset closed: read what the certificate needs.
    const qint64 training = postedId();
    if (training <= 0)
        return;
    const QVariant person =
        dane()->scalarValue(QStringLiteral("SELECT IndOsoba FROM SzkoleniaKursy WHERE Id=?"), {training});
    const qint64 certificate =
        dane()
            ->scalarValue(QStringLiteral("SELECT IndCertyfikat FROM SzkoleniaKursy WHERE Id=?"), {training})
            .toLongLong();
    const QVariant until =
        dane()->scalarValue(QStringLiteral("SELECT DataDo FROM SzkoleniaKursy WHERE Id=?"), {training});
    // Without a certificate Id stored on the training there is nothing to open.
    if (certificate <= 0)
        return;
    const bool exists =
        dane()->scalarQuery(QStringLiteral("SELECT COUNT(*) FROM Certyfikaty WHERE Id=?"), {certificate}) > 0;
    SubRecordRequest request;
    request.kind = SubRecord::Certyfikaty;
    request.parentId = person.toLongLong();
    // The certificate exists already (editing a training): edit it rather than insert a second
    // row with the same Id.
    request.rowId = exists ? certificate : 0;
    request.preparedIsInput = true;
    // Captures by value because openSubRecord runs this later, on the opened or inserted row.
    request.prepare = [=](DataSet& row) {
        if (!exists)
            row.fieldByName(QStringLiteral("Id"))->setAsInteger(certificate);
        // The certificate is dated by the end of the training, an existing one as well.
        if (until.isValid() && !until.isNull())
            row.fieldByName(QStringLiteral("Data"))->setValue(until);
        row.fieldByName(QStringLiteral("Nazwa"))->setAsString(name);
    };
    // The certificate card is opened for this card's parent when that parent is a template,
    // otherwise for this card itself.
    auto* owner = qobject_cast<TFormTemplate*>(parentWidget());
    if (!openSubRecord(owner ? *owner : static_cast<TFormTemplate&>(*this), request))
        m_certificate->clear();
}

void TEdytorPodrekordu::BtnUsunDomClick()
{
    DataSet* ds = dataSet();
    QString column;
    // Takes the column of the house field, the last one if there are several.
    for (const SubRecordField& fd : m_def.fields)
        if (fd.control == SubControl::House)
            column = fd.column;
    if (!ds || !ds->isActive() || column.isEmpty() || isReadOnlyView())
        return;
    if (!ds->isEditing())
        ds->edit();
    // -1 leaves the house unset: the callers here only act on positive Ids.
    ds->fieldByName(column)->setAsInteger(-1);
}

void TEdytorPodrekordu::onFieldChanged(int field)
{
    DataSet* ds = dataSet();
    // Fills in names only for function rows in Normal mode, and not while EnterNewRecord is
    // loading the row.
    if (m_entering || m_kind != SubRecord::Funkcje || !ds || !dane() || field < 0 || field >= ds->fieldCount() ||
        cardMode() != Normal)
        return;
    const QString name = ds->field(field)->name();
    try {
        if (name.compare(QLatin1String("IndFunkcjaDomZakonny"), Qt::CaseInsensitive) == 0) {
            const qint64 house = intValue(ds, name);
            // The superior is cut to the size of the Przelozony column.
            if (house > 0)
                setFieldText(QStringLiteral("Przelozony"),
                             houseSuperior(*dane(), house, ds->fieldByName(QStringLiteral("Przelozony"))->size()));
        } else if (name.compare(QLatin1String("IndWspolnota"), Qt::CaseInsensitive) == 0) {
            const qint64 community = intValue(ds, name);
            if (community > 0)
                setFieldText(QStringLiteral("OsobaOdp"),
                             communityResponsible(*dane(), community,
                                                  intValue(ds, QStringLiteral("IndFunkcjaDomZakonny")),
                                                  ds->fieldByName(QStringLiteral("OsobaOdp"))->size()));
        }
    } catch (const std::exception& e) {
        // Lookup failures are only logged, so the user's edit of the house or community stands.
        ProgramLog::add(errorText(e));
    }
}

void TEdytorPodrekordu::showInterpretation(const QString& code)
{
    if (!m_interpretation)
        return;
    m_interpretation->clear();
    // m_interKod overrides the default ini path when set; an empty code or a missing file yields
    // no lines and so an empty memo.
    const QStringList lines = interpretTitleCode(code, m_interKod.isEmpty() ? interKodPath() : m_interKod);
    m_interpretation->setPlainText(lines.join(QLatin1Char('\n')));
}

} // namespace valdrin::editors
