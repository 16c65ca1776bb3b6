/*
 * Runs the record commands of the main window (add, edit, delete and refresh) for the dataset of
 * the panel shown now. Each command returns true when the caller should carry out its own default
 * action, because the dataset is not the panel's. It returns false when the command was handled or
 * refused here. Deleting calls the panel's beginDeleting, then deleteRecord, then finishDeleting.
 * finishDeleting(true) commits, and finishDeleting(false) is taken after a failure. After a
 * handled command the panel's counters are updated, with m_panel checked again first.
 */
#include "shell/tmain.h"

#include "dataset/dataset.h"
#include "platform/errortext.h"
#include "platform/messages.h"
#include "platform/programlog.h"
#include "shell/panel.h"

#include <QPointer>

// The record commands of the main window (add, edit, delete, refresh): what the table actions'
// "before" events run for the panel shown now.

namespace valdrin::shell {

using data::Operation;
using data::AccessText::denied;

namespace {

// %1 is the position counted down from the last selected id, %2 the number selected; e.g. with
// three selected the first box reads 3 of 3, the next 2 of 3.
const QString DeleteManyText =
    QStringLiteral("Operacja usunięcia jest nieodwracalna.\nCzy na pewno trwale usunąć kartę %1 z %2 zaznaczonych?");
// %1 takes the card summary; recordDelete passes an empty string for a dataset it does not route
// to the panel.
const QString DeleteOneText =
    QStringLiteral("Operacja usunięcia jest nieodwracalna. %1\nCzy na pewno trwale usunąć tę kartę?");
} // namespace

// Record commands -------------------------------------------------------------------------------------

bool TMain::routesToPanel(data::DataSet* dataSet) const
{
    // A dataset is routed only when a panel is shown and it is that panel's record dataset; with
    // no panel every dataset falls through to its default.
    return m_panel && dataSet == m_panel->recordDataSet();
}

bool TMain::recordAdd(data::DataSet* dataSet)
{
    // True lets the action's own handler run for a dataset that is not the panel's.
    if (!routesToPanel(dataSet))
        return true;
    if (!m_permissions.modulePermission(m_module, Operation::Add)) {
        Msg::error(denied);
        return false;
    }
    // Only a table panel is asked whether adding is allowed; other panels go straight to
    // addRecord.
    if (m_panel->isTablePanel() && !m_panel->mayAdd())
        return false;
    m_panel->addRecord();
    // m_panel is checked again because the panel may no longer be there once addRecord returns.
    if (m_panel)
        m_panel->updateCounters();
    // False: the command was handled here, so the action's default does not run.
    return false;
}

bool TMain::recordEdit(data::DataSet* dataSet)
{
    if (!routesToPanel(dataSet))
        return true;
    const qint64 id = m_panel->currentId();
    // With no current record (id 0 or less) edit turns into add, including add's own permission
    // check.
    if (id <= 0)
        return recordAdd(dataSet);
    // Changing a record needs the edit right of the module.
    if (!m_permissions.modulePermission(m_module, Operation::Edit)) {
        Msg::error(denied);
        return false;
    }
    if (!m_panel->mayEdit(id))
        return false;
    m_panel->editRecord(id);
    if (m_panel)
        m_panel->updateCounters();
    return false;
}

bool TMain::recordDelete(data::DataSet* dataSet)
{
    const bool routed = routesToPanel(dataSet);
    // The delete right is checked before routing, so every dataset needs it, unlike add and edit.
    if (!m_permissions.modulePermission(m_module, Operation::Delete)) {
        Msg::error(denied);
        return false;
    }
    // Only Yes returns true and lets the dataset's own delete go ahead; No and Cancel return
    // false.
    if (!routed || !m_panel->isTablePanel()) {
        // Any other panel or dataset: the dataset deletes through its own write protocol.
        return Msg::ask(DeleteOneText.arg(QString()), Msg::Yes | Msg::No | Msg::Cancel, Msg::Kind::Warning, Msg::No) ==
               Msg::Yes;
    }
    const qint64 id = m_panel->currentId();
    // A table panel without a current record deletes nothing.
    if (id <= 0)
        return false;
    const QList<qint64> selected = m_panel->selectedIds();
    // More than one selected row deletes the selection with a box per row; otherwise only the
    // current row is offered.
    if (selected.size() > 1)
        deleteSelected(selected);
    else
        deleteOne(id, m_panel->cardSummary());
    if (m_panel)
        m_panel->updateCounters();
    return false;
}

void TMain::deleteSelected(const QList<qint64>& ids)
{
    // A guarded pointer, so the loop and the commit stop if the panel is destroyed while a box is
    // open or a record is deleted.
    QPointer<TPanel> panel = m_panel;
    const int n = int(ids.size());
    bool yesToAll = false;
    QString failure;
    panel->beginDeleting();
    // Walks the ids from the last back to the first, which is why the box counts down.
    for (int i = n - 1; i >= 0 && panel; --i) {
        Msg::Button b = Msg::Yes;
        // After Yes to all no box is shown and each later id is taken as Yes.
        if (!yesToAll)
            b = Msg::ask(DeleteManyText.arg(i + 1).arg(n),
                         Msg::Yes | Msg::No | Msg::Cancel | Msg::YesToAll | Msg::NoToAll, Msg::Kind::Warning, Msg::No);
        // Cancel and No to all both stop at once; records already deleted stay deleted and are
        // committed below.
        if (b == Msg::Cancel || b == Msg::NoToAll)
            break;
        if (b == Msg::No)
            continue;
        if (b == Msg::YesToAll)
            yesToAll = true;
        // A row the panel refuses is skipped without ending the loop.
        if (!panel->mayDelete(ids.at(i)))
            continue;
        try {
            panel->deleteRecord(ids.at(i));
        } catch (const std::exception& e) {
            // The row stays in the grid; what was deleted before it is committed below.
            failure = errorText(e);
            break;
        }
    }
    if (!panel)
        return;
    // A failure while committing rolls back with finishDeleting(false), and its text replaces any
    // earlier failure.
    try {
        panel->finishDeleting(true);
    } catch (const std::exception& e) {
        panel->finishDeleting(false);
        failure = errorText(e);
    }
    if (!failure.isEmpty()) {
        ProgramLog::add(QStringLiteral("WYJĄTEK: ") + failure);
        Msg::error(failure);
    }
}

void TMain::deleteOne(qint64 id, const QString& summary)
{
    const Msg::Button b =
        Msg::ask(DeleteOneText.arg(summary), Msg::Yes | Msg::No | Msg::Cancel, Msg::Kind::Warning, Msg::No);
    // Nothing is begun unless the user answered Yes and the panel allows deleting this id.
    if (b != Msg::Yes || !m_panel->mayDelete(id))
        return;
    m_panel->beginDeleting();
    QString failure;
    // A throw from deleteRecord or from the commit both end in finishDeleting(false).
    try {
        m_panel->deleteRecord(id);
        m_panel->finishDeleting(true);
    } catch (const std::exception& e) {
        failure = errorText(e);
        m_panel->finishDeleting(false);
    }
    if (!failure.isEmpty()) {
        ProgramLog::add(QStringLiteral("WYJĄTEK: ") + failure);
        Msg::error(failure);
    }
}

bool TMain::recordRefresh(data::DataSet* dataSet)
{
    // A routed panel refreshes itself and suppresses the default refresh; the lookups are reset in
    // either case.
    bool perform = true;
    if (routesToPanel(dataSet)) {
        m_panel->refreshRecords();
        perform = false;
    }
    m_services.resetLookups();
    return perform;
}

} // namespace valdrin::shell
