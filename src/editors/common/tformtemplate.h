#pragma once
#include "browse/moduleeditor.h"
#include "editors/common/filtercondition.h"

#include <QDateTime>
#include <QDialog>
#include <QPointer>
#include <QStringList>
#include <QVariantList>

class QAction;
class QLabel;
class QPushButton;
class QTabWidget;
class QTimer;
class QToolBar;

namespace Ui {
class TFormTemplate;
}

namespace valdrin::data {
class DataSet;
class Field;
class Permissions;
class TDane;
} // namespace valdrin::data

namespace valdrin::shell {
class TMain;
}

namespace valdrin::controls {
class TDBAdvGrid;
class TTesselDBDateEdit;
} // namespace valdrin::controls

namespace valdrin::editors {

// What a card needs from the program: the data module, the user's rights and (when the card runs
// inside the main window) the window for help, printing and linked cards.
struct CardContext {
    data::TDane* dane = nullptr;
    const data::Permissions* permissions = nullptr;
    shell::TMain* window = nullptr;
};

// The modal card every record editor is built on: one record of a table, the snapshot of its
// values, saving with validation and commit, cancelling with rollback, walking the browse grid,
// the filter and default-value modes, blocked fields, audit information and a read-only view.
//
// Concrete cards add tab pages (fixed geometry, so that a saved layout can move, resize and hide
// controls by name) and override the virtual operations below.
//
// Transactions: a card that edits its module's main dataset commits (retaining) on OK, Ctrl+S and
// Previous/Next, and rolls back (retaining) on Cancel, so that everything its sub-cards and lists
// posted meanwhile is kept or undone together. A card opened from another card (mainDataSet off)
// only posts: the card that opened it decides.
class TFormTemplate : public QDialog, public browse::ModuleEditor {
    Q_OBJECT
public:
    enum Mode { Normal = 0, FilterMode = 1, DefaultValuesMode = 2, DesignMode = 3 };

    static inline const QString NewCardText = QStringLiteral("Nowa karta");
    static inline const QString CardNumberText = QStringLiteral("Karta numer %1");
    static inline const QString FilterCardText = QStringLiteral("Filtracja");
    static inline const QString DefaultsCardText = QStringLiteral("Wartości domyślne dla nowych kart");
    static inline const QString FilterCaption = QStringLiteral("w trybie tworzenia warunków filtracji");
    static inline const QString DefaultsCaption = QStringLiteral("w trybie ustawiania wartości domyślnych");
    static inline const QString ReadOnlyCaption = QStringLiteral("w trybie tylko do odczytu");
    static inline const QString SaveQuestion = QStringLiteral("Dane na karcie zostały zmienione. Czy zapisać zmiany?");
    static inline const QString FilterAlert =
        QStringLiteral("Wypełnione rubryki zostaną użyte jako warunki filtracji.");
    static inline const QString DefaultsAlert =
        QStringLiteral("Wypełnione rubryki będą wstawiane do wszystkich nowotworzonych kart.");
    static inline const QString NoInfoText = QStringLiteral("Informacje w tej kartotece są niedostępne.");
    static inline const QString InfoText = QStringLiteral(
        "Karta utworzona przez: %1\rData utworzenia: %2\r\rKarta zmodyfikowana przez: %3\rData modyfikacji: %4\r");
    static inline const QString NoAuditText = QStringLiteral(
        "W tym module nie są odnotowywane informacje o tym kto i kiedy utworzył lub zmodyfikował wpisy.");
    static inline const QString AuditText = QStringLiteral(
        "W tym module są odnotowywane informacje o tym kto i kiedy utworzył lub zmodyfikował każdą z kart.");
    static inline const QString MemoFilterText = QStringLiteral(
        "Nie można filtrować względem pól tekstowych typu adnotacje, uwagi itp.\rPoniższy tekst zostanie pominięty:\r\"%1\"");
    static inline const QString NoWwwText = QStringLiteral("Brak adresu www.");
    static inline const QString NoEmailText = QStringLiteral("Brak adresu e-mail.");
    static inline const QString NoLinkedCardText =
        QStringLiteral("Osoba nie posiada karty w tej księdze lub kartotece.");
    static inline const QString DeleteDetailQuestion =
        QStringLiteral("Operacja usunięcia jest nieodwracalna.\r%1\rCzy na pewno trwale usunąć tę kartę?");
    static inline const QString DatesQuestion = QStringLiteral(
        "Poniższe daty zdają się ze sobą nie zgadzać:\r\r%1 - %2\r%3 - %4\r\rCzy mimo to chcesz zatwierdzić "
        "wprowadzone zmiany?\r(Kliknięcie \"Nie\" spowoduje powrót do edytora)");
    static inline const QString MissingFieldText =
        QStringLiteral("Kopiowanie/porównanie pól nie może być zrealizowane, ponieważ jedno z pól nie istnieje");
    static inline const QString WrongTypesText =
        QStringLiteral("Nie można skopiować/porównać pól, ponieważ ich typy są niewłaściwe");
    static inline const QString DiscardWritesQuestion = QStringLiteral(
        "Anulowanie odrzuci również zmiany zatwierdzone w kartach otwartych z tej karty:\r%1\rCzy na pewno "
        "odrzucić wszystkie zmiany?\r(Kliknięcie \"Nie\" spowoduje powrót do edytora)");

    // `module`: the module whose main dataset the card edits (its table's dataset by default).
    TFormTemplate(const CardContext& context, int module, QWidget* parent = nullptr);
    ~TFormTemplate() override;

    // ---- ModuleEditor (the table panels)
    data::DataSet* dataSet() const override { return m_dataSet; }
    void setDataSet(data::DataSet* dataSet) override;
    void beforeInsert(bool& allow) override { BeforeInsert(allow); }
    void beforeEdit(qint64 id, bool& allow) override { BeforeEdit(id, allow); }
    void beforeDelete(qint64 id, bool& allow) override { BeforeDelete(id, allow); }
    void resetState() override;
    void setMode(browse::ModuleEditor::Mode mode) override;
    void setContinueFilter(bool on) override { m_continueFilter = on; }
    data::SqlCondition filterCondition() const override { return m_filterCondition; }
    bool execModal() override;

    // ---- set-up
    void setCardMode(int mode);
    int cardMode() const { return m_mode; }
    void setMasterDataSet(data::DataSet* master) { m_master = master; }
    data::DataSet* masterDataSet() const { return m_master; }
    // Whether the card's dataset is its module's main dataset (commits on OK) or a sub-card's.
    void setMainDataSet(bool on)
    {
        m_isMain = on;
        m_mainSet = true;
    }
    bool isMainDataSet() const;
    void setBaseCaption(const QString& caption);
    void setSubject(const QString& subject);
    void setCardText(const QString& text);
    QString subject() const { return m_subject; }
    QString cardText() const { return m_cardText; }
    bool isReadOnlyView() const { return m_readOnlyView; }
    bool detailChanged() const { return m_detailChanged; }
    void setDetailChanged(bool on = true) { m_detailChanged = on; }
    int module() const { return m_module; }
    // The module whose rights decide whether the card may save (default: its own module; a card
    // opened as a row of another card takes that card's module).
    void setRightsModule(int module) { m_rightsModule = module; }
    const CardContext& context() const { return m_context; }
    data::TDane* dane() const { return m_context.dane; }
    // ---- writes of the cards opened from this one
    enum class Write { Added, Changed, Deleted };
    // A card opened from this one (a row, a relative, a linked person, a vehicle) or one of its
    // lists wrote into the shared transaction: this card's OK keeps the write, its Anuluj undoes
    // it and names it first. A card that is not its module's main card passes the note on to the
    // card that opened it, which decides.
    void noteWrite(const QString& what, Write kind = Write::Changed);
    // One line per list or card written to since the card was entered: "what: added 1, ...".
    QStringList pendingWrites() const;
    // The card that opened this one (default: the nearest card among the parent widgets).
    void setOwnerCard(TFormTemplate* owner) { m_owner = owner; }
    TFormTemplate* ownerCard() const;
    // What this card's posts are called in its owner's Anuluj question (default: its caption).
    void setWriteLabel(const QString& label) { m_writeLabel = label; }
    QString writeLabel() const;
    // The Id the card's own last post gave the record (0 before any).
    qint64 postedId() const { return m_postedId; }
    TimePeriodFilter& timePeriodFilter() { return m_period; }
    QStringList blockedControls() const { return m_blocked; }
    QString detailLayoutFile() const { return m_detailLayoutFile; }
    void setDetailLayoutFile(const QString& name) { m_detailLayoutFile = name; }

    // ---- controls (object names are the component names)
    QTabWidget* Zakladki() const;
    QPushButton* BtnOK() const;
    QPushButton* BtnCancel() const;
    QToolBar* toolBar() const { return m_toolBar; }
    QAction* action(const QString& name) const;
    QLabel* alertLabel() const { return m_alert; }

    // ---- virtual operations, in slot order
    virtual void LoadDefaultValues();
    virtual void ValidateRecord(bool& ok);
    virtual void CheckDetailChanges();
    virtual void ResetFields();
    virtual void EnterNewRecord();
    virtual bool FieldChanged(const QString& fieldName) const;
    virtual bool IsModified();
    virtual void BeforeSave();
    // A save that BeforeSave began did not reach the database (refused, conflicting, failed): the
    // card lets go of what BeforeSave took for it. The card stays open with the user's values.
    virtual void SaveFailed() {}
    // False when a criterion was refused (its box was shown).
    virtual bool BuildFilterCondition(data::SqlCondition& where);
    virtual void ModeChanged(int newMode);
    virtual void UpdateNavigation();
    virtual void UpdateCaption();
    virtual void ApplyStyle();
    virtual void SetReadOnlyView();
    virtual void BeforeInsert(bool& allow) { (void)allow; }
    virtual void BeforeEdit(qint64 id, bool& allow) { (void)id, (void)allow; }
    virtual void BeforeDelete(qint64 id, bool& allow) { (void)id, (void)allow; }

    // ---- services for the concrete cards
    // Copies a surname between fields with the gender ending (1 masculine, 0 feminine); throws
    // DataSetError with the texts above for a missing field or different types.
    bool copySurname(const QString& source, const QString& target, bool overwrite, bool onlyInserting, int gender);
    // The date-order question when the first date (edit text "dd/mm/yyyy") is later than the second.
    bool checkDateOrder(const QString& firstField, const QString& secondField);
    bool checkDateOrder(controls::TTesselDBDateEdit* first, controls::TTesselDBDateEdit* second);
    bool dayDistance(const QString& firstField, const QString& secondField, int days);
    // Asks and deletes one row of a detail list; true when deleted. `label` names the list in the
    // Anuluj question (default: the table).
    // `alsoDeleted`: lines naming the rows that go with it (the caller deletes them).
    bool deleteDetailRow(controls::TDBAdvGrid* grid, qint64 parentId, qint64 rowId, const QString& table,
                         const QString& label = {}, const QStringList& alsoDeleted = {});
    // The address with "http://" when it has no scheme; only http(s) addresses are opened.
    static QString webAddress(const QString& address);
    void openWebAddress(const QString& address);
    void composeEmail(const QString& address);
    void openLinkedRecord(const QString& fieldName);
    // Reads and writes the layouts of every detail grid (versioned file of the detail-layout name).
    void loadDetailLayouts();
    void saveDetailLayouts();
    QString versionedLayoutPath() const;
    // The card's files in the common data folder.
    static QString commonFile(const QString& name);

    // The second address line: postal code, a blank, then the post office (or the town).
    QString postalLine(const QString& townField, const QString& codeField, const QString& postField) const;

    // Sets a text field unless it already holds that text (null and empty count as the same), so
    // that an unchanged card stays unchanged.
    void setFieldText(const QString& fieldName, const QString& text);

    // Takes a new snapshot of the current values.
    void takeSnapshot();

public slots:
    void BtnOKClick();
    void BtnCancelClick();
    void ActPriorExecute();
    void ActNextExecute();
    void ActSaveChangesExecute();
    void ActPrintExecute();
    void ActInfoExecute();
    void ActHelpExecute();
    void ActResetExecute();
    void ActTimePeriodFilterExecute();
    void ActNextTabExecute();
    void ActPrevTabExecute();
    void ActBlockControlExecute();
    void ActEditCutExecute();
    void ActEditCopyExecute();
    void ActEditPasteExecute();
    void ActiveControlTimerTimer();

signals:
    // A card was entered (shown, moved to, saved).
    void cardEntered();

protected:
    // "Zapisz zmiany" asked for by the card itself: validates, posts, commits the main card and
    // enters the saved card again; false when nothing was saved.
    bool saveAndStay() { return saveCard(true); }
    // Adds a page of the concrete card (its fixed-geometry widget, titled by its window title).
    void addPage(QWidget* page);
    // Puts a widget of the concrete card below the pages, left of the buttons.
    void addFooterWidget(QWidget* widget);
    // Show and hide around the modal loop; the concrete cards add their steps after/before them.
    virtual void showSequence();
    virtual void hideSequence();
    void reject() override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

    // The date edits of the card bound to the current dataset.
    QList<controls::TTesselDBDateEdit*> dateEdits() const;
    QList<controls::TDBAdvGrid*> detailGrids() const;
    QList<QWidget*> dataControls() const;
    // A blockable control under the focus (edit, combo, date edit, memo, check box), else null.
    QWidget* blockableControl(QWidget* w) const;
    void setBlockedLook(QWidget* w, bool blocked);

private:
    bool focusToButtons();
    bool saveCard(bool stay);
    void postedAsSubCard(bool inserted);
    bool confirmDiscard();
    void moveCard(int direction);
    void reopenOn(qint64 id);
    void enterCard();
    void loadBlocked();
    void saveBlocked();
    void showAlert(const QString& text);
    void hideForMode();
    void restoreForMode();
    void writeValuesTo(const QString& file);
    void readValuesFrom(const QString& file);
    bool mayWrite() const;
    void commitIfMain();
    void rollbackIfMain();
    void finishModal(int result);
    void linkLabels();
    void createActions();
    QLabel* labelOf(QWidget* w) const;

    Ui::TFormTemplate* ui;
    CardContext m_context;
    int m_module = 0;
    int m_rightsModule = -1;
    int m_mode = Normal;
    bool m_continueFilter = false;
    bool m_readOnlyView = false;
    bool m_firstShow = true;
    bool m_detailChanged = false;
    bool m_isMain = true;
    bool m_mainSet = false;
    bool m_inModal = false;
    QDateTime m_entryTime;
    QPointer<data::DataSet> m_dataSet;
    QPointer<data::DataSet> m_master;
    QString m_baseCaption;
    QString m_subject;
    QString m_cardText;
    QVariantList m_snapshot;
    QStringList m_blocked;
    QString m_detailLayoutFile;
    TimePeriodFilter m_period;
    data::SqlCondition m_filterCondition;
    qint64 m_postedId = 0;
    QList<QPointer<QWidget>> m_hiddenByMode;
    QPointer<TFormTemplate> m_owner;
    QString m_writeLabel;
    struct Pending {
        QString what;
        int counts[3] = {0, 0, 0};
    };
    QList<Pending> m_pending;
    QHash<QWidget*, QLabel*> m_labels;
    QPointer<QWidget> m_lastFocus;
    bool m_cancelBlink = false;
    QToolBar* m_toolBar = nullptr;
    QLabel* m_alert = nullptr;
    QTimer* m_alertTimer = nullptr;
    QTimer* m_activeControlTimer = nullptr;
    QHash<QString, QAction*> m_actions;
};

} // namespace valdrin::editors
