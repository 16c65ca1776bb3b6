#pragma once
#include <QIcon>
#include <QList>
#include <QString>
#include <QWidget>

class QAbstractItemView;

namespace valdrin::data {
class DataSet;
}
namespace valdrin::browse {
class ModuleEditor;
}

namespace valdrin::shell {

// A form shown in the main window's central area: the start panel, a module's table panel,
// the administration tools, the lists. The main window calls these hooks while loading and
// unloading it and routes the record commands to it.
class TPanel : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;

    // Lifecycle ----------------------------------------------------------------------------------
    // May the panel be unloaded? `sender` is the application when the window asks.
    virtual bool FormCloseQuery(QObject* sender)
    {
        Q_UNUSED(sender);
        return true;
    }
    virtual void FormShow() {}
    virtual void FormHide() {}
    virtual void FormClose() {}

    // Title bar and help ---------------------------------------------------------------------------
    virtual QString caption() const { return windowTitle(); }
    void setCaption(const QString& c) { setWindowTitle(c); }
    virtual QIcon icon() const { return windowIcon(); } // null: the title bar shows a standard icon
    virtual QString helpKeyword() const { return m_helpKeyword; }
    void setHelpKeyword(const QString& k) { m_helpKeyword = k; }
    virtual bool isStartPanel() const { return false; }

    // Table panels -------------------------------------------------------------------------------
    // The browse grid; a panel with a grid is a table panel.
    virtual QAbstractItemView* grid() const { return nullptr; }
    bool isTablePanel() const { return grid() != nullptr; }
    // The dataset whose record commands are routed here (the grid's dataset); others are left alone.
    virtual data::DataSet* recordDataSet() const { return nullptr; }
    // The module's record card the panel keeps (created once and reused); nullptr without one.
    virtual browse::ModuleEditor* moduleEditor() const { return nullptr; }
    // Layout file of the grid (program directory + table + ".grid", or the module's own name).
    void setGridLayoutFile(const QString& f) { m_gridFile = f; }
    QString gridLayoutFile() const { return m_gridFile; }

    // Record commands ------------------------------------------------------------------------------
    // The main window checks the permissions and asks the questions; the panel does the work through
    // the data module.
    virtual qint64 currentId() const { return 0; }
    // Moves the grid to the record's row; false when the grid has no such row.
    virtual bool locateRecord(qint64 id)
    {
        Q_UNUSED(id);
        return false;
    }
    // Rows selected in the grid, in grid order; empty when no multiple selection is made.
    virtual QList<qint64> selectedIds() const { return {}; }
    // "title: value" of every visible grid column of the current row, each line ended by a line break.
    virtual QString cardSummary() const { return {}; }

    // Consent of the panel (a panel may refuse, e.g. while it is loading).
    virtual bool mayAdd() { return true; }
    virtual bool mayEdit(qint64 id)
    {
        Q_UNUSED(id);
        return true;
    }
    virtual bool mayDelete(qint64 id)
    {
        Q_UNUSED(id);
        return true;
    }

    // Adds a record through the module's editor (modal); false when nothing was added.
    virtual bool addRecord() { return false; }
    // Edits the record through the module's editor (modal); refreshes the row afterwards.
    virtual bool editRecord(qint64 id)
    {
        Q_UNUSED(id);
        return false;
    }
    // Deleting: begin, then deleteRecord for each confirmed row, then finishDeleting once.
    // deleteRecord removes the row from the database inside the open transaction and only when that
    // succeeded takes it out of the grid and the selection; on failure it throws (std::exception with
    // a Polish message) and the row stays shown. finishDeleting(true) commits what was deleted,
    // finishDeleting(false) rolls it back and must bring the grid back in line with the database.
    virtual void beginDeleting() {}
    virtual void deleteRecord(qint64 id) { Q_UNUSED(id); }
    virtual void finishDeleting(bool commit) { Q_UNUSED(commit); }
    // Reopens the main query (a table panel) or rereads the panel's data.
    virtual void refreshRecords() {}
    // Counters and status after a record command.
    virtual void updateCounters() {}

    // Background loading of the grid: true while rows are still coming; loadingFinished() is
    // emitted when the last one has arrived.
    virtual bool isLoading() const { return false; }

signals:
    void loadingFinished();

private:
    QString m_helpKeyword;
    QString m_gridFile;
};

} // namespace valdrin::shell
