#pragma once
#include "browse/ttabelaglowna.h"

#include <QList>

class QToolButton;

namespace valdrin::browse {

// Persons: views by state (current, archived, deceased), the house selector `Domy`, the column
// picker `MenuKolumn` and the ID-card button.
class TTabelaOsob : public TTabelaGlowna {
    Q_OBJECT
public:
    explicit TTabelaOsob(QWidget* parent = nullptr);

    QString ViewCondition() override;
    data::SqlCondition FilterCondition() override;
    void FormShow() override;

    QComboBox* Domy() const { return m_domy; }
    QMenu* MenuKolumn() const { return m_menuKolumn; }
    QToolButton* BtnColumns() const { return m_btnColumns; }
    QToolButton* KreatorLegitymacjiBtn() const { return m_btnCards; }

    // Reads the houses again; the selector returns to its empty entry without re-running the view.
    void loadHouses();
    // The condition of the selected house ("" for all houses). Houses are matched by their Ids,
    // so no name ever becomes part of the statement.
    QString houseCondition() const;

public slots:
    void DomyChange();
    void KreatorLegitymacjiBtnClick();

protected:
    void afterDoubleClickEdit() override;
    void afterFiltering() override;

private:
    QComboBox* m_domy;
    QMenu* m_menuKolumn;
    QToolButton* m_btnColumns;
    QToolButton* m_btnCards;
};

} // namespace valdrin::browse
