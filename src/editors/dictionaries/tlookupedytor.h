#pragma once
#include "dataset/dataset.h"
#include "register/dictionarychecks.h"
#include "register/lookupservice.h"

#include <QDialog>
#include <QPointer>

#include <memory>

class QTimer;

namespace Ui {
class TLookUpEdytor;
}

namespace valdrin::data {
class DataSetModel;
class TDane;
} // namespace valdrin::data

namespace valdrin::editors {

class QuickIndex;

// "Edytor słowników": browses, searches, extends, edits and cleans one dictionary of the register
// at a time. The dictionaries are the lookup service's datasets; every change goes through the data
// module's write protocol and is committed at once in the dictionary transaction.
//
// Two modes: the list (grid, toolbar, quick find, OK / Anuluj) and the edit panel built from the
// dictionary's fields (with the comment beside it and Zatwierdź / Anuluj). The window cannot be
// closed while an entry is being edited.
class TLookUpEdytor : public QDialog {
    Q_OBJECT
public:
    explicit TLookUpEdytor(data::TDane& dane, QWidget* parent = nullptr);
    ~TLookUpEdytor() override;

    // The main menu's editor: every named dictionary that is not read-only, the first of the
    // sorted list opened. False when the catalogue offers none.
    bool offerAllDictionaries();
    // The editor of a dictionary combo: this dictionary only (no choice, no deleting). A text
    // found in the dictionary is located, any other non-empty text starts a new entry with it.
    // False when the dictionary cannot be opened (the message was shown).
    bool fixDictionary(int slot, int typeCode, const QString& text);

    // Opens the dictionary of a catalogue slot; false (message shown) when its table is not a
    // dictionary registered with the lookup service.
    bool chooseDictionary(int slot);

    int currentSlot() const { return m_slot; }
    bool isEditMode() const { return m_editMode; }
    bool isChanged() const { return m_changed; }
    data::DataSet* dataSet() const { return m_ds; }
    // The generated control of a field (named after it), nullptr when the panel has none.
    QWidget* editControl(const QString& fieldName) const;
    // The entry taken with OK or a double click.
    QString resultText() const { return m_resultText; }
    qint64 resultId() const { return m_resultId; }
    QString searchText() const { return m_search; }

    // ActSlowniki: the editor over every dictionary, modal over `parent`.
    static void showDictionaries(data::TDane& dane, QWidget* parent);
    // The lookup service's add operation: the editor fixed on the requested dictionary.
    static data::DictionaryAddResult addEntry(data::TDane& dane, const data::DictionaryAddRequest& request,
                                              QWidget* parent);

public slots:
    void NazwaSlownikaChange();
    void ActEdytujExecute();
    void ActDodajExecute();
    void ActUsunExecute();
    void ActOdswiezExecute();
    void BtnZatwierdzClick();
    void BtnAnulujEdycjeClick();
    void BtnOKClick();
    void SiatkaDblClick();
    void KeyTimerTimer();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void reject() override;
    void done(int result) override;

private:
    void finish(); // cancels an unfinished edit and lets go of the dictionary, once
    void closeDictionary();
    void buildEditPanel();
    void removeGeneratedControls();
    void setEditMode(bool on, const QString& sideText = {});
    void showCurrentInGrid();
    void selectRow(int viewPos);
    bool quickFindKey(QKeyEvent* event);
    void searchAgain();
    void followDerivedValues(const QString& name);
    void restoreAfterRefusedPost(bool inserting, const QVariantList& values);
    data::Field* displayField() const;
    QString dictionaryName() const;
    bool isHidden(const QString& field) const;
    bool isCapitalised(const QString& field) const;

    std::unique_ptr<Ui::TLookUpEdytor> ui;
    data::TDane& m_dane;
    data::LookupService& m_lookup;
    data::DictionaryChecks m_checks;
    data::DataSetModel* m_model;
    QuickIndex* m_index;
    QTimer* m_keyTimer;

    int m_slot = -1;
    int m_typeCode = 0;
    data::DictionaryInfo m_info;
    QPointer<data::DataSet> m_ds;
    int m_displayIndex = -1;
    QList<data::SortKey> m_savedSort;
    QString m_hidden;      // ",NAME,NAME," upper-cased
    QString m_capitalised; // the same
    QList<QWidget*> m_generated;
    QWidget* m_firstControl = nullptr;

    bool m_fixed = false;
    bool m_editMode = false;
    bool m_changed = false;
    bool m_closed = false;
    QString m_lastName; // display text the derived values were last taken from
    QString m_search;
    QString m_resultText;
    qint64 m_resultId = -1;
    QMetaObject::Connection m_fieldWatch;
};

} // namespace valdrin::editors
