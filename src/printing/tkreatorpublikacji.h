/*
 * Declares the data-publication wizard, a four-page dialog over a module's cards. Its page index,
 * format, file name and checked fields can be read back, and openDocument is called with the
 * written file. m_running and m_cancelled tie a run to the navigation and cancel buttons.
 */
#pragma once
#include "printing/tkreatoradresowania.h"
#include "reports/publication.h"

#include <QDialog>

#include <functional>

namespace Ui {
class TKreatorPublikacji;
}

namespace valdrin::printing {

// "Kreator publikacji danych": chosen fields of the module's cards to a spreadsheet (.xlsx) or to
// comma- or tab-separated text.
class TKreatorPublikacji : public QDialog {
    Q_OBJECT
public:
    // These values are the stacked pages' indices in order, and Wstecz steps back by subtracting
    // one, so they must stay consecutive.
    enum Page { PageScope, PageFields, PageFormat, PageSummary };
    static inline const QString NoFieldsText = QStringLiteral("Należy zaznaczyć rubryki do publikacji.");
    static inline const QString ExistsText =
        QStringLiteral("Plik o podanej nazwie już istnieje. Czy zastąpić go obecnie tworzonym?");
    static inline const QString EmptyTableText = QStringLiteral("Tabela jest pusta.");

    TKreatorPublikacji(data::TDane& dane, const QString& moduleTitle, AddressingSource source,
                       QWidget* parent = nullptr);
    ~TKreatorPublikacji() override;

    int page() const;
    reports::PublicationWriter::Format format() const;
    QString fileName() const;
    QStringList checkedFields() const; // field names in the chosen order
    // The constructor sets this to open the file through the desktop shell; it may be replaced or
    // cleared.
    std::function<void(const QString& file)> openDocument;

public slots:
    void BtnDalejClick();
    void BtnWsteczClick();
    void BtnZakonczClick();
    void BtnAnulujClick();
    void PrzegladajClick();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void showPage(int page);
    void setFileExtension();
    QList<qint64> chosenIds();

    Ui::TKreatorPublikacji* ui;
    data::TDane& m_dane;
    QString m_module;
    AddressingSource m_source;
    bool m_running = false;
    bool m_cancelled = false;
};

} // namespace valdrin::printing
