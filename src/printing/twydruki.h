#pragma once
#include "reports/reportsdata.h"

#include <QDialog>
#include <QPointer>

namespace Ui {
class TWydruki;
}

class QComboBox;
class QPushButton;
class QRadioButton;
class QTableWidget;

namespace valdrin::data {
class AppSettings;
class TDane;
} // namespace valdrin::data

namespace valdrin::shell {
class TPanel;
}

namespace valdrin::printing {

// "Wydruki": the print forms of the current module, the cards to print, preview and print.
class TWydruki : public QDialog {
    Q_OBJECT
public:
    static inline const QString NoTable =
        QStringLiteral("Główna tabela nie została określona. Wydruk jest niemożliwy.");
    static inline const QString NoForms = QStringLiteral(
        "Brak dostępnych formularzy wydruków dla tego modułu.\r\rSugerowane działanie:\r- Sprawdź, czy w Internecie nie "
        "ukazały się aktualizacje formularzy (polecenie menu: Pomoc | Aktualizacja programu)\r- Wykonaj publikację "
        "potrzebnych danych (Start | Publikuj...)- Napisz do firmy Corvalen Software z prośbą o przygotowanie "
        "odpowiedniego formularza wydruku (Pomoc | Zgłoszenie błędu)");
    static inline const QString MissingFile = QStringLiteral(
        "Plik \"%1\" nie istnieje. Proszę sprawdzić, czy nie został przypadkowo przeniesiony lub usunięty.");
    static inline const QString SheetFailed = QStringLiteral("Błąd podczas generowania raportu");

    // `panel` is the module's table panel (its current row, selection and loading); with
    // `editorShowing` the module's dataset holds the card a record editor shows.
    TWydruki(reports::TReportsData& reports, data::AppSettings* settings, int module, const QString& table,
             shell::TPanel* panel, bool editorShowing, QWidget* parent = nullptr);
    ~TWydruki() override;

    QTableWidget* Siatka() const;
    QComboBox* Wyswietlaj() const;
    QRadioButton* PrintOne() const;
    QRadioButton* PrintAll() const;
    QRadioButton* PrintSelected() const;
    QPushButton* DrukujBtn() const;
    QPushButton* PodgladBtn() const;
    QPushButton* AnulujBtn() const;

    bool isRunning() const { return m_running; }
    // Ids of the listed forms, in list order.
    QList<qint64> listedIds() const;
    // Makes the form with this Id current; false when it is not listed.
    bool selectForm(qint64 id);
    // The file the last run wrote (empty when none or cancelled).
    QString lastResult() const { return m_lastResult; }

public slots:
    void DrukujBtnClick();
    void PodgladBtnClick();
    void AnulujBtnClick();
    void WyswietlajChange();
    void ScopeClick();
    void SiatkaRowChanged();

protected:
    void closeEvent(QCloseEvent* e) override;
    void reject() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void fillList();
    void run(bool print);
    void setBusy(bool on);
    QList<qint64> cardsOfScope();
    bool progress(int position, int maximum);

    Ui::TWydruki* ui;
    reports::TReportsData& m_reports;
    data::AppSettings* m_settings;
    int m_module;
    QString m_table;
    QPointer<shell::TPanel> m_panel;
    bool m_editorShowing;
    bool m_running = false;
    bool m_cancel = false;
    QString m_lastResult;
    struct Row {
        reports::ReportDefinition def;
    };
    QList<Row> m_rows;
};

} // namespace valdrin::printing
