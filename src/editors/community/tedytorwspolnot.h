#pragma once
#include "editors/common/tformtemplate.h"

namespace Ui {
class TEdytorWspolnotStrony;
}

namespace valdrin::controls {
class TDBAdvGrid;
}

namespace valdrin::editors {

// The community card (module 12, table DomyWspolnoty): a community as it lives in one religious
// house, with its address and contacts, its members and the person responsible for it.
class TEdytorWspolnot : public TFormTemplate {
    Q_OBJECT
public:
    static inline const QString NoHouseText =
        QStringLiteral("Nie podano Domu Zakonnego, do którego należy Wspólnota.\rProszę uzupełnić dane.");
    static inline const QString NoCommunityText = QStringLiteral("Nie podano nazwy Wspólnoty.\rProszę uzupełnić dane.");
    static inline const QString LayoutFile = QStringLiteral("siatkiWspolnoty.ini");
    static inline const QString LayoutSection = QStringLiteral("Osoby");

    explicit TEdytorWspolnot(const CardContext& context, QWidget* parent = nullptr);
    ~TEdytorWspolnot() override;

    Ui::TEdytorWspolnotStrony* pages() const { return ui; }
    controls::TDBAdvGrid* SiatkaOsoby() const;

    void ValidateRecord(bool& ok) override;
    void EnterNewRecord() override;
    void CheckDetailChanges() override {}

public slots:
    void BtnWskazDomClick();
    void BtnWstawAdresClick();
    void BtnOsobaOdpowiedzialnaClick();
    void BtnEmailClick();
    void BtnWWWClick();

protected:
    void showSequence() override;
    void hideSequence() override;

private:
    void showHouse();
    void reopenMembers();
    void updateMembersAccess();
    void setDefaultColumns();

    Ui::TEdytorWspolnotStrony* ui;
};

} // namespace valdrin::editors
