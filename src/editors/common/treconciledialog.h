#pragma once
#include "dataset/dataset.h"

#include <QDialog>

class QButtonGroup;
class QTableWidget;

namespace valdrin::editors {

// The choice offered when a change could not be written: skip it (the card stays open with the
// user's values), cancel it (the values before the change come back), correct the values and
// try again, or stop. Shows the error, the kind of change and the changed row, old and new values.
class TReconcileDialog : public QDialog {
    Q_OBJECT
public:
    static inline const QString Caption = QStringLiteral("Błąd zapisu danych");

    TReconcileDialog(data::DataSet& dataSet, data::Change& change, const QString& error, QWidget* parent = nullptr);

    // The chosen action; with Correct, `change.newValues` holds the corrected values.
    data::ReconcileAction action() const;
    QTableWidget* Siatka() const { return m_grid; }
    void choose(data::ReconcileAction action);

    // The dialog as the data module's reconcile handler (modal, parented to the active window).
    static data::ReconcileAction ask(data::DataSet& dataSet, data::Change& change, const QString& error);

    void accept() override;

private:
    data::DataSet& m_ds;
    data::Change& m_change;
    QTableWidget* m_grid;
    QButtonGroup* m_choices;
};

} // namespace valdrin::editors
