#pragma once
#include "editors/common/tformtemplate.h"

namespace Ui {
class TEdytorRodzinyStrony;
}

namespace valdrin::editors {

// The family card (module 14, table Rodziny): a relative of a member, optionally linked to the
// member's person record. Also the row card of the family list on the person card, which then
// makes the person's family list its master.
class TEdytorRodziny : public TFormTemplate {
    Q_OBJECT
public:
    explicit TEdytorRodziny(const CardContext& context, QWidget* parent = nullptr);
    ~TEdytorRodziny() override;

    Ui::TEdytorRodzinyStrony* pages() const { return ui; }

    void ValidateRecord(bool& ok) override;
    void EnterNewRecord() override;

    // Links the relative to a person (the pick dialog's choice); the box shows `name`.
    void linkPerson(qint64 id, const QString& name);
    // Removes the link (IndOsoba := -1).
    void unlinkPerson();

public slots:
    void BtnWstawOsobeClick();
    void BtnUsunOsobeClick();
    void BtnEmailClick();
    void BtnWWWClick();

private:
    void showPerson();

    Ui::TEdytorRodzinyStrony* ui;
};

} // namespace valdrin::editors
