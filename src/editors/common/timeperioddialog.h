#pragma once
#include "editors/common/filtercondition.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QDateEdit;

namespace valdrin::data {
class TDane;
}

namespace valdrin::editors {

// The date-and-user bounds of the filter mode: created after/before, modified after/before, and
// who created or last modified the cards.
class TTimePeriodDialog : public QDialog {
    Q_OBJECT
public:
    explicit TTimePeriodDialog(data::TDane* dane, QWidget* parent = nullptr);

    void setFilter(const TimePeriodFilter& filter);
    TimePeriodFilter filter() const;

private:
    struct Bound {
        QCheckBox* check;
        QDateEdit* date;
    };
    Bound m_bounds[4];
    QComboBox* m_creator;
    QComboBox* m_modifier;
};

} // namespace valdrin::editors
