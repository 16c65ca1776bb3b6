/*
 * A dialog that asks whether a new letter starts a thread or answers a letter already in the
 * register. The "reply" radio pair switches between the answer group and the "who starts" group.
 * The answer is chosen through the register picker, and setAnswered then loads that letter into
 * the read-only boxes with one query. The chosen id is kept only after a successful load, and
 * "Next" just accepts, leaving the caller to read isReply, type, starter and answeredId.
 */
#include "chancery/tkreatorkoresp.h"
#include "ui_tkreatorkoresp.h"

#include "browse/tlocate.h"
#include "fb/statement.h"
#include "platform/errortext.h"
#include "platform/messages.h"
#include "platform/programlog.h"
#include "register/tdane.h"

namespace valdrin::chancery {

TKreatorKoresp::TKreatorKoresp(data::TDane* dane, QWidget* parent)
    : QDialog(parent)
    , ui(new Ui::TKreatorKoresp)
    , m_dane(dane)
{
    ui->setupUi(this);
    setObjectName(QStringLiteral("TKreatorKoresp"));
    setWindowTitle(Caption);
    setFixedSize(size());
    // Both buttons of the pair are connected, so the groups follow whichever of them toggles.
    // updateVisibility only reads isReply.
    connect(ui->RbNowyWatek, &QAbstractButton::toggled, this, &TKreatorKoresp::updateVisibility);
    connect(ui->RbOdpowiedz, &QAbstractButton::toggled, this, &TKreatorKoresp::updateVisibility);
    // clicked is emitted only for user clicks, not for setChecked, so setType never fires
    // typeChosen.
    connect(ui->RbPrzychodzaca, &QAbstractButton::clicked, this, [this] { emit typeChosen(0); });
    connect(ui->RbWychodzaca, &QAbstractButton::clicked, this, [this] { emit typeChosen(1); });
    connect(ui->BtnWybierzKoresp, &QAbstractButton::clicked, this, &TKreatorKoresp::BtnWybierzKorespClick);
    connect(ui->BtnDalej, &QAbstractButton::clicked, this, &TKreatorKoresp::BtnDalejClick);
    // Brings the groups in line with the radio state set up in the form, since no toggle has fired
    // yet.
    updateVisibility();
}

TKreatorKoresp::~TKreatorKoresp()
{
    delete ui;
}

bool TKreatorKoresp::isReply() const
{
    return ui->RbOdpowiedz->isChecked();
}

void TKreatorKoresp::setReply(bool reply)
{
    (reply ? ui->RbOdpowiedz : ui->RbNowyWatek)->setChecked(true);
}

int TKreatorKoresp::type() const
{
    return ui->RbWychodzaca->isChecked() ? 1 : 0;
}

void TKreatorKoresp::setType(int type)
{
    (type == 1 ? ui->RbWychodzaca : ui->RbPrzychodzaca)->setChecked(true);
}

int TKreatorKoresp::starter() const
{
    return ui->RbPetent->isChecked() ? 1 : 0;
}

void TKreatorKoresp::setStarter(int starter)
{
    (starter == 1 ? ui->RbPetent : ui->RbKuria)->setChecked(true);
}

void TKreatorKoresp::updateVisibility()
{
    const bool reply = isReply();
    ui->GrpOdpowiedz->setVisible(reply);
    ui->GrpKtoRozpoczyna->setVisible(!reply);
}

bool TKreatorKoresp::setAnswered(qint64 id)
{
    // Clears everything first, so a failed or empty lookup leaves blank boxes and answeredId() at
    // 0.
    m_answered = 0;
    for (QLineEdit* e : {ui->OdpowiedzNa, ui->AdresatNadawca, ui->TematSprawy, ui->NrSprawy, ui->NrAktu, ui->Metryka})
        e->clear();
    if (id <= 0 || !m_dane)
        return false;
    // The six columns match, in order, the six boxes filled below. Coalesce keeps a null part from
    // turning the whole concatenation into null: a row with no NrWatku gives "Rok//LpWatku" in
    // Metryka.
    const QString sql = QStringLiteral(
        "SELECT Coalesce(K.Oznaczenie, '') || ' (' || Coalesce(K.LpWatku, 0) || ')', K.AdresatNadawca, K.TematSprawy, "
        "K.NrSprawy, K.NrAktu, Coalesce(K.Rok, '') || '/' || Coalesce(K.NrWatku, '') || '/' || Coalesce(K.LpWatku, '') "
        "FROM KsiazkaKancelaryjna2 K WHERE K.Id = ?");
    try {
        ProgramLog::add(sql + QStringLiteral(" [%1]").arg(id));
        fb::Statement st(m_dane->database(), m_dane->transaction(), sql);
        st.setParam(0, id);
        st.open();
        if (!st.fetch())
            return false;
        int i = 0;
        for (QLineEdit* e :
             {ui->OdpowiedzNa, ui->AdresatNadawca, ui->TematSprawy, ui->NrSprawy, ui->NrAktu, ui->Metryka})
            e->setText(st.value(i++).toString().trimmed());
    } catch (const std::exception& e) {
        ProgramLog::add(errorText(e));
        Msg::error(errorText(e));
        return false;
    }
    // The id is stored only after every box was filled.
    m_answered = id;
    return true;
}

void TKreatorKoresp::BtnWybierzKorespClick()
{
    browse::TLocate pick(this);
    pick.setDane(m_dane);
    pick.setKind(browse::TLocate::ChanceryBook);
    pick.setLayoutFile(PickLayout);
    pick.setWindowTitle(PickTitle);
    // Opens the picker on the letter chosen so far, or with none when it is 0.
    pick.setPreselectedId(m_answered);
    // Cancelling, or a non-positive id, keeps the previous choice and boxes untouched.
    if (pick.exec() != QDialog::Accepted || pick.resultId() <= 0)
        return;
    setAnswered(pick.resultId());
}

void TKreatorKoresp::BtnDalejClick()
{
    accept();
}

} // namespace valdrin::chancery
