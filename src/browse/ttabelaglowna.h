#pragma once
#include "browse/moduleeditor.h"
#include "register/sqlcondition.h"
#include "shell/panel.h"

#include <QPointer>
#include <QStringList>
#include <memory>

class QComboBox;
class QLineEdit;
class QMenu;
class QTimer;
class QToolButton;
class QActionGroup;

namespace Ui {
class TTabelaGlowna;
}

namespace valdrin::data {
class DataSet;
class TDane;
} // namespace valdrin::data

namespace valdrin::shell {
class TMain;
}

namespace valdrin::browse {

class BrowseGrid;
class QuickFinder;

// The table panel of a register module: the browse grid over the data module's main query
// (`ClientQuery`), the view selector, sorting, filtering, quick find with record numbers, loading
// in packets and the column layout kept in the module's ".grid" file.
class TTabelaGlowna : public shell::TPanel {
    Q_OBJECT
public:
    static inline const QString WaitText = QStringLiteral("Proszę czekać...");
    static inline const QString FilterStatus = QStringLiteral("Filtracja");
    static inline const QString RefreshErrorText =
        QStringLiteral("Wystąpił błąd w trakcie aktualizacji tabeli głównej!");
    static inline const QString RestoreQuestion =
        QStringLiteral("Czy przywrócić domyślny układ kolumn dla tego modułu?");
    static inline const QString NoFactoryLayout =
        QStringLiteral("Plik z domyślnym układem kolumn nie został znaleziony.");

    explicit TTabelaGlowna(QWidget* parent = nullptr);
    ~TTabelaGlowna() override;

    // The panel of a table module (11 houses, 13 persons, 14 families, the rest generic) with the
    // editor from the registry; its module number and table are set.
    static TTabelaGlowna* createForModule(int module, QWidget* parent, const EditorRegistry* editors = nullptr);

    // ---- set-up
    void setModule(int module, const QString& table);
    int module() const { return m_module; }
    QString table() const { return m_table; }
    void setEditor(std::unique_ptr<ModuleEditor> editor);
    ModuleEditor* editor() const { return m_editor.get(); }
    ModuleEditor* moduleEditor() const override { return m_editor.get(); }
    // The data module the panel works with (TDane::instance() unless set).
    data::TDane* dane() const;
    void setDane(data::TDane* dane) { m_dane = dane; }

    // ---- state
    const data::SqlCondition& storedFilter() const { return m_storedFilter; }
    void setStoredFilter(const data::SqlCondition& where) { m_storedFilter = where; }
    bool isLoading() const override;
    int loadInterval() const;
    int packetRecords() const { return m_packetRecords; }
    QString factoryLayoutFile() const; // program directory + "Siatki/" + the layout file's name

    // ---- virtual slots (in this order)
    virtual QString ViewCondition();
    virtual data::SqlCondition FilterCondition();
    virtual QString ConditionForView(int view);
    virtual void HandleRecordCode(const QString& code, bool& handled);
    virtual void ApplyToolbarColours();
    virtual void BeforeInsert(bool& allow);
    virtual void BeforeEdit(qint64 id, bool& allow);
    virtual void BeforeDelete(qint64 id, bool& allow);
    virtual void AfterEdit();

    // ---- TPanel
    void FormShow() override;
    void FormHide() override;
    void FormClose() override;
    QAbstractItemView* grid() const override;
    data::DataSet* recordDataSet() const override;
    qint64 currentId() const override;
    bool locateRecord(qint64 id) override;
    QList<qint64> selectedIds() const override;
    QString cardSummary() const override;
    bool mayAdd() override;
    bool mayEdit(qint64 id) override;
    bool mayDelete(qint64 id) override;
    bool addRecord() override;
    bool editRecord(qint64 id) override;
    void beginDeleting() override;
    void deleteRecord(qint64 id) override;
    void finishDeleting(bool commit) override;
    void refreshRecords() override;
    void updateCounters() override;

    // ---- controls (object names are the component names)
    BrowseGrid* Siatka() const;
    QComboBox* Wyswietl() const;
    QToolButton* SortujBtn() const;
    QToolButton* FiltrujBtn() const;
    QLineEdit* QuickFind() const;
    QMenu* MenuSiatki() const { return m_menuSiatki; }
    QMenu* MenuFiltracji() const { return m_menuFiltracji; }
    QTimer* KeyTimer() const { return m_keyTimer; }
    QTimer* KeepLoadingTimer() const { return m_loadTimer; }
    QuickFinder* quickFinder() const { return m_finder; }

    // Fetches the current row again; false when it no longer belongs to the view (it was removed).
    bool refetchCurrentRow();
    // Fetches the rows added since the last load and makes the newest one current.
    bool fetchNewRows();

public slots:
    void WyswietlChange();
    void SortujBtnClick();
    void FiltrujBtnClick();
    void KeyTimerTimer();
    void KeepLoadingTimerTimer();
    void SiatkaDblClick();
    void SiatkaTitleClick(int column);
    void WartosciDomyslneClick();
    void PrzywrocUkladClick();
    void ZaznaczWszystkoClick();
    void UsunZaznaczenieClick();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    // View captions of the selector; index 1 is always the filtered view. Derived panels set theirs
    // in their constructor.
    void setViewCaptions(const QStringList& captions);
    // Called after the editor opened by a double click closed (persons re-read their houses).
    virtual void afterDoubleClickEdit() {}
    // After a filtering that left the filtered view selected.
    virtual void afterFiltering() {}
    // Column picker of derived panels: adds or removes the column of the action's field.
    void toggleColumn(QAction* item);
    void checkColumnItems(QMenu* menu);
    QWidget* toolbar() const;
    void addToolbarWidget(QWidget* w, int position = -1);
    shell::TMain* mainWindow() const;
    void requery(const data::SqlCondition& where);
    void setStatus(int panel, const QString& text);

private:
    void buildMenus();
    void bindMenuItem(QAction* item, const QString& mainAction);
    void applySortAndFonts();
    void startLoading();
    void stopLoading();
    void onQueryAboutToOpen();
    void onQueryOpened();
    void runFilter();
    void runEditor(bool ok);
    void saveLayoutIfChanged(bool force);
    bool handleIdn(const QString& text);
    void connectDane();

    Ui::TTabelaGlowna* ui;
    QMenu* m_menuSiatki = nullptr;
    QMenu* m_menuFiltracji = nullptr;
    QActionGroup* m_filterGroup = nullptr;
    QAction* m_actNoweKryteria = nullptr;
    QAction* m_actKontynuacja = nullptr;
    QAction* m_actZaawansowana = nullptr;
    QTimer* m_keyTimer;
    QTimer* m_loadTimer;
    QuickFinder* m_finder;
    data::TDane* m_dane = nullptr;
    std::unique_ptr<ModuleEditor> m_editor;
    QList<QMetaObject::Connection> m_daneConnections;
    int m_module = 0;
    QString m_table;
    data::SqlCondition m_storedFilter;
    int m_packetRecords = 100;
    bool m_shown = false;
    bool m_deleting = false;
    int m_deleted = 0;
    bool m_viewInitialised = false;
};

} // namespace valdrin::browse
