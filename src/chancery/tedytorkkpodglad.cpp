/*
 * A fixed-size modal dialog that shows one letter of KsiazkaKancelaryjna2 read-only. The lookup
 * names of the letter's signature, case kind and status are joined in. preview first checks the
 * link, then builds the dialog on the stack and calls load, which fills every box from a single
 * row. Only then does it run the dialog. A missing row and a link below 1 both show the same
 * NoLinkText message. Errors thrown by the query are shown and the dialog stays closed.
 */
#include "chancery/tedytorkkpodglad.h"
#include "ui_tedytorkkpodglad.h"

#include "dataset/partialdate.h"
#include "fb/statement.h"
#include "platform/errortext.h"
#include "platform/messages.h"
#include "platform/programlog.h"
#include "register/chancerybook.h"
#include "register/tdane.h"

#include <QDate>

namespace valdrin::chancery {

TEdytorKKPodglad::TEdytorKKPodglad(data::TDane* dane, QWidget* parent)
    : QDialog(parent)
    , ui(new Ui::TEdytorKKPodglad)
    , m_dane(dane)
{
    ui->setupUi(this);
    setObjectName(QStringLiteral("TEdytorKKPodglad"));
    setWindowTitle(Caption);
    // Fixes the dialog at the size the form set up.
    setFixedSize(size());
    QFont bold = ui->LblBaner->font();
    bold.setBold(true);
    ui->LblBaner->setFont(bold);
    connect(ui->BtnOK, &QAbstractButton::clicked, this, &QDialog::accept);
}

TEdytorKKPodglad::~TEdytorKKPodglad()
{
    delete ui;
}

bool TEdytorKKPodglad::load(qint64 id)
{
    // A missing data module or an Id of 0 or below gives false without any query.
    if (!m_dane || id <= 0)
        return false;
    // The LEFT joins keep the letter even when its signature, kind or status is not set.
    // IndKtoZapoczatkowal 0 reads as 'kuria' and any other value as 'petent'.
    const QString sql = QStringLiteral(
        "SELECT K.*, S.Nazwa as Sygnatura, R.Nazwa As RodzajSpr, SR.Nazwa As Status, CASE WHEN K.IndKtoZapoczatkowal = 0 "
        "THEN 'kuria' ELSE 'petent' END AS KtoPierwszy FROM KsiazkaKancelaryjna2 K LEFT OUTER JOIN Sygnatury S On (S.Id = "
        "K.IndSygnatura) LEFT OUTER JOIN RodzajSprawy R ON (R.Id = K.IndRodzajSprawy) LEFT OUTER JOIN StatusRozwiazania SR "
        "ON (SR.Id = K.IndStatusRozwiazania) WHERE K.Id = ?");
    ProgramLog::add(sql + QStringLiteral(" [%1]").arg(id));
    fb::Statement st(m_dane->database(), m_dane->transaction(), sql);
    st.setParam(0, id);
    st.open();
    // An exception from open or fetch is not caught here but passed to the caller. preview catches
    // it.
    if (!st.fetch())
        return false;
    // Texts are trimmed. A date that is null or invalid shows as empty, and a valid one as
    // dd-MM-yyyy.
    auto text = [&](const char* name) { return st.value(QString::fromLatin1(name)).toString().trimmed(); };
    auto date = [&](const char* name) {
        const QDate d = st.value(QString::fromLatin1(name)).toDate();
        return d.isValid() ? d.toString(QStringLiteral("dd-MM-yyyy")) : QString();
    };
    ui->Metryka->setText(data::chancery::metric(st.value(QStringLiteral("Rok")), st.value(QStringLiteral("NrWatku")),
                                                st.value(QStringLiteral("LpWatku"))));
    ui->Oznaczenie->setText(text("Oznaczenie"));
    ui->Sygnatura->setText(text("Sygnatura"));
    ui->KtoPierwszy->setText(text("KtoPierwszy"));
    // Ticked when the letter is the first one of its thread, that is, when its Id equals
    // IndPierwsza.
    ui->PierwszaWWatku->setChecked(st.value(QStringLiteral("Id")).toLongLong() ==
                                   st.value(QStringLiteral("IndPierwsza")).toLongLong());
    ui->JestOdpowiedzia->setChecked(text("Odpowiedz") == QLatin1String("T"));
    ui->AdresatNadawca->setText(text("AdresatNadawca"));
    // The separator is written even when one of the two address lines is empty.
    ui->Adres->setText(text("Adres1") + QStringLiteral(";  ") + text("Adres2"));
    ui->DataWystawienia->setText(date("DataWystawienia"));
    ui->Data->setText(date("Data"));
    ui->NrSprawy->setText(text("NrSprawy"));
    ui->NrAktu->setText(text("NrAktu"));
    ui->SkierowaneDo->setText(text("SkierowaneDo"));
    // The required date is a partial date "yyyymmdd"; unknown parts stay blank.
    const QString term = text("WymaganyTermin");
    // From an 8-character value, characters 7–8, 5–6 and 1–4 are joined with dashes. A value of
    // any other length is shown as stored.
    ui->WymaganyTermin->setText(
        term.size() == 8 ? term.mid(6, 2) + QLatin1Char('-') + term.mid(4, 2) + QLatin1Char('-') + term.left(4) : term);
    ui->RodzajSpr->setText(text("RodzajSpr"));
    ui->Temat->setText(text("TematSprawy"));
    ui->Status->setText(text("Status"));
    ui->Zakonczona->setChecked(text("Zakonczona") == QLatin1String("T"));
    ui->Osoba1->setText(text("Osoba1"));
    ui->Osoba2->setText(text("Osoba2"));
    ui->TrescSkr->setText(text("TrescSkr"));
    // The letter's content is not trimmed, so its layout is kept.
    ui->Tresc->setPlainText(st.value(QStringLiteral("TrescKorespondencji")).toString());
    return true;
}

void TEdytorKKPodglad::preview(data::TDane* dane, qint64 id, QWidget* parent)
{
    // No dialog is built when there is no link.
    if (id < 1) {
        Msg::information(NoLinkText);
        return;
    }
    // A local dialog, destroyed when preview returns.
    TEdytorKKPodglad form(dane, parent);
    try {
        if (!form.load(id)) {
            Msg::information(NoLinkText);
            return;
        }
    } catch (const std::exception& e) {
        // A query error is shown as an error, and the dialog is not opened.
        Msg::error(errorText(e));
        return;
    }
    form.exec();
}

} // namespace valdrin::chancery
