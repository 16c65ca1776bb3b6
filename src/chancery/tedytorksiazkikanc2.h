#pragma once
#include "editors/common/tformtemplate.h"

#include <QVariant>

class QActionGroup;
class QComboBox;

namespace Ui {
class TEdytorKsiazkiKanc2Strony;
}

namespace valdrin::data {
class AppSettings;
}

namespace valdrin::chancery {

class TTabelaKsiag;

// The card of a letter in the chancery book (module 22, table KsiazkaKancelaryjna2): its numbers
// and marking, the correspondent with the address, the content, and the thread of letters it
// belongs to.
//
// Numbers: a new letter takes its own Id from the generator when it is set up (a new thread names
// itself as its first letter). The number, thread number and position are proposed when the card
// opens and counted again when it is saved, inside the saving transaction and under the numbering
// lock, so two workstations never give one number twice; the user is told when a number changed.
class TEdytorKsiazkiKanc2 : public editors::TFormTemplate {
    Q_OBJECT
public:
    static inline const QString IncomingGroup = QStringLiteral(" Pismo przychodzące ");
    static inline const QString OutgoingGroup = QStringLiteral(" Pismo wychodzące ");
    static inline const QString EntryExistsText = QStringLiteral("Wpis już istnieje w słowniku");
    static inline const QString DeniedText = QStringLiteral("Odmowa dostępu. Brak uprawnień.");
    static inline const QString BusyText = QStringLiteral(
        "Inne stanowisko zapisuje właśnie pismo w książce kancelaryjnej.\rProszę spróbować zapisać kartę ponownie za chwilę.");
    static inline const QString NumberChangedText = QStringLiteral(
        "W międzyczasie inne stanowisko zarejestrowało pismo z numerem %1.\rPismo otrzymało numer %2 (oznaczenie: %3).");
    static inline const QString YearChangedText = QStringLiteral(
        "Rok pisma zmieniono z %1 na %2, a numer %3 był wyznaczony dla roku %1.\rPismo otrzymało kolejny numer "
        "roku %2: %4 (oznaczenie: %5).");
    static inline const QString ThreadChangedText = QStringLiteral(
        "W międzyczasie inne stanowisko zarejestrowało pismo w tym samym miejscu wątku.\rPismo otrzymało metrykę %1.");
    static inline const QString WizardFailedText = QStringLiteral(
        "Nie udało się przygotować odpowiedzi na wybrane pismo:\r%1\rPismo zostanie zarejestrowane jako nowy wątek korespondencji.");

    // What the wizard decided for a new letter.
    struct NewEntry {
        bool reply = false;
        int type = 0;    // 0 incoming, 1 outgoing
        int starter = 1; // 0 the curia, 1 the petitioner
        qint64 answered = 0;
    };
    // Where an address is taken from.
    enum AddressSource { FromClergy = 0, FromInstitutions = 1, FromHouses = 2 };

    TEdytorKsiazkiKanc2(const editors::CardContext& context, data::AppSettings* settings, QWidget* parent = nullptr);
    ~TEdytorKsiazkiKanc2() override;

    Ui::TEdytorKsiazkiKanc2Strony* pages() const { return ui; }

    void setDataSet(data::DataSet* dataSet) override;
    void EnterNewRecord() override;
    void ValidateRecord(bool& ok) override;
    void BeforeSave() override;
    void SaveFailed() override;
    void ModeChanged(int newMode) override;
    void CheckDetailChanges() override {}

    // ---- the steps, callable on their own
    // Sets up a new letter: a new thread or an answer to `answered` (its thread, level, position
    // and the columns the settings copy).
    void setUpNewEntry(const NewEntry& entry);
    // Number of the letter after a change of signature or type.
    void numbering();
    void recomputeMarking();
    // The correspondent chosen from the list, typed and left, or taken from another register.
    void correspondentChosen(const QString& text);
    void correspondentLeft();
    void applyAddress(const QString& name, const QString& line1, const QString& line2, qint64 country);
    void insertAddress(int source);
    // Whether the number is the one counted by the card (counted again on saving).
    bool numberIsCounted() const { return m_autoNumber; }
    qint64 firstReplyId() const { return m_firstReply; }
    // The shown entry's tab of the panel (0 incoming, 1 outgoing, 2 filtered; 0 without a panel).
    int panelTab() const;
    // Lets the card open without the wizard (a letter set up by its caller).
    void setWizardEnabled(bool on) { m_wizardEnabled = on; }

public slots:
    void BtnDodajDoSlownikaClick();
    void BtnInstytucjeClick();
    void BtnAdresZClick();
    void BtnPodgladOdpNaClick();
    void BtnPodgladOdpClick();
    void BtnPodgladPierwszaClick();
    void SymbolSygnExit();

protected:
    void showSequence() override;
    void hideSequence() override;

private:
    TTabelaKsiag* panel() const;
    void runWizard();
    void newThread(int starter);
    void onFieldChanged(int field);
    void applyModeControls(int mode);
    void applyTypeCaptions(int type);
    void showSignature();
    void showLinks();
    void fillChoiceLists();
    void openHistory();
    void setField(const QString& name, const QVariant& value);
    QVariant value(const QString& name) const;
    qint64 intValue(const QString& name, qint64 none = -1) const;
    QString linkText(qint64 id);
    bool flag(const char* key, bool defaultValue) const;
    int defaultYear() const;

    Ui::TEdytorKsiazkiKanc2Strony* ui;
    data::AppSettings* m_settings;
    QActionGroup* m_addressGroup = nullptr;
    QMetaObject::Connection m_fieldConnection;
    qint64 m_rememberedNumber = 0;
    qint64 m_rememberedSignature = -1;
    QVariant m_numberedYear; // the year the counted number was last proposed for
    qint64 m_firstReply = -1;
    bool m_autoNumber = false;
    bool m_autoThread = false;
    bool m_autoPosition = false;
    bool m_updating = false;
    bool m_wizardEnabled = true;
};

} // namespace valdrin::chancery
