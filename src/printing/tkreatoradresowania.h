#pragma once
#include "reports/addressing.h"
#include "reports/addressprint.h"
#include "printing/tadresowaniedruk.h"

#include <QDialog>
#include <QLineEdit>
#include <QFont>
#include <QPointer>

#include <functional>

namespace Ui {
class TKreatorAdresowania;
}

namespace valdrin::data {
class TDane;
class AppSettings;
} // namespace valdrin::data

namespace valdrin::shell {
class TPanel;
}

namespace valdrin::printing {

class SheetIllustration;

// The cards the wizard addresses: the module's table and what its grid offers.
struct AddressingSource {
    QString table;
    qint64 currentId = 0;
    QList<qint64> selectedIds;             // in selection order
    std::function<QList<qint64>()> allIds; // every row of the grid's query, in grid order
    QPointer<shell::TPanel> panel;         // the table panel (waits for its loading), may be null
};

// "Kreator adresowania kopert": scope and profile, envelopes or labels, their sizes, the sender,
// then the addresses go to the preview window.
class TKreatorAdresowania : public QDialog {
    Q_OBJECT
public:
    enum Page { PageScope, PageKind, PageLabels, PageEnvelope, PageSender, PageReady };
    static inline const QString NoProfileText =
        QStringLiteral("Uwaga: aktualnie nie ma zdefiniowanego żadnego profilu wydruku,\r\n"
                       "dlatego należy kliknąć przycisk Dostosuj i stworzyć nowy profil.");
    static inline const QString BadNumberText = QStringLiteral("Niepoprawnie wprowadzona wartość liczbowa.");

    TKreatorAdresowania(data::TDane& dane, data::AppSettings& settings, AddressingSource source,
                        QWidget* parent = nullptr);
    ~TKreatorAdresowania() override;

    Ui::TKreatorAdresowania* form() const { return ui; }
    int page() const;
    bool labels() const;
    reports::LabelGrid labelGrid() const;
    reports::EnvelopeSettings envelopeSettings() const;
    reports::LabelSettings labelSettings() const;
    const QList<reports::AddressProfile>& profiles() const { return m_profiles; }
    // The preview opened by "Zakończ" (or a test sheet); owned by itself (deletes on close).
    TAdresowanieDruk* preview() const { return m_preview; }
    // The pictures of page 2 (envelope, label sheet) and page 4 (the envelope's place on the sheet).
    SheetIllustration* envelopePicture() const { return m_envelopePicture; }
    SheetIllustration* labelPicture() const { return m_labelPicture; }
    SheetIllustration* placementPicture() const { return m_placementPicture; }

    // Profiles of the table again (after the profile editor).
    void reloadProfiles();

public slots:
    void BtnDalejClick();
    void BtnWsteczClick();
    void PrintBtnClick();
    void DostosujUstawieniaClick();
    void RodzajNaklejkiChange();
    void RodzajKopertyChange();
    void StronaTestowaNaklejkiClick();
    void StronaTestowaKopertyClick();
    void WstawAdresClick();
    void ZaladujLogoClick();
    void WyczyscLogoClick();
    // "Anuluj": while the addresses are read it stops that (the wizard stays), else it closes.
    void BtnAnulujClick();
    void reject() override;

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    void showPage(int page);
    void updateButtons();
    void updateSummary();
    void buildIllustrations();
    void updateIllustrations();
    void sizeEdited();
    void checkWholeNumber(QLineEdit* edit);
    void loadState();
    void saveState();
    const reports::AddressProfile* chosenProfile() const;
    QList<qint64> chosenIds();
    void openPreview(reports::AddressSheets sheets);
    bool chooseFont(QFont& font);

    Ui::TKreatorAdresowania* ui;
    data::TDane& m_dane;
    data::AppSettings& m_settings;
    AddressingSource m_source;
    QList<reports::AddressProfile> m_profiles;
    QFont m_senderFont;
    QFont m_recipientFont;
    QFont m_labelFont;
    QString m_logoFile;
    bool m_settingPreset = false;
    bool m_running = false;
    bool m_cancel = false;
    QPointer<TAdresowanieDruk> m_preview;
    SheetIllustration* m_envelopePicture = nullptr;
    SheetIllustration* m_labelPicture = nullptr;
    SheetIllustration* m_placementPicture = nullptr;
};

} // namespace valdrin::printing
