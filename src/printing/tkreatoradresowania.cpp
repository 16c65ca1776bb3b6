/*
 * Guides the user through addressing envelopes or labels over the pages of the Strony stack. The
 * pages are: scope and profile, kind, then either the label grid or the envelope and sender, and
 * finally a ready page. Settings are loaded from the workstation settings on opening and saved
 * when printing starts. The pictures built in buildIllustrations() are redrawn from the current
 * settings whenever a radio button, size or sender text changes. Printing reads the chosen cards'
 * addresses through AddressStore. Events keep being processed during the read, so m_running and
 * m_cancel turn Cancel and close into a stop request. After the read, the wizard opens a
 * TAdresowanieDruk preview and closes.
 */
#include "printing/tkreatoradresowania.h"
#include "ui_tkreatoradresowania.h"

#include "platform/messages.h"
#include "platform/programlog.h"
#include "platform/settings.h"
#include "printing/tadresowaniedostosuj.h"
#include "printing/tadresowaniedruk.h"
#include "printing/sheetillustration.h"
#include "reports/addressdata.h"
#include "settings/appsettings.h"
#include "shell/panel.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QEventLoop>
#include <QFileDialog>
#include <QFontDialog>
#include <QGridLayout>
#include <QImageReader>

namespace valdrin::printing {

using reports::AddressSheets;

namespace {

// This section of the workstation settings holds the wizard's page choices.
const QString Section = QStringLiteral("AutoAddress");

} // namespace

TKreatorAdresowania::TKreatorAdresowania(data::TDane& dane, data::AppSettings& settings, AddressingSource source,
                                         QWidget* parent)
    : QDialog(parent)
    , ui(new Ui::TKreatorAdresowania)
    , m_dane(dane)
    , m_settings(settings)
    , m_source(std::move(source))
{
    ui->setupUi(this);
    // Each combo box ends with the user-dimensions entry. sizeEdited() selects it by its last
    // index when a size is typed.
    ui->RodzajNaklejki->addItems(reports::labelPresetCaptions());
    ui->RodzajNaklejki->addItem(reports::UserDimensionsCaption);
    ui->RodzajKoperty->addItems(reports::envelopePresetCaptions());
    ui->RodzajKoperty->addItem(reports::UserDimensionsCaption);
    ui->Uwaga->setText(NoProfileText);

    connect(ui->BtnDalej, &QPushButton::clicked, this, &TKreatorAdresowania::BtnDalejClick);
    connect(ui->BtnWstecz, &QPushButton::clicked, this, &TKreatorAdresowania::BtnWsteczClick);
    connect(ui->PrintBtn, &QPushButton::clicked, this, &TKreatorAdresowania::PrintBtnClick);
    connect(ui->BtnAnuluj, &QPushButton::clicked, this, &TKreatorAdresowania::BtnAnulujClick);
    connect(ui->DostosujUstawienia, &QPushButton::clicked, this, &TKreatorAdresowania::DostosujUstawieniaClick);
    // A current profile enables Next on the scope page, so a row change refreshes the buttons.
    connect(ui->DostepneAdresy, &QListWidget::currentRowChanged, this, &TKreatorAdresowania::updateButtons);
    // activated fires only on a user's choice, so the setCurrentIndex calls in loadState() and
    // sizeEdited() apply no preset.
    connect(ui->RodzajNaklejki, &QComboBox::activated, this, &TKreatorAdresowania::RodzajNaklejkiChange);
    connect(ui->RodzajKoperty, &QComboBox::activated, this, &TKreatorAdresowania::RodzajKopertyChange);
    // A typed size switches the matching kind to user dimensions.
    for (QSpinBox* s : {ui->X, ui->Y, ui->XMarg, ui->YMarg, ui->EnvHeight, ui->EnvWidth})
        connect(s, &QSpinBox::valueChanged, this, &TKreatorAdresowania::sizeEdited);
    connect(ui->EmptyLabels, &QSpinBox::valueChanged, this, &TKreatorAdresowania::updateSummary);
    connect(ui->StronaTestowaNaklejki, &QPushButton::clicked, this, &TKreatorAdresowania::StronaTestowaNaklejkiClick);
    connect(ui->StronaTestowaKoperty, &QPushButton::clicked, this, &TKreatorAdresowania::StronaTestowaKopertyClick);
    // The pictures are redrawn only when a font was accepted.
    connect(ui->CzcionkaNaklejki, &QPushButton::clicked, this, [this] {
        if (chooseFont(m_labelFont))
            updateIllustrations();
    });
    connect(ui->CzcionkaAdresata, &QPushButton::clicked, this, [this] {
        if (chooseFont(m_recipientFont))
            updateIllustrations();
    });
    connect(ui->CzcionkaNadawcy, &QPushButton::clicked, this, [this] {
        if (chooseFont(m_senderFont))
            updateIllustrations();
    });
    connect(ui->WstawAdres, &QPushButton::clicked, this, &TKreatorAdresowania::WstawAdresClick);
    connect(ui->WyczyscNadawce, &QPushButton::clicked, ui->Nadawca, &QPlainTextEdit::clear);
    connect(ui->ZaladujLogo, &QPushButton::clicked, this, &TKreatorAdresowania::ZaladujLogoClick);
    connect(ui->WyczyscLogo, &QPushButton::clicked, this, &TKreatorAdresowania::WyczyscLogoClick);
    for (QLineEdit* e : {ui->LogoWidthEdit, ui->LogoNadawcaDistanceEdit})
        connect(e, &QLineEdit::editingFinished, this, [this, e] { checkWholeNumber(e); });

    // The pictures must exist before loadState() sets values, because the signals connected here
    // redraw them.
    buildIllustrations();

    // Scope: the selection when there is one, the current card when there is one.
    const bool selection = !m_source.selectedIds.isEmpty();
    // A current id of 0 means there is no current card.
    ui->KartyZaznaczone->setEnabled(selection);
    ui->KartaBiezaca->setEnabled(m_source.currentId != 0);
    (selection ? ui->KartyZaznaczone : ui->KartyWszystkie)->setChecked(true);

    // The saved settings are restored before the profiles are listed and the first page is shown.
    loadState();
    reloadProfiles();
    showPage(PageScope);
}

TKreatorAdresowania::~TKreatorAdresowania()
{
    delete ui;
}

int TKreatorAdresowania::page() const
{
    return ui->Strony->currentIndex();
}

bool TKreatorAdresowania::labels() const
{
    return ui->Naklejki->isChecked();
}

reports::LabelGrid TKreatorAdresowania::labelGrid() const
{
    return {ui->X->value(), ui->Y->value(), ui->XMarg->value(), ui->YMarg->value()};
}

reports::EnvelopeSettings TKreatorAdresowania::envelopeSettings() const
{
    reports::EnvelopeSettings e;
    // Envelope sizes are edited in centimetres, so 11 becomes 110 mm.
    e.widthMm = ui->EnvWidth->value() * 10;
    e.heightMm = ui->EnvHeight->value() * 10;
    // The first sheet side is the default when UB is off, and the left placement when neither U2
    // nor U3 is checked.
    e.along = ui->UB->isChecked() ? reports::AlongSheet::Back : reports::AlongSheet::Front;
    e.across = ui->U2->isChecked()   ? reports::AcrossSheet::Middle
               : ui->U3->isChecked() ? reports::AcrossSheet::Right
                                     : reports::AcrossSheet::Left;
    e.sender = ui->Nadawca->toPlainText();
    e.logoFile = m_logoFile;
    // The logo sizes count only when a logo file is set; otherwise they are 0.
    e.logoWidthMm = m_logoFile.isEmpty() ? 0 : ui->LogoWidthEdit->text().toInt();
    e.logoDistanceMm = m_logoFile.isEmpty() ? 0 : ui->LogoNadawcaDistanceEdit->text().toInt();
    e.senderFont = m_senderFont;
    e.recipientFont = m_recipientFont;
    return e;
}

reports::LabelSettings TKreatorAdresowania::labelSettings() const
{
    return {labelGrid(), m_labelFont};
}

void TKreatorAdresowania::reloadProfiles()
{
    // The chosen profile is found again by name after the editor may have changed the list. A
    // renamed or removed profile falls back to the first row.
    const QString chosen = ui->DostepneAdresy->currentItem() ? ui->DostepneAdresy->currentItem()->text() : QString();
    m_profiles = reports::AddressStore(m_dane).profiles(m_source.table);
    ui->DostepneAdresy->clear();
    for (const auto& p : m_profiles)
        ui->DostepneAdresy->addItem(p.name);
    int row = m_profiles.isEmpty() ? -1 : 0;
    for (int i = 0; i < m_profiles.size(); ++i)
        if (m_profiles.at(i).name == chosen)
            row = i;
    ui->DostepneAdresy->setCurrentRow(row);
    // Without a profile the wizard stays open: the note says to make one with "Dostosuj...".
    ui->Uwaga->setVisible(m_profiles.isEmpty());
    updateButtons();
}

const reports::AddressProfile* TKreatorAdresowania::chosenProfile() const
{
    const int row = ui->DostepneAdresy->currentRow();
    // Returns nullptr when no row is selected.
    return row >= 0 && row < m_profiles.size() ? &m_profiles.at(row) : nullptr;
}

void TKreatorAdresowania::showPage(int page)
{
    ui->Strony->setCurrentIndex(page);
    updateButtons();
    // The label summary is only refreshed on the labels page.
    if (page == PageLabels)
        updateSummary();
    updateIllustrations();
}

void TKreatorAdresowania::buildIllustrations()
{
    // Page 2: each kind above its picture; a click on a picture chooses its kind.
    m_envelopePicture = new SheetIllustration(ui->Strona2);
    m_envelopePicture->setObjectName(QStringLiteral("IlustracjaKoperty"));
    m_labelPicture = new SheetIllustration(ui->Strona2);
    m_labelPicture->setObjectName(QStringLiteral("IlustracjaNaklejki"));
    // The two kind buttons are moved from l2 into a grid with each picture below its button. The
    // grid is inserted at index 1 with stretch 1.
    ui->l2->removeWidget(ui->Koperty);
    ui->l2->removeWidget(ui->Naklejki);
    auto* kinds = new QGridLayout;
    kinds->addWidget(ui->Koperty, 0, 0);
    kinds->addWidget(ui->Naklejki, 0, 1);
    kinds->addWidget(m_envelopePicture, 1, 0);
    kinds->addWidget(m_labelPicture, 1, 1);
    ui->l2->insertLayout(1, kinds, 1);
    // The button is the context object, so the connection ends with the button.
    connect(m_envelopePicture, &SheetIllustration::clicked, ui->Koperty, [this] { ui->Koperty->setChecked(true); });
    connect(m_labelPicture, &SheetIllustration::clicked, ui->Naklejki, [this] { ui->Naklejki->setChecked(true); });

    // Page 4: the landscape sheet with the envelope where the chosen placement puts it.
    m_placementPicture = new SheetIllustration(ui->Strona4);
    m_placementPicture->setObjectName(QStringLiteral("IlustracjaPolozenia"));
    m_placementPicture->setMinimumSize(240, 170);
    ui->l4p->addWidget(m_placementPicture, 1);

    for (QRadioButton* r : {ui->UA, ui->UB, ui->U1, ui->U2, ui->U3, ui->Koperty, ui->Naklejki})
        connect(r, &QRadioButton::toggled, this, &TKreatorAdresowania::updateIllustrations);
    for (QSpinBox* s : {ui->X, ui->Y, ui->XMarg, ui->YMarg, ui->EnvHeight, ui->EnvWidth})
        connect(s, &QSpinBox::valueChanged, this, &TKreatorAdresowania::updateIllustrations);
    connect(ui->Nadawca, &QPlainTextEdit::textChanged, this, &TKreatorAdresowania::updateIllustrations);
}

void TKreatorAdresowania::updateIllustrations()
{
    // This can be called before the pictures are built.
    if (!m_placementPicture)
        return;
    using View = SheetIllustration::View;
    const reports::EnvelopeSettings envelope = envelopeSettings();
    // The same envelope settings are drawn twice: as a single envelope on page 2 and on the whole
    // sheet on page 4.
    m_envelopePicture->setSheets(AddressSheets::envelopes(envelope, sampleAddresses(1)), View::SingleObject);
    m_placementPicture->setSheets(AddressSheets::envelopes(envelope, sampleAddresses(1)), View::Sheet);
    const reports::LabelSettings label = labelSettings();
    // One sample address is drawn for each label on a sheet. A negative count from an invalid grid
    // is clamped to 0.
    m_labelPicture->setSheets(AddressSheets::labels(label, sampleAddresses(qMax(0, label.grid.perSheet()))),
                              View::Sheet);
    // The chosen kind stands out; the other is drawn faded.
    m_envelopePicture->setChosen(!labels());
    m_labelPicture->setChosen(labels());
}

void TKreatorAdresowania::updateButtons()
{
    const int p = page();
    // Back is off on the first page and while addresses are being read.
    ui->BtnWstecz->setEnabled(p != PageScope && !m_running);
    ui->BtnDalej->setVisible(p != PageReady);
    ui->PrintBtn->setVisible(p == PageReady);
    // Next needs a chosen profile on the scope page.
    ui->BtnDalej->setEnabled(!m_running && (p != PageScope || chosenProfile()));
    ui->PrintBtn->setEnabled(!m_running);
    const bool logo = !m_logoFile.isEmpty();
    ui->LogoWidthEdit->setEnabled(logo);
    ui->LogoNadawcaDistanceEdit->setEnabled(logo);
    ui->LogoPlik->setText(logo ? QFileInfo(m_logoFile).fileName() : QString());
}

void TKreatorAdresowania::updateSummary()
{
    const reports::LabelGrid g = labelGrid();
    ui->Podsumowanie->setText(g.summary());
    // The start label cannot lie beyond the sheet.
    ui->EmptyLabels->setMaximum(qMax(1, g.perSheet()));
}

void TKreatorAdresowania::sizeEdited()
{
    // Values set from a preset or from loadState() must not switch the kind to user dimensions.
    if (m_settingPreset)
        return;
    QObject* s = sender();
    if (s == ui->X || s == ui->Y || s == ui->XMarg || s == ui->YMarg) {
        // Label grid spins mark the label kind as user dimensions and refresh the summary. The
        // envelope spins mark the envelope kind instead.
        ui->RodzajNaklejki->setCurrentIndex(ui->RodzajNaklejki->count() - 1);
        updateSummary();
    } else {
        ui->RodzajKoperty->setCurrentIndex(ui->RodzajKoperty->count() - 1);
    }
}

void TKreatorAdresowania::RodzajNaklejkiChange()
{
    const int i = ui->RodzajNaklejki->currentIndex();
    // The second argument tells whether the first entry is chosen. No preset is returned for user
    // dimensions, so the current values stay.
    const auto preset = reports::parseLabelPreset(ui->RodzajNaklejki->currentText(), i == 0);
    if (!preset)
        return;
    m_settingPreset = true;
    ui->X->setValue(preset->width);
    ui->Y->setValue(preset->height);
    ui->XMarg->setValue(preset->leftMargin);
    ui->YMarg->setValue(preset->topMargin);
    m_settingPreset = false;
    updateSummary();
}

void TKreatorAdresowania::RodzajKopertyChange()
{
    const auto preset = reports::parseEnvelopePreset(ui->RodzajKoperty->currentText());
    if (!preset)
        return;
    m_settingPreset = true;
    // Envelope presets are given in centimetres, like the spins.
    ui->EnvHeight->setValue(preset->heightCm);
    ui->EnvWidth->setValue(preset->widthCm);
    m_settingPreset = false;
}

void TKreatorAdresowania::checkWholeNumber(QLineEdit* edit)
{
    bool ok = false;
    const int v = edit->text().trimmed().toInt(&ok);
    // A value that is not a number, or is negative, is reported and reset to 0.
    if (!ok || v < 0) {
        Msg::error(BadNumberText);
        edit->setText(QStringLiteral("0"));
    }
}

void TKreatorAdresowania::BtnDalejClick()
{
    switch (page()) {
    case PageScope:
        if (chosenProfile())
            showPage(PageKind);
        break;
    case PageKind: showPage(labels() ? PageLabels : PageEnvelope); break;
    case PageLabels:
        // The label grid must pass its own check before the ready page is shown.
        if (const QString problem = labelGrid().problem(); !problem.isEmpty()) {
            Msg::error(problem);
            return;
        }
        showPage(PageReady);
        break;
    case PageEnvelope: showPage(PageSender); break;
    case PageSender: showPage(PageReady); break;
    default: break;
    }
}

void TKreatorAdresowania::BtnWsteczClick()
{
    switch (page()) {
    case PageKind: showPage(PageScope); break;
    case PageLabels:
    case PageEnvelope: showPage(PageKind); break;
    case PageSender: showPage(PageEnvelope); break;
    // Back from the ready page returns to the last page of the chosen kind.
    case PageReady: showPage(labels() ? PageLabels : PageSender); break;
    default: break;
    }
}

void TKreatorAdresowania::DostosujUstawieniaClick()
{
    // Closing the editor stores its pending edit, and then the list is reread.
    TAdresowanieDostosuj editor(m_dane, m_source.table, this);
    editor.exec();
    reloadProfiles();
}

bool TKreatorAdresowania::chooseFont(QFont& font)
{
    bool ok = false;
    const QFont chosen = QFontDialog::getFont(&ok, font, this);
    if (ok)
        font = chosen;
    return ok;
}

void TKreatorAdresowania::WstawAdresClick()
{
    QStringList lines;
    // The sender is built from the shared settings. Empty values are skipped, and the rest are
    // joined one per line.
    for (const char* key : {"Nazwa", "Organizacja", "Adres1", "Adres2"}) {
        const QString v = m_settings.readShared(QString::fromLatin1(key), QString()).toString().trimmed();
        if (!v.isEmpty())
            lines << v;
    }
    ui->Nadawca->setPlainText(lines.join(QLatin1Char('\n')));
}

void TKreatorAdresowania::ZaladujLogoClick()
{
    QStringList patterns;
    // The filter lists every image format Qt can read, such as "*.png *.jpg".
    for (const QByteArray& f : QImageReader::supportedImageFormats())
        patterns << QStringLiteral("*.") + QString::fromLatin1(f);
    const QString file =
        QFileDialog::getOpenFileName(this, QStringLiteral("Załaduj logo"), m_logoFile,
                                     QStringLiteral("Obrazy (%1)").arg(patterns.join(QLatin1Char(' '))));
    if (file.isEmpty())
        return;
    m_logoFile = file;
    // A logo without a positive width gets 30.
    if (ui->LogoWidthEdit->text().toInt() <= 0)
        ui->LogoWidthEdit->setText(QStringLiteral("30"));
    updateButtons();
}

void TKreatorAdresowania::WyczyscLogoClick()
{
    m_logoFile.clear();
    updateButtons();
}

void TKreatorAdresowania::loadState()
{
    WorkstationSettings& ws = m_settings.workstation();
    auto value = [&](const char* key, const QVariant& def) {
        return ws.sectionValue(Section, QString::fromLatin1(key), def);
    };
    // The flag keeps the restored sizes from switching either kind to user dimensions.
    m_settingPreset = true;
    (value("Naklejki", false).toBool() ? ui->Naklejki : ui->Koperty)->setChecked(true);
    ui->RodzajNaklejki->setCurrentIndex(
        qBound(0, value("RodzajNaklejki", ui->RodzajNaklejki->count() - 1).toInt(), ui->RodzajNaklejki->count() - 1));
    ui->X->setValue(value("X", 38).toInt());
    ui->Y->setValue(value("Y", 21).toInt());
    ui->XMarg->setValue(value("XMarg", 10).toInt());
    ui->YMarg->setValue(value("YMarg", 10).toInt());
    ui->RodzajKoperty->setCurrentIndex(
        qBound(0, value("RodzajKoperty", ui->RodzajKoperty->count() - 1).toInt(), ui->RodzajKoperty->count() - 1));
    ui->EnvHeight->setValue(value("EnvHeight", 11).toInt());
    ui->EnvWidth->setValue(value("EnvWidth", 16).toInt());
    ui->Nadawca->setPlainText(value("Nadawca", QString()).toString());
    (value("UB", false).toBool() ? ui->UB : ui->UA)->setChecked(true);
    // Stored placement values 2 and 3 select the middle and right placements; any other value
    // selects U1.
    const int across = value("U", 1).toInt();
    (across == 2 ? ui->U2 : across == 3 ? ui->U3 : ui->U1)->setChecked(true);
    m_settingPreset = false;
    m_senderFont = m_settings.readFont(QStringLiteral("adrSenderFont"));
    m_recipientFont = m_settings.readFont(QStringLiteral("adrRecipientFont"));
    m_labelFont = m_settings.readFont(QStringLiteral("adrLabelFont"));
    m_logoFile = ws.read(QStringLiteral("adrLogoFileName"), QString()).toString();
    ui->LogoWidthEdit->setText(QString::number(ws.readInt(QStringLiteral("adrLogoWidth"), 0)));
    ui->LogoNadawcaDistanceEdit->setText(QString::number(ws.readInt(QStringLiteral("adrLogoToSenderDistance"), 0)));
    // The label start limit follows the restored grid.
    updateSummary();
}

void TKreatorAdresowania::saveState()
{
    WorkstationSettings& ws = m_settings.workstation();
    auto set = [&](const char* key, const QVariant& v) { ws.setSectionValue(Section, QString::fromLatin1(key), v); };
    set("Naklejki", labels());
    set("RodzajNaklejki", ui->RodzajNaklejki->currentIndex());
    set("X", ui->X->value());
    set("Y", ui->Y->value());
    set("XMarg", ui->XMarg->value());
    set("YMarg", ui->YMarg->value());
    set("RodzajKoperty", ui->RodzajKoperty->currentIndex());
    set("EnvHeight", ui->EnvHeight->value());
    set("EnvWidth", ui->EnvWidth->value());
    set("Nadawca", ui->Nadawca->toPlainText());
    set("UB", ui->UB->isChecked());
    set("U", ui->U2->isChecked() ? 2 : ui->U3->isChecked() ? 3 : 1);
    m_settings.writeFont(QStringLiteral("adrSenderFont"), m_senderFont);
    m_settings.writeFont(QStringLiteral("adrRecipientFont"), m_recipientFont);
    m_settings.writeFont(QStringLiteral("adrLabelFont"), m_labelFont);
    ws.write(QStringLiteral("adrLogoFileName"), m_logoFile);
    ws.write(QStringLiteral("adrLogoWidth"), ui->LogoWidthEdit->text().toInt());
    ws.write(QStringLiteral("adrLogoToSenderDistance"), ui->LogoNadawcaDistanceEdit->text().toInt());
    // Everything set above is written out in one save.
    ws.save();
}

QList<qint64> TKreatorAdresowania::chosenIds()
{
    if (ui->KartaBiezaca->isChecked())
        return m_source.currentId ? QList<qint64>{m_source.currentId} : QList<qint64>{};
    if (ui->KartyZaznaczone->isChecked())
        return m_source.selectedIds;
    // All cards: the grid may still be loading its packets; its rows are complete only at the end.
    if (m_source.panel && m_source.panel->isLoading()) {
        ui->Gotowe->setText(QStringLiteral("Proszę czekać..."));
        QEventLoop loop;
        connect(m_source.panel, &shell::TPanel::loadingFinished, &loop, &QEventLoop::quit);
        connect(m_source.panel, &QObject::destroyed, &loop, &QEventLoop::quit);
        // The state is checked again after connecting, so the loop is not entered once loading has
        // already ended.
        if (m_source.panel && m_source.panel->isLoading())
            loop.exec();
    }
    // Without an allIds callback, the scope is empty.
    return m_source.allIds ? m_source.allIds() : QList<qint64>{};
}

void TKreatorAdresowania::openPreview(AddressSheets sheets)
{
    // The preview's parent is the wizard's parent, so the preview stays open after the wizard is
    // accepted. It deletes itself when closed.
    auto* preview = new TAdresowanieDruk(std::move(sheets), parentWidget());
    preview->setWindowFlag(Qt::Window);
    preview->setWindowModality(Qt::ApplicationModal);
    preview->resize(900, 700);
    preview->show();
    m_preview = preview;
}

void TKreatorAdresowania::PrintBtnClick()
{
    const reports::AddressProfile* profile = chosenProfile();
    if (!profile || m_running)
        return;
    // The grid is checked again, because printing can be started without passing through the
    // labels page.
    if (labels() && !labelGrid().problem().isEmpty()) {
        Msg::error(labelGrid().problem());
        return;
    }
    // m_running is set before anything processes events. From here on, Cancel, reject and close
    // only request a stop.
    m_running = true;
    updateButtons();
    saveState();
    const QList<qint64> ids = chosenIds();
    QList<reports::Address> list;
    // Blank addresses fill the labels before the start label. A start label of 3 gives two blanks,
    // so the first address lands on label 3.
    if (labels())
        for (int i = 1; i < ui->EmptyLabels->value(); ++i)
            list << reports::Address(reports::AddressLines);
    // The range is at least 1, so an empty scope still gives a valid progress bar.
    ui->Postep->setRange(0, qMax(1, int(ids.size())));
    ui->Postep->setValue(0);
    m_cancel = false;
    try {
        // The window stays live while the cards are read: "Anuluj" stops the reading.
        list += reports::AddressStore(m_dane).addresses(m_source.table, *profile, ids, [this](int done, int) {
            ui->Postep->setValue(done);
            QCoreApplication::processEvents();
            return !m_cancel;
        });
    } catch (const std::exception& e) {
        // Shown here: a slot must not let it run through the dialog's event loop.
        m_running = false;
        updateButtons();
        ProgramLog::add(QStringLiteral("WYJĄTEK WYKONANIA: ") + QString::fromStdString(e.what()));
        Msg::error(QString::fromStdString(e.what()));
        return;
    }
    // After a stop, the wizard resets and stays open, so the user can try again.
    if (m_cancel) {
        m_running = false;
        m_cancel = false;
        ui->Postep->setValue(0);
        updateButtons();
        ProgramLog::add(QStringLiteral("Adresowanie kopert przerwane."));
        return;
    }
    ProgramLog::add(QStringLiteral("Adresowanie kopert: %1 adresów.").arg(list.size()));
    // Opening the preview before accepting lets it take over from the wizard.
    openPreview(labels() ? AddressSheets::labels(labelSettings(), list)
                         : AddressSheets::envelopes(envelopeSettings(), list));
    m_running = false;
    accept();
}

void TKreatorAdresowania::BtnAnulujClick()
{
    if (m_running)
        m_cancel = true;
    else
        reject();
}

// reject() also handles Escape, so during the reading it only requests a stop.
void TKreatorAdresowania::reject()
{
    // Closing in the middle of the reading only stops it.
    if (m_running) {
        m_cancel = true;
        return;
    }
    QDialog::reject();
}

void TKreatorAdresowania::closeEvent(QCloseEvent* e)
{
    if (m_running) {
        m_cancel = true;
        // The close is refused while the reading runs, and a stop is requested instead.
        e->ignore();
        return;
    }
    QDialog::closeEvent(e);
}

void TKreatorAdresowania::StronaTestowaNaklejkiClick()
{
    const reports::LabelGrid g = labelGrid();
    if (!g.problem().isEmpty()) {
        Msg::error(g.problem());
        return;
    }
    const reports::AddressProfile* profile = chosenProfile();
    // The test pages show the profile's raw lines, or a blank address when no profile is chosen.
    const reports::Address raw = profile ? reports::rawAddressLines(*profile) : reports::Address(reports::AddressLines);
    // One full sheet of copies is built, with as many copies as there are labels per sheet.
    openPreview(AddressSheets::labels(labelSettings(), QList<reports::Address>(g.perSheet(), raw)));
}

void TKreatorAdresowania::StronaTestowaKopertyClick()
{
    const reports::AddressProfile* profile = chosenProfile();
    const reports::Address raw = profile ? reports::rawAddressLines(*profile) : reports::Address(reports::AddressLines);
    openPreview(AddressSheets::envelopes(envelopeSettings(), {raw}));
}

} // namespace valdrin::printing
