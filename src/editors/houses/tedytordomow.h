#pragma once
#include "editors/common/tformtemplate.h"

namespace Ui {
class TEdytorDomowStrony;
}

namespace valdrin::controls {
class TDBAdvGrid;
}

namespace valdrin::editors {

// The house card (module 11, table DomyZakonne): the house's own data, its residents (open a
// person's card, name the superior), its communities, insurances, land and building ownership and
// vehicles. Rows written through its lists go into the card's transaction: OK keeps them with the
// house, "Anuluj" undoes them.
class TEdytorDomow : public TFormTemplate {
    Q_OBJECT
public:
    static inline const QString LayoutFile = QStringLiteral("siatkiDomy.ini");
    static inline const QColor CurrentColour = QColor(255, 249, 204);
    static inline const QColor SuperiorColour = QColor(255, 242, 191);
    static inline const QString VehicleInsurancesText =
        QStringLiteral("Razem z pojazdem zostaną usunięte jego ubezpieczenia (%1):");

    explicit TEdytorDomow(const CardContext& context, QWidget* parent = nullptr);
    ~TEdytorDomow() override;

    Ui::TEdytorDomowStrony* pages() const { return ui; }
    QList<controls::TDBAdvGrid*> lists() const;
    qint64 houseId() const;

    void ValidateRecord(bool& ok) override;
    void CheckDetailChanges() override;
    void EnterNewRecord() override;

public slots:
    void BtnEdytujOsobeClick();
    void BtnPrzelozonyClick();
    void BtnDodajUbezpClick();
    void BtnEdytujUbezpClick();
    void BtnUsunUbezpClick();
    void BtnDodajGruntClick() { addOwnership(0); }
    void BtnEdytujGruntClick() { editOwnership(0); }
    void BtnUsunGruntClick() { deleteOwnership(0); }
    void BtnDodajBudynekClick() { addOwnership(1); }
    void BtnEdytujBudynekClick() { editOwnership(1); }
    void BtnUsunBudynekClick() { deleteOwnership(1); }
    void BtnDodajPojazdClick();
    void BtnEdytujPojazdClick();
    void BtnUsunPojazdClick();
    void BtnEmailClick();
    void BtnWWWClick();

protected:
    void showSequence() override;
    void hideSequence() override;

private:
    void setDefaultColumns();
    void reopenLists();
    void reopen(controls::TDBAdvGrid* grid, qint64 locateId = 0);
    void updateListAccess();
    bool listsUsable() const;
    void addOwnership(int dotyczy);
    void editOwnership(int dotyczy);
    void deleteOwnership(int dotyczy);
    void openVehicle(qint64 id);
    controls::TDBAdvGrid* ownershipGrid(int dotyczy) const;

    Ui::TEdytorDomowStrony* ui;
};

} // namespace valdrin::editors
