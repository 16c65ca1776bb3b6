#pragma once
#include "editors/common/tformtemplate.h"

namespace Ui {
class TEdytorPojazdowStrony;
}

namespace valdrin::controls {
class TDBAdvGrid;
}

namespace valdrin::editors {

// The vehicle card (table Pojazdy), opened from the house card on one vehicle of the house, with
// the vehicle's insurances. It only posts: the house card keeps or undoes everything.
class TEdytorPojazdow : public TFormTemplate {
    Q_OBJECT
public:
    static inline const QString LayoutFile = QStringLiteral("SiatkiPojazdy.ini");

    explicit TEdytorPojazdow(const CardContext& context, QWidget* parent = nullptr);
    ~TEdytorPojazdow() override;

    Ui::TEdytorPojazdowStrony* pages() const { return ui; }
    controls::TDBAdvGrid* SiatkaUbezpieczenia() const;
    // Insurance rows were added, changed or deleted while the card was open (kept even when the
    // vehicle card itself is cancelled: the house card decides).
    bool rowsWritten() const { return m_rowsWritten; }

    void EnterNewRecord() override;

public slots:
    void BtnWskazClick();
    void BtnDodajUbezpClick();
    void BtnEdytujUbezpClick();
    void BtnUsunUbezpClick();

protected:
    void showSequence() override;
    void hideSequence() override;

private:
    qint64 vehicleId() const;
    void reopenInsurances(qint64 locateId = 0);
    void showHouse();
    void updateAccess();

    Ui::TEdytorPojazdowStrony* ui;
    bool m_rowsWritten = false;
};

} // namespace valdrin::editors
