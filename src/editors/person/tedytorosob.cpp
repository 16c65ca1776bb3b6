/*
 * The person card (module 13) spreads one person row over 27 pages, grouped by a toolbar into five
 * groups that permissions and the dual-citizenship box can narrow further. showSequence prepares
 * the house lists, captions, permissions and grid layouts. EnterNewRecord runs for each record: it
 * reopens the 17 history lists of a saved person, shows the house and its communities, and reruns
 * the checkbox and marker rules. Leaving a watched control queues its field rule. Before saving,
 * deriveValues fills the composed text columns and ValidateRecord checks date order and asks about
 * NIP-3. History rows are written through row cards or direct SQL in the card's transaction and
 * reported through noteWrite or setDetailChanged. m_house and m_community hold the house and
 * community the record was entered with, and house transfers are compared against them.
 */
#include "editors/person/tedytorosob.h"
#include "ui_tedytorosob.h"

#include "access/permissions.h"
#include "browse/tlocate.h"
#include "controls/dbcontrols.h"
#include "controls/tdbadvgrid.h"
#include "controls/tdbcomboposition.h"
#include "controls/tesseldbdateedit.h"
#include "dataset/dataset.h"
#include "dataset/partialdate.h"
#include "editors/family/tedytorrodziny.h"
#include "editors/person/thistoriadomow.h"
#include "editors/subrecords/subrecords.h"
#include "fb/statement.h"
#include "platform/clock.h"
#include "platform/errortext.h"
#include "platform/inifile.h"
#include "platform/messages.h"
#include "platform/programlog.h"
#include "register/lookupservice.h"
#include "register/tdane.h"
#include "settings/appsettings.h"
#include "shell/panel.h"
#include "shell/tmain.h"

#include <limits>
#include <optional>

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFocusEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>

namespace valdrin::editors {

using data::DataSet;
using data::DataSetState;
using data::Field;
using data::Flag;

namespace {

// Shorthand that turns a UTF-8 literal into a QString.
QString s(const char* text)
{
    return QString::fromUtf8(text);
}

// Index 0 is empty, so each index equals its month number (1 to 12) and 0 means no month. The
// combo box is filled from this list, and ImieninyMiesiacExit maps the shown text back through it.
const QStringList& nameDayMonths()
{
    static const QStringList months{QString(),         s("stycznia"),  s("lutego"), s("marca"),    s("kwietnia"),
                                    s("maja"),         s("czerwca"),   s("lipca"),  s("sierpnia"), s("września"),
                                    s("października"), s("listopada"), s("grudnia")};
    return months;
}

// Dates that must not precede another: each earlier column with the columns it must not follow.
const QList<QPair<QString, QStringList>>& datePairs()
{
    // Built once, on first use, by an immediately invoked lambda. Each pair means that no date in
    // the list may come before the first date.
    static const QList<QPair<QString, QStringList>> pairs = [] {
        // The start and end dates of candidature, postulancy and novitiate, in the order those
        // stages follow each other.
        const QStringList six{s("KandydaturaDataOd"), s("KandydaturaDataDo"), s("PostulatDataOd"),
                              s("PostulatDataDo"),    s("NowicjatDataOd"),    s("NowicjatDataDo")};
        const QStringList studies{s("Studia1DataOd"), s("Studia1DataDo"), s("Studia2DataOd"), s("Studia2DataDo"),
                                  s("Studia3DataOd"), s("Studia3DataDo"), s("Studia4DataOd"), s("Studia4DataDo")};
        const QStringList studyStarts{s("Studia1DataOd"), s("Studia2DataOd"), s("Studia3DataOd"), s("Studia4DataOd")};
        const QStringList schools{s("SzkolaPodstUkonczonoData"), s("SzkolaPonadUkonczonoData"),
                                  s("SzkolaPomatUkonczonoData")};
        // Death and burial dates. They are appended to most lists, so almost no recorded date may
        // come after them.
        const QStringList death{s("DataZgonu"), s("DataPogrzebu")};
        // Every date that must not come before candidature: the later stages of religious life and
        // death.
        const QStringList afterCandidature =
            QStringList{s("PostulatDataOd"),   s("PostulatDataDo"), s("NowicjatDataOd"),   s("NowicjatDataDo"),
                        s("PierwszaProfData"), s("ProbacjaData"),   s("ProfesjaWieczData")} +
            death;
        const QStringList afterPostulancy = QStringList{s("NowicjatDataOd"), s("NowicjatDataDo"), s("PierwszaProfData"),
                                                        s("ProbacjaData"), s("ProfesjaWieczData")} +
                                            death;
        const QStringList afterNovitiate =
            QStringList{s("PierwszaProfData"), s("ProbacjaData"), s("ProfesjaWieczData")} + death;
        QList<QPair<QString, QStringList>> l;
        // Birth date: nearly every other date of the person must not come before it.
        l.append({s("DataUrodzenia"),
                  QStringList{s("DowodData"), s("PaszportData"), s("PaszportWaznyDo"), s("PrawoJazdyData"),
                              s("ChrzestData"), s("BierzmowanieData"), s("KomuniaData")} +
                      death + studies + schools + QStringList{s("PoznalZgromadzenieData")} + six +
                      QStringList{s("PierwszaProfData"), s("LektoratData"), s("AkolitatData"), s("ProbacjaData"),
                                  s("ProfesjaWieczData"), s("DiakonatData"), s("KaplanstwoData"),
                                  s("SwieceniaBiskData"), s("SwieceniaKardData"), s("WstapienieData"),
                                  s("EksklaustracjaOd"), s("EksklaustracjaDo")}});
        l.append({s("PaszportData"), QStringList{s("PaszportWaznyDo")} + death});
        l.append(
            {s("ChrzestData"), QStringList{s("BierzmowanieData"), s("KomuniaData")} + death +
                                   QStringList{s("DataWystapienia"), s("PoznalZgromadzenieData")} + six +
                                   QStringList{s("PierwszaProfData"), s("LektoratData"), s("AkolitatData"),
                                               s("ProbacjaData"), s("ProfesjaWieczData"), s("DiakonatData"),
                                               s("KaplanstwoData"), s("SwieceniaBiskData"), s("SwieceniaKardData"),
                                               s("WstapienieData"), s("EksklaustracjaOd"), s("EksklaustracjaDo")}});
        l.append({s("DowodData"), death});
        l.append({s("PrawoJazdyData"), death});
        l.append({s("BierzmowanieData"),
                  death + QStringList{s("LektoratData"), s("AkolitatData"), s("DiakonatData"), s("KaplanstwoData"),
                                      s("SwieceniaBiskData"), s("SwieceniaKardData")}});
        // Burial must not come before death.
        l.append({s("DataZgonu"), {s("DataPogrzebu")}});
        // A study's start must not come after its own end or after the start of a later study.
        l.append({s("Studia1DataOd"),
                  QStringList{s("Studia1DataDo"), s("Studia2DataOd"), s("Studia3DataOd"), s("Studia4DataOd")} + death +
                      QStringList{s("KaplanstwoData"), s("SwieceniaBiskData")}});
        l.append({s("Studia2DataOd"), QStringList{s("Studia2DataDo"), s("Studia3DataOd"), s("Studia4DataOd")} + death});
        l.append({s("Studia3DataOd"), QStringList{s("Studia3DataDo"), s("Studia4DataOd")} + death});
        l.append({s("Studia4DataOd"), {s("Studia4DataDo")}});
        l.append({s("SzkolaPodstUkonczonoData"),
                  QStringList{s("SzkolaPonadUkonczonoData"), s("SzkolaPomatUkonczonoData")} + studyStarts + death});
        l.append({s("SzkolaPonadUkonczonoData"), QStringList{s("SzkolaPomatUkonczonoData")} + studyStarts + death});
        l.append({s("SzkolaPomatUkonczonoData"), death});
        l.append({s("PoznalZgromadzenieData"),
                  six + QStringList{s("PierwszaProfData"), s("ProbacjaData"), s("ProfesjaWieczData")} + death +
                      QStringList{s("EksklaustracjaOd"), s("EksklaustracjaDo")}});
        l.append({s("KandydaturaDataOd"), QStringList{s("KandydaturaDataDo")} + afterCandidature});
        l.append({s("KandydaturaDataDo"), afterCandidature});
        l.append({s("PostulatDataOd"), QStringList{s("PostulatDataDo")} + afterPostulancy});
        l.append({s("PostulatDataDo"), afterPostulancy});
        l.append({s("NowicjatDataOd"), QStringList{s("NowicjatDataDo")} + afterNovitiate});
        l.append({s("NowicjatDataDo"), afterNovitiate});
        l.append({s("PierwszaProfData"), {s("ProfesjaWieczData")}});
        l.append({s("ProbacjaData"), {s("ProfesjaWieczData")}});
        l.append({s("ProfesjaWieczData"), death});
        l.append(
            {s("LektoratData"), QStringList{s("DiakonatData"), s("KaplanstwoData"), s("SwieceniaKardData")} + death});
        l.append({s("AkolitatData"),
                  QStringList{s("DiakonatData"), s("KaplanstwoData"), s("SwieceniaBiskData"), s("SwieceniaKardData")} +
                      death});
        l.append({s("DiakonatData"),
                  QStringList{s("KaplanstwoData"), s("SwieceniaBiskData"), s("SwieceniaKardData")} + death});
        l.append({s("KaplanstwoData"), QStringList{s("SwieceniaBiskData"), s("SwieceniaKardData")} + death});
        l.append({s("SwieceniaBiskData"), death});
        l.append({s("WstapienieData"),
                  QStringList{s("DataWystapienia")} + six +
                      QStringList{s("PierwszaProfData"), s("ProbacjaData"), s("ProfesjaWieczData")} + death});
        l.append({s("EksklaustracjaOd"), QStringList{s("EksklaustracjaDo")} + death});
        l.append({s("EksklaustracjaDo"), death});
        // The parents' dates: a parent's birth must precede that parent's death, the person's
        // birth and the parents' wedding, and the wedding must precede either parent's death.
        l.append({s("DataUrOjca"), {s("DataSmierciOjca"), s("DataUrodzenia"), s("DataSlubuRodzicow")}});
        l.append({s("DataUrMatki"), {s("DataSmierciMatki"), s("DataUrodzenia"), s("DataSlubuRodzicow")}});
        l.append({s("DataSlubuRodzicow"), {s("DataSmierciOjca"), s("DataSmierciMatki")}});
        return l;
    }();
    return pairs;
}

// Stages of religious life in the order the status rule walks them: setting key, date column,
// and whether the stage applies from its date on (else while its date lies ahead).
struct Stage {
    // The name of a shared setting whose value is the status id for this stage.
    const char* key;
    const char* column;
    // True: the stage applies once its date has passed. False: it applies while its date still
    // lies ahead.
    bool from;
};
// Order matters: ChangeConventStat keeps the last stage that applies and has a setting, so later
// stages override earlier ones. For example, when both NowicjatDataOd and PierwszaProfData have
// passed, the value of "Pierwsza profesja" wins.
const Stage kStages[] = {
    {"Kandydatura", "KandydaturaDataOd", true},
    {"Kandydatura", "KandydaturaDataDo", false},
    {"Postulat", "PostulatDataOd", true},
    {"Postulat", "PostulatDataDo", false},
    {"Nowicjat", "NowicjatDataOd", true},
    {"Nowicjat", "NowicjatDataDo", false},
    {"Pierwsza profesja", "PierwszaProfData", true},
    {"Probacja", "ProbacjaData", true},
    {"Profesja wieczysta", "ProfesjaWieczData", true},
    {"Lektorat", "LektoratData", true},
    {"Akolitat", "AkolitatData", true},
    {"Diakonat", "DiakonatData", true},
    {"Kapłaństwo", "KaplanstwoData", true},
    {"Sakra Biskupia", "SwieceniaBiskData", true},
    {"Kardynalat", "SwieceniaKardData", true},
};

// Completion dates of school and study. Each has a marker label "Znacznik" plus the column name,
// which PoWstapieniu shows or hides. Leaving any of these controls reruns that rule.
const char* const kMarkedDates[] = {"SzkolaPodstUkonczonoData",
                                    "SzkolaPonadUkonczonoData",
                                    "SzkolaPomatUkonczonoData",
                                    "Studia1DataDo",
                                    "Studia2DataDo",
                                    "Studia3DataDo",
                                    "Studia4DataDo"};

// The seven references of an address after its prefix ("", "Tymcz", "Zamieszk"), the house's
// column each is copied from.
QList<QPair<QString, QString>> addressColumns(const QString& prefix)
{
    // The permanent address uses IndKodPocztowy for its code, and the other prefixes use
    // Ind<prefix>Kod. For "Tymcz" the pairs start TymczAdres1, IndTymczMiejscowosc, IndTymczKod.
    // The order is the same for every prefix, so copyAddress pairs columns by position: first the
    // text line, then the references.
    const QString code = prefix.isEmpty() ? s("IndKodPocztowy") : s("Ind") + prefix + s("Kod");
    return {{prefix + s("Adres1"), s("Adres1")},
            {s("Ind") + prefix + s("Miejscowosc"), s("IndMiejscowosc")},
            {code, s("IndKod")},
            {s("Ind") + prefix + s("Gmina"), s("IndGmina")},
            {s("Ind") + prefix + s("Powiat"), s("IndPowiat")},
            {s("Ind") + prefix + s("Poczta"), s("IndPoczta")},
            {s("Ind") + prefix + s("Wojewodztwo"), s("IndWojewodztwo")},
            {s("Ind") + prefix + s("Kraj"), s("IndKraj")}};
}

// A picture shown alone in a window; any key closes it.
class TPodgladFoto : public QDialog {
public:
    // The window takes the picture's size, kept between 200×200 and 900×700.
    TPodgladFoto(const QImage& image, QWidget* parent)
        : QDialog(parent)
        , m_image(image)
    {
        setObjectName(QStringLiteral("TPodgladFoto"));
        setWindowTitle(s("Podgląd fotografii"));
        setWindowFlags(Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint |
                       Qt::WindowCloseButtonHint);
        resize(image.size().boundedTo(QSize(900, 700)).expandedTo(QSize(200, 200)));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        // The picture is rescaled on every paint to fit the window with its aspect ratio kept, and
        // centred. A 400×100 picture in a 300×300 window is drawn at 300×75, 112 pixels from the
        // top.
        const QImage scaled = m_image.scaled(size(), Qt::KeepAspectRatio, Qt::SmoothTransformation);
        p.drawImage((width() - scaled.width()) / 2, (height() - scaled.height()) / 2, scaled);
    }
    // accept() closes the dialog on any key.
    void keyPressEvent(QKeyEvent*) override { accept(); }

private:
    QImage m_image;
};

} // namespace

// ---- checks ----------------------------------------------------------------------------------

TEdytorOsob::PeselCheck TEdytorOsob::checkPesel(const QString& pesel)
{
    // Empty input and the wrong length are reported before any digit is read. A non-digit among
    // the first ten characters counts as a wrong checksum.
    const QString p = pesel.trimmed();
    if (p.isEmpty())
        return PeselCheck::Empty;
    if (p.size() != 11)
        return PeselCheck::WrongLength;
    // The digit weights 1,3,7,9 repeat. The weighted sum of the first ten digits plus the last
    // digit must be a multiple of 10. For "12345678903": 1+6+21+36+5+18+49+72+9+0 = 217, and 217+3
    // = 220, so the number is valid.
    static const int weights[] = {1, 3, 7, 9, 1, 3, 7, 9, 1, 3};
    int sum = 0;
    for (int i = 0; i < 10; ++i) {
        if (!p.at(i).isDigit())
            return PeselCheck::WrongChecksum;
        sum += weights[i] * p.at(i).digitValue();
    }
    const int last = p.at(10).isDigit() ? p.at(10).digitValue() : 0;
    return (sum + last) % 10 == 0 ? PeselCheck::Valid : PeselCheck::WrongChecksum;
}

TEdytorOsob::NipCheck TEdytorOsob::checkNip(const QString& nip)
{
    QString n = nip.trimmed();
    if (n.isEmpty())
        return NipCheck::Empty;
    // Dashes are removed before the length check, so "123-456-32-18" counts as ten digits.
    n.remove(QLatin1Char('-'));
    if (n.size() != 10)
        return NipCheck::WrongLength;
    static const int weights[] = {6, 5, 7, 2, 3, 4, 5, 6, 7};
    int sum = 0;
    // All ten characters must be digits before any weighting starts.
    for (int i = 0; i < 10; ++i)
        if (!n.at(i).isDigit())
            return NipCheck::WrongChecksum;
    for (int i = 0; i < 9; ++i)
        sum += weights[i] * n.at(i).digitValue();
    // The first nine digits are weighted 6,5,7,2,3,4,5,6,7, and the sum modulo 11 must equal the
    // tenth digit. A remainder of 10 is never valid. For "1234563218": 6+10+21+8+15+24+15+12+7 =
    // 118, 118 % 11 = 8, and the last digit is 8, so the number is valid.
    const int rest = sum % 11;
    return rest != 10 && rest == n.at(9).digitValue() ? NipCheck::Valid : NipCheck::WrongChecksum;
}

QString TEdytorOsob::peselPrefix(const QDate& birth)
{
    // Only birth years 1800 to 2299 give a prefix. The month is shifted by century: 1800s +80,
    // 1900s +0, 2000s +20, 2100s +40, 2200s +60. For 5 March 2004: year 04, month 3+20 = 23, day
    // 05, giving "042305".
    if (!birth.isValid() || birth.year() < 1800 || birth.year() > 2299)
        return {};
    static const int offsets[] = {80, 0, 20, 40, 60};
    const int month = birth.month() + offsets[(birth.year() - 1800) / 100];
    return QStringLiteral("%1%2%3")
        .arg(birth.year() % 100, 2, 10, QLatin1Char('0'))
        .arg(month, 2, 10, QLatin1Char('0'))
        .arg(birth.day(), 2, 10, QLatin1Char('0'));
}

QString TEdytorOsob::namesFromPattern(const QString& pattern, const QHash<QString, QString>& names)
{
    static const QRegularExpression placeholder(
        QStringLiteral("\\[(IndImieZakonne|IndDrugieImieZakonne|IndImie|IndDrugieImie)\\]"),
        QRegularExpression::CaseInsensitiveOption);
    QString out;
    qsizetype pos = 0;
    // Text between placeholders is copied as it stands. Each placeholder is replaced by the value
    // of the name whose key matches ignoring case, or by nothing if there is none. With IndImie
    // "Jan" and IndImieZakonne empty, "[IndImie] ([IndImieZakonne])" gives "Jan ()". Bracketed
    // text that is not one of the four names, such as "[Foo]", stays.
    for (auto it = placeholder.globalMatch(pattern); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        out += pattern.mid(pos, m.capturedStart() - pos);
        for (auto n = names.cbegin(); n != names.cend(); ++n)
            if (n.key().compare(m.captured(1), Qt::CaseInsensitive) == 0)
                out += n.value();
        pos = m.capturedEnd();
    }
    return out + pattern.mid(pos);
}

// ---- the card --------------------------------------------------------------------------------

TEdytorOsob::TEdytorOsob(const CardContext& context, data::AppSettings* settings, QWidget* parent)
    : TFormTemplate(context, 13, parent)
    , ui(new Ui::TEdytorOsobStrony)
    , m_settings(settings)
{
    // The pages are built on a hidden host widget, and each listed page is moved into the
    // template's tabs.
    setObjectName(QStringLiteral("TEdytorOsob"));
    auto* host = new QWidget(this);
    host->hide();
    ui->setupUi(host);
    for (QWidget* page :
         {ui->Grp1a, ui->Grp1b, ui->TabSheet1, ui->Grp1c, ui->TabSheet2, ui->Grp1d, ui->Grp1e, ui->Grp1f, ui->Grp2a,
          ui->Grp2b, ui->Grp2c, ui->TabSheet3, ui->Grp2d, ui->Grp2e,     ui->Grp3a, ui->Grp3b, ui->Grp3c, ui->Grp3d,
          ui->Grp3e, ui->Grp4a, ui->Grp4b,     ui->Grp4c, ui->Grp4d,     ui->Grp4e, ui->Grp4f, ui->Grp5a, ui->Grp5b}) {
        // m_pages keeps the tab order. A page's group comes from its designer property
        // "pageGroup", and a page without that property falls into group 0.
        m_pages << page;
        m_groupOf.insert(page, page->property("pageGroup").toInt());
        addPage(page);
    }
    // The archive checkbox sits in the template's footer, so it is visible whatever page is shown.
    addFooterWidget(ui->dbArchiwum);
    setFixedSize(1004, 760);

    // The group toolbar and the card's number in its frame, right of the template's toolbar.
    auto* top = static_cast<QHBoxLayout*>(toolBar()->parentWidget()->layout());
    // The group buttons are exclusive, and the IDN frame is appended to the layout that holds the
    // template's toolbar.
    auto* groups = new QButtonGroup(this);
    groups->setExclusive(true);
    m_groupActions = new QActionGroup(this);
    // Group 0 shows every page, and groups 1 to 4 narrow the tabs. Actions and buttons share the
    // index g, with shortcuts Alt+0 to Alt+4, so showGroup and applyPermissions can address both
    // by the same number.
    const QStringList captions{s("Całość"), s("Kartoteka"), s("Powołanie"), s("Edukacja"), s("Praca")};
    for (int g = 0; g < captions.size(); ++g) {
        auto* a = new QAction(captions.at(g), this);
        a->setObjectName(g == 0 ? QStringLiteral("ActUnGroup") : QStringLiteral("ActGroup%1").arg(g));
        a->setShortcut(QKeySequence(QStringLiteral("Alt+%1").arg(g)));
        a->setShortcutContext(Qt::WindowShortcut);
        a->setCheckable(true);
        // UwidocznijZakladkiClick reads the group number from the action's data, or from the
        // button's "group" property.
        a->setData(g);
        m_groupActions->addAction(a);
        addAction(a);
        connect(a, &QAction::triggered, this, &TEdytorOsob::UwidocznijZakladkiClick);
        auto* b = new QToolButton(toolBar()->parentWidget());
        b->setObjectName(g == 0 ? QStringLiteral("BtnUnGroup") : QStringLiteral("BtnGroup%1").arg(g));
        b->setText(captions.at(g));
        b->setCheckable(true);
        b->setAutoRaise(true);
        b->setProperty("group", g);
        b->setToolTip(captions.at(g) + QStringLiteral(" (Alt+%1)").arg(g));
        groups->addButton(b, g);
        m_groupButtons << b;
        top->addWidget(b);
        connect(b, &QToolButton::clicked, this, &TEdytorOsob::UwidocznijZakladkiClick);
    }
    // The card opens with the "Całość" button checked.
    m_groupButtons.first()->setChecked(true);
    auto* frame = new QFrame(toolBar()->parentWidget());
    frame->setObjectName(QStringLiteral("RamkaIDN"));
    frame->setStyleSheet(QStringLiteral("QFrame#RamkaIDN { border: 1px solid palette(mid); border-radius: 8px; }"));
    auto* frameBox = new QHBoxLayout(frame);
    frameBox->setContentsMargins(10, 2, 10, 2);
    // A bold read-only text bound to IDN shows the card's number next to the toolbar.
    m_idn = new controls::TDBText(frame);
    m_idn->setObjectName(QStringLiteral("IDN"));
    m_idn->setDataField(QStringLiteral("IDN"));
    QFont big = m_idn->font();
    big.setBold(true);
    big.setPixelSize(16);
    m_idn->setFont(big);
    m_idn->setMinimumWidth(90);
    m_idn->setAlignment(Qt::AlignCenter);
    frameBox->addWidget(m_idn);
    top->addSpacing(12);
    top->addWidget(frame);

    ui->ImieninyMiesiac->addItems(nameDayMonths());
    if (dane()) {
        // All position combos share dane()'s lookup service for their item texts.
        for (controls::TDBComboPosition* c : findChildren<controls::TDBComboPosition*>())
            c->setLookupService(&dane()->lookup());
        // Every lookup combo except Wspolnoty lists houses from ListaDomow. Wspolnoty lists the
        // communities of the person's house from WspolnotyWDomu, which reopenCommunities reopens
        // for each house.
        for (controls::TDBLookupCombo* c : findChildren<controls::TDBLookupCombo*>())
            if (c != ui->Wspolnoty)
                c->setListSource(dane()->dataSet(QStringLiteral("ListaDomow")));
        ui->Wspolnoty->setListSource(dane()->dataSet(QStringLiteral("WspolnotyWDomu")));
        // A stored picture value is turned into a file path by dane()->fileOf when the picture is
        // shown.
        for (controls::TDBImage* image : {ui->Foto, ui->Podpis})
            image->setPathResolver([d = dane()](const QString& stored) { return d->fileOf(stored); });
    }

    // Leaving a field runs its rule once the field holds what was typed.
    for (QWidget* w : QList<QWidget*>{ui->Pesel, ui->NIP, ui->DataUrodzenia, ui->ZameldowanieStaleOd,
                                      ui->ImieninyMiesiac, ui->Nazwisko, ui->IndImie, ui->IndDrugieImie,
                                      ui->IndImieZakonne, ui->IndDrugieImieZakonne, ui->Foto, ui->Podpis})
        w->installEventFilter(this);
    // The date edits on the vocation pages are watched as well: leaving one of them runs
    // ChangeConventStat.
    for (controls::TTesselDBDateEdit* d : ui->Grp2b->findChildren<controls::TTesselDBDateEdit*>() +
                                              ui->Grp2c->findChildren<controls::TTesselDBDateEdit*>() +
                                              ui->TabSheet3->findChildren<controls::TTesselDBDateEdit*>() +
                                              ui->Grp2d->findChildren<controls::TTesselDBDateEdit*>())
        d->installEventFilter(this);
    // The marked completion dates are watched so that leaving one reruns PoWstapieniu.
    for (const char* name : kMarkedDates)
        if (QWidget* w = controlOf(QString::fromLatin1(name)))
            w->installEventFilter(this);
    // Picking a month with the mouse runs the same rule as leaving the combo.
    connect(ui->ImieninyMiesiac, &QComboBox::activated, this, &TEdytorOsob::ImieninyMiesiacExit);
    connect(ui->Zmarl, &QAbstractButton::clicked, this, &TEdytorOsob::dbCbZmarlClick);
    connect(ui->ZyjeOjciec, &QAbstractButton::clicked, this, &TEdytorOsob::dbRodziceZyjaClick);
    connect(ui->ZyjeMatka, &QAbstractButton::clicked, this, &TEdytorOsob::dbRodziceZyjaClick);
    connect(ui->Wystapil, &QAbstractButton::clicked, this, &TEdytorOsob::dbWystapilClick);
    connect(ui->Wydalono, &QAbstractButton::clicked, this, &TEdytorOsob::dbWystapilClick);
    connect(ui->PodwojneObywatelstwo, &QAbstractButton::clicked, this, &TEdytorOsob::PodwojneObywatelstwoClick);
    // Any tool button with a "helpKeyword" property becomes a clear button for the field that
    // property names.
    for (QToolButton* b : findChildren<QToolButton*>())
        if (b->property("helpKeyword").isValid())
            connect(b, &QToolButton::clicked, this, &TEdytorOsob::UsunZawartoscPolaClick);
    connect(ui->BtnLoadFoto, &QPushButton::clicked, this, &TEdytorOsob::LoadFotoButtonClick);
    connect(ui->BtnLoadPodpis, &QPushButton::clicked, this, &TEdytorOsob::LoadFotoButtonClick);
    connect(ui->BtnDeleteFoto, &QPushButton::clicked, this, &TEdytorOsob::DeleteFotoButtonClick);
    connect(ui->BtnDeletePodpis, &QPushButton::clicked, this, &TEdytorOsob::DeleteFotoButtonClick);
    connect(ui->BtnEmail, &QToolButton::clicked, this, &TEdytorOsob::EMailButtonClick);
    connect(ui->BtnPodgladLegitymacji, &QPushButton::clicked, this, &TEdytorOsob::PodgladLegitymacjiClick);
    // The three house-address buttons share one slot, which tells them apart by sender().
    for (QPushButton* b : {ui->BtnAdresDomuStaly, ui->BtnAdresDomuTymcz, ui->BtnAdresDomuZamieszk})
        connect(b, &QPushButton::clicked, this, &TEdytorOsob::BtnAdresDomuClick);
    connect(ui->BtnTymczJakWyzej, &QPushButton::clicked, this, &TEdytorOsob::BtnTymczJakWyzejClick);
    connect(ui->BtnTymczWyczysc, &QPushButton::clicked, this, &TEdytorOsob::BtnTymczWyczyscClick);
    connect(ui->BtnZamieszkStaly, &QPushButton::clicked, this, &TEdytorOsob::BtnZamieszkStalyClick);
    connect(ui->BtnZamieszkTymcz, &QPushButton::clicked, this, &TEdytorOsob::BtnZamieszkTymczClick);
    connect(ui->BtnZamieszkWyczysc, &QPushButton::clicked, this, &TEdytorOsob::BtnZamieszkWyczyscClick);
    connect(ui->BtnObecnyDomZakonny, &QToolButton::clicked, this, &TEdytorOsob::BtnObecnyDomZakonnyClick);
    // Both controls open the same house picker.
    connect(ui->spHistPobytuDom, &QPushButton::clicked, this, &TEdytorOsob::BtnObecnyDomZakonnyClick);
    connect(ui->BtnObecnyDomZakonnyDelete, &QToolButton::clicked, this, &TEdytorOsob::BtnObecnyDomZakonnyDeleteClick);
    connect(ui->BtnWspolnotaClear, &QToolButton::clicked, this, &TEdytorOsob::BtnWspolnotaClearClick);
    connect(ui->Wspolnoty, &QComboBox::activated, this, &TEdytorOsob::WspolnotyExit);
    // The history lists are set up last, when every page widget exists.
    setupLists();
}

TEdytorOsob::~TEdytorOsob()
{
    delete ui;
}

int TEdytorOsob::pageGroup(const QWidget* page) const
{
    // A page that was never registered counts as group 0.
    return m_groupOf.value(const_cast<QWidget*>(page), 0);
}

bool TEdytorOsob::isPageVisible(const QString& objectName) const
{
    // Returns false for a name that no registered page has.
    for (QWidget* p : m_pages)
        if (p->objectName() == objectName)
            return Zakladki()->isTabVisible(Zakladki()->indexOf(p));
    return false;
}

QAbstractButton* TEdytorOsob::groupButton(int group) const
{
    return group >= 0 && group < m_groupButtons.size() ? m_groupButtons.at(group) : nullptr;
}

// The rules run on every card entered: the controls are looked up once.
QWidget* TEdytorOsob::controlOf(const QString& field) const
{
    // The map is filled on the first call from every child bound to a data field, keyed by the
    // field name in lower case. When several controls share a field, the one whose object name
    // equals the field name wins; otherwise the first found stays. Controls created after the
    // first call are not found.
    if (m_controls.isEmpty())
        for (QWidget* w : findChildren<QWidget*>()) {
            const QString name = controls::dataFieldOf(w);
            if (!name.isEmpty() && (!m_controls.contains(name.toLower()) || w->objectName() == name))
                m_controls.insert(name.toLower(), w);
        }
    return m_controls.value(field.toLower());
}

bool TEdytorOsob::hasFlag(Flag flag) const
{
    const data::Permissions* p = context().permissions;
    // Without a permissions object everything is allowed, and an administrator has every flag.
    return !p || p->isAdministrator() || p->has(flag);
}

bool TEdytorOsob::editingNormal() const
{
    // True only in normal mode with the dataset in edit or insert state. The checkbox rules act
    // only then.
    return cardMode() == Normal && ds() && ds()->isEditing();
}

qint64 TEdytorOsob::intValue(const QString& field) const
{
    // -1 stands for a missing field, a NULL value or an inactive dataset, the same value the card
    // writes into reference columns to mean none.
    const Field* f = ds() && ds()->isActive() ? ds()->findField(field) : nullptr;
    return f && !f->isNull() ? f->asInteger() : -1;
}

QString TEdytorOsob::textValue(const QString& field) const
{
    const Field* f = ds() && ds()->isActive() ? ds()->findField(field) : nullptr;
    return f ? f->asString() : QString();
}

void TEdytorOsob::setValue(const QString& field, const QVariant& value)
{
    // Puts the dataset into edit state before writing. A missing field or an inactive dataset is
    // silently ignored, and no edit state starts for them.
    DataSet* d = ds();
    if (!d || !d->isActive())
        return;
    Field* f = d->findField(field);
    if (!f)
        return;
    if (!d->isEditing())
        d->edit();
    f->setValue(value);
}

// The text a reference column shows (dictionary name or list item).
QString TEdytorOsob::shownText(const QString& field) const
{
    const Field* f = ds() && ds()->isActive() ? ds()->findField(field) : nullptr;
    // A NULL or negative reference gives empty text, and so does a missing dane().
    if (!f || f->isNull() || f->asInteger() < 0 || !dane())
        return {};
    try {
        // Lookup errors are only logged, so deriving texts before a save never stops on one
        // reference.
        return dane()->lookup().textOfValue(*f, f->asInteger()).trimmed();
    } catch (const std::exception& e) {
        ProgramLog::add(errorText(e));
        return {};
    }
}

// ---- show and entry --------------------------------------------------------------------------

void TEdytorOsob::showSequence()
{
    // Read on every show, so a changed setting takes effect the next time the card opens.
    m_markDatesAfter = m_settings ? m_settings->markDatesAfter().trimmed() : QString();
    // The house list is refreshed, or opened the first time, on every show so the combos include
    // houses added meanwhile. An error is only logged, and the combos are reloaded in either case.
    if (DataSet* houses = dane() ? dane()->dataSet(QStringLiteral("ListaDomow")) : nullptr) {
        try {
            if (houses->isActive())
                houses->refresh();
            else
                houses->open();
        } catch (const std::exception& e) {
            ProgramLog::add(errorText(e));
        }
        for (controls::TDBLookupCombo* c : findChildren<controls::TDBLookupCombo*>())
            if (c != ui->Wspolnoty)
                c->reloadList();
    }
    // applyCustomLabels works only with an active dataset. It runs here and again after the
    // layouts are loaded.
    applyCustomLabels();
    // Reset until a record is entered. showHouse sets them in normal mode, and while they hold -1
    // chooseHouse treats a house choice as no transfer.
    m_house = -1;
    m_community = -1;
    // The boxes must not keep the house of the card shown before (filter and default-value modes
    // enter no card: nothing else would clear them).
    ui->ObecnyDomZakonny->clear();
    ui->HistPobytuDZ->clear();
    TFormTemplate::showSequence();
    // Filter and default-value modes enter no record, so their house is shown here, and the three
    // house buttons are shown again after the template hid them.
    if (cardMode() == FilterMode || cardMode() == DefaultValuesMode) {
        // The filter's or the defaults' own house, and the buttons to choose it (the template
        // hid every button of the pages for these modes).
        showHouse();
        for (QWidget* b :
             {static_cast<QWidget*>(ui->BtnObecnyDomZakonny), static_cast<QWidget*>(ui->BtnObecnyDomZakonnyDelete),
              static_cast<QWidget*>(ui->spHistPobytuDom)})
            b->show();
    }
    // The communities are listed for whatever house the dataset holds in this mode.
    reopenCommunities();
    applyPermissions();
    // The page rule is applied here only for group 0, with its first page selected.
    if (m_group == 0)
        applyPageRule(true);
    loadLayouts();
    applyCustomLabels();
    // In filter mode the leaving fields are usable whatever the checkboxes say, so a filter can be
    // set on them. The stays house box is disabled.
    if (cardMode() == FilterMode) {
        ui->HistPobytuDZ->setEnabled(false);
        setReadOnlyFields({QStringLiteral("DataWystapienia")}, false);
        setEnabledFields({QStringLiteral("IndMiejscowoscWystapienia"), QStringLiteral("IndDomZakonnyWystapienia"),
                          QStringLiteral("UwagiWystapienia")},
                         true);
    }
}

void TEdytorOsob::hideSequence()
{
    // Every list dataset is closed and the layouts saved before the template hides the card.
    for (const HistoryList& l : std::as_const(m_lists))
        if (DataSet* d = l.grid->dataSet())
            d->close();
    saveLayouts();
    TFormTemplate::hideSequence();
}

void TEdytorOsob::EnterNewRecord()
{
    TFormTemplate::EnterNewRecord();
    // Lists are read only for a saved person in normal mode. Otherwise hideLists hides the grids
    // and disables most of their buttons.
    const bool special = cardMode() != Normal;
    const bool fresh = !ds() || !ds()->isActive() || ds()->state() == DataSetState::Insert;
    if (!special && !fresh)
        reopenLists();
    hideLists(special || fresh);
    showHouse();
    reopenCommunities();
    refreshSubject();
    const int month = int(intValue(QStringLiteral("MiesiacImienin")));
    // A month outside 0 to 12, including -1 for NULL, shows the empty entry.
    ui->ImieninyMiesiac->setCurrentIndex(month >= 0 && month <= 12 ? month : 0);
    // The checkbox rules are rerun so the read-only and enabled states follow this record. They
    // act only while editingNormal() holds.
    dbRodziceZyjaClick();
    dbCbZmarlClick();
    // With neither box checked the leaving rule would clear the leaving date and references, so on
    // entry it runs only when one of them is checked.
    if (ui->Wystapil->isChecked() || ui->Wydalono->isChecked())
        dbWystapilClick();
    showPictures();
    // The date markers follow the new record's reference date and completion dates.
    PoWstapieniu();
    if (cardMode() == Normal && ui->PodwojneObywatelstwo)
        applyPageRule();
}

void TEdytorOsob::refreshSubject()
{
    // Double spaces are collapsed and the ends trimmed. Empty Imiona and Nazwisko "Kowalski" give
    // " Kowalski", which becomes "Kowalski".
    QString subject = textValue(QStringLiteral("Imiona")) + QLatin1Char(' ') + textValue(QStringLiteral("Nazwisko"));
    while (subject.contains(QStringLiteral("  ")))
        subject.replace(QStringLiteral("  "), QStringLiteral(" "));
    setSubject(subject.trimmed());
}

void TEdytorOsob::applyPermissions()
{
    const data::Permissions* p = context().permissions;
    // Without the annotations right, both memos are detached from their fields, emptied, given the
    // button colour and disabled, so the stored text is neither shown nor written.
    const bool annotations = !p || p->modulePermission(13, data::Operation::Annotations);
    for (controls::TDBMemo* memo : {ui->Adnotacje, ui->Zainteresowania}) {
        if (!annotations) {
            memo->setDataSource(nullptr);
            memo->setPlainText(QString());
            QPalette pal = memo->palette();
            pal.setColor(QPalette::Base, pal.color(QPalette::Button));
            memo->setPalette(pal);
        }
        memo->setEnabled(annotations);
    }
    // Group 0 is always allowed. Groups 1 and 4 each need either of their two flags, and groups 2
    // and 3 need one flag each.
    const bool group[5] = {true, hasFlag(Flag::KartotekaDaneOsobowe) || hasFlag(Flag::KartotekaPozostale),
                           hasFlag(Flag::Powolanie), hasFlag(Flag::Edukacja),
                           hasFlag(Flag::PracaUbezpieczenia) || hasFlag(Flag::PracaPozostale)};
    for (int g = 0; g < 5; ++g) {
        m_groupButtons.at(g)->setEnabled(group[g]);
        m_groupActions->actions().at(g)->setEnabled(group[g]);
    }
    // The archive box needs the personal-data right in normal mode. In the other modes it is
    // always enabled.
    ui->dbArchiwum->setEnabled(hasFlag(Flag::KartotekaDaneOsobowe) || cardMode() != Normal);
}

// ---- pages -----------------------------------------------------------------------------------

void TEdytorOsob::UwidocznijZakladkiClick()
{
    QObject* from = sender();
    int group = -1;
    // The sender is either a group action, which carries the group in its data, or a toolbar
    // button, which carries it in its "group" property.
    if (auto* a = qobject_cast<QAction*>(from))
        group = a->data().toInt();
    else if (auto* b = qobject_cast<QAbstractButton*>(from))
        group = b->property("group").toInt();
    if (group < 0 || group > 4)
        return;
    showGroup(group);
}

void TEdytorOsob::showGroup(int group)
{
    // A group whose button is disabled is ignored. For example, Alt+3 does nothing without the
    // Edukacja right.
    if (group < 0 || group > 4 || !m_groupButtons.at(group)->isEnabled())
        return;
    m_group = group;
    m_groupButtons.at(group)->setChecked(true);
    m_groupActions->actions().at(group)->setChecked(true);
    applyPageRule(true);
}

void TEdytorOsob::applyPageRule(bool selectFirst)
{
    QSet<QString> hidden;
    // Collects the object names of pages whose right is missing. Pages of the same right are
    // hidden together.
    auto hide = [&](Flag flag, std::initializer_list<const char*> pages) {
        if (!hasFlag(flag))
            for (const char* p : pages)
                hidden.insert(QString::fromLatin1(p));
    };
    // "Adresy c.d." holds addresses and the bank account as well: it goes with the personal data.
    hide(Flag::KartotekaDaneOsobowe, {"Grp1a", "Grp1b", "TabSheet1"});
    hide(Flag::KartotekaPozostale, {"Grp1c", "TabSheet2", "Grp1d", "Grp1e", "Grp1f"});
    hide(Flag::Powolanie, {"Grp2a", "Grp2b", "Grp2c", "Grp2d", "Grp2e"});
    hide(Flag::Edukacja, {"Grp3a", "Grp3b", "Grp3c", "Grp3d", "Grp3e"});
    hide(Flag::PracaUbezpieczenia, {"Grp4c", "Grp4d"});
    hide(Flag::PracaPozostale, {"Grp4a", "Grp4b", "Grp4e", "Grp4f"});
    // The second kartoteka page is shown only while dual citizenship is checked.
    if (!ui->PodwojneObywatelstwo->isChecked())
        hidden.insert(QStringLiteral("TabSheet2"));
    QTabWidget* tabs = Zakladki();
    QWidget* current = tabs->currentWidget();
    for (QWidget* page : std::as_const(m_pages)) {
        const int g = m_groupOf.value(page);
        // A page shows when group 0 is selected, when its own group is the one selected, or when
        // its group is 5, which shows in every group, and only if no rule hides it. With group 3
        // selected, pages of groups 3 and 5 that their rights allow are shown.
        const bool inGroup = m_group == 0 || g == m_group || g == 5;
        tabs->setTabVisible(tabs->indexOf(page), inGroup && !hidden.contains(page->objectName()));
    }
    // A new group starts on its first page; otherwise the page shown stays when it still may be.
    if (!selectFirst && current && tabs->isTabVisible(tabs->indexOf(current)))
        return;
    // The first visible tab becomes current. When none is visible, the current index is left
    // alone.
    for (int i = 0; i < tabs->count(); ++i)
        if (tabs->isTabVisible(i)) {
            tabs->setCurrentIndex(i);
            break;
        }
}

void TEdytorOsob::PodwojneObywatelstwoClick()
{
    // Ticking or clearing dual citizenship shows or hides its page at once, keeping the current
    // page when it stays visible.
    applyPageRule();
}

void TEdytorOsob::applyCustomLabels()
{
    if (!m_settings || !ds() || !ds()->isActive())
        return;
    for (const auto& [key, fallback] : data::AppSettings::captionKeys()) {
        Field* f = ds()->findField(key);
        if (!f)
            continue;
        // The template's label is remembered once per key, before this method first changes it.
        if (!m_defaultLabels.contains(key))
            m_defaultLabels.insert(key, f->displayLabel());
        QString text = fallback;
        try {
            // The shared caption is read only if it exists for scope Nobody. Otherwise, or on an
            // error, which is logged, the fallback from captionKeys stays.
            if (m_settings->sharedExists(key, data::SharedScope::Nobody))
                text = m_settings->readShared(key, fallback).toString();
        } catch (const std::exception& e) {
            ProgramLog::add(errorText(e));
        }
        // The page label named "Lbl" plus the key shows the caption.
        if (QLabel* l = findChild<QLabel*>(QStringLiteral("Lbl") + key))
            l->setText(text);
        // The second novitiate master label gets the same caption with " (II rok)" after it.
        if (key == QLatin1String("MistrzNowicjatu"))
            if (QLabel* l = findChild<QLabel*>(QStringLiteral("LblMistrzNowicjatu2")))
                l->setText(text + QStringLiteral(" (II rok)"));
        if (text == f->displayLabel())
            continue;
        QString label = text;
        // Display labels must stay unique within the dataset, so a taken caption gets a number. If
        // "Przełożony" is already another field's label, this one becomes "Przełożony (2)", or
        // "Przełożony (3)" if that is taken too.
        for (int n = 2;; ++n) {
            bool taken = false;
            for (int i = 0; i < ds()->fieldCount() && !taken; ++i)
                taken = ds()->field(i) != f && ds()->field(i)->displayLabel() == label;
            if (!taken)
                break;
            label = QStringLiteral("%1 (%2)").arg(text).arg(n);
        }
        f->setDisplayLabel(label);
    }
}

// ---- field rules -----------------------------------------------------------------------------

bool TEdytorOsob::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::FocusOut) {
        // After the control has written its field.
        QPointer<QObject> w(watched);
        // The rule is queued so that it runs after the control has written its value. The QPointer
        // makes the queued call do nothing if the widget has been destroyed by then.
        QMetaObject::invokeMethod(
            this,
            [this, w] {
                if (!w)
                    return;
                const QString name = w->objectName();
                if (w == ui->Pesel)
                    PeselExit();
                else if (w == ui->NIP)
                    NipExit();
                else if (w == ui->DataUrodzenia || w == ui->ZameldowanieStaleOd)
                    DataUrExit();
                else if (w == ui->ImieninyMiesiac)
                    ImieninyMiesiacExit();
                else if (w == ui->Nazwisko)
                    dbNazwiskoExit();
                else if (w == ui->IndImie || w == ui->IndDrugieImie || w == ui->IndImieZakonne ||
                         w == ui->IndDrugieImieZakonne)
                    refreshSubject();
                else if (name == QLatin1String("WstapienieData") || name == QLatin1String("ObloczynyData") ||
                         std::any_of(std::begin(kMarkedDates), std::end(kMarkedDates),
                                     [&](const char* m) { return name == QLatin1String(m); }))
                    PoWstapieniu();
                // A date edit on one of the vocation pages also recomputes the religious status,
                // even after one of the rules above has run.
                if (qobject_cast<controls::TTesselDBDateEdit*>(w.data()) &&
                    (ui->Grp2b->isAncestorOf(qobject_cast<QWidget*>(w.data())) ||
                     ui->Grp2c->isAncestorOf(qobject_cast<QWidget*>(w.data())) ||
                     ui->TabSheet3->isAncestorOf(qobject_cast<QWidget*>(w.data())) ||
                     ui->Grp2d->isAncestorOf(qobject_cast<QWidget*>(w.data()))))
                    ChangeConventStat();
            },
            Qt::QueuedConnection);
    } else if (event->type() == QEvent::MouseButtonRelease && (watched == ui->Foto || watched == ui->Podpis)) {
        // The "clicked" property on Foto records which of the two pictures was clicked, and
        // FotoClick reads it.
        ui->Foto->setProperty("clicked", watched == ui->Foto);
        FotoClick();
    }
    // The event is always passed on, never consumed.
    return TFormTemplate::eventFilter(watched, event);
}

void TEdytorOsob::PeselExit()
{
    // Only the wrong-length and wrong-checksum results produce a message. The typed value is kept
    // either way.
    switch (checkPesel(ui->Pesel->text())) {
    case PeselCheck::WrongLength: Msg::information(PeselLengthText); break;
    case PeselCheck::WrongChecksum: Msg::information(PeselWrongText); break;
    default: break;
    }
}

void TEdytorOsob::NipExit()
{
    switch (checkNip(ui->NIP->text())) {
    case NipCheck::WrongLength: Msg::information(NipLengthText); break;
    // A NIP with a wrong checksum is a warning, while a wrong length is only information.
    case NipCheck::WrongChecksum: Msg::warning(NipWrongText); break;
    default: break;
    }
}

void TEdytorOsob::DataUrExit()
{
    if (cardMode() == FilterMode || cardMode() == DefaultValuesMode || !ds() || !ds()->isActive())
        return;
    const QString birth = textValue(QStringLiteral("DataUrodzenia"));
    // A PESEL already longer than six characters, the date part, is left alone, as is a blank
    // birth date.
    if (PartialDate::isBlank(birth) || textValue(QStringLiteral("Pesel")).trimmed().size() > 6)
        return;
    // Uses the earliest date the partial birth date allows. A birth date of 9 July 1985 gives
    // "850709".
    const QString prefix = peselPrefix(PartialDate::toDate(birth, PartialDate::Bound::Earliest, Clock::today()));
    // If the prefix already equals the PESEL, nothing is written, so no edit state starts.
    if (prefix.isEmpty() || prefix == textValue(QStringLiteral("Pesel")))
        return;
    setValue(QStringLiteral("Pesel"), prefix);
}

void TEdytorOsob::ImieninyMiesiacExit()
{
    // Typed text is looked up among the month names. Text that is not a month resets the combo to
    // the empty entry, but only in normal mode.
    const int index = nameDayMonths().indexOf(ui->ImieninyMiesiac->currentText().trimmed());
    if (index < 0) {
        if (cardMode() == Normal)
            ui->ImieninyMiesiac->setCurrentIndex(0);
        return;
    }
    if (ui->ImieninyMiesiac->currentIndex() != index)
        ui->ImieninyMiesiac->setCurrentIndex(index);
    const qint64 stored = intValue(QStringLiteral("MiesiacImienin"));
    // A stored NULL (-1) or 0 with the empty entry counts as unchanged. Stored -1 with index 0
    // writes nothing, while stored 5 with index 0 writes 0.
    if (stored != index && !(stored <= 0 && index == 0))
        setValue(QStringLiteral("MiesiacImienin"), index);
}

void TEdytorOsob::dbNazwiskoExit()
{
    refreshSubject();
    // The surname is passed to the parents' surname fields only while a new record is being
    // inserted.
    if (!ds() || ds()->state() != DataSetState::Insert)
        return;
    try {
        copySurname(QStringLiteral("Nazwisko"), QStringLiteral("NazwiskoOjca"), false, true, 1);
        copySurname(QStringLiteral("Nazwisko"), QStringLiteral("NazwiskoMatki"), false, true, 0);
    } catch (const std::exception& e) {
        Msg::error(errorText(e));
    }
}

void TEdytorOsob::ChangeConventStat()
{
    // Runs only while editing in normal mode, and only when the shared setting
    // "ApllyChangeConventStat" reads "1". A missing setting reads "0".
    if (!m_settings || !editingNormal())
        return;
    bool on = false;
    try {
        on = m_settings->readShared(QStringLiteral("ApllyChangeConventStat"), QStringLiteral("0"))
                 .toString()
                 .trimmed() == QLatin1String("1");
    } catch (const std::exception& e) {
        ProgramLog::add(errorText(e));
    }
    if (!on)
        return;
    const QDate today = Clock::today();
    const QDateTime now = Clock::now();
    qint64 result = -1;
    for (const Stage& st : kStages) {
        const QString value = textValue(QString::fromLatin1(st.column)).trimmed();
        if (value.isEmpty())
            continue;
        const QDate date = PartialDate::toDate(value, PartialDate::Bound::Earliest, today);
        if (!date.isValid())
            continue;
        // A from-stage applies once its date is today or earlier. An end date applies while its
        // midnight is still ahead: with today 10 May, KandydaturaDataDo of 11 May applies and 10
        // May does not.
        const bool applies = st.from ? date <= today : QDateTime(date, QTime(0, 0)) > now;
        if (!applies)
            continue;
        const QString key = QString::fromUtf8(st.key);
        // A stage counts only if its setting exists and holds a number other than -1. The last
        // such stage that applies wins.
        if (!m_settings->sharedExists(key, data::SharedScope::Nobody))
            continue;
        bool ok = false;
        const qint64 v = m_settings->readShared(key, QStringLiteral("-1")).toString().trimmed().toLongLong(&ok);
        if (ok && v != -1)
            result = v;
    }
    // Status -1 means no stage matched, and the status is left as it is. Otherwise it is written
    // only when it differs.
    if (result >= 0 && result != intValue(QStringLiteral("IndStatusZakonny")))
        setValue(QStringLiteral("IndStatusZakonny"), result);
    // The markers are recomputed because the status rule runs after date changes.
    PoWstapieniu();
}

void TEdytorOsob::PoWstapieniu()
{
    // Markers need the reference date column named in the settings to exist and to hold text.
    // Otherwise every marker is hidden.
    const bool known = !m_markDatesAfter.isEmpty() && ds() && ds()->isActive() && ds()->findField(m_markDatesAfter) &&
                       !textValue(m_markDatesAfter).trimmed().isEmpty();
    for (const char* name : kMarkedDates) {
        const QString field = QString::fromLatin1(name);
        QLabel* marker = findChild<QLabel*>(QStringLiteral("Znacznik") + field);
        if (!marker)
            continue;
        bool show = false;
        // A marker shows when its completion date is filled and dayDistance from the reference
        // date returns true. An exception hides the marker.
        if (known && !PartialDate::isBlank(textValue(field))) {
            try {
                show = dayDistance(m_markDatesAfter, field, 0);
            } catch (const std::exception&) {
                show = false;
            }
        }
        marker->setVisible(show);
    }
}

void TEdytorOsob::setEnabledFields(const QStringList& fields, bool on)
{
    // Fields without a control are skipped silently.
    for (const QString& f : fields)
        if (QWidget* w = controlOf(f))
            w->setEnabled(on);
}

void TEdytorOsob::setReadOnlyFields(const QStringList& fields, bool on)
{
    for (const QString& f : fields)
        if (QWidget* w = controlOf(f))
            controls::setControlReadOnly(w, on);
}

void TEdytorOsob::dbCbZmarlClick()
{
    if (!editingNormal())
        return;
    const bool dead = ui->Zmarl->isChecked();
    // Death and burial dates are editable, and the other death fields enabled, only while "Zmarl"
    // is checked.
    setReadOnlyFields({QStringLiteral("DataZgonu"), QStringLiteral("DataPogrzebu")}, !dead);
    setEnabledFields({QStringLiteral("IndMiejsceZgonu"), QStringLiteral("IndPrzyczynaZgonu"),
                      QStringLiteral("IndMiejscowoscPochowku"), QStringLiteral("MiejscePochowku"),
                      QStringLiteral("UwagiZgon")},
                     dead);
}

void TEdytorOsob::dbRodziceZyjaClick()
{
    if (!editingNormal())
        return;
    // A parent's death date is read-only while that parent is marked alive.
    setReadOnlyFields({QStringLiteral("DataSmierciOjca")}, ui->ZyjeOjciec->isChecked());
    setReadOnlyFields({QStringLiteral("DataSmierciMatki")}, ui->ZyjeMatka->isChecked());
}

void TEdytorOsob::dbWystapilClick()
{
    // A guard flag that the Done destructor resets on every return path, so the rule never runs
    // inside itself.
    if (m_inLeavingRule)
        return;
    m_inLeavingRule = true;
    struct Done {
        bool& flag;
        ~Done() { flag = false; }
    } done{m_inLeavingRule};
    QObject* from = sender();
    // The two boxes exclude each other: checking one unchecks the other.
    if (from == ui->Wystapil && ui->Wystapil->isChecked())
        ui->Wydalono->setChecked(false);
    else if (from == ui->Wydalono && ui->Wydalono->isChecked())
        ui->Wystapil->setChecked(false);
    if (!editingNormal())
        return;
    const bool left = ui->Wystapil->isChecked() || ui->Wydalono->isChecked();
    setReadOnlyFields({QStringLiteral("DataWystapienia")}, !left);
    setEnabledFields({QStringLiteral("IndMiejscowoscWystapienia"), QStringLiteral("IndDomZakonnyWystapienia"),
                      QStringLiteral("UwagiWystapienia")},
                     left);
    const QString flagOf[2] = {QStringLiteral("Wystapil"), QStringLiteral("Wydalono")};
    const bool checked[2] = {ui->Wystapil->isChecked(), ui->Wydalono->isChecked()};
    // The stored flags follow the boxes as "T" or "F", written only where they differ.
    for (int i = 0; i < 2; ++i) {
        const QString v = checked[i] ? QStringLiteral("T") : QStringLiteral("F");
        if (textValue(flagOf[i]) != v)
            setValue(flagOf[i], v);
    }
    // When neither box is checked, the leaving date is cleared and its place and house are set to
    // -1.
    if (!left) {
        if (!PartialDate::isBlank(textValue(QStringLiteral("DataWystapienia"))))
            setValue(QStringLiteral("DataWystapienia"), QVariant());
        if (intValue(QStringLiteral("IndMiejscowoscWystapienia")) != -1)
            setValue(QStringLiteral("IndMiejscowoscWystapienia"), -1);
        if (intValue(QStringLiteral("IndDomZakonnyWystapienia")) != -1)
            setValue(QStringLiteral("IndDomZakonnyWystapienia"), -1);
        return;
    }
    // Only a click on either box fills a blank leaving date. Today becomes the date, and the
    // person's own place and house become the leaving place and house.
    const bool byUser = from == ui->Wystapil || from == ui->Wydalono;
    if (byUser && PartialDate::isBlank(textValue(QStringLiteral("DataWystapienia")))) {
        setValue(QStringLiteral("DataWystapienia"), PartialDate::fromDate(Clock::today()));
        setValue(QStringLiteral("IndMiejscowoscWystapienia"), intValue(QStringLiteral("IndMiejscowosc")));
        setValue(QStringLiteral("IndDomZakonnyWystapienia"), intValue(QStringLiteral("IndDomZakonny")));
    }
}

void TEdytorOsob::UsunZawartoscPolaClick()
{
    // The clear button's "helpKeyword" names the field, and -1 is the value for no reference.
    const QString field = sender() ? sender()->property("helpKeyword").toString() : QString();
    if (field.isEmpty() || isReadOnlyView())
        return;
    setValue(field, -1);
}

// ---- pictures --------------------------------------------------------------------------------

void TEdytorOsob::showPictures()
{
    showPicture(ui->Foto, PhotoMissingText);
    showPicture(ui->Podpis, SignatureMissingText);
}

void TEdytorOsob::showPicture(controls::TDBImage* image, const QString& missingText)
{
    // The control first shows what its field holds. When a value is stored but no picture could be
    // loaded and the resolved file does not exist, the missing text is shown centred instead.
    image->showField();
    const QString stored = textValue(image->dataField()).trimmed();
    if (stored.isEmpty() || image->hasPicture())
        return;
    const QString path = dane() ? dane()->fileOf(stored) : stored;
    if (path.isEmpty() || !QFileInfo::exists(path)) {
        image->setAlignment(Qt::AlignCenter);
        image->setText(missingText);
    }
}

void TEdytorOsob::LoadFotoButtonClick()
{
    const QString field = sender() == ui->BtnLoadPodpis ? QStringLiteral("Podpis") : QStringLiteral("Foto");
    if (!ds() || !ds()->isActive() || isReadOnlyView())
        return;
    const QString path = QFileDialog::getOpenFileName(this, QString(), QString(), PictureFilter);
    if (path.isEmpty())
        return;
    controls::TDBImage* image = field == QLatin1String("Foto") ? ui->Foto : ui->Podpis;
    QString error;
    // A file that cannot be loaded is reported with the error text from loadFromFile, and the
    // stored value is left as it was.
    if (!image->loadFromFile(path, &error)) {
        Msg::error(error);
        return;
    }
    showPictures();
}

void TEdytorOsob::DeleteFotoButtonClick()
{
    const QString field = sender() == ui->BtnDeletePodpis ? QStringLiteral("Podpis") : QStringLiteral("Foto");
    deletePicture(field);
}

void TEdytorOsob::deletePicture(const QString& field)
{
    if (!ds() || !ds()->isActive() || isReadOnlyView())
        return;
    // Only Yes deletes. No and Cancel both keep the picture.
    if (Msg::ask(DeletePictureQuestion, Msg::Yes | Msg::No | Msg::Cancel) != Msg::Yes)
        return;
    setValue(field, QVariant());
    showPictures();
}

void TEdytorOsob::FotoClick()
{
    const bool photo = ui->Foto->property("clicked").toBool();
    const QString stored = textValue(photo ? QStringLiteral("Foto") : QStringLiteral("Podpis")).trimmed();
    if (stored.isEmpty())
        return;
    const QString path = dane() ? dane()->fileOf(stored) : stored;
    if (path.isEmpty() || !QFileInfo::exists(path))
        return;
    // Nothing opens when there is no stored value, the file is missing or the image cannot be
    // read.
    const QImage image = controls::TDBImage::readImage(path);
    if (image.isNull())
        return;
    TPodgladFoto viewer(image, this);
    viewer.exec();
}

void TEdytorOsob::EMailButtonClick()
{
    composeEmail(ui->Email->text());
}

void TEdytorOsob::PodgladLegitymacjiClick()
{
    Msg::information(IdCardLaterText);
}

// ---- addresses -------------------------------------------------------------------------------

void TEdytorOsob::BtnAdresDomuClick()
{
    if (!ds() || !ds()->isActive() || !dane() || isReadOnlyView())
        return;
    // The sender chooses the address: the permanent one (empty prefix), the temporary one or the
    // residence.
    const QString prefix = sender() == ui->BtnAdresDomuTymcz      ? QStringLiteral("Tymcz")
                           : sender() == ui->BtnAdresDomuZamieszk ? QStringLiteral("Zamieszk")
                                                                  : QString();
    browse::TWskaz pick(this);
    pick.setDane(dane());
    pick.setKind(browse::TLocate::Houses);
    pick.setLayoutFile(QStringLiteral("Orders.grid"));
    pick.setPreselectedId(intValue(QStringLiteral("IndDomZakonny")));
    if (pick.exec() != QDialog::Accepted || pick.resultId() <= 0)
        return;
    // The house's address columns are read in the card's transaction and the query is logged with
    // the id. A missing row writes nothing.
    const QString sql = QStringLiteral(
        "SELECT Id, Adres1, IndMiejscowosc, IndKod, IndGmina,  IndPowiat, IndWojewodztwo, IndKraj, IndPoczta  "
        "FROM DomyZakonne  WHERE Id = ?");
    try {
        ProgramLog::add(sql + QStringLiteral(" [%1]").arg(pick.resultId()));
        fb::Statement st(dane()->database(), dane()->transaction(), sql);
        st.setParam(0, pick.resultId());
        st.open();
        if (!st.fetch())
            return;
        // Each address column of the chosen prefix takes the house column paired with it in
        // addressColumns. The house's IndKod goes to IndKodPocztowy for the permanent address.
        for (const auto& [target, source] : addressColumns(prefix))
            setValue(target, st.value(source));
    } catch (const std::exception& e) {
        Msg::error(errorText(e));
    }
}

void TEdytorOsob::copyAddress(const QString& fromPrefix, const QString& toPrefix, bool withPhone)
{
    if (!ds() || !ds()->isActive() || isReadOnlyView())
        return;
    const auto from = addressColumns(fromPrefix);
    const auto to = addressColumns(toPrefix);
    // Copies by position. From "Tymcz" to "Zamieszk", TymczAdres1 goes to ZamieszkAdres1 and
    // IndTymczKod to IndZamieszkKod. With withPhone, TymczTelefon also goes to ZamieszkTelefon.
    for (int i = 0; i < from.size(); ++i)
        setValue(to.at(i).first, ds()->fieldByName(from.at(i).first)->value());
    if (withPhone)
        setValue(toPrefix + QStringLiteral("Telefon"),
                 ds()->fieldByName(fromPrefix + QStringLiteral("Telefon"))->value());
}

void TEdytorOsob::clearAddress(const QString& prefix)
{
    if (!ds() || !ds()->isActive() || isReadOnlyView())
        return;
    const auto cols = addressColumns(prefix);
    // The text line becomes NULL, and every reference becomes -1.
    setValue(cols.first().first, QVariant());
    for (int i = 1; i < cols.size(); ++i)
        setValue(cols.at(i).first, -1);
}

void TEdytorOsob::BtnTymczJakWyzejClick()
{
    copyAddress(QString(), QStringLiteral("Tymcz"), false);
}

void TEdytorOsob::BtnTymczWyczyscClick()
{
    clearAddress(QStringLiteral("Tymcz"));
}

void TEdytorOsob::BtnZamieszkStalyClick()
{
    copyAddress(QString(), QStringLiteral("Zamieszk"), false);
}

void TEdytorOsob::BtnZamieszkTymczClick()
{
    copyAddress(QStringLiteral("Tymcz"), QStringLiteral("Zamieszk"), true);
}

void TEdytorOsob::BtnZamieszkWyczyscClick()
{
    clearAddress(QStringLiteral("Zamieszk"));
}

// ---- saving ----------------------------------------------------------------------------------

// Texts other fields are made of. OK, Ctrl+S and Previous/Next all derive them, so what is stored
// always matches the names and addresses saved with it; each is cut to its column's size.
void TEdytorOsob::deriveValues()
{
    DataSet* d = ds();
    // Derives nothing outside normal mode or in a read-only view.
    if (!d || !d->isActive() || cardMode() != Normal || isReadOnlyView())
        return;
    // Texts longer than the column are cut to its size: with size 40, a 55-character text keeps
    // its first 40 characters. A size of 0 means no cut.
    auto put = [&](const QString& field, const QString& text) {
        const Field* f = d->findField(field);
        if (!f)
            return;
        setFieldText(field, f->size() > 0 ? text.left(f->size()) : text);
    };
    // The shown titles are joined with spaces and empty ones left out: "ks." and "dr" give "ks.
    // dr".
    QStringList titles;
    for (const char* t : {"IndTytul", "IndTytulNaukowy", "IndTytulHonorowy"}) {
        const QString text = shownText(QString::fromLatin1(t));
        if (!text.isEmpty())
            titles << text;
    }
    put(QStringLiteral("PelnyTytul"), titles.join(QLatin1Char(' ')));
    QHash<QString, QString> names;
    for (const char* n : {"IndImie", "IndDrugieImie", "IndImieZakonne", "IndDrugieImieZakonne"})
        names.insert(QString::fromLatin1(n), shownText(QString::fromLatin1(n)));
    // The names pattern from the settings replaces the default. A read error is logged and the
    // default is used.
    QString pattern = DefaultNamesPattern;
    if (m_settings) {
        try {
            pattern = m_settings->namesPattern();
        } catch (const std::exception& e) {
            ProgramLog::add(errorText(e));
        }
    }
    put(QStringLiteral("Imiona"), namesFromPattern(pattern, names));
    // A person who left, died or was expelled is archived. Archiwum is set to "T" here but never
    // back to "F".
    if ((ui->Wystapil->isChecked() || ui->Zmarl->isChecked() || ui->Wydalono->isChecked()) &&
        textValue(QStringLiteral("Archiwum")) != QLatin1String("T"))
        setValue(QStringLiteral("Archiwum"), QStringLiteral("T"));
    try {
        // The four postal lines share one try, so an error in one skips the lines after it. It is
        // only logged.
        put(QStringLiteral("Adres2"), postalLine(QStringLiteral("IndMiejscowosc"), QStringLiteral("IndKodPocztowy"),
                                                 QStringLiteral("IndPoczta")));
        put(QStringLiteral("RodzinaAdres2"),
            postalLine(QStringLiteral("IndRodzinaMiejscowosc"), QStringLiteral("IndRodzinaKod"),
                       QStringLiteral("IndRodzinaPoczta")));
        put(QStringLiteral("TymczAdres2"), postalLine(QStringLiteral("IndTymczMiejscowosc"),
                                                      QStringLiteral("IndTymczKod"), QStringLiteral("IndTymczPoczta")));
        put(QStringLiteral("ZamieszkAdres2"),
            postalLine(QStringLiteral("IndZamieszkMiejscowosc"), QStringLiteral("IndZamieszkKod"),
                       QStringLiteral("IndZamieszkPoczta")));
    } catch (const std::exception& e) {
        ProgramLog::add(errorText(e));
    }
    // The subject is refreshed because Imiona may have just changed.
    refreshSubject();
}

void TEdytorOsob::CheckDetailChanges()
{
    // Both checks for changes and saving derive the texts, so Previous/Next and OK store the same
    // composed values.
    deriveValues();
}

void TEdytorOsob::BeforeSave()
{
    deriveValues();
    TFormTemplate::BeforeSave();
}

bool TEdytorOsob::askDateOrder(bool& refused)
{
    refused = false;
    // The pairs are walked in the order of datePairs. The first pair for which checkDateOrder
    // returns false stops the walk and marks a refusal.
    for (const auto& [earlier, laters] : datePairs())
        for (const QString& later : laters)
            if (!checkDateOrder(earlier, later)) {
                refused = true;
                return false;
            }
    return true;
}

void TEdytorOsob::ValidateRecord(bool& ok)
{
    // The record passes by default, and an inactive dataset is not checked.
    ok = true;
    if (!ds() || !ds()->isActive())
        return;
    bool refused = false;
    try {
        askDateOrder(refused);
    } catch (const std::exception& e) {
        Msg::error(errorText(e));
        refused = true;
    }
    if (refused) {
        ok = false;
        return;
    }
    bool addressChanged = false;
    // The NIP-3 question is asked only when a permanent or temporary address column changed.
    for (const QString& prefix : {QString(), QStringLiteral("Tymcz")})
        for (const auto& [column, _] : addressColumns(prefix))
            addressChanged = addressChanged || FieldChanged(column);
    if (!addressChanged)
        return;
    // Yes stores "T", No stores "F", and Cancel blocks the save. Each value is written only when
    // it differs.
    switch (Msg::ask(Nip3Question, Msg::Yes | Msg::No | Msg::Cancel)) {
    case Msg::Yes:
        if (textValue(QStringLiteral("SporzadzonoNIP3")) != QLatin1String("T"))
            setValue(QStringLiteral("SporzadzonoNIP3"), QStringLiteral("T"));
        break;
    case Msg::No:
        if (textValue(QStringLiteral("SporzadzonoNIP3")) != QLatin1String("F"))
            setValue(QStringLiteral("SporzadzonoNIP3"), QStringLiteral("F"));
        break;
    default: ok = false; break;
    }
}

} // namespace valdrin::editors

namespace valdrin::editors {

namespace {

// What a list is called where the card names the writes Anuluj would undo.
QString listLabel(const QString& section)
{
    static const QHash<QString, QString> labels = {
        {QStringLiteral("Certyfikaty"), QStringLiteral("Certyfikaty")},
        {QStringLiteral("Rodziny"), QStringLiteral("Członkowie rodziny")},
        {QStringLiteral("ProfesjeCzasowe"), QStringLiteral("Profesje czasowe")},
        {QStringLiteral("StuKariera"), QStringLiteral("Tytuły naukowe")},
        {QStringLiteral("StuPublikacje"), QStringLiteral("Publikacje naukowe")},
        {QStringLiteral("Szkolenia"), QStringLiteral("Kursy i szkolenia")},
        {QStringLiteral("HistPobytu"), QStringLiteral("Historia pobytu")},
        {QStringLiteral("HistFunkcji"), QStringLiteral("Pełnione funkcje")},
        {QStringLiteral("HistPracy"), QStringLiteral("Miejsca pracy")},
        {QStringLiteral("FilarI"), QStringLiteral("Ubezpieczenia - ZUS")},
        {QStringLiteral("FilarII"), QStringLiteral("Ubezpieczenia - Filar II")},
        {QStringLiteral("FilarIII"), QStringLiteral("Ubezpieczenia - Filar III")},
        {QStringLiteral("UbezpInne"), QStringLiteral("Ubezpieczenia inne")},
        {QStringLiteral("NFZ"), QStringLiteral("Oddział NFZ")},
        {QStringLiteral("Wyroznienia"), QStringLiteral("Wyróżnienia")},
        {QStringLiteral("Upomnienia"), QStringLiteral("Upomnienia")},
        {QStringLiteral("Podroze"), QStringLiteral("Podróże")},
    };
    // A section without an entry is used as its own label.
    return labels.value(section, section);
}

} // namespace

// ---- house and community ---------------------------------------------------------------------

bool TEdytorOsob::inPersonsModule() const
{
    // Without a main window the card counts as being in the persons module.
    return !context().window || context().window->currentModule() == 13;
}

qint64 TEdytorOsob::personId() const
{
    // A new record being inserted has no id yet, and -1 is returned for it.
    if (!ds() || !ds()->isActive() || ds()->state() == DataSetState::Insert)
        return -1;
    return intValue(QStringLiteral("Id"));
}

QString TEdytorOsob::houseNameOf(qint64 house) const
{
    // No house or no dane() gives an empty name, and a query error is logged and also gives an
    // empty name.
    if (house <= 0 || !dane())
        return {};
    try {
        return dane()
            ->scalarValue(QStringLiteral("SELECT nazwa FROM DomyZakonne WHERE Id=?"), {house})
            .toString()
            .trimmed();
    } catch (const std::exception& e) {
        ProgramLog::add(errorText(e));
        return {};
    }
}

void TEdytorOsob::showHouse()
{
    const qint64 house = intValue(QStringLiteral("IndDomZakonny"));
    const QString name = houseNameOf(house);
    ui->ObecnyDomZakonny->setText(name);
    ui->HistPobytuDZ->setText(name);
    // The house can be changed only from the persons module and not in a read-only view. Removal
    // needs a house in normal mode.
    const bool here = inPersonsModule() && !isReadOnlyView();
    ui->BtnObecnyDomZakonny->setEnabled(here);
    ui->spHistPobytuDom->setEnabled(here);
    ui->BtnObecnyDomZakonnyDelete->setEnabled(here && (cardMode() != Normal || house > 0));
    // In normal mode the entered house and community are remembered, and chooseHouse compares a
    // new choice with them.
    if (cardMode() == Normal) {
        m_house = house;
        m_community = intValue(QStringLiteral("IndWspolnota"));
    }
}

void TEdytorOsob::reopenCommunities()
{
    DataSet* list = dane() ? dane()->dataSet(QStringLiteral("WspolnotyWDomu")) : nullptr;
    if (!list)
        return;
    const qint64 house = intValue(QStringLiteral("IndDomZakonny"));
    try {
        // The list is reopened only when it is closed or bound to another house, so entering
        // records of the same house does not query again. House -1 opens it with -1.
        if (!list->isActive() || list->param(QStringLiteral("IndDomZakonny")).toLongLong() != house) {
            list->close();
            list->setParam(QStringLiteral("IndDomZakonny"), house);
            list->open();
        }
    } catch (const std::exception& e) {
        ProgramLog::add(errorText(e));
    }
    // The combo reloads its items and shows the stored community after any reopen.
    ui->Wspolnoty->reloadList();
    ui->Wspolnoty->showField();
}

void TEdytorOsob::BtnObecnyDomZakonnyClick()
{
    if (!ds() || !ds()->isActive() || !dane() || isReadOnlyView())
        return;
    const data::Permissions* p = context().permissions;
    // In normal mode a non-administrator needs the right to move a person to another house.
    if (cardMode() == Normal && p && !p->isAdministrator() && !p->mayMovePersonToOtherHouse()) {
        Msg::error(HouseRightText);
        return;
    }
    browse::TWskaz pick(this);
    pick.setDane(dane());
    pick.setKind(browse::TLocate::Houses);
    pick.setLayoutFile(QStringLiteral("Orders.grid"));
    pick.setPreselectedId(intValue(QStringLiteral("IndDomZakonny")));
    if (pick.exec() != QDialog::Accepted)
        return;
    chooseHouse(pick.resultId(), pick.resultName());
}

void TEdytorOsob::chooseHouse(qint64 house, const QString& name)
{
    if (!ds() || !ds()->isActive())
        return;
    // In default-value and design modes the choice is not written. Only the communities are listed
    // again.
    if (cardMode() == DefaultValuesMode || cardMode() == DesignMode) {
        reopenCommunities();
        return;
    }
    // Choosing nothing or the same house writes nothing.
    if (house <= 0 || house == intValue(QStringLiteral("IndDomZakonny"))) {
        reopenCommunities();
        return;
    }
    // A transfer writes a stay of the person: a new card is saved (with its old house) first.
    if (cardMode() == Normal && m_house != -1 && m_house != house && personId() <= 0) {
        // The transfer goes on only if the user agrees, the save succeeds and the record then has
        // an id.
        if (Msg::ask(SaveBeforeTransferQuestion, Msg::Yes | Msg::No) != Msg::Yes || !saveAndStay() || personId() <= 0) {
            reopenCommunities();
            return;
        }
    }
    ui->ObecnyDomZakonny->setText(name.trimmed());
    ui->HistPobytuDZ->setText(name.trimmed());
    setValue(QStringLiteral("IndDomZakonny"), house);
    ui->BtnObecnyDomZakonnyDelete->setEnabled(true);
    // A real transfer happens only when the record had a house and the new one differs. With no
    // previous house (-1), the house is set without the stays dialog.
    if (cardMode() == Normal && m_house != -1 && m_house != house) {
        THistoriaDomow::Transfer t;
        t.person = intValue(QStringLiteral("Id"));
        t.personName =
            (shownText(QStringLiteral("IndImie")) + QLatin1Char(' ') + textValue(QStringLiteral("Nazwisko"))).trimmed();
        t.oldHouse = m_house;
        t.newHouse = house;
        const Field* since = ds()->findField(QStringLiteral("DomDataOd"));
        // An empty DomDataOd is passed on as an invalid date.
        t.houseSince = since && !since->isNull() ? since->asDate() : QDate();
        t.enteredOn = textValue(QStringLiteral("WstapienieData"));
        t.functions = textValue(QStringLiteral("Funkcje"));
        THistoriaDomow dialog(dane(), t, this);
        // Accepting makes the new house the remembered one, takes the community and transfer date
        // from the dialog, records the added stay and shows the stays list at its last row.
        // Cancelling puts back the remembered house, its name and the community.
        if (dialog.exec() == QDialog::Accepted) {
            m_house = house;
            m_community = dialog.community();
            setValue(QStringLiteral("IndWspolnota"), m_community);
            setValue(QStringLiteral("DomDataOd"),
                     dialog.transferDate().isValid() ? QVariant(dialog.transferDate()) : QVariant());
            noteWrite(listLabel(QStringLiteral("HistPobytu")), Write::Added);
            if (const HistoryList* stays = historyList(QStringLiteral("HistPobytu")))
                reopenList(*stays, 0, true);
        } else {
            setValue(QStringLiteral("IndDomZakonny"), m_house);
            const QString old = houseNameOf(m_house);
            ui->ObecnyDomZakonny->setText(old);
            ui->HistPobytuDZ->setText(old);
            setValue(QStringLiteral("IndWspolnota"), m_community);
            ui->BtnObecnyDomZakonnyDelete->setEnabled(m_house > 0);
        }
    }
    // The communities follow the house finally stored.
    reopenCommunities();
}

void TEdytorOsob::BtnObecnyDomZakonnyDeleteClick()
{
    if (!ds() || !ds()->isActive() || isReadOnlyView() || cardMode() == DefaultValuesMode || cardMode() == DesignMode)
        return;
    if (cardMode() == Normal) {
        // Taking the person out of the house changes the house's members as a transfer does.
        const data::Permissions* p = context().permissions;
        if (p && !p->isAdministrator() && !p->mayMovePersonToOtherHouse()) {
            Msg::error(HouseRightText);
            return;
        }
        // In normal mode only Yes removes the person from the house. In filter mode it is removed
        // without a question.
        if (Msg::ask(RemoveHouseQuestion, Msg::Yes | Msg::No | Msg::Cancel, Msg::Kind::Warning) != Msg::Yes)
            return;
    }
    // The house becomes -1 and the community list is reopened for it.
    setValue(QStringLiteral("IndDomZakonny"), -1);
    ui->ObecnyDomZakonny->clear();
    ui->HistPobytuDZ->clear();
    ui->BtnObecnyDomZakonnyDelete->setEnabled(false);
    reopenCommunities();
}

void TEdytorOsob::BtnWspolnotaClearClick()
{
    // The community can be cleared only in normal and filter modes.
    if (cardMode() != Normal && cardMode() != FilterMode)
        return;
    setValue(QStringLiteral("IndWspolnota"), -1);
    m_community = -1;
}

void TEdytorOsob::WspolnotyExit()
{
    // The community picked by hand is remembered, so a cancelled transfer restores it.
    m_community = intValue(QStringLiteral("IndWspolnota"));
}

// ---- history lists ---------------------------------------------------------------------------

void TEdytorOsob::setupLists()
{
    // The grid, the section under which its layout is saved and by which it is found, the list
    // dataset and the table its rows belong to.
    struct Def {
        controls::TDBAdvGrid* grid;
        const char* section;
        const char* list;
        const char* table;
    };
    const Def defs[] = {
        {ui->siatkaCertyfikaty, "Certyfikaty", "Certyfikaty1", "Certyfikaty"},
        {ui->siatkaRodziny, "Rodziny", "RodzinaWOsobie", "Rodziny"},
        {ui->SiatkaProfesjeCzasowe, "ProfesjeCzasowe", "ProfesjeCzasowe1", "ProfesjeCzasowe"},
        {ui->siatkaStuKariera, "StuKariera", "StudiaKariera1", "StudiaKariera"},
        {ui->siatkaStuPublikacje, "StuPublikacje", "StudiaPublikacje1", "StudiaPublikacje"},
        {ui->siatkaSzkolenia, "Szkolenia", "SzkoleniaKursy1", "SzkoleniaKursy"},
        {ui->siatkaHistoriaPobytu, "HistPobytu", "HistoriaPobytu1", "HistoriaPobytu"},
        {ui->siatkaFunkcji, "HistFunkcji", "HistoriaFunkcji1", "HistoriaFunkcji"},
        {ui->SiatkaPracy, "HistPracy", "HistoriaMiejscPracy1", "HistoriaMiejscPracy"},
        {ui->siatkaFilarI, "FilarI", "UbezpFilarI1", "UbezpieczeniaFilarI"},
        {ui->siatkaFilarII, "FilarII", "UbezpFilarII1", "UbezpieczeniaFilarII"},
        {ui->siatkaFilarIII, "FilarIII", "UbezpFilarIII1", "UbezpieczeniaFilarIII"},
        {ui->siatkaUbezpInne, "UbezpInne", "UbezpInne1", "UbezpieczeniaInne"},
        {ui->siatkaNFZ, "NFZ", "NFZ1", "NFZ"},
        {ui->siatkaWyroznien, "Wyroznienia", "Wyroznienia1", "Wyroznienia"},
        {ui->siatkaUpomnien, "Upomnienia", "Upomnienia1", "Wyroznienia"},
        {ui->siatkaPodrozy, "Podroze", "Podroze1", "Podroze"},
    };
    for (const Def& d : defs) {
        // The fifth member is the stem of the button names, taken from the grid's designer
        // property "layoutSection".
        HistoryList l{d.grid, QString::fromLatin1(d.section), QString::fromLatin1(d.list), QString::fromLatin1(d.table),
                      d.grid->property("layoutSection").toString()};
        m_lists << l;
        if (dane())
            d.grid->setDataSet(dane()->dataSet(l.list));
        // The lambdas capture the section text rather than the list entry, so they still work
        // after m_lists grows.
        const QString section = l.section;
        auto button = [&](const char* what) {
            // Buttons are found by name: "Btn" plus the stem plus the action, and a missing one is
            // skipped.
            return findChild<QPushButton*>(QStringLiteral("Btn") + l.stem + QString::fromLatin1(what));
        };
        if (QPushButton* b = button("Dodaj"))
            connect(b, &QPushButton::clicked, this, [this, section] { listAdd(section); });
        if (QPushButton* b = button("Edytuj"))
            connect(b, &QPushButton::clicked, this, [this, section] { listEdit(section); });
        if (QPushButton* b = button("Usun"))
            connect(b, &QPushButton::clicked, this, [this, section] { listDelete(section); });
        // Both spellings are connected, since a list may have either one.
        if (QPushButton* b = button("Aktualna"))
            connect(b, &QPushButton::clicked, this, [this, section] { toggleCurrent(section); });
        if (QPushButton* b = button("Aktualne"))
            connect(b, &QPushButton::clicked, this, [this, section] { toggleCurrent(section); });
        // A double-click edits the row, and editing turns into adding when no row is current.
        connect(d.grid, &controls::TDBAdvGrid::rowDoubleClicked, this, [this, section] { listEdit(section); });
    }
    connect(ui->BtnRodzinyDolacz, &QPushButton::clicked, this, &TEdytorOsob::BtnRodzinyDolaczClick);
    connect(ui->BtnRodzinyOdlacz, &QPushButton::clicked, this, &TEdytorOsob::BtnRodzinyOdlaczClick);
    // Current functions and work places on their own colour.
    auto current = [](const char* column) {
        // Rows marked "T" or "tak" in the given column are painted in the colour of current
        // entries. A missing column leaves rows uncoloured.
        return [name = QString::fromLatin1(column)](DataSet& d, int row) {
            const int i = d.fieldIndex(name);
            if (i < 0)
                return QColor();
            const QString v = d.valueAt(row, i).toString().trimmed();
            return v == QLatin1String("T") || v == QLatin1String("tak") ? QColor(255, 242, 191) : QColor();
        };
    };
    ui->siatkaFunkcji->setRowColour(current("FunkcjaAktualna"));
    ui->SiatkaPracy->setRowColour(current("Aktualne"));
    // Study rows are marked by PoWstapieniu when the reference date is WstapienieData, and by
    // PoNowicjacie when it is NowicjatDataOd. A value of 1 paints the row yellow, and any other
    // reference date paints nothing.
    ui->siatkaStuKariera->setRowColour([this](DataSet& d, int row) {
        const QString column = m_markDatesAfter == QLatin1String("WstapienieData")   ? QStringLiteral("PoWstapieniu")
                               : m_markDatesAfter == QLatin1String("NowicjatDataOd") ? QStringLiteral("PoNowicjacie")
                                                                                     : QString();
        const int i = column.isEmpty() ? -1 : d.fieldIndex(column);
        return i >= 0 && d.valueAt(row, i).toInt() == 1 ? QColor(252, 221, 1) : QColor();
    });
}

const TEdytorOsob::HistoryList* TEdytorOsob::historyList(const QString& section) const
{
    // Returns null for a section that is not registered.
    for (const HistoryList& l : m_lists)
        if (l.section == section)
            return &l;
    return nullptr;
}

namespace {

// The row card of a history list (by its section: distinctions and reprimands share a table).
std::optional<SubRecord> rowKind(const QString& section)
{
    // Rodziny has no entry here, so family rows go through createRowCard.
    static const QHash<QString, SubRecord> kinds = {
        {QStringLiteral("Certyfikaty"), SubRecord::Certyfikaty},
        {QStringLiteral("ProfesjeCzasowe"), SubRecord::ProfesjeCzasowe},
        {QStringLiteral("StuKariera"), SubRecord::StudiaKariera},
        {QStringLiteral("StuPublikacje"), SubRecord::StudiaPublikacje},
        {QStringLiteral("Szkolenia"), SubRecord::Szkolenia},
        {QStringLiteral("HistPobytu"), SubRecord::HistoriaPobytu},
        {QStringLiteral("HistFunkcji"), SubRecord::Funkcje},
        {QStringLiteral("HistPracy"), SubRecord::MiejscaPracy},
        {QStringLiteral("FilarI"), SubRecord::UbezpFilarI},
        {QStringLiteral("FilarII"), SubRecord::UbezpFilarII},
        {QStringLiteral("FilarIII"), SubRecord::UbezpFilarIII},
        {QStringLiteral("UbezpInne"), SubRecord::UbezpInne},
        {QStringLiteral("NFZ"), SubRecord::NFZ},
        {QStringLiteral("Wyroznienia"), SubRecord::Wyroznienia},
        {QStringLiteral("Upomnienia"), SubRecord::Upomnienia},
        {QStringLiteral("Podroze"), SubRecord::Podroze},
    };
    const auto it = kinds.constFind(section);
    return it == kinds.cend() ? std::nullopt : std::optional<SubRecord>(*it);
}

} // namespace

bool TEdytorOsob::openRowCard(const HistoryList& l, qint64 row)
{
    const std::optional<SubRecord> kind = rowKind(l.section);
    if (!kind)
        return false;
    SubRecordRequest request(*kind, personId(), row);
    request.master = l.grid->dataSet();
    request.label = listLabel(l.section);
    // A new publication starts with its authors set to the person's title, names and surname with
    // spaces simplified: "ks. dr", "Jan" and "Kowalski" give "ks. dr Jan Kowalski".
    if (row <= 0 && *kind == SubRecord::StudiaPublikacje) {
        // A new publication names the person as its author.
        const QString author =
            (textValue(QStringLiteral("PelnyTytul")) + QLatin1Char(' ') + textValue(QStringLiteral("Imiona")) +
             QLatin1Char(' ') + textValue(QStringLiteral("Nazwisko")))
                .simplified();
        request.prepare = [author](DataSet& ds) { ds.fieldByName(QStringLiteral("Autorzy"))->setAsString(author); };
    }
    // The list is reopened whatever the row card returned, on the current row or on the last row
    // when none is current.
    openSubRecord(*this, request);
    reopenList(l, l.grid->currentId(), l.grid->currentId() <= 0);
    // Editing functions can change which are current, so the text of current functions is rebuilt.
    if (l.section == QLatin1String("HistFunkcji"))
        refreshFunctions();
    if (l.grid->isEnabled() && l.grid->isVisible())
        l.grid->setFocus();
    return true;
}

std::unique_ptr<TFormTemplate> TEdytorOsob::createRowCard(const QString& table)
{
    if (table.compare(QLatin1String("Rodziny"), Qt::CaseInsensitive) == 0) {
        // The relative's card checks its rights against this card's module.
        auto card = std::make_unique<TEdytorRodziny>(context(), this);
        // A relative edited from the person's card is part of the person's record.
        card->setRightsModule(module());
        return card;
    }
    return nullptr;
}

bool TEdytorOsob::hasRowCard(const QString& table) const
{
    // The family list always has a card. Any other table has one only if a subrecord definition
    // names it with parent key IndOsoba.
    if (table.compare(QLatin1String("Rodziny"), Qt::CaseInsensitive) == 0)
        return true;
    for (const SubRecordDef& d : subRecordDefs())
        if (d.parentKey.compare(QLatin1String("IndOsoba"), Qt::CaseInsensitive) == 0 &&
            d.table.compare(table, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// Default columns of a list without a saved layout: every field but the keys, under its label.
static QList<controls::DetailColumn> defaultColumns(DataSet* d)
{
    QList<controls::DetailColumn> cols;
    for (int i = 0; d && i < d->fieldCount(); ++i) {
        const Field* f = d->field(i);
        const QString n = f->name();
        // Id, IndOsoba and IndTyp are never shown.
        if (n.compare(QLatin1String("Id"), Qt::CaseInsensitive) == 0 ||
            n.compare(QLatin1String("IndOsoba"), Qt::CaseInsensitive) == 0 ||
            n.compare(QLatin1String("IndTyp"), Qt::CaseInsensitive) == 0)
            continue;
        static const QHash<QString, QString> headers{
            {QStringLiteral("DATAOD"), QStringLiteral("Od dnia")},
            {QStringLiteral("DATADO"), QStringLiteral("Do dnia")},
            {QStringLiteral("DATA"), QStringLiteral("Data")},
            {QStringLiteral("UWAGI"), QStringLiteral("Uwagi")},
            {QStringLiteral("NAZWA"), QStringLiteral("Nazwa")},
            {QStringLiteral("MIEJSCE"), QStringLiteral("Miejsce")},
            {QStringLiteral("MIEJSCOWOSC"), QStringLiteral("Miejscowość")},
            {QStringLiteral("PRZELOZONY"), QStringLiteral("Przełożony")},
            {QStringLiteral("NAOKRES"), QStringLiteral("Na okres")},
            {QStringLiteral("DOMZAKONNY"), QStringLiteral("Dom zakonny")},
            {QStringLiteral("UPRAWNIENIA"), QStringLiteral("Uprawnienia")},
            {QStringLiteral("PRZEZ"), QStringLiteral("Przez")},
            {QStringLiteral("AUTORZY"), QStringLiteral("Autorzy")},
            {QStringLiteral("DZIEDZINA"), QStringLiteral("Dziedzina")},
            {QStringLiteral("UCZELNIA"), QStringLiteral("Uczelnia")},
            {QStringLiteral("ORGANIZATOR"), QStringLiteral("Organizator")},
            {QStringLiteral("CERTYFIKAT"), QStringLiteral("Certyfikat")},
            {QStringLiteral("STANOWISKO"), QStringLiteral("Stanowisko")},
            {QStringLiteral("WYMIAR"), QStringLiteral("Wymiar")},
            {QStringLiteral("SPECJALIZACJA"), QStringLiteral("Specjalizacja")},
            {QStringLiteral("NKP"), QStringLiteral("NKP")},
            {QStringLiteral("PLATNIK"), QStringLiteral("Płatnik")},
            {QStringLiteral("RODZAJ"), QStringLiteral("Rodzaj")},
            {QStringLiteral("ZAWOD"), QStringLiteral("Zawód")},
        };
        QString label = f->displayLabel();
        // The dataset's label is used unless it is empty or merely repeats the column name. In
        // that case the header table is looked up by the upper-case name, and then the name itself
        // is used. For example, "DataOd" labelled "DATAOD" becomes "Od dnia".
        if (label.isEmpty() || label.compare(n, Qt::CaseInsensitive) == 0)
            label = headers.value(n.toUpper(), n);
        // Columns whose names start with "Data" are 80 wide, and the others 140.
        const bool date = n.startsWith(QLatin1String("Data"), Qt::CaseInsensitive);
        cols << controls::DetailColumn{date ? 80 : 140, n, label, {}, false};
    }
    return cols;
}

void TEdytorOsob::reopenList(const HistoryList& l, qint64 locate, bool last)
{
    DataSet* d = l.grid->dataSet();
    if (!d)
        return;
    const qint64 id = personId();
    try {
        // The list is always closed first, and opened again only for a saved person in normal
        // mode. Otherwise the grid stays empty.
        d->close();
        if (id > 0 && cardMode() == Normal) {
            d->setParam(QStringLiteral("Ind"), id);
            d->open();
            // Default columns are used only when the grid has none, meaning no saved layout
            // supplied them.
            if (l.grid->columns().isEmpty())
                l.grid->setColumns(defaultColumns(d));
            // The helper columns only drive row colours and are always hidden.
            for (const char* aux : {"FunkcjaAktualna", "Aktualne", "PoWstapieniu", "PoNowicjacie"})
                l.grid->setFieldHidden(QString::fromLatin1(aux), true);
            if (l.section == QLatin1String("StuPublikacje"))
                showPublicationDates();
            // A row to locate takes precedence, and otherwise the list goes to its last row when
            // asked.
            if (locate > 0)
                l.grid->locateId(locate);
            else if (last)
                d->last();
        }
    } catch (const std::exception& e) {
        Msg::error(errorText(e));
    }
}

void TEdytorOsob::reopenLists()
{
    for (const HistoryList& l : std::as_const(m_lists))
        reopenList(l);
}

// Publication dates are partial: the list shows the known parts and "_" for each unknown digit.
void TEdytorOsob::showPublicationDates()
{
    DataSet* d = ui->siatkaStuPublikacje->dataSet();
    Field* f = d && d->isActive() ? d->findField(QStringLiteral("Data")) : nullptr;
    if (!f)
        return;
    // Stored publication dates are padded or cut to eight characters, each non-digit becomes "_",
    // and the text is shown as day, month and year. The separator is "/" when the locale's short
    // date format has one, otherwise ".". For example, "199803" becomes "__.03.1998".
    f->setOnGetText([](const Field& field, bool) {
        const QString stored = field.asString();
        if (stored.trimmed().isEmpty())
            return QString();
        QString digits = stored.leftJustified(8, QLatin1Char(' ')).left(8);
        for (QChar& c : digits)
            if (!c.isDigit())
                c = QLatin1Char('_');
        const QString sep = QLocale().dateFormat(QLocale::ShortFormat).contains(QLatin1Char('/')) ? QStringLiteral("/")
                                                                                                  : QStringLiteral(".");
        return digits.mid(6, 2) + sep + digits.mid(4, 2) + sep + digits.left(4);
    });
    // The grid is repainted so the new display texts appear at once.
    ui->siatkaStuPublikacje->viewport()->update();
}

void TEdytorOsob::hideLists(bool hide)
{
    const bool readOnly = isReadOnlyView();
    // The buttons are collected once per section, by the same naming rule as setupLists, including
    // family link and unlink buttons.
    if (m_buttons.isEmpty())
        for (const HistoryList& l : std::as_const(m_lists))
            for (const char* what : {"Dodaj", "Edytuj", "Usun", "Aktualna", "Aktualne", "Dolacz", "Odlacz"})
                if (QPushButton* b =
                        findChild<QPushButton*>(QStringLiteral("Btn") + l.stem + QString::fromLatin1(what)))
                    m_buttons[l.section].append({QString::fromLatin1(what), b});
    for (const HistoryList& l : std::as_const(m_lists)) {
        l.grid->setVisible(!hide);
        for (const auto& [whatText, b] : m_buttons.value(l.section)) {
            const QByteArray whatBytes = whatText.toLatin1();
            const char* what = whatBytes.constData();
            // Add and Edit need a row card for the list's table. The other buttons need none.
            const bool card =
                QLatin1String(what) == QLatin1String("Dodaj") || QLatin1String(what) == QLatin1String("Edytuj")
                    ? hasRowCard(l.table)
                    : true;
            // The stays list keeps adding and editing for a new card in normal mode.
            const bool staysKept = l.section == QLatin1String("HistPobytu") &&
                                   QLatin1String(what) != QLatin1String("Usun") && cardMode() == Normal;
            // On a hidden list only the stays list keeps Add and Edit, and only in normal mode. A
            // read-only view disables every button.
            b->setEnabled(card && !readOnly && (!hide || staysKept));
        }
    }
}

void TEdytorOsob::listAdd(const QString& section)
{
    const HistoryList* l = historyList(section);
    DataSet* table = dane() ? dane()->dataSet(l ? l->table : QString()) : nullptr;
    const qint64 person = personId();
    if (!l || !table || isReadOnlyView())
        return;
    // The person must be saved first, because each row is keyed on the person's id.
    if (person <= 0) {
        // The stays list's buttons stay enabled on a new card: say why nothing happens.
        if (cardMode() == Normal)
            Msg::information(UnsavedPersonListText);
        return;
    }
    // Lists with a subrecord kind are handled by openRowCard. Only the rest go on to a table row
    // card.
    if (openRowCard(*l, 0))
        return;
    std::unique_ptr<TFormTemplate> rowCard = createRowCard(l->table);
    if (!rowCard)
        return;
    try {
        // The table dataset is opened for appending, and the new row is tied to the person before
        // the card is shown.
        dane()->locateAndOpenRecord(table, -1, true);
        table->append();
        table->fieldByName(QStringLiteral("IndOsoba"))->setAsInteger(person);
        if (l->table == QLatin1String("StudiaPublikacje"))
            table->fieldByName(QStringLiteral("Autorzy"))
                ->setAsString((textValue(QStringLiteral("PelnyTytul")) + QLatin1Char(' ') +
                               textValue(QStringLiteral("Imiona")) + QLatin1Char(' ') +
                               textValue(QStringLiteral("Nazwisko")))
                                  .trimmed());
        if (l->table == QLatin1String("SzkoleniaKursy"))
            table->fieldByName(QStringLiteral("IndCertyfikat"))
                ->setAsInteger(dane()
                                   ->scalarValue(QStringLiteral("SELECT GEN_ID(GEN_%1, 1) AS ID FROM RDB$DATABASE")
                                                     .arg(QStringLiteral("Certyfikaty").toUpper()))
                                   .toLongLong());
        if (section == QLatin1String("Wyroznienia") || section == QLatin1String("Upomnienia"))
            table->fieldByName(QStringLiteral("IndTyp"))->setAsInteger(section == QLatin1String("Upomnienia") ? 1 : 0);
        rowCard->setDataSet(table);
        // Previous/Next walk the person's list the row belongs to.
        rowCard->setMasterDataSet(l->grid->dataSet() ? l->grid->dataSet() : table);
        rowCard->setMainDataSet(false);
        rowCard->setWriteLabel(listLabel(section));
        // A row card that reports success marks the card's details as changed.
        if (rowCard->execModal())
            setDetailChanged(true);
    } catch (const std::exception& e) {
        Msg::error(errorText(e));
    }
    // Any unfinished edit of the shared table dataset is cancelled and the dataset closed, so only
    // the list dataset remains open.
    if (table->isEditing())
        table->cancel();
    table->close();
    if (section == QLatin1String("HistPobytu")) {
        const qint64 newest =
            dane()
                ->scalarValue(QStringLiteral("SELECT MAX(Id) FROM HistoriaPobytu WHERE IndOsoba=?"), {person})
                .toLongLong();
        reopenList(*l, newest);
    } else {
        reopenList(*l, 0, true);
    }
    if (section == QLatin1String("HistFunkcji"))
        refreshFunctions();
    // Focus returns to the grid only when it can take it.
    if (l->grid->isEnabled() && l->grid->isVisible())
        l->grid->setFocus();
}

void TEdytorOsob::listEdit(const QString& section)
{
    const HistoryList* l = historyList(section);
    if (!l || !dane() || isReadOnlyView())
        return;
    // A hidden grid counts as having no row, so the action becomes an add.
    const qint64 row = l->grid->isHidden() ? 0 : l->grid->currentId();
    if (row <= 0 || personId() <= 0) {
        listAdd(section);
        return;
    }
    if (openRowCard(*l, row))
        return;
    DataSet* table = dane()->dataSet(l->table);
    std::unique_ptr<TFormTemplate> rowCard = table ? createRowCard(l->table) : nullptr;
    if (!rowCard)
        return;
    try {
        // A relative deleted on another workstation: said so, and the list is read again below
        // (editing the empty dataset would insert a new, almost blank row).
        if (!dane()->openRecordForEdit(table, row, true))
            throw data::AbortOperation();
        // The row is tied to this person if it was not already.
        if (table->fieldByName(QStringLiteral("IndOsoba"))->asInteger() != personId())
            table->fieldByName(QStringLiteral("IndOsoba"))->setAsInteger(personId());
        rowCard->setDataSet(table);
        // Previous/Next walk the person's list the row belongs to.
        rowCard->setMasterDataSet(l->grid->dataSet() ? l->grid->dataSet() : table);
        rowCard->setMainDataSet(false);
        rowCard->setWriteLabel(listLabel(section));
        if (rowCard->execModal())
            setDetailChanged(true);
    } catch (const data::AbortOperation&) {
    } catch (const std::exception& e) {
        Msg::error(errorText(e));
    }
    if (table->isEditing())
        table->cancel();
    table->close();
    // The list is reread with the edited row current.
    reopenList(*l, row);
    if (section == QLatin1String("HistFunkcji"))
        refreshFunctions();
}

void TEdytorOsob::listDelete(const QString& section)
{
    const HistoryList* l = historyList(section);
    if (!l || isReadOnlyView())
        return;
    const qint64 row = l->grid->currentId();
    if (row <= 0)
        return;
    try {
        // Nothing changes if deleteDetailRow returns false. Errors are shown, and the list is left
        // as it was.
        if (!deleteDetailRow(l->grid, personId(), row, l->table, listLabel(section)))
            return;
    } catch (const std::exception& e) {
        Msg::error(errorText(e));
        return;
    }
    setDetailChanged(true);
    reopenList(*l);
    if (section == QLatin1String("HistFunkcji"))
        refreshFunctions();
}

// The toggles write in the card's transaction: OK keeps them with the card, Anuluj undoes them.
void TEdytorOsob::toggleCurrent(const QString& section)
{
    const HistoryList* l = historyList(section);
    if (!l || !dane() || isReadOnlyView())
        return;
    const qint64 row = l->grid->currentId();
    DataSet* d = l->grid->dataSet();
    if (row <= 0 || !d)
        return;
    const bool functions = section == QLatin1String("HistFunkcji");
    // Functions toggle FunkcjaAktualna. Work places write MiejscePracyAktualne, but their list
    // shows the value as Aktualne.
    const QString column = functions ? QStringLiteral("FunkcjaAktualna") : QStringLiteral("MiejscePracyAktualne");
    const Field* shown = d->findField(functions ? QStringLiteral("FunkcjaAktualna") : QStringLiteral("Aktualne"));
    const QString now = shown ? shown->asString().trimmed() : QString();
    // "T" or "tak" becomes "F", and anything else, empty included, becomes "T".
    const QString value =
        now == QLatin1String("T") || now == QLatin1String("tak") ? QStringLiteral("F") : QStringLiteral("T");
    try {
        dane()->execute({QStringLiteral("UPDATE %1 set %2=? WHERE Id=?").arg(l->table, column),
                         {data::sql::Value{value, data::sql::ValueKind::Text},
                          data::sql::Value{row, data::sql::ValueKind::Integer}}},
                        data::TDane::TransactionKind::Transaction);
    } catch (const std::exception& e) {
        Msg::error(errorText(e));
        return;
    }
    // The list is reread on the toggled row, and the write is recorded under the list's label.
    reopenList(*l, row);
    noteWrite(listLabel(section));
    if (functions)
        refreshFunctions();
}

void TEdytorOsob::refreshFunctions()
{
    const qint64 person = personId();
    if (person <= 0 || !dane())
        return;
    QStringList names;
    try {
        fb::Statement st(
            dane()->database(), dane()->transaction(),
            QStringLiteral("SELECT F.Nazwa FROM HistoriaFunkcji LEFT OUTER JOIN Funkcje F ON (IndFunkcja=F.Id) "
                           "WHERE FunkcjaAktualna= 'T'   AND IndOsoba=?"));
        st.setParam(0, person);
        st.open();
        while (st.fetch())
            if (const QString name = st.value(0).toString().trimmed(); !name.isEmpty())
                names << name;
    } catch (const std::exception& e) {
        Msg::error(errorText(e));
        return;
    }
    // Whole names only: a name that no longer fits the column is left out, never cut.
    const Field* f = ds()->findField(QStringLiteral("Funkcje"));
    // A column without a size gives unlimited room.
    const int room = f && f->size() > 0 ? f->size() : int(std::numeric_limits<int>::max());
    QString text;
    // Names are added while the text fits, and a name that would not fit is skipped while later
    // ones may still fit. With room 20, "Przełożony", "Ekonom" and "Sekretarz" give "Przełożony,
    // Ekonom".
    for (const QString& name : std::as_const(names)) {
        const QString longer = text.isEmpty() ? name : text + QStringLiteral(", ") + name;
        if (longer.size() <= room)
            text = longer;
    }
    setFieldText(QStringLiteral("Funkcje"), text);
}

void TEdytorOsob::BtnRodzinyDolaczClick()
{
    const HistoryList* l = historyList(QStringLiteral("Rodziny"));
    const qint64 person = personId();
    if (!l || !dane() || person <= 0 || isReadOnlyView())
        return;
    browse::TWskaz pick(this);
    pick.setDane(dane());
    // Only family members linked to no person can be picked. Linking writes the person's id into
    // the relative's row.
    pick.setKind(browse::TLocate::UnlinkedFamilyMembers);
    pick.setLayoutFile(QStringLiteral("Family.grid"));
    if (pick.exec() != QDialog::Accepted || pick.resultId() <= 0)
        return;
    try {
        dane()->execute({QStringLiteral("update rodziny set IndOsoba=? where id =?"),
                         {data::sql::Value{person, data::sql::ValueKind::Integer},
                          data::sql::Value{pick.resultId(), data::sql::ValueKind::Integer}}},
                        data::TDane::TransactionKind::Transaction);
    } catch (const std::exception& e) {
        Msg::error(errorText(e));
        return;
    }
    noteWrite(listLabel(QStringLiteral("Rodziny")));
    reopenList(*l, pick.resultId());
}

void TEdytorOsob::BtnRodzinyOdlaczClick()
{
    const HistoryList* l = historyList(QStringLiteral("Rodziny"));
    if (!l || !dane() || isReadOnlyView())
        return;
    const qint64 row = l->grid->currentId();
    DataSet* d = l->grid->dataSet();
    if (row <= 0 || !d)
        return;
    // The relative's name appears in the confirmation question.
    const QString who = (d->fieldByName(QStringLiteral("Imie"))->asString().trimmed() + QLatin1Char(' ') +
                         d->fieldByName(QStringLiteral("Nazwisko"))->asString().trimmed());
    if (Msg::ask(UnlinkFamilyQuestion.arg(who), Msg::Yes | Msg::No | Msg::Cancel, Msg::Kind::Warning) != Msg::Yes)
        return;
    try {
        // Unlinking sets the relative's person to -1. The row itself stays.
        dane()->execute({QStringLiteral("update rodziny set IndOsoba=-1 where id =?"),
                         {data::sql::Value{row, data::sql::ValueKind::Integer}}},
                        data::TDane::TransactionKind::Transaction);
    } catch (const std::exception& e) {
        Msg::error(errorText(e));
        return;
    }
    noteWrite(listLabel(QStringLiteral("Rodziny")));
    reopenList(*l);
}

// ---- list layouts ----------------------------------------------------------------------------

void TEdytorOsob::loadLayouts()
{
    // Flags are cleared first. Without a layout file the lists keep the default columns that
    // reopenList gives them.
    for (const HistoryList& l : std::as_const(m_lists))
        l.grid->setLayoutChanged(false);
    const QString path = commonFile(LayoutFile);
    if (!QFileInfo::exists(path))
        return;
    try {
        const IniFile ini(path);
        for (const HistoryList& l : std::as_const(m_lists)) {
            // Each grid is unhidden, reads its own section, hides its helper columns again and is
            // marked unchanged, so reading counts as no change.
            l.grid->unhideAll();
            l.grid->readLayout(ini, l.section);
            for (const char* aux : {"FunkcjaAktualna", "Aktualne", "PoWstapieniu", "PoNowicjacie"})
                l.grid->setFieldHidden(QString::fromLatin1(aux), true);
            l.grid->setLayoutChanged(false);
        }
    } catch (const std::exception& e) {
        ProgramLog::add(errorText(e));
    }
}

void TEdytorOsob::saveLayouts()
{
    bool changed = false;
    for (const HistoryList& l : std::as_const(m_lists))
        changed = changed || l.grid->layoutChanged();
    // The file is written only when a layout changed, and never in design mode. Every grid is then
    // written, not only the changed ones.
    if (!changed || cardMode() == DesignMode)
        return;
    const QString path = commonFile(LayoutFile);
    try {
        IniFile ini(path);
        for (const HistoryList& l : std::as_const(m_lists)) {
            // All columns are unhidden for writing, and the hidden states in use are put back by
            // position afterwards.
            const QList<controls::DetailColumn> shown = l.grid->columns();
            l.grid->unhideAll();
            l.grid->writeLayout(ini, l.section);
            for (int i = 0; i < shown.size(); ++i)
                l.grid->setColumnHidden(i, shown.at(i).hidden);
            l.grid->setLayoutChanged(false);
        }
        // The file is saved once, after every list has been written into it.
        ini.save(path);
    } catch (const std::exception& e) {
        ProgramLog::add(errorText(e));
    }
}

} // namespace valdrin::editors
