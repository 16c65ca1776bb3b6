/*
 * Builds a modal dialog that edits a TimePeriodFilter: four optional date bounds, each a checkbox
 * that enables its date editor, and two user combos filled from the Uzytkownicy table. setFilter
 * copies a filter into the controls and filter() reads them back, so a caller sets the filter
 * before exec and reads it after acceptance. Both directions use the same conventions: an
 * unchecked bound is an invalid QDate and the "any user" entry is the id -1.
 */
#include "editors/common/timeperioddialog.h"

#include "platform/clock.h"
#include "platform/errortext.h"
#include "platform/programlog.h"
#include "register/tdane.h"
#include "fb/statement.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace valdrin::editors {

TTimePeriodDialog::TTimePeriodDialog(data::TDane* dane, QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("TTimePeriodDialog"));
    setWindowTitle(QStringLiteral("Data utworzenia i modyfikacji kart"));
    auto* form = new QFormLayout;
    // labels, names and m_bounds share one index order (0 created after, 1 created before, 2
    // modified after, 3 modified before), and setFilter and filter() list the filter's dates in
    // that same order.
    const QString labels[4] = {QStringLiteral("Utworzone po dniu"), QStringLiteral("Utworzone przed dniem"),
                               QStringLiteral("Zmodyfikowane po dniu"), QStringLiteral("Zmodyfikowane przed dniem")};
    const char* names[4] = {"UtworzonePo", "UtworzonePrzed", "ZmodyfikowanePo", "ZmodyfikowanePrzed"};
    for (int i = 0; i < 4; ++i) {
        auto* row = new QWidget(this);
        auto* box = new QHBoxLayout(row);
        box->setContentsMargins(0, 0, 0, 0);
        auto* check = new QCheckBox(row);
        // Each editor starts at today and disabled; the toggled connection below enables it only
        // while its checkbox is checked.
        auto* date = new QDateEdit(Clock::today(), row);
        date->setObjectName(QString::fromLatin1(names[i]));
        date->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
        date->setCalendarPopup(true);
        date->setEnabled(false);
        connect(check, &QCheckBox::toggled, date, &QDateEdit::setEnabled);
        box->addWidget(check);
        box->addWidget(date, 1);
        form->addRow(labels[i], row);
        m_bounds[i] = {check, date};
    }
    m_creator = new QComboBox(this);
    m_creator->setObjectName(QStringLiteral("KtoUtworzyl"));
    m_modifier = new QComboBox(this);
    m_modifier->setObjectName(QStringLiteral("KtoZmodyfikowal"));
    // The first item carries -1 as data, so filter() returns -1 for it and setFilter falls back to
    // it for an id that is not listed.
    for (QComboBox* c : {m_creator, m_modifier})
        c->addItem(QStringLiteral("(dowolny użytkownik)"), qint64(-1));
    // Without a connected register the combos hold only the "any user" entry; a query error is
    // logged and keeps the rows added before it.
    if (dane && dane->isConnected()) {
        try {
            const QString sql = QStringLiteral("SELECT Id, Nazwa FROM Uzytkownicy ORDER BY Nazwa");
            ProgramLog::add(sql);
            fb::Statement st(dane->database(), dane->lkpTransaction(), sql);
            st.open();
            while (st.fetch()) {
                const qint64 id = st.value(0).toLongLong();
                const QString name = st.value(1).toString().trimmed();
                // Both combos get the same rows, ordered by name, with each user's id as item
                // data.
                for (QComboBox* c : {m_creator, m_modifier})
                    c->addItem(name, id);
            }
        } catch (const std::exception& e) {
            ProgramLog::add(errorText(e));
        }
    }
    form->addRow(QStringLiteral("Kto utworzył"), m_creator);
    form->addRow(QStringLiteral("Kto zmodyfikował"), m_modifier);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("BtnOK"));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("BtnCancel"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Anuluj"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* main = new QVBoxLayout(this);
    main->addLayout(form);
    main->addWidget(buttons);
}

void TTimePeriodDialog::setFilter(const TimePeriodFilter& f)
{
    const QDate dates[4] = {f.createdAfter, f.createdBefore, f.modifiedAfter, f.modifiedBefore};
    for (int i = 0; i < 4; ++i) {
        // An invalid date only unchecks the bound; the editor keeps its previous date.
        m_bounds[i].check->setChecked(dates[i].isValid());
        if (dates[i].isValid())
            m_bounds[i].date->setDate(dates[i]);
    }
    // findData gives -1 for an id not in the list, and max clamps that to index 0, the "any user"
    // entry.
    m_creator->setCurrentIndex(std::max(0, m_creator->findData(f.creator)));
    m_modifier->setCurrentIndex(std::max(0, m_modifier->findData(f.modifier)));
}

TimePeriodFilter TTimePeriodDialog::filter() const
{
    // The dates start invalid, so unchecked bounds stay invalid in the result.
    TimePeriodFilter f;
    QDate* dates[4] = {&f.createdAfter, &f.createdBefore, &f.modifiedAfter, &f.modifiedBefore};
    for (int i = 0; i < 4; ++i)
        if (m_bounds[i].check->isChecked())
            *dates[i] = m_bounds[i].date->date();
    // currentData is the id stored by addItem, -1 for the first entry.
    f.creator = m_creator->currentData().toLongLong();
    f.modifier = m_modifier->currentData().toLongLong();
    return f;
}

} // namespace valdrin::editors
