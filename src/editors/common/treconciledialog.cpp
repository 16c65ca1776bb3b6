/*
 * Shows a modal dialog when a change to a dataset row could not be saved: the error text, a grid
 * of fields with their old and new values, and radio buttons for the ReconcileAction to take.
 * ask() builds it over the active window, runs it and returns the checked action. The dialog keeps
 * references to the dataset and the change; when Correct is checked, accept() parses the edited
 * new-value cells back into field values and writes them into change.newValues before closing.
 * Skip is checked at start, so a dialog closed with no choice still yields a defined action.
 */
#include "editors/common/treconciledialog.h"

#include "platform/errortext.h"
#include "platform/messages.h"

#include <QApplication>
#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace valdrin::editors {

using data::ReconcileAction;

namespace {

// A kind outside the three cases gives an empty string.
QString kindText(data::Change::Kind k)
{
    switch (k) {
    case data::Change::Insert: return QStringLiteral("Dodanie karty");
    case data::Change::Modify: return QStringLiteral("Zmiana karty");
    case data::Change::Delete: return QStringLiteral("Usunięcie karty");
    }
    return {};
}

// Formats a value both for the grid and for the comparison in accept(), so the two must stay in
// step; an invalid variant shows as "<brak>".
QString shown(const QVariant& v)
{
    if (!v.isValid())
        return QStringLiteral("<brak>");
    if (v.typeId() == QMetaType::QDate)
        return v.toDate().toString(QStringLiteral("dd.MM.yyyy"));
    if (v.typeId() == QMetaType::QDateTime)
        return v.toDateTime().toString(QStringLiteral("dd.MM.yyyy hh:mm:ss"));
    return v.toString();
}

} // namespace

TReconcileDialog::TReconcileDialog(data::DataSet& dataSet, data::Change& change, const QString& error, QWidget* parent)
    : QDialog(parent), m_ds(dataSet), m_change(change)
{
    setObjectName(QStringLiteral("TReconcileDialog"));
    setWindowTitle(Caption);
    auto* main = new QVBoxLayout(this);
    auto* text = new QLabel(QStringLiteral("%1 (%2) nie została zapisana w bazie danych:\n%3")
                                .arg(kindText(change.kind), dataSet.name(), error),
                            this);
    text->setObjectName(QStringLiteral("Blad"));
    text->setWordWrap(true);
    main->addWidget(text);
    m_grid = new QTableWidget(this);
    m_grid->setObjectName(QStringLiteral("Siatka"));
    m_grid->setColumnCount(3);
    m_grid->setHorizontalHeaderLabels({QStringLiteral("Pole"), QStringLiteral("Poprzednia wartość"),
                                       QStringLiteral("Nowa wartość")});
    m_grid->verticalHeader()->hide();
    int rows = 0;
    for (int i = 0; i < dataSet.fieldCount(); ++i) {
        const data::Field* f = dataSet.field(i);
        if (!f->isDataField())
            continue;
        // Value lists shorter than the field count give an invalid variant for the missing fields.
        const QVariant oldV = i < change.oldValues.size() ? change.oldValues.at(i) : QVariant();
        const QVariant newV = i < change.newValues.size() ? change.newValues.at(i) : QVariant();
        // For a modification only fields whose value changed are listed, except field 0, which is
        // always shown.
        if (change.kind == data::Change::Modify && oldV == newV && i > 0)
            continue;
        m_grid->insertRow(rows);
        auto* name = new QTableWidgetItem(f->displayLabel());
        // The name cell keeps the dataset field index, because skipped fields make row numbers
        // differ from field numbers.
        name->setData(Qt::UserRole, i);
        name->setFlags(Qt::ItemIsEnabled);
        // An insert has no old value and a deletion no new value, so those cells stay blank.
        auto* o = new QTableWidgetItem(change.kind == data::Change::Insert ? QString() : shown(oldV));
        o->setFlags(Qt::ItemIsEnabled);
        auto* n = new QTableWidgetItem(change.kind == data::Change::Delete ? QString() : shown(newV));
        n->setData(Qt::UserRole, newV.isValid() ? newV.toString() : QString());
        // New-value cells keep their default, editable flags except for deletions and field 0, and
        // accept() corrects only editable cells. Example: a Modify that changed only field 3 lists
        // fields 0 and 3, and only field 3's new value can be edited.
        if (change.kind == data::Change::Delete || i == 0)
            n->setFlags(Qt::ItemIsEnabled);
        m_grid->setItem(rows, 0, name);
        m_grid->setItem(rows, 1, o);
        m_grid->setItem(rows, 2, n);
        ++rows;
    }
    m_grid->horizontalHeader()->setStretchLastSection(true);
    m_grid->resizeColumnsToContents();
    main->addWidget(m_grid, 1);
    auto* group = new QGroupBox(QStringLiteral(" Co zrobić z tą zmianą? "), this);
    auto* box = new QVBoxLayout(group);
    m_choices = new QButtonGroup(this);
    const QList<QPair<ReconcileAction, QString>> choices{
        {ReconcileAction::Skip, QStringLiteral("Pomiń — zostaw zmianę na karcie, niezapisaną")},
        {ReconcileAction::Cancel, QStringLiteral("Anuluj zmianę — przywróć poprzednie wartości")},
        {ReconcileAction::Correct, QStringLiteral("Popraw — przyjmij wartości wpisane powyżej i spróbuj ponownie")},
        {ReconcileAction::Refresh, QStringLiteral("Odśwież — anuluj zmianę i pokaż dane z bazy")},
        {ReconcileAction::Abort, QStringLiteral("Przerwij zapisywanie")},
    };
    for (const auto& [act, caption] : choices) {
        auto* r = new QRadioButton(caption, group);
        r->setObjectName(QStringLiteral("Wybor%1").arg(int(act)));
        // The button id is the enum's integer value, so action() casts checkedId back and choose()
        // finds the button by the action.
        m_choices->addButton(r, int(act));
        box->addWidget(r);
    }
    m_choices->button(int(ReconcileAction::Skip))->setChecked(true);
    main->addWidget(group);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("BtnOK"));
    connect(buttons, &QDialogButtonBox::accepted, this, &TReconcileDialog::accept);
    main->addWidget(buttons);
    resize(620, 460);
}

void TReconcileDialog::choose(ReconcileAction action)
{
    // An action with no button is ignored.
    if (QAbstractButton* b = m_choices->button(int(action)))
        b->setChecked(true);
}

ReconcileAction TReconcileDialog::action() const
{
    return ReconcileAction(m_choices->checkedId());
}

void TReconcileDialog::accept()
{
    if (action() == ReconcileAction::Correct) {
        // A copy is edited so that a parse error on any row leaves change.newValues as it was.
        QVariantList values = m_change.newValues;
        for (int r = 0; r < m_grid->rowCount(); ++r) {
            const int field = m_grid->item(r, 0)->data(Qt::UserRole).toInt();
            const QTableWidgetItem* item = m_grid->item(r, 2);
            // Read-only cells and field indexes beyond the value list are skipped.
            if (!(item->flags() & Qt::ItemIsEditable) || field >= values.size())
                continue;
            // Matching the display form keeps untouched cells, "<brak>" placeholders and formatted
            // dates included, from being parsed back.
            if (item->text() == shown(values.at(field)))
                continue; // unchanged by the user
            try {
                const data::Field* f = m_ds.field(field);
                // Empty text in a non-text field becomes a null value; any other text is parsed by
                // the field and coerced to its type.
                values[field] = item->text().isEmpty() && !data::isTextType(f->type()) ? QVariant()
                                                                                         : f->coerce(f->parseText(item->text()));
            } catch (const std::exception& e) {
                // On a parse error the message is shown, the faulty cell is selected and the
                // dialog stays open.
                Msg::error(errorText(e));
                m_grid->setCurrentItem(m_grid->item(r, 2));
                return;
            }
        }
        m_change.newValues = values;
    }
    // For every other action, and after a correction succeeds, the dialog closes.
    QDialog::accept();
}

ReconcileAction TReconcileDialog::ask(data::DataSet& dataSet, data::Change& change, const QString& error)
{
    // exec blocks until the dialog closes; even after a reject the checked radio button decides
    // the result.
    TReconcileDialog dialog(dataSet, change, error, QApplication::activeWindow());
    dialog.exec();
    return dialog.action();
}

} // namespace valdrin::editors
