#pragma once
#include <QAction>
#include <QPointer>

#include <functional>

class QWidget;

namespace valdrin::data {
class DataSet;
}

namespace valdrin::controls {

enum class DataSetOperation { First, Prior, Next, Last, Insert, Delete, Edit, Post, Cancel, Refresh };

// A record command over the dataset of the focused data-aware control (a grid over a dataset model,
// or a control bound through a field link), which the program may veto before it runs and hear about
// after it ran.
class TDataSetExtAction : public QAction {
    Q_OBJECT
public:
    // Called before the operation; clearing `perform` skips it and the "after" event.
    using PerformEvent = std::function<void(data::DataSet* dataSet, bool& perform)>;
    using AfterEvent = std::function<void(data::DataSet* dataSet)>;

    TDataSetExtAction(DataSetOperation op, QObject* parent = nullptr);

    DataSetOperation operation() const { return m_op; }
    void setBefore(PerformEvent e) { m_before = std::move(e); }
    void setAfter(AfterEvent e) { m_after = std::move(e); }

    // The dataset the action works on: that of the focused control, else the fallback's.
    data::DataSet* target() const;
    // Whether the operation is allowed on `dataSet` (standard enabling of the framework's dataset actions).
    static bool allowed(DataSetOperation op, const data::DataSet* dataSet);
    // Runs against the current target; false when there was none, it was vetoed or not allowed.
    bool execute();
    // Runs against a given dataset (tests, callers that know their dataset).
    bool executeOn(data::DataSet* dataSet);

    // Re-evaluates enabled for every action (focus moved, dataset state changed).
    void updateEnabled();

    // The dataset of a widget: item views over a dataset model (through proxy models), controls that own
    // a field link, widgets carrying a "dataSet" property, or their parents. Extra resolvers may be added.
    static data::DataSet* dataSetOf(QWidget* widget);
    static void addResolver(std::function<data::DataSet*(QWidget*)> resolver);
    // Where to go when the focused control has no dataset (the main window's current panel).
    static void setFallback(std::function<data::DataSet*()> fallback);

private:
    void track(data::DataSet* dataSet);
    DataSetOperation m_op;
    PerformEvent m_before;
    AfterEvent m_after;
    QPointer<QObject> m_tracked;
    QMetaObject::Connection m_stateConn, m_moveConn, m_rowsConn, m_resetConn;
};

// The ten actions, named as the main window knows them.
#define VALDRIN_DATASET_ACTION(Name, Op)                                                                               \
    class Name : public TDataSetExtAction {                                                                            \
    public:                                                                                                            \
        explicit Name(QObject* parent = nullptr)                                                                       \
            : TDataSetExtAction(DataSetOperation::Op, parent)                                                          \
        {                                                                                                              \
        }                                                                                                              \
    };
VALDRIN_DATASET_ACTION(TDataSetExtFirst, First)
VALDRIN_DATASET_ACTION(TDataSetExtPrior, Prior)
VALDRIN_DATASET_ACTION(TDataSetExtNext, Next)
VALDRIN_DATASET_ACTION(TDataSetExtLast, Last)
VALDRIN_DATASET_ACTION(TDataSetExtInsert, Insert)
VALDRIN_DATASET_ACTION(TDataSetExtDelete, Delete)
VALDRIN_DATASET_ACTION(TDataSetExtEdit, Edit)
VALDRIN_DATASET_ACTION(TDataSetExtPost, Post)
VALDRIN_DATASET_ACTION(TDataSetExtCancel, Cancel)
VALDRIN_DATASET_ACTION(TDataSetExtRefresh, Refresh)
#undef VALDRIN_DATASET_ACTION

} // namespace valdrin::controls
