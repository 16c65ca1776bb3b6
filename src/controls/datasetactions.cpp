/*
 * Ten record actions run a dataset operation against the dataset behind the focused widget. When
 * that widget has none, they fall back to a process-wide callback. dataSetOf walks up from the
 * focused widget through registered resolvers, a "dataSet" property, child field links and
 * item-view model chains. execute re-checks allowed and then calls executeOn, which runs the
 * optional veto, the operation and the "after" callback. updateEnabled re-resolves the target,
 * reconnects to that dataset's signals through track and recomputes the enabled state, so enabling
 * follows the dataset's state and position.
 */
#include "controls/datasetactions.h"

#include "dataset/dataset.h"
#include "dataset/datasetmodel.h"
#include "dataset/fieldlink.h"

#include <QAbstractItemView>
#include <QAbstractProxyModel>
#include <QApplication>
#include <QList>
#include <QWidget>

namespace valdrin::controls {

namespace {

// Function-local statics shared by every action, created on first use. Resolvers are tried in the
// order they were added.
QList<std::function<data::DataSet*(QWidget*)>>& resolvers()
{
    static QList<std::function<data::DataSet*(QWidget*)>> r;
    return r;
}

std::function<data::DataSet*()>& fallback()
{
    static std::function<data::DataSet*()> f;
    return f;
}

// Every live action, added by the constructor and removed when the action is destroyed.
QList<TDataSetExtAction*>& allActions()
{
    static QList<TDataSetExtAction*> a;
    return a;
}

data::DataSet* fromProperty(const QObject* o)
{
    if (!o)
        return nullptr;
    // The property must hold a QObject pointer that is a DataSet. Anything else yields null.
    const QVariant v = o->property("dataSet");
    return v.isValid() ? qobject_cast<data::DataSet*>(v.value<QObject*>()) : nullptr;
}

} // namespace

TDataSetExtAction::TDataSetExtAction(DataSetOperation op, QObject* parent)
    : QAction(parent)
    , m_op(op)
{
    allActions().append(this);
    connect(this, &QAction::triggered, this, [this] { execute(); });
    connect(this, &QObject::destroyed, [this] { allActions().removeAll(this); });
    // Starts disabled until updateEnabled finds a target that allows the operation.
    setEnabled(false);
}

data::DataSet* TDataSetExtAction::dataSetOf(QWidget* widget)
{
    // At each level the order is: resolvers, the property, direct-child field links, then the
    // view's model chain.
    for (QWidget* w = widget; w; w = w->parentWidget()) {
        for (const auto& r : resolvers())
            if (data::DataSet* ds = r(w))
                return ds;
        if (data::DataSet* ds = fromProperty(w))
            return ds;
        // A control bound through a field link owns the link.
        for (const data::FieldLink* link : w->findChildren<data::FieldLink*>(Qt::FindDirectChildrenOnly))
            if (link->dataSet())
                return link->dataSet();
        if (auto* view = qobject_cast<QAbstractItemView*>(w)) {
            const QAbstractItemModel* m = view->model();
            // Unwraps proxies: for a sort proxy over a DataSetModel, the second pass finds the
            // dataset.
            while (m) {
                if (auto* dm = qobject_cast<const data::DataSetModel*>(m))
                    return dm->dataSet();
                if (data::DataSet* ds = fromProperty(m))
                    return ds;
                auto* proxy = qobject_cast<const QAbstractProxyModel*>(m);
                m = proxy ? proxy->sourceModel() : nullptr;
            }
        }
        // Stops at the window, so a dialog's control never picks up a dataset from the window
        // behind it.
        if (w->isWindow())
            break;
    }
    return nullptr;
}

void TDataSetExtAction::addResolver(std::function<data::DataSet*(QWidget*)> resolver)
{
    resolvers().append(std::move(resolver));
}

void TDataSetExtAction::setFallback(std::function<data::DataSet*()> f)
{
    fallback() = std::move(f);
}

data::DataSet* TDataSetExtAction::target() const
{
    // With no focus widget, dataSetOf returns null and the fallback, when set, decides.
    if (data::DataSet* ds = dataSetOf(QApplication::focusWidget()))
        return ds;
    return fallback() ? fallback()() : nullptr;
}

bool TDataSetExtAction::allowed(DataSetOperation op, const data::DataSet* ds)
{
    // A missing or inactive dataset disables every operation.
    if (!ds || !ds->isActive())
        return false;
    switch (op) {
    case DataSetOperation::First:
    // First and Prior share the bof test, and Next and Last share the eof test.
    case DataSetOperation::Prior: return !ds->bof();
    case DataSetOperation::Next:
    case DataSetOperation::Last: return !ds->eof();
    case DataSetOperation::Insert: return ds->canModify();
    case DataSetOperation::Delete: return ds->canModify() && !ds->isEmpty();
    case DataSetOperation::Edit: return ds->canModify() && !ds->isEditing();
    case DataSetOperation::Post:
    case DataSetOperation::Cancel: return ds->isEditing();
    case DataSetOperation::Refresh: return true;
    }
    return false;
}

bool TDataSetExtAction::execute()
{
    data::DataSet* ds = target();
    // Re-checked at run time because the enabled state may lag behind the dataset.
    if (!ds || !allowed(m_op, ds))
        return false;
    return executeOn(ds);
}

bool TDataSetExtAction::executeOn(data::DataSet* ds)
{
    bool perform = true;
    // The veto sees the dataset first. A cleared perform skips both the operation and m_after.
    if (m_before)
        m_before(ds, perform);
    if (!perform)
        return false;
    switch (m_op) {
    case DataSetOperation::First: ds->first(); break;
    case DataSetOperation::Prior: ds->prior(); break;
    case DataSetOperation::Next: ds->next(); break;
    case DataSetOperation::Last: ds->last(); break;
    case DataSetOperation::Insert: ds->insert(); break;
    case DataSetOperation::Delete: ds->deleteRecord(); break;
    case DataSetOperation::Edit: ds->edit(); break;
    case DataSetOperation::Post: ds->post(); break;
    case DataSetOperation::Cancel: ds->cancel(); break;
    case DataSetOperation::Refresh: ds->refresh(); break;
    }
    if (m_after)
        m_after(ds);
    // The operation changes state or position, so enabling is recomputed at once.
    updateEnabled();
    return true;
}

void TDataSetExtAction::track(data::DataSet* ds)
{
    // The same dataset keeps its connections. m_tracked is a QPointer, so it becomes null once
    // that dataset is gone.
    if (m_tracked == ds)
        return;
    // Old connections are dropped first, so only one dataset drives this action.
    for (auto* c : {&m_stateConn, &m_moveConn, &m_rowsConn, &m_resetConn})
        disconnect(*c);
    m_tracked = ds;
    if (!ds)
        return;
    auto again = [this] { updateEnabled(); };
    m_stateConn = connect(ds, &data::DataSet::stateChanged, this, again);
    m_moveConn = connect(ds, &data::DataSet::currentChanged, this, again);
    m_rowsConn = connect(ds, &data::DataSet::rowsRemoved, this, again);
    m_resetConn = connect(ds, &data::DataSet::resetDone, this, again);
}

void TDataSetExtAction::updateEnabled()
{
    data::DataSet* ds = target();
    track(ds);
    // Recomputes the enabled state even when the target is null, which disables the action.
    setEnabled(allowed(m_op, ds));
}

} // namespace valdrin::controls
