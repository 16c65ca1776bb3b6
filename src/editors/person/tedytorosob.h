#pragma once
#include "editors/common/tformtemplate.h"

#include <QDate>
#include <QHash>

#include <memory>

class QAbstractButton;
class QActionGroup;
class QComboBox;
class QPushButton;
class QToolButton;

namespace Ui {
class TEdytorOsobStrony;
}

namespace valdrin::data {
class AppSettings;
enum class Flag;
} // namespace valdrin::data

namespace valdrin::controls {
class TDBAdvGrid;
class TDBText;
class TDBImage;
} // namespace valdrin::controls

namespace valdrin::editors {

// The person card (module 13, table Osoby): a member's whole course of life on 31 pages in four
// groups, with the field rules that fill and check values while typing, the values derived before
// saving and the date-order checks. Pages a user may not see are hidden by the user's flags.
class TEdytorOsob : public TFormTemplate {
    Q_OBJECT
public:
    static inline const QString PeselLengthText = QStringLiteral("Numer PESEL posiada niepoprawną ilość cyfr");
    static inline const QString PeselWrongText = QStringLiteral("Niepoprawny PESEL");
    static inline const QString NipLengthText = QStringLiteral("Numer NIP posiada niepoprawną ilość cyfr");
    static inline const QString NipWrongText = QStringLiteral("Niepoprawny NIP");
    static inline const QString Nip3Question = QStringLiteral(
        "Czy w związku ze zmianą adresu zaznaczyć pole \"Sporządzono i wysłano zgłoszenie o przyznanie NIP3\"?");
    static inline const QString DeletePictureQuestion =
        QStringLiteral("Czy na pewno usunąć informację o lokalizacji tego pliku? Plik pozostanie na dysku.");
    static inline const QString PhotoMissingText = QStringLiteral("plik nie został \r\nznaleziony");
    static inline const QString SignatureMissingText = QStringLiteral("plik podpisu nie został \r\nznaleziony");
    static inline const QString PictureFilter = QStringLiteral(
        "All (*.gif *.jpg *.jpeg *.bmp *.ico *.png);;CompuServe GIF Image (*.gif);;JPEG Image File (*.jpg);;"
        "JPEG Image File (*.jpeg);;Bitmaps (*.bmp);;Pozostałe (*)");
    static inline const QString IdCardLaterText =
        QStringLiteral("Podgląd legitymacji będzie dostępny po zainstalowaniu kreatora legitymacji.");
    static inline const QString DefaultNamesPattern = QStringLiteral("[IndImie] [IndDrugieImie]");
    static inline const QString HouseRightText = QStringLiteral(
        "Odmowa dostępu - brak uprawnień.\rDo zmiany domu zakonnego wymagane jest posiadanie uprawnień dodatkowych: "
        "1a) i 4b). Należy skontaktować się z administratorem.");
    static inline const QString RemoveHouseQuestion =
        QStringLiteral("Czy usunąć informację o przypisaniu do Domu Zakonnego?");
    static inline const QString SaveBeforeTransferQuestion = QStringLiteral(
        "Przeniesienie do innego domu zakonnego zapisuje pobyt w historii osoby, dlatego nowa karta musi "
        "najpierw zostać zapisana.\rCzy zapisać kartę teraz?");
    static inline const QString UnsavedPersonListText = QStringLiteral(
        "Historię pobytu można uzupełniać dopiero po zapisaniu nowej karty osoby.\rZapisz kartę (\"Zapisz zmiany\" "
        "lub OK) i dodaj pobyt ponownie.");
    static inline const QString UnlinkFamilyQuestion = QStringLiteral("Czy odłączyć członka rodziny %1 od osoby?");
    static inline const QString LayoutFile = QStringLiteral("siatkiOsoby.ini");

    // One history list of the card: its grid, layout section, data-module list and table.
    struct HistoryList {
        controls::TDBAdvGrid* grid = nullptr;
        QString section;
        QString list;
        QString table;
        QString stem; // button names: "Btn" + stem + "Dodaj" ...
    };

    enum class PeselCheck { Empty, Valid, WrongLength, WrongChecksum };
    enum class NipCheck { Empty, Valid, WrongLength, WrongChecksum };
    // Checksums of the identity numbers (the value itself is never changed).
    static PeselCheck checkPesel(const QString& pesel);
    static NipCheck checkNip(const QString& nip);
    // The six leading PESEL digits of a birth date: year mod 100, month with the century offset
    // (1800s +80, 1900s +0, 2000s +20, 2100s +40, 2200s +60), day.
    static QString peselPrefix(const QDate& birth);
    // `Imiona` from the names pattern: each placeholder replaced by the name it names.
    static QString namesFromPattern(const QString& pattern, const QHash<QString, QString>& names);

    TEdytorOsob(const CardContext& context, data::AppSettings* settings, QWidget* parent = nullptr);
    ~TEdytorOsob() override;

    Ui::TEdytorOsobStrony* pages() const { return ui; }
    // Tab pages and their groups (1-4, 5 = every group).
    QList<QWidget*> tabPages() const { return m_pages; }
    int pageGroup(const QWidget* page) const;
    bool isPageVisible(const QString& objectName) const;
    QAbstractButton* groupButton(int group) const;
    int currentGroup() const { return m_group; }
    const QList<HistoryList>& historyLists() const { return m_lists; }
    const HistoryList* historyList(const QString& section) const;
    qint64 rememberedHouse() const { return m_house; }
    qint64 rememberedCommunity() const { return m_community; }
    // A house picked for the person (the pick dialog's result): shown, and in normal mode moved to
    // through the transfer dialog when the person had another house.
    void chooseHouse(qint64 house, const QString& name);
    // The sub-record card of a history table; nullptr while there is none.
    virtual std::unique_ptr<TFormTemplate> createRowCard(const QString& table);
    bool hasRowCard(const QString& table) const;
    // Opens the list's row card (a history row of the person; `row` 0 adds one) and reads the list
    // again; false when the list has no such card (the family list has its own).
    bool openRowCard(const HistoryList& l, qint64 row);

    void ValidateRecord(bool& ok) override;
    void CheckDetailChanges() override;
    void EnterNewRecord() override;
    void BeforeSave() override;

public slots:
    void UwidocznijZakladkiClick();
    void showGroup(int group);
    void PeselExit();
    void NipExit();
    void DataUrExit();
    void ImieninyMiesiacExit();
    void dbNazwiskoExit();
    void ChangeConventStat();
    void PoWstapieniu();
    void dbCbZmarlClick();
    void dbRodziceZyjaClick();
    void dbWystapilClick();
    void PodwojneObywatelstwoClick();
    void UsunZawartoscPolaClick();
    void LoadFotoButtonClick();
    void DeleteFotoButtonClick();
    void FotoClick();
    void EMailButtonClick();
    void PodgladLegitymacjiClick();
    void BtnAdresDomuClick();
    void BtnTymczJakWyzejClick();
    void BtnTymczWyczyscClick();
    void BtnZamieszkStalyClick();
    void BtnZamieszkTymczClick();
    void BtnZamieszkWyczyscClick();
    void BtnObecnyDomZakonnyClick();
    void BtnObecnyDomZakonnyDeleteClick();
    void BtnWspolnotaClearClick();
    void WspolnotyExit();
    void listAdd(const QString& section);
    void listEdit(const QString& section);
    void listDelete(const QString& section);
    void toggleCurrent(const QString& section);
    void BtnRodzinyDolaczClick();
    void BtnRodzinyOdlaczClick();

protected:
    void showSequence() override;
    void hideSequence() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool hasFlag(data::Flag flag) const;
    bool editingNormal() const;
    data::DataSet* ds() const { return dataSet(); }
    qint64 intValue(const QString& field) const;
    QString textValue(const QString& field) const;
    void setValue(const QString& field, const QVariant& value);
    QString shownText(const QString& field) const;
    void deriveValues();
    void refreshSubject();
    void applyPageRule(bool selectFirst = false);
    void applyPermissions();
    void applyCustomLabels();
    void showPictures();
    void showPicture(controls::TDBImage* image, const QString& missingText);
    void deletePicture(const QString& field);
    void copyAddress(const QString& fromPrefix, const QString& toPrefix, bool withPhone);
    void clearAddress(const QString& prefix);
    bool askDateOrder(bool& refused);
    void setEnabledFields(const QStringList& fields, bool on);
    void setReadOnlyFields(const QStringList& fields, bool on);
    QWidget* controlOf(const QString& field) const;
    void setupLists();
    void showHouse();
    QString houseNameOf(qint64 house) const;
    void reopenCommunities();
    void reopenList(const HistoryList& l, qint64 locate = 0, bool last = false);
    void reopenLists();
    void hideLists(bool hide);
    void refreshFunctions();
    void showPublicationDates();
    void loadLayouts();
    void saveLayouts();
    bool inPersonsModule() const;
    qint64 personId() const;

    Ui::TEdytorOsobStrony* ui;
    data::AppSettings* m_settings = nullptr;
    QList<QWidget*> m_pages;
    QHash<QWidget*, int> m_groupOf;
    QList<QAbstractButton*> m_groupButtons;
    QActionGroup* m_groupActions = nullptr;
    controls::TDBText* m_idn = nullptr;
    int m_group = 0;
    QString m_markDatesAfter;
    bool m_inLeavingRule = false;
    QHash<QString, QString> m_defaultLabels;
    QList<HistoryList> m_lists;
    mutable QHash<QString, QWidget*> m_controls;
    QHash<QString, QList<QPair<QString, QPushButton*>>> m_buttons;
    qint64 m_house = -1;
    qint64 m_community = -1;
};

} // namespace valdrin::editors
