/*
 * A dialog that lists the writable dictionaries of the lookup service, shows the chosen
 * dictionary's display field in a grid and edits one entry at a time in a panel of generated
 * controls. chooseDictionary opens the dataset with its type filter and display sort, then
 * attaches the model and the QuickIndex and builds the panel; closeDictionary undoes this and,
 * after changes, closes the dataset so the lists are built afresh. setEditMode switches between
 * the grid page and the panel, and while an entry is edited, OK, closing and the dictionary choice
 * are blocked. Saving passes name and symbol collision checks before post.
 */
#include "editors/dictionaries/tlookupedytor.h"
#include "ui_tlookupedytor.h"

#include "controls/tdbcomboposition.h"
#include "dataset/datasetmodel.h"
#include "dataset/field.h"
#include "editors/dictionaries/fieldbinding.h"
#include "editors/dictionaries/quickindex.h"
#include "platform/errortext.h"
#include "platform/messages.h"
#include "platform/programlog.h"
#include "register/lookuprules.h"
#include "register/tdane.h"
#include "schema/schema.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QCollator>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QStyle>
#include <QTimer>

#include <algorithm>

namespace valdrin::editors {

namespace {

// Milliseconds after the last typed key before the quick-find text clears.
constexpr int kQuickFindClearMs = 2000;
constexpr int kGridColumnWidth = 210;
constexpr int kControlGap = 8;
const QString kCaption = QStringLiteral("Edytor słowników");
const QString kAddingHint = QStringLiteral(
    "Należy wypełnić rubryki znajdujące się po lewej stronie.\n\nAby dodać nowy wpis, należy kliknąć przycisk "
    "Zatwierdź. Aby przerwać, należy kliknąć przycisk Anuluj.");

// ";" or "," separated field names as ",NAME,NAME," for whole-name tests.
QString normalisedList(const QString& list)
{
    // For example, "Imie; Nazwisko,," becomes ",IMIE,NAZWISKO,". With commas on both sides
    // ",NAZWA," cannot match inside ",NAZWADOPELNIACZ,".
    QString s = list;
    s.replace(QLatin1Char(';'), QLatin1Char(','));
    QStringList names;
    for (const QString& n : s.split(QLatin1Char(','), Qt::SkipEmptyParts))
        if (!n.trimmed().isEmpty())
            names << n.trimmed().toUpper();
    return names.isEmpty() ? QString() : QLatin1Char(',') + names.join(QLatin1Char(',')) + QLatin1Char(',');
}

bool isFlagField(const data::Field* f)
{
    // Booleans and one-character text fields are shown as check boxes rather than edits.
    return f->type() == data::FieldType::Boolean ||
           ((f->type() == data::FieldType::String || f->type() == data::FieldType::FixedChar) && f->size() == 1);
}

// Turns the first character typed into an empty text to upper case.
void forceCapital(QLineEdit* edit)
{
    // textEdited comes only from user edits, so setText here does not call the handler again;
    // emitting it once more passes the capitalised text to the other receivers of the signal.
    QObject::connect(edit, &QLineEdit::textEdited, edit, [edit](const QString& text) {
        if (text.size() == 1 && text.at(0).isLower()) {
            edit->setText(text.toUpper());
            emit edit->textEdited(edit->text());
        }
    });
}

} // namespace

TLookUpEdytor::TLookUpEdytor(data::TDane& dane, QWidget* parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::TLookUpEdytor>())
    , m_dane(dane)
    , m_lookup(dane.lookup())
    , m_checks(dane)
    , m_model(new data::DataSetModel(nullptr, this))
    , m_index(new QuickIndex(this))
    , m_keyTimer(new QTimer(this))
{
    ui->setupUi(this);
    setWindowTitle(kCaption);
    m_keyTimer->setObjectName(QStringLiteral("KeyTimer"));
    // quickFindKey restarts the timer on every key, so the search clears one interval after the
    // last key, not after the first.
    m_keyTimer->setSingleShot(true);
    m_keyTimer->setInterval(kQuickFindClearMs);
    connect(m_keyTimer, &QTimer::timeout, this, &TLookUpEdytor::KeyTimerTimer);

    ui->BtnOdswiez->setIcon(style()->standardIcon(QStyle::SP_BrowserReload));
    ui->BtnEdytuj->setIcon(style()->standardIcon(QStyle::SP_FileDialogDetailedView));
    ui->BtnDodaj->setIcon(style()->standardIcon(QStyle::SP_FileDialogNewFolder));
    ui->BtnUsun->setIcon(style()->standardIcon(QStyle::SP_TrashIcon));
    ui->Szukaj->hide();

    ui->Siatka->setModel(m_model);
    ui->Siatka->verticalHeader()->hide();
    ui->Siatka->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    ui->Siatka->verticalHeader()->setDefaultSectionSize(ui->Siatka->fontMetrics().height() + 6);
    ui->Siatka->horizontalHeader()->setSectionsClickable(false);
    // The dialog sees the grid's key presses before the view does; eventFilter turns them into
    // actions or quick find.
    ui->Siatka->installEventFilter(this);
    connect(ui->Siatka->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                // Moving through the grid moves the dataset's current row; showCurrentInGrid
                // blocks the selection signals when it goes the other way, so the two do not chase
                // each other.
                if (current.isValid())
                    m_model->setCurrentRow(current.row());
            });
    connect(m_model, &data::DataSetModel::currentRowChanged, this, [this] { showCurrentInGrid(); });
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] { showCurrentInGrid(); });
    connect(ui->Siatka, &QAbstractItemView::doubleClicked, this, &TLookUpEdytor::SiatkaDblClick);

    connect(ui->NazwaSlownika, &QComboBox::activated, this, &TLookUpEdytor::NazwaSlownikaChange);
    connect(ui->BtnEdytuj, &QToolButton::clicked, this, &TLookUpEdytor::ActEdytujExecute);
    connect(ui->BtnDodaj, &QToolButton::clicked, this, &TLookUpEdytor::ActDodajExecute);
    connect(ui->BtnUsun, &QToolButton::clicked, this, &TLookUpEdytor::ActUsunExecute);
    connect(ui->BtnOdswiez, &QToolButton::clicked, this, &TLookUpEdytor::ActOdswiezExecute);
    connect(ui->BtnZatwierdz, &QPushButton::clicked, this, &TLookUpEdytor::BtnZatwierdzClick);
    connect(ui->BtnAnulujEdycje, &QPushButton::clicked, this, &TLookUpEdytor::BtnAnulujEdycjeClick);
    connect(ui->BtnOK, &QPushButton::clicked, this, &TLookUpEdytor::BtnOKClick);
    connect(ui->BtnAnuluj, &QPushButton::clicked, this, &TLookUpEdytor::reject);
    // The dialog starts on the grid page with the edit panel hidden.
    setEditMode(false);
}

TLookUpEdytor::~TLookUpEdytor()
{
    // finish can throw through closeDictionary, and nothing may escape a destructor; after done()
    // has run, finish returns at once because of m_closed.
    try {
        finish();
    } catch (...) {
    }
}

// ---------------------------------------------------------------------------------------------
// choosing a dictionary

bool TLookUpEdytor::offerAllDictionaries()
{
    struct Item {
        QString name;
        int slot;
    };
    QList<Item> items;
    for (int slot = 0; slot < data::LookupService::SlotCount; ++slot) {
        const data::DictionaryInfo& d = m_lookup.dictionary(slot);
        // Only dictionaries that are not empty, have a non-blank name and are not read-only are
        // offered.
        if (!d.isEmpty() && !d.name.trimmed().isEmpty() && !d.readOnly)
            items << Item{d.name, slot};
    }
    // Names are sorted with Polish case-insensitive collation; the stable sort keeps slot order
    // for names the collator ranks equal.
    QCollator collator{QLocale(QLocale::Polish, QLocale::Poland)};
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(items.begin(), items.end(),
                     [&collator](const Item& a, const Item& b) { return collator.compare(a.name, b.name) < 0; });
    {
        // The combo's signals stay quiet while it is refilled and its current item changes.
        const QSignalBlocker block(ui->NazwaSlownika);
        ui->NazwaSlownika->clear();
        for (const Item& i : items)
            ui->NazwaSlownika->addItem(i.name, i.slot);
    }
    m_fixed = false;
    ui->NazwaSlownika->setEnabled(true);
    // With nothing to offer the combo stays empty and no dictionary opens.
    if (items.isEmpty())
        return false;
    ui->NazwaSlownika->setCurrentIndex(0);
    chooseDictionary(items.first().slot);
    return true;
}

bool TLookUpEdytor::fixDictionary(int slot, int typeCode, const QString& text)
{
    m_fixed = true;
    // Codes above 100 become 0, and 0 means no Typ filter and no Typ value for new entries.
    m_typeCode = typeCode > 100 ? 0 : typeCode;
    {
        const QSignalBlocker block(ui->NazwaSlownika);
        ui->NazwaSlownika->clear();
        ui->NazwaSlownika->addItem(m_lookup.dictionary(slot).name, slot);
    }
    ui->NazwaSlownika->setEnabled(false);
    // Deleting is not offered in this mode; ActUsunExecute also refuses while m_fixed is set.
    ui->BtnUsun->hide();
    if (!chooseDictionary(slot))
        return false;
    QString name = text.trimmed();
    if (name.isEmpty())
        return true;
    // The text is cut to the field's size so the search uses what the field could store.
    if (const data::Field* f = displayField(); f && f->size() > 0)
        name.truncate(f->size());
    // A case-insensitive match selects the existing entry; otherwise a new entry starts with the
    // text as its name.
    const int pos = m_ds->findRow(displayField()->name(), {name}, data::LocateOption::CaseInsensitive);
    if (pos >= 0) {
        selectRow(pos);
        return true;
    }
    ActDodajExecute();
    // ActDodajExecute can refuse, leaving edit mode off; then the name is not written, yet the
    // dialog still opens on the grid.
    if (m_editMode && displayField())
        displayField()->setValue(name); // the derived values follow it
    return true;
}

void TLookUpEdytor::NazwaSlownikaChange()
{
    // The dictionary cannot change under an entry being edited; the combo is also disabled then.
    if (m_editMode)
        return;
    const QVariant slot = ui->NazwaSlownika->currentData();
    if (slot.isValid() && slot.toInt() != m_slot)
        chooseDictionary(slot.toInt());
}

bool TLookUpEdytor::chooseDictionary(int slot)
{
    // The previous dictionary closes first, so when the new one fails the editor is left with no
    // dataset.
    closeDictionary();
    const data::DictionaryInfo info = m_lookup.dictionary(slot);
    m_hidden = normalisedList(info.hiddenFields);
    m_capitalised = normalisedList(info.capitalisedFields);

    // The catalogue is database content: only a dictionary the lookup service registered opens.
    data::DataSet* ds = info.isEmpty() ? nullptr : m_lookup.lookupDataSet(info.table);
    if (!ds) {
        Msg::error(QStringLiteral("Nierozpoznany słownik: ") + info.table +
                   QStringLiteral("! Proszę sprawdzić zawartość pola SLOWNIKI.TABELA w bazie."));
        setWindowTitle(kCaption);
        return false;
    }
    m_slot = slot;
    m_info = info;
    // In fixed mode the type code given to fixDictionary stays in force instead of the
    // dictionary's own.
    if (!m_fixed)
        m_typeCode = info.typeCode;
    m_ds = ds;
    // The dataset's tag is read as the index of the display field; displayField() refuses 0, the
    // id column read as field(0) elsewhere.
    m_displayIndex = ds->tag();
    // The sort is saved here so closeDictionary can put it back for other users of the dataset.
    m_savedSort = ds->sort();
    m_changed = false;
    try {
        // The dataset is closed before the filter and sort change, so both take effect when it
        // reopens.
        ds->close();
        ds->setFiltered(false);
        if (m_typeCode > 0 && ds->findField(QStringLiteral("Typ"))) {
            const int typeField = ds->fieldIndex(QStringLiteral("Typ"));
            const qint64 type = m_typeCode;
            // The filter keeps rows whose Typ equals the type code; it captures the field index
            // and the value, not the dialog.
            ds->setFilter([typeField, type](data::DataSet& d) { return d.field(typeField)->asInteger() == type; });
            ds->setFiltered(true);
        }
        if (m_displayIndex > 0 && m_displayIndex < ds->fieldCount())
            ds->setSort({data::SortKey{m_displayIndex, false, true}});
        ds->open();
    } catch (const std::exception& e) {
        ProgramLog::add(QStringLiteral("WYJĄTEK WYKONANIA: ") + errorText(e));
        Msg::error(errorText(e));
        // Clearing m_ds and m_slot makes every action return early; the combo and title still show
        // the previous choice.
        m_ds = nullptr;
        m_slot = -1;
        return false;
    }
    // The dictionary stays open with all grid columns hidden, the index attached to field -1 so it
    // finds nothing, and adding and editing refused.
    if (!displayField()) {
        Msg::error(QStringLiteral("BŁĄD STRUKTURY TABEL: Indeks %1 w słowniku %2 wskazuje na nieistniejące pole!")
                       .arg(m_displayIndex)
                       .arg(info.table));
    }

    m_model->setDataSet(ds);
    const data::Field* shown = displayField();
    for (int c = 0; c < m_model->columnCount(); ++c)
        ui->Siatka->setColumnHidden(c, !shown || m_model->fieldAt(c) != shown);
    if (shown) {
        const int column = m_model->columnOf(shown->name());
        if (column >= 0)
            ui->Siatka->setColumnWidth(column, kGridColumnWidth);
    }
    m_index->attach(ds, shown ? m_displayIndex : -1);
    buildEditPanel();
    showCurrentInGrid();
    {
        const QSignalBlocker block(ui->NazwaSlownika);
        // Selects the combo item of this slot when the dictionary was opened by code rather than
        // from the combo.
        ui->NazwaSlownika->setCurrentIndex(ui->NazwaSlownika->findData(slot));
    }
    setWindowTitle(kCaption + QStringLiteral(" :: ") + info.name);
    return true;
}

void TLookUpEdytor::closeDictionary()
{
    // A quick-find prefix must not carry over to another dictionary.
    KeyTimerTimer();
    // The controls bound to the dataset go before it is cancelled, re-sorted or closed.
    removeGeneratedControls();
    if (!m_ds)
        return;
    data::DataSet* ds = m_ds;
    // An edit in progress and any cached changes not yet applied are dropped.
    if (ds->isEditing())
        ds->cancel();
    if (ds->changeCount() > 0)
        ds->cancelUpdates();
    // Model and index let go before the sort is restored and the dataset closed, so they react to
    // neither.
    m_index->attach(nullptr, -1);
    m_model->setDataSet(nullptr);
    try {
        ds->setSort(m_savedSort);
        if (m_changed) {
            // Every list of this dictionary is built afresh: the open combo boxes see the change
            // through the new stamp. Adding from a combo reloads it itself once the editor is gone.
            ds->close();
            // In fixed mode the caller's combo reloads itself, as the comment above says, so no
            // list event is sent.
            if (!m_fixed) {
                int param = m_typeCode;
                QString str;
                m_lookup.processListEvent(m_info.table, data::LookupService::List, param, str);
            }
        }
    } catch (const std::exception& e) {
        ProgramLog::add(QStringLiteral("WYJĄTEK WYKONANIA: ") + errorText(e));
    }
    m_ds = nullptr;
    m_slot = -1;
    m_changed = false;
}

data::Field* TLookUpEdytor::displayField() const
{
    // A closed dataset or a tag of 0 or out of range gives no display field; callers take nullptr
    // as "nothing to show or edit".
    if (!m_ds || !m_ds->isActive() || m_displayIndex <= 0 || m_displayIndex >= m_ds->fieldCount())
        return nullptr;
    return m_ds->field(m_displayIndex);
}

QString TLookUpEdytor::dictionaryName() const
{
    return m_info.name.isEmpty() ? m_info.table : m_info.name;
}

bool TLookUpEdytor::isHidden(const QString& field) const
{
    // The name is wrapped in commas to match only whole names, so "Nazwa" matches ",NAZWA," in
    // ",NAZWA,SYMBOL,".
    return m_hidden.contains(QLatin1Char(',') + field.toUpper() + QLatin1Char(','));
}

bool TLookUpEdytor::isCapitalised(const QString& field) const
{
    return m_capitalised.contains(QLatin1Char(',') + field.toUpper() + QLatin1Char(','));
}

// ---------------------------------------------------------------------------------------------
// the edit panel

void TLookUpEdytor::buildEditPanel()
{
    removeGeneratedControls();
    if (!m_ds)
        return;
    auto* layout = static_cast<QVBoxLayout*>(ui->Rubryki->layout());
    for (int i = 0; i < m_ds->fieldCount(); ++i) {
        data::Field* f = m_ds->field(i);
        // Field 0, any field named Id, hidden fields and non-data fields get no control.
        if (i == 0 || f->name().compare(QLatin1String("Id"), Qt::CaseInsensitive) == 0 || isHidden(f->name()) ||
            !f->isDataField())
            continue;
        QWidget* control = nullptr;
        if (isFlagField(f)) {
            auto* box = new QCheckBox(f->displayLabel(), ui->Rubryki);
            bindCheckBox(box, m_ds, f->name());
            control = box;
        } else {
            auto* label = new QLabel(f->displayLabel() + QString(12, QLatin1Char(' ')), ui->Rubryki);
            label->setObjectName(QStringLiteral("Etykieta") + f->name());
            layout->addWidget(label);
            m_generated << label;
            if (f->type() == data::FieldType::Memo) {
                auto* memo = new QPlainTextEdit(ui->Rubryki);
                memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
                const int frame = memo->frameWidth() * 2 + int(memo->document()->documentMargin() * 2);
                memo->setFixedHeight(memo->fontMetrics().lineSpacing() * 5 + frame);
                bindMemo(memo, m_ds, f->name());
                control = memo;
            } else if (f->name().startsWith(QLatin1String("Ind"), Qt::CaseInsensitive)) {
                auto* combo = new controls::TDBComboPosition(ui->Rubryki);
                combo->setObjectName(f->name());
                combo->setLookupService(&m_lookup);
                combo->setDataSource(m_ds);
                combo->setDataField(f->name());
                if (isCapitalised(f->name()) && combo->lineEdit())
                    forceCapital(combo->lineEdit());
                control = combo;
            } else {
                auto* edit = new QLineEdit(ui->Rubryki);
                bindLineEdit(edit, m_ds, f->name());
                if (isCapitalised(f->name()))
                    forceCapital(edit);
                control = edit;
            }
            // The buddy passes the label's mnemonic focus on to the control.
            label->setBuddy(control);
        }
        control->setObjectName(f->name());
        layout->addWidget(control);
        layout->addSpacing(kControlGap);
        m_generated << control;
        // The first control that is not a check box gets focus when editing starts and after a
        // refused post.
        if (!m_firstControl && !qobject_cast<QCheckBox*>(control))
            m_firstControl = control;
    }
    layout->addStretch(1);
}

void TLookUpEdytor::removeGeneratedControls()
{
    m_firstControl = nullptr;
    // Controls first: their field links must let go of the dataset before it closes.
    for (QWidget* w : std::as_const(m_generated))
        delete w;
    m_generated.clear();
    QLayout* layout = ui->Rubryki->layout();
    // Spacers and the stretch are owned by the layout and deleted here; the widgets went above.
    while (QLayoutItem* item = layout->takeAt(0))
        delete item;
}

QWidget* TLookUpEdytor::editControl(const QString& fieldName) const
{
    // Labels are named with an "Etykieta" prefix, so a field name finds only the control itself,
    // ignoring case.
    for (QWidget* w : m_generated)
        if (w->objectName().compare(fieldName, Qt::CaseInsensitive) == 0)
            return w;
    return nullptr;
}

void TLookUpEdytor::setEditMode(bool on, const QString& sideText)
{
    m_editMode = on;
    // Page 1 is the edit panel, page 0 the grid.
    ui->Strony->setCurrentIndex(on ? 1 : 0);
    ui->PanelBoczny->setVisible(on);
    ui->Komentarz->setText(sideText);
    // OK and Cancel are off while editing; reject, closeEvent and done check m_editMode as well.
    ui->BtnOK->setEnabled(!on);
    ui->BtnAnuluj->setEnabled(!on);
    ui->NazwaSlownika->setEnabled(!on && !m_fixed);
    ui->BtnOK->setDefault(!on);
    ui->BtnZatwierdz->setDefault(on);
    if (on) {
        // The quick-find text is cleared so a half-typed prefix does not outlive the edit.
        KeyTimerTimer();
        // While editing, every change of the display field feeds followDerivedValues;
        // setEditMode(false) and finish disconnect the watch.
        m_fieldWatch = connect(m_ds, &data::DataSet::fieldChanged, this, [this](int field) {
            if (field == m_displayIndex && m_ds && m_ds->isEditing())
                followDerivedValues(m_ds->field(field)->asString());
        });
        if (m_firstControl)
            m_firstControl->setFocus(Qt::OtherFocusReason);
    } else {
        disconnect(m_fieldWatch);
        ui->Siatka->setFocus(Qt::OtherFocusReason);
    }
}

// The genitive and sex of a first name, the locative of a place, follow the name for as long as
// the user has not written something else into them.
void TLookUpEdytor::followDerivedValues(const QString& name)
{
    if (!m_ds || !m_ds->isEditing())
        return;
    // The previous name is needed to tell whether a derived field still holds what the old name
    // produced.
    const QString previous = m_lastName;
    m_lastName = name;
    auto follow = [this](const char* fieldName, const QVariant& before, const QVariant& after, const QVariant& none) {
        data::Field* f = m_ds->findField(QLatin1String(fieldName));
        if (!f)
            return;
        const QVariant current = f->value();
        // A field counts as untouched when empty, equal to the none value or equal to what the
        // previous name gave. With previous "Anna", a genitive still equal to the genitive of
        // "Anna" follows the new name, while one the user typed stays.
        const bool untouched = !current.isValid() || current.toString().trimmed().isEmpty() ||
                               current.toString() == none.toString() || current.toString() == before.toString();
        if (untouched && current.toString() != after.toString())
            f->setValue(after);
    };
    auto sexOf = [](const QString& n) {
        // -1 stands for an empty name and is also the none value passed for IndPlec.
        return n.trimmed().isEmpty() ? QVariant(-1) : QVariant(int(data::firstNameSex(n)));
    };
    if (m_slot == schema::slot::Imiona) {
        follow("NazwaDopelniacz", data::firstNameGenitive(previous), data::firstNameGenitive(name), QString());
        follow("IndPlec", sexOf(previous), sexOf(name), QVariant(-1));
    } else if (m_slot == schema::slot::Miejscowosci) {
        follow("NazwaMiejscownik", data::placeLocative(previous), data::placeLocative(name), QString());
    }
}

// ---------------------------------------------------------------------------------------------
// list actions

void TLookUpEdytor::ActEdytujExecute()
{
    if (m_editMode || !m_ds || !m_ds->isActive() || !displayField())
        return;
    // On an empty dictionary Edit starts a new entry instead.
    if (m_ds->isEmpty()) {
        ActDodajExecute();
        return;
    }
    try {
        m_ds->edit();
    } catch (const std::exception& e) {
        Msg::error(errorText(e));
        return;
    }
    // The name before the edit seeds followDerivedValues, so derived values left as generated keep
    // following it.
    m_lastName = displayField()->asString();
    setEditMode(true, m_info.comment);
}

void TLookUpEdytor::ActDodajExecute()
{
    if (m_editMode || !m_ds || !m_ds->isActive() || !displayField())
        return;
    try {
        m_ds->append();
        // New entries of a typed dictionary get the type code, so they pass the Typ filter.
        if (m_typeCode > 0)
            if (data::Field* type = m_ds->findField(QStringLiteral("Typ")))
                type->setValue(m_typeCode);
    } catch (const std::exception& e) {
        Msg::error(errorText(e));
        return;
    }
    // A new entry starts from an empty previous name.
    m_lastName.clear();
    QString side = kAddingHint;
    if (!m_info.comment.isEmpty())
        side += QStringLiteral("\n\n") + m_info.comment;
    setEditMode(true, side);
}

void TLookUpEdytor::ActUsunExecute()
{
    if (m_editMode || m_fixed || !m_ds || !m_ds->isActive() || m_ds->isEmpty() || !displayField())
        return;
    const QString entry = displayField()->asString();
    // Field 0 is read as the entry's id for the reference count.
    const qint64 id = m_ds->field(0)->asInteger();
    qint64 references = 0;
    try {
        // A failed count is only logged; the question is then asked as for an entry with no
        // references.
        references = m_checks.referenceCount(m_info.table, id);
    } catch (const std::exception& e) {
        ProgramLog::add(QStringLiteral("WYJĄTEK WYKONANIA: ") + errorText(e));
    }
    QString text = QStringLiteral("Operacja usunięcia elementu %1 ze słownika %2 jest nieodwracalna.\n")
                       .arg(entry, dictionaryName());
    if (references > 0)
        text += QStringLiteral("Pozycja jest używana w zapisach rejestru (liczba odwołań: %1); po jej usunięciu "
                               "te rubryki pozostaną puste.\n")
                    .arg(references);
    text += QStringLiteral("Czy na pewno trwale usunąć ten element?");
    // The default button is Cancel for a referenced entry and OK otherwise.
    if (Msg::ask(text, Msg::Ok | Msg::Cancel, Msg::Kind::Question, references > 0 ? Msg::Cancel : Msg::Ok) != Msg::Ok)
        return;
    // The flag is set before the delete, so even a failed attempt makes closeDictionary rebuild
    // the lists.
    m_changed = true;
    try {
        m_ds->deleteRecord();
    } catch (const data::PostNotApplied&) {
        m_ds->cancelUpdates(); // the box was shown; the entry stays
    } catch (const std::exception& e) {
        if (m_ds->changeCount() > 0)
            m_ds->cancelUpdates();
        Msg::error(errorText(e));
    }
    ui->Siatka->setFocus(Qt::OtherFocusReason);
}

void TLookUpEdytor::ActOdswiezExecute()
{
    if (m_editMode || !m_ds || !m_ds->isActive())
        return;
    // The id is kept to reselect the same entry once the refresh has moved the rows.
    const qint64 id = m_ds->isEmpty() ? -1 : m_ds->field(0)->asInteger();
    // A refresh counts as a change, so the lists are built afresh on close.
    m_changed = true;
    try {
        m_ds->refresh();
    } catch (const std::exception& e) {
        Msg::error(errorText(e));
        return;
    }
    if (id >= 0)
        selectRow(m_ds->findRow(m_ds->field(0)->name(), {id}));
    // A prefix still being typed is searched again against the refreshed rows.
    searchAgain();
}

// ---------------------------------------------------------------------------------------------
// saving

void TLookUpEdytor::BtnZatwierdzClick()
{
    // A save without an edit in progress is logged, and the panel is simply left.
    if (!m_ds || !m_ds->isEditing()) {
        ProgramLog::add(QStringLiteral("BŁĄD: Słownik %1 nie jest w stanie edycji ani dodawania!").arg(m_info.table));
        setEditMode(false);
        return;
    }
    data::Field* shown = displayField();
    data::DataSet* ds = m_ds;
    try {
        ds->updateRecord();
        const QString text = shown->asString().trimmed();
        if (text.isEmpty()) {
            Msg::error(QStringLiteral("Rubryka \"%1\" nie może być pusta!").arg(shown->displayLabel()));
            return;
        }
        // The trimmed name is written back, so the stored name has no surrounding blanks.
        if (text != shown->asString())
            shown->setValue(text);
        const bool inserting = ds->state() == data::DataSetState::Insert;
        // A new record has no id yet and passes 0 to the collision check.
        const qint64 id = inserting ? 0 : ds->field(0)->asInteger();
        // The check reports a collision as a result of 0 or more; the panel then stays open with
        // the user's text.
        if (m_checks.nameCollision(m_info.table, shown->name(), text, id) >= 0) {
            Msg::error(
                QStringLiteral("Wystąpiła kolizja nazwy. W tym słowniku istnieje już pozycja o nazwie \"%1\". "
                               "Proszę zaproponować inną nazwę albo anulować i wybrać istniejącą pozycję z listy.")
                    .arg(text));
            return;
        }
        // Only the Sygnatury dictionary also checks its Symbol field.
        if (m_info.table.compare(QLatin1String("Sygnatury"), Qt::CaseInsensitive) == 0) {
            if (data::Field* symbol = ds->findField(QStringLiteral("Symbol"))) {
                const QString s = symbol->asString();
                if (m_checks.symbolCollision(s, id) >= 0) {
                    Msg::error(
                        QStringLiteral("Wystąpiła kolizja symbolu sygnatury. W tym słowniku istnieje już pozycja o "
                                       "symbolu \"%1\". Proszę zaproponować inny symbol albo anulować i wybrać "
                                       "istniejącą pozycję z listy.")
                            .arg(s));
                    return;
                }
            }
        }
        // Derived values are brought up to date with the trimmed name before the field values are
        // copied.
        followDerivedValues(text);
        // The copy lets restoreAfterRefusedPost put back exactly what the user typed.
        const QVariantList values = ds->fieldValues();
        m_changed = true;
        try {
            ds->post();
        } catch (const data::PostNotApplied&) {
            // Refused by the database (another workstation stored the same name meanwhile): the
            // box was shown; the entry stays in the panel as the user typed it.
            restoreAfterRefusedPost(inserting, values);
            return;
        }
        // The row is found again by id after post, since the sort may have moved the saved entry.
        const qint64 savedId = ds->field(0)->asInteger();
        setEditMode(false);
        selectRow(ds->findRow(ds->field(0)->name(), {savedId}));
    } catch (const std::exception& e) {
        ProgramLog::add(QStringLiteral("WYJĄTEK WYKONANIA: ") + errorText(e));
        Msg::error(errorText(e));
    }
}

void TLookUpEdytor::restoreAfterRefusedPost(bool inserting, const QVariantList& values)
{
    data::DataSet* ds = m_ds;
    // values[0] is the edited record's id, or 0 for a new record.
    const qint64 id = values.value(0).toLongLong();
    // Dropping the refused change leaves no pending update; the record is then appended again or
    // reopened for editing.
    ds->cancelUpdates();
    if (inserting) {
        ds->append();
    } else {
        const int pos = ds->findRow(ds->field(0)->name(), {id});
        // When the edited record is no longer in the dataset, editing ends and the typed values
        // are dropped.
        if (pos < 0) {
            setEditMode(false);
            return;
        }
        // findRow gives a 0-based view position; setRecNo is given pos + 1.
        ds->setRecNo(pos + 1);
        ds->edit();
    }
    // Field 0, the id, is left alone; only data fields get their typed values back.
    for (int i = 1; i < ds->fieldCount() && i < values.size(); ++i)
        if (ds->field(i)->isDataField())
            ds->field(i)->setValue(values.at(i));
    // The restored name becomes the previous name, so derived values keep following it.
    m_lastName = displayField() ? displayField()->asString() : QString();
    if (m_firstControl)
        m_firstControl->setFocus(Qt::OtherFocusReason);
}

void TLookUpEdytor::BtnAnulujEdycjeClick()
{
    if (m_ds && m_ds->isEditing())
        m_ds->cancel();
    setEditMode(false);
    // showCurrentInGrid skips its work while editing, so the grid is realigned once the edit is
    // over.
    showCurrentInGrid();
}

// ---------------------------------------------------------------------------------------------
// result and closing

void TLookUpEdytor::BtnOKClick()
{
    if (m_editMode)
        return;
    // With nothing to pick the result is empty with id -1, which addEntry takes as no entry.
    if (m_ds && m_ds->isActive() && !m_ds->isEmpty() && displayField()) {
        m_resultText = displayField()->asString();
        m_resultId = m_ds->field(0)->asInteger();
    } else {
        m_resultText.clear();
        m_resultId = -1;
    }
    accept();
}

void TLookUpEdytor::SiatkaDblClick()
{
    BtnOKClick();
}

void TLookUpEdytor::reject()
{
    if (m_editMode) {
        // Escape while editing drops the edit; the window stays.
        BtnAnulujEdycjeClick();
        return;
    }
    QDialog::reject();
}

void TLookUpEdytor::closeEvent(QCloseEvent* event)
{
    // The window's close button does nothing while an entry is edited.
    if (m_editMode) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void TLookUpEdytor::done(int result)
{
    if (m_editMode)
        return; // not while an entry is being edited
    // finish runs while the dialog still exists; the destructor's call then returns at once
    // through m_closed.
    finish();
    QDialog::done(result);
}

void TLookUpEdytor::finish()
{
    if (m_closed)
        return;
    m_closed = true;
    // When finish comes from the destructor mid-edit, the field watch is removed before the
    // dataset is closed.
    if (m_editMode) {
        disconnect(m_fieldWatch);
        m_editMode = false;
    }
    closeDictionary();
}

// ---------------------------------------------------------------------------------------------
// grid and quick find

void TLookUpEdytor::showCurrentInGrid()
{
    // While editing the grid page is hidden and the current record is the one being edited, so
    // nothing moves.
    if (!m_ds || !m_ds->isActive() || m_ds->isEditing())
        return;
    const int row = m_model->currentRow();
    const data::Field* shown = displayField();
    const int column = shown ? m_model->columnOf(shown->name()) : -1;
    if (row < 0 || column < 0)
        return;
    const QModelIndex index = m_model->index(row, column);
    // The blocker stops the grid's currentRowChanged from going back into the model; the viewport
    // is repainted by hand since the selection signals are blocked.
    if (ui->Siatka->currentIndex() != index) {
        const QSignalBlocker block(ui->Siatka->selectionModel());
        ui->Siatka->selectionModel()->setCurrentIndex(index,
                                                      QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        ui->Siatka->viewport()->update();
    }
    ui->Siatka->scrollTo(index);
}

void TLookUpEdytor::selectRow(int viewPos)
{
    // Positions out of range, such as -1 from a failed findRow, are ignored.
    if (!m_ds || viewPos < 0 || viewPos >= m_ds->recordCount())
        return;
    m_model->setCurrentRow(viewPos);
    showCurrentInGrid();
}

bool TLookUpEdytor::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == ui->Siatka && event->type() == QEvent::KeyPress && !m_editMode) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Keys with Ctrl, Alt or Meta pass to the grid untouched.
        if (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
            return false;
        switch (key->key()) {
        case Qt::Key_Insert: ActDodajExecute(); return true;
        case Qt::Key_Delete: ActUsunExecute(); return true;
        case Qt::Key_F5: ActOdswiezExecute(); return true;
        case Qt::Key_Return:
        case Qt::Key_Enter: BtnOKClick(); return true;
        case Qt::Key_Space:
            // Space edits only with no search under way; otherwise it becomes part of the prefix.
            if (m_search.isEmpty()) {
                ActEdytujExecute();
                return true;
            }
            break;
        default: break;
        }
        // Anything else goes to quick find; false leaves navigation keys to the grid.
        return quickFindKey(key);
    }
    return QDialog::eventFilter(watched, event);
}

bool TLookUpEdytor::quickFindKey(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Backspace) {
        // Backspace on an empty search is consumed and does nothing.
        if (m_search.isEmpty())
            return true;
        m_search.chop(1);
    } else {
        const QString t = event->text();
        // Only a single printable character extends the search; keys such as arrows reach the
        // grid.
        if (t.size() != 1 || !t.at(0).isPrint())
            return false;
        m_search += t;
    }
    ui->Szukaj->setText(m_search);
    ui->Szukaj->setVisible(!m_search.isEmpty());
    m_keyTimer->start();
    searchAgain();
    return true;
}

void TLookUpEdytor::searchAgain()
{
    if (m_search.isEmpty() || !m_ds || !m_ds->isActive())
        return;
    // Typing "k" then "r" searches "kr"; with no match the selection stays where it was and a beep
    // sounds.
    const int pos = m_index->find(m_search);
    if (pos < 0) {
        QApplication::beep();
        return;
    }
    selectRow(pos);
}

void TLookUpEdytor::KeyTimerTimer()
{
    // Also called directly to clear the search at once, before an edit or a dictionary change.
    m_keyTimer->stop();
    m_search.clear();
    ui->Szukaj->clear();
    ui->Szukaj->hide();
}

// ---------------------------------------------------------------------------------------------
// entry points

void TLookUpEdytor::showDictionaries(data::TDane& dane, QWidget* parent)
{
    // The dialog lives on the stack; its destructor closes the dictionary when exec returns.
    TLookUpEdytor editor(dane, parent);
    editor.offerAllDictionaries();
    editor.exec();
}

data::DictionaryAddResult TLookUpEdytor::addEntry(data::TDane& dane, const data::DictionaryAddRequest& request,
                                                  QWidget* parent)
{
    TLookUpEdytor editor(dane, parent);
    // No result comes back when the dictionary cannot open, the dialog is cancelled or no entry is
    // picked.
    if (!editor.fixDictionary(request.slot, request.typeCode, request.text))
        return {};
    if (editor.exec() != Accepted || editor.resultId() < 0)
        return {};
    return {true, editor.resultText()};
}

} // namespace valdrin::editors
