/*
 * Lets the user pick one field of the main table's field tree and describe a single condition on
 * it, returning a Result with the operator option, its values and a negation flag. Widgets are
 * found by object name: the page "Tab<kind>", the operator radios "R_<kind>_<option>", the value
 * controls "V_<kind>_<option>_<index>", and the group boxes "RG_<kind>" and "Tabela_<kind>". Call
 * buildTree first, then prepareForNew or prepareForEditing, then run the dialog. On OK, BtnOKClick
 * validates the page through buildResult and stores m_result and m_resultNode. While m_editing is
 * set, the page stays on the preset field even if the tree selection moves.
 */
#include "browse/tfilterfieldeditor.h"

#include "dataset/partialdate.h"
#include "register/lookupservice.h"
#include "platform/clock.h"
#include "platform/errortext.h"
#include "platform/messages.h"
#include "platform/programlog.h"

#include "ui_tfilterfieldeditor.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCompleter>
#include <QDateEdit>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QStringListModel>
#include <QTimeEdit>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <algorithm>
#include <cmath>

namespace valdrin::browse {

using data::filter::FieldInfo;
using data::filter::Kind;
using data::filter::kindName;
using data::filter::Result;

namespace {

// Each tree item stores the index of its node in m_tree under this role.
constexpr int NodeRole = Qt::UserRole + 1;

bool isYearBox(const QWidget* w)
{
    // The third control of "ma wartość" on the date pages.
    return w &&
           (w->objectName() == QLatin1String("V_sdtExtDate_0_2") || w->objectName() == QLatin1String("V_sdtDate_0_2"));
}

// A year box holds a whole number 0..3000; a text that is not a number loses its last character.
QString normalisedYear(QString text)
{
    // Minus signs go first, so no negative year can result. "20a7" loses characters until "20"
    // parses, "4500" is clamped to "3000", and an empty text gives "0".
    text.remove(QLatin1Char('-'));
    while (true) {
        const QString t = text.trimmed();
        if (t.isEmpty())
            return QStringLiteral("0");
        bool ok = false;
        const int n = t.toInt(&ok);
        if (ok)
            return QString::number(std::clamp(n, 0, 3000));
        text.chop(1);
    }
}

// "0" counts as no year, which matches what normalisedYear produces for an empty box.
bool yearEmpty(const QString& year)
{
    const QString t = year.trimmed();
    return t.isEmpty() || t == QLatin1String("0");
}

} // namespace

TFilterFieldEditor::TFilterFieldEditor(QWidget* parent)
    : QDialog(parent)
    , ui(new Ui::TFilterFieldEditor)
{
    ui->setupUi(this);
    // The tree and the page share the splitter in the ratio 2:3.
    ui->Podzial->setStretchFactor(0, 2);
    ui->Podzial->setStretchFactor(1, 3);
    connect(ui->BtnOK, &QPushButton::clicked, this, &TFilterFieldEditor::BtnOKClick);
    connect(ui->BtnAnuluj, &QPushButton::clicked, this, &QDialog::reject);
    connect(ui->BtnSzukaj, &QPushButton::clicked, this, &TFilterFieldEditor::BtnSzukajClick);
    // Any edit of the search text makes the next search start again from the top of the tree.
    connect(ui->SzukajEdit, &QLineEdit::textEdited, this, [this] {
        m_lastHit = nullptr;
        ui->BtnSzukaj->setText(QStringLiteral("Szukaj"));
    });
    // While a preset is being edited, moving the tree selection does not replace the page.
    connect(ui->Drzewo, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
        if (!m_editing)
            showPageOf(item);
    });
    connect(ui->Negacja, &QCheckBox::toggled, this, [this] { paintNegation(); });
    // Every operator radio of every known kind re-enables the controls when it is checked, so only
    // the chosen operator's values can be edited.
    for (int k = 0; k < int(Kind::Unknown); ++k) {
        for (int o = 0; o < data::filter::operatorCount(Kind(k)); ++o)
            if (auto* r = findChild<QRadioButton*>(QStringLiteral("R_%1_%2").arg(kindName(Kind(k))).arg(o)))
                connect(r, &QRadioButton::toggled, this, [this, k](bool on) {
                    if (on)
                        enableOperator(Kind(k));
                });
    }
    // Year boxes are watched so that each key release normalises their text.
    for (QLineEdit* e : findChildren<QLineEdit*>())
        if (isYearBox(e))
            e->installEventFilter(this);
    ui->Strony->setCurrentWidget(ui->TabBrak);
}

TFilterFieldEditor::~TFilterFieldEditor()
{
    delete ui;
}

bool TFilterFieldEditor::eventFilter(QObject* watched, QEvent* event)
{
    // Normalising does not consume the event; it is still passed on to the base filter.
    if (event->type() == QEvent::KeyRelease && isYearBox(qobject_cast<QWidget*>(watched)))
        normaliseYear(static_cast<QWidget*>(watched));
    return QDialog::eventFilter(watched, event);
}

void TFilterFieldEditor::normaliseYear(QWidget* w)
{
    auto* e = qobject_cast<QLineEdit*>(w);
    if (!e)
        return;
    const QString n = normalisedYear(e->text());
    // The text is replaced only when normalising changes it.
    if (n != e->text())
        e->setText(n);
}

// Returns null when the page has no control with that option and index. Callers rely on this to
// stop their loops.
QWidget* TFilterFieldEditor::control(Kind kind, int option, int index) const
{
    return findChild<QWidget*>(QStringLiteral("V_%1_%2_%3").arg(kindName(kind)).arg(option).arg(index));
}

void TFilterFieldEditor::buildTree(const data::DataSet& main, const QString& prefix,
                                   const data::filter::FieldTree::DataSetByName& dataSetByName)
{
    // Items are created in node order, so each node's parent index must point to an earlier node.
    m_tree = data::filter::FieldTree::build(main, prefix, dataSetByName);
    ui->Drzewo->clear();
    QList<QTreeWidgetItem*> items;
    for (int i = 0; i < m_tree.nodes().size(); ++i) {
        const FieldInfo& info = m_tree.node(i);
        auto* item = info.parent < 0 ? new QTreeWidgetItem(ui->Drzewo) : new QTreeWidgetItem(items.at(info.parent));
        item->setText(0, info.label);
        item->setData(0, NodeRole, i);
        items << item;
    }
}

// Walks the whole tree and returns null if no item carries the node.
QTreeWidgetItem* TFilterFieldEditor::itemOfNode(int node) const
{
    for (QTreeWidgetItemIterator it(ui->Drzewo); *it; ++it)
        if ((*it)->data(0, NodeRole).toInt() == node)
            return *it;
    return nullptr;
}

// Clears any preset and shows the page of the first top-level item, or the empty page when the
// tree is empty.
void TFilterFieldEditor::prepareForNew()
{
    m_editing = false;
    m_pageNode = -1;
    m_preset.reset();
    ui->Drzewo->collapseAll();
    ui->Negacja->setChecked(false);
    QTreeWidgetItem* first = ui->Drzewo->topLevelItemCount() > 0 ? ui->Drzewo->topLevelItem(0) : nullptr;
    ui->Drzewo->setCurrentItem(first);
    showPageOf(first);
}

void TFilterFieldEditor::prepareForEditing(const Result& value, const QString& field, const QString& parentField,
                                           bool hasParent)
{
    // m_editing stays false while the item is selected, so the page is built for it. It becomes
    // true only when the field was found.
    m_editing = false;
    m_pageNode = -1;
    ui->Drzewo->collapseAll();
    m_preset = value;
    // Without a parent, the field is looked up with an empty parent name.
    const int node = m_tree.find(field, hasParent ? parentField : QString());
    QTreeWidgetItem* item = node >= 0 ? itemOfNode(node) : nullptr;
    if (item && item->parent())
        item->parent()->setExpanded(true);
    ui->Drzewo->setCurrentItem(item);
    showPageOf(item);
    if (item)
        item->setExpanded(true);
    m_editing = item != nullptr;
}

// When editing, only the tree selection moves; the page of the preset field stays shown.
bool TFilterFieldEditor::selectField(const QString& field, const QString& parentField)
{
    const int node = m_tree.find(field, parentField);
    QTreeWidgetItem* item = node >= 0 ? itemOfNode(node) : nullptr;
    if (!item)
        return false;
    if (item->parent())
        item->parent()->setExpanded(true);
    ui->Drzewo->setCurrentItem(item);
    if (m_editing)
        return true;
    showPageOf(item);
    return true;
}

// Checking the radio fires its toggled signal, which re-runs enableOperator.
void TFilterFieldEditor::chooseOption(Kind kind, int option)
{
    if (auto* r = findChild<QRadioButton*>(QStringLiteral("R_%1_%2").arg(kindName(kind)).arg(option)))
        r->setChecked(true);
}

void TFilterFieldEditor::showPageOf(QTreeWidgetItem* item)
{
    // m_pageNode is updated even for no item (-1), which BtnOKClick then treats as nothing to
    // accept.
    const int node = item ? item->data(0, NodeRole).toInt() : -1;
    m_pageNode = node;
    if (node < 0 || m_tree.node(node).kind == Kind::Unknown) {
        ui->Strony->setCurrentWidget(ui->TabBrak);
        return;
    }
    const FieldInfo& info = m_tree.node(node);
    const Kind kind = info.kind;
    // If the kind has no page, the previous page stays shown, although m_pageNode already names
    // the new node.
    QWidget* page = findChild<QWidget*>(QStringLiteral("Tab") + kindName(kind));
    if (!page)
        return;
    ui->Strony->setCurrentWidget(page);
    // Steps run in this order: clear the page, fill the lists, apply the preset over them, then
    // set enabling and colour. The preset must come after the lists so its dictionary entry can be
    // found.
    clearPage(kind);
    if (auto* box = findChild<QGroupBox*>(QStringLiteral("Tabela_") + kindName(kind)))
        box->setTitle(
            QStringLiteral(" Tabela : %1 ").arg(info.parent >= 0 ? m_tree.node(info.parent).label : info.table));
    if (auto* rg = findChild<QGroupBox*>(QStringLiteral("RG_") + kindName(kind)))
        rg->setTitle(info.label);
    ui->Negacja->setChecked(m_preset ? m_preset->negated : false);
    fillLists(kind, info);
    loadPreset(kind);
    enableOperator(kind);
    paintNegation();
}

void TFilterFieldEditor::clearPage(Kind kind)
{
    // Only value controls of this kind on the current page are reset. Dates go to today, times to
    // midnight and spin boxes to 0, and option 0 is chosen.
    const QString prefix = QStringLiteral("V_%1_").arg(kindName(kind));
    QWidget* page = ui->Strony->currentWidget();
    for (QWidget* w : page->findChildren<QWidget*>()) {
        if (!w->objectName().startsWith(prefix))
            continue;
        if (auto* e = qobject_cast<QLineEdit*>(w))
            e->clear();
        else if (auto* c = qobject_cast<QComboBox*>(w)) {
            c->setCurrentIndex(c->count() > 0 ? 0 : -1);
            if (c->isEditable())
                c->setEditText(c->count() > 0 ? c->itemText(0) : QString());
        } else if (auto* d = qobject_cast<QDateEdit*>(w))
            d->setDate(Clock::today());
        else if (auto* t = qobject_cast<QTimeEdit*>(w))
            t->setTime(QTime(0, 0));
        else if (auto* s = qobject_cast<QSpinBox*>(w))
            s->setValue(0);
    }
    chooseOption(kind, 0);
}

void TFilterFieldEditor::fillLists(Kind kind, const FieldInfo& info)
{
    // Only the first control of option 0 holds a list.
    auto* combo = qobject_cast<QComboBox*>(control(kind, 0, 0));
    if (!combo)
        return;
    QStringList items;
    if (kind == Kind::DictionaryLookUp) {
        if (m_lookup) {
            try {
                // The lookup receives the type code and returns the entries as newline-separated
                // text. Blank text gives an empty list.
                int param = info.typeCode;
                QString text;
                m_lookup->processListEvent(info.listSource, data::LookupService::List, param, text);
                items = text.trimmed().isEmpty() ? QStringList() : text.split(QLatin1Char('\n'));
            } catch (const std::exception& e) {
                ProgramLog::add(errorText(e));
            }
        }
    } else if (kind == Kind::SetLookUp) {
        // A source "(a, b, c)" becomes the items "a", "b" and "c", without the parentheses and
        // surrounding spaces.
        QString list = info.listSource.trimmed();
        if (list.startsWith(QLatin1Char('(')))
            list.remove(0, 1);
        if (list.endsWith(QLatin1Char(')')))
            list.chop(1);
        for (const QString& piece : list.split(QLatin1Char(',')))
            items << piece.trimmed();
    } else {
        return;
    }
    // One model for the whole list: a dictionary of tens of thousands of towns fills at once and the
    // completer finds an entry by any part of its text.
    auto* model = new QStringListModel(items, combo);
    combo->setModel(model);
    if (combo->isEditable()) {
        // The popup offers every entry that contains the typed text, in any letter case.
        auto* completer = new QCompleter(model, combo);
        completer->setCaseSensitivity(Qt::CaseInsensitive);
        completer->setFilterMode(Qt::MatchContains);
        completer->setCompletionMode(QCompleter::PopupCompletion);
        combo->setCompleter(completer);
        // The edit text is cleared so that no dictionary entry looks chosen at first.
        combo->setEditText(QString());
    }
    // A set starts on its first item, and a dictionary starts on none.
    combo->setCurrentIndex(kind == Kind::SetLookUp && !items.isEmpty() ? 0 : -1);
}

void TFilterFieldEditor::loadPreset(Kind kind)
{
    if (!m_preset)
        return;
    const Result& p = *m_preset;
    const int o = p.option;
    // A preset whose option does not exist for this kind is ignored, and the cleared page stays.
    if (o < 0 || o >= data::filter::operatorCount(kind))
        return;
    chooseOption(kind, o);
    const auto v = [&](int i) { return i < p.values.size() ? p.values.at(i) : QString(); };
    for (int i = 0; i < 4; ++i) {
        QWidget* w = control(kind, o, i);
        if (!w)
            break;
        // Dictionary values are the id then the name, so the name at index 1 is shown. A set's
        // value at index 0 is its item index. Both use only the first control.
        if (kind == Kind::DictionaryLookUp) {
            auto* c = static_cast<QComboBox*>(w);
            c->setCurrentIndex(c->findText(v(1)));
            c->setEditText(v(1));
            break;
        }
        if (kind == Kind::SetLookUp) {
            static_cast<QComboBox*>(w)->setCurrentIndex(v(0).toInt());
            break;
        }
        if (auto* e = qobject_cast<QLineEdit*>(w)) {
            // Line edits with an input mask hold partial dates and get the shown form of the
            // stored value.
            e->setText(e->inputMask().isEmpty() ? v(i) : PartialDate::toShown(v(i)));
        } else if (auto* c = qobject_cast<QComboBox*>(w)) {
            // Day and month boxes: the empty item, or "00" for no month, is the first one.
            const QString t = v(i).trimmed();
            // A text that is not in the box selects the first item.
            const int at = c->findText(t);
            c->setCurrentIndex(at >= 0 ? at : 0);
        } else if (auto* d = qobject_cast<QDateEdit*>(w)) {
            // An unparsable value leaves the date or time set by clearPage.
            const QDate date = data::filter::parseDate(v(i));
            if (date.isValid())
                d->setDate(date);
        } else if (auto* t = qobject_cast<QTimeEdit*>(w)) {
            const QTime time = data::filter::parseTime(v(i));
            if (time.isValid())
                t->setTime(time);
        } else if (auto* s = qobject_cast<QSpinBox*>(w)) {
            s->setValue(v(i).toInt());
        }
    }
}

// Falls back to option 0 when no radio of the kind is checked.
int TFilterFieldEditor::currentOption(Kind kind) const
{
    for (int o = 0; o < data::filter::operatorCount(kind); ++o)
        if (auto* r = findChild<QRadioButton*>(QStringLiteral("R_%1_%2").arg(kindName(kind)).arg(o));
            r && r->isChecked())
            return o;
    return 0;
}

void TFilterFieldEditor::enableOperator(Kind kind)
{
    const int chosen = currentOption(kind);
    // Walks the controls of each option until the first missing index, enabling only those of the
    // chosen option.
    for (int o = 0; o < data::filter::operatorCount(kind); ++o)
        for (int i = 0; QWidget* w = control(kind, o, i); ++i)
            w->setEnabled(o == chosen);
}

void TFilterFieldEditor::paintNegation()
{
    QWidget* page = ui->Strony->currentWidget();
    if (!page || page == ui->TabBrak)
        return;
    auto* rg = page->findChild<QGroupBox*>();
    // Page names start with "Tab", so mid(3) gives the kind for the "RG_" box. Without that box,
    // the page's first group box is used.
    if (auto* inner = page->findChild<QGroupBox*>(QStringLiteral("RG_") + page->objectName().mid(3)))
        rg = inner;
    // A negated condition shows its controls and its operators in red.
    if (rg)
        rg->setStyleSheet(ui->Negacja->isChecked()
                              ? QStringLiteral("QGroupBox, QRadioButton, QLineEdit, QComboBox, "
                                               "QDateEdit, QTimeEdit, QSpinBox { color: #FF0000; }")
                              : QString());
}

void TFilterFieldEditor::BtnOKClick()
{
    QTreeWidgetItem* item = ui->Drzewo->currentItem();
    // While editing, the node of the shown page counts, not the tree selection.
    const int node = m_editing ? m_pageNode : (item ? item->data(0, NodeRole).toInt() : -1);
    if (node < 0 || m_tree.node(node).kind == Kind::Unknown) {
        reject();
        return;
    }
    const FieldInfo& info = m_tree.node(node);
    Result r;
    // On a refused value the dialog stays open; buildResult has already shown the message and
    // focused the control.
    if (!buildResult(info.kind, info, r))
        return;
    r.negated = ui->Negacja->isChecked();
    m_resultNode = node;
    m_result = r;
    accept();
}

// Fills out.option and out.values from the current page. It returns false after showing an error,
// or for an unknown kind. Options that need no value leave values empty.
bool TFilterFieldEditor::buildResult(Kind kind, const FieldInfo& info, Result& out)
{
    const int o = currentOption(kind);
    out.option = o;
    out.values.clear();
    auto refuse = [](const QString& text, QWidget* focus) {
        Msg::error(text);
        if (focus)
            focus->setFocus();
        return false;
    };
    auto line = [&](int i) { return qobject_cast<QLineEdit*>(control(kind, o, i)); };
    auto combo = [&](int i) { return qobject_cast<QComboBox*>(control(kind, o, i)); };
    auto dateEdit = [&](int i) { return qobject_cast<QDateEdit*>(control(kind, o, i)); };
    auto timeEdit = [&](int i) { return qobject_cast<QTimeEdit*>(control(kind, o, i)); };
    // An empty box gives NoStart or NoEnd for the two ends of option 3, and EmptyValue otherwise.
    // Integers are rounded with llround, so 2.5 becomes 3.
    auto number = [&](int i, QString& text) {
        QLineEdit* e = line(i);
        const std::optional<double> d = data::filter::parseDecimal(e->text());
        if (!d) {
            if (e->text().trimmed().isEmpty())
                return refuse(i == 0 && o == 3 ? NoStart : (o == 3 ? NoEnd : EmptyValue), e);
            return refuse(QStringLiteral("„%1” nie jest poprawną liczbą.").arg(e->text().trimmed()), e);
        }
        text = kind == Kind::Integer ? data::filter::formatInteger(qint64(std::llround(*d)))
                                     : data::filter::formatDecimal(*d);
        return true;
    };
    switch (kind) {
    case Kind::Boolean:
    case Kind::TableReference: return true;
    case Kind::String:
    case Kind::Memo:
        // Only string options below 4 take the typed text.
        if (o < 4)
            out.values << line(0)->text();
        return true;
    case Kind::DictionaryLookUp:
    case Kind::SetLookUp: {
        // Lookups take a value only for option 0.
        if (o != 0)
            return true;
        QComboBox* c = combo(0);
        const QString text = kind == Kind::DictionaryLookUp ? c->currentText().trimmed() : c->currentText();
        if (text.isEmpty() || (kind == Kind::SetLookUp && c->currentIndex() < 0))
            return refuse(EmptyValue, c);
        if (kind == Kind::SetLookUp) {
            // A set stores its item index, then its text.
            out.values << QString::number(c->currentIndex()) << text;
            return true;
        }
        // The type code goes in and the found id comes back. Without a lookup service, or on an
        // error, the id is -1 and the value is refused.
        int id = info.typeCode;
        QString name = text;
        try {
            if (m_lookup)
                m_lookup->processListEvent(info.listSource, data::LookupService::FindId, id, name);
            else
                id = -1;
        } catch (const std::exception& e) {
            ProgramLog::add(errorText(e));
            id = -1;
        }
        if (id < 0)
            return refuse(EmptyValue, c);
        out.values << QString::number(id) << text;
        return true;
    }
    case Kind::Integer:
    case Kind::Float:
    case Kind::Currency: {
        if (o == 4)
            return true;
        QString a, b;
        if (!number(0, a))
            return false;
        out.values << a;
        if (o == 3) {
            if (!number(1, b))
                return false;
            // Equal ends are allowed; only a start above the end is refused.
            if (*data::filter::parseDecimal(a) > *data::filter::parseDecimal(b))
                return refuse(FromAfterTo, line(0));
            out.values << b;
        }
        return true;
    }
    case Kind::ExtDate:
    case Kind::Date: {
        if (o == 0) {
            QComboBox* day = combo(0);
            QComboBox* month = combo(1);
            QLineEdit* year = line(2);
            const QString d = day->currentText().trimmed();
            const QString m = month->currentText().trimmed();
            const QString y = yearEmpty(year->text()) ? QString() : year->text().trimmed();
            // At least one part is required. A day needs the month and the year both set or both
            // empty, so day 5 alone passes but day 5 with only a month is refused. A full date is
            // checked against its month, so 31/2/2023 fails because February then has 28 days.
            if (d.isEmpty() && m.isEmpty() && y.isEmpty())
                return refuse(EmptyDate, day);
            if (!d.isEmpty() && (m.isEmpty() != y.isEmpty()))
                return refuse(BadDate, day);
            if (!d.isEmpty() && !m.isEmpty() && !y.isEmpty() &&
                d.toInt() > QDate(y.toInt(), m.toInt(), 1).daysInMonth())
                return refuse(BadDate, day);
            // An extended date without a month stores "00" as the month.
            out.values << d << (m.isEmpty() && kind == Kind::ExtDate ? QStringLiteral("00") : m) << y;
            return true;
        }
        if (kind == Kind::ExtDate) {
            if (o == 4)
                return true;
            // The stored forms of the two ends are compared as strings.
            const QString a = PartialDate::toStored(line(0)->displayText());
            if (PartialDate::isBlank(a))
                return refuse(o == 3 ? NoStart : EmptyDate, line(0));
            out.values << a;
            if (o == 3) {
                const QString b = PartialDate::toStored(line(1)->displayText());
                if (PartialDate::isBlank(b))
                    return refuse(NoEnd, line(1));
                if (a > b)
                    return refuse(FromAfterTo, line(0));
                out.values << b;
            }
            return true;
        }
        // Option 5 takes no value. Option 4 takes the number in its spin box.
        if (o == 5)
            return true;
        if (o == 4) {
            out.values << QString::number(qobject_cast<QSpinBox*>(control(kind, o, 0))->value());
            return true;
        }
        out.values << data::filter::formatDate(dateEdit(0)->date());
        if (o == 3) {
            if (dateEdit(0)->date() > dateEdit(1)->date())
                return refuse(FromAfterTo, dateEdit(0));
            out.values << data::filter::formatDate(dateEdit(1)->date());
        }
        return true;
    }
    case Kind::Time:
        if (o == 4)
            return true;
        out.values << data::filter::formatTime(timeEdit(0)->time());
        if (o == 3) {
            if (timeEdit(0)->time() > timeEdit(1)->time())
                return refuse(FromAfterTo, timeEdit(0));
            out.values << data::filter::formatTime(timeEdit(1)->time());
        }
        return true;
    case Kind::Timestamp:
        if (o == 4)
            return true;
        // The controls are, in order: start date, start time, end date, end time.
        out.values << data::filter::formatDate(dateEdit(0)->date()) << data::filter::formatTime(timeEdit(1)->time());
        if (o == 3) {
            if (QDateTime(dateEdit(0)->date(), timeEdit(1)->time()) >
                QDateTime(dateEdit(2)->date(), timeEdit(3)->time()))
                return refuse(FromAfterTo, dateEdit(0));
            out.values << data::filter::formatDate(dateEdit(2)->date())
                       << data::filter::formatTime(timeEdit(3)->time());
        }
        return true;
    case Kind::Unknown: break;
    }
    return false;
}

void TFilterFieldEditor::BtnSzukajClick()
{
    // Searches items in tree walk order, starting after the last hit, with no wrap. An empty text
    // never matches.
    const QString text = ui->SzukajEdit->text();
    QList<QTreeWidgetItem*> items;
    for (QTreeWidgetItemIterator it(ui->Drzewo); *it; ++it)
        items << *it;
    int start = 0;
    if (m_lastHit) {
        const int at = int(items.indexOf(m_lastHit));
        // A last hit that is no longer in the tree makes the search start from the top.
        start = at >= 0 ? at + 1 : 0;
    }
    for (int i = start; i < items.size(); ++i) {
        if (!text.isEmpty() && items.at(i)->text(0).contains(text, Qt::CaseInsensitive)) {
            m_lastHit = items.at(i);
            if (m_lastHit->parent())
                m_lastHit->parent()->setExpanded(true);
            ui->Drzewo->setCurrentItem(m_lastHit);
            ui->Drzewo->setFocus();
            ui->BtnSzukaj->setText(QStringLiteral("Szukaj następnego"));
            return;
        }
    }
    // Reaching the end after an earlier hit ends quietly. Only a search from the top with no match
    // warns.
    if (start == 0)
        Msg::warning(NoHit);
    m_lastHit = nullptr;
    ui->BtnSzukaj->setText(QStringLiteral("Szukaj"));
}

} // namespace valdrin::browse
