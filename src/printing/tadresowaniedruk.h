#pragma once
#include "reports/addressprint.h"

#include <QMainWindow>

#include <memory>

class QPrinter;

namespace Ui {
class TAdresowanieDruk;
}

namespace valdrin::printing {

class AddressPaintBox;

// Preview and printing of envelopes and labels: one page (or one envelope or label) at a time with
// zoom, navigation, the system's print dialog, the printer set-up and saving to PDF.
class TAdresowanieDruk : public QMainWindow {
    Q_OBJECT
public:
    enum class Zoom { WholePage, OneToOne, FitWidth };

    explicit TAdresowanieDruk(reports::AddressSheets sheets, QWidget* parent = nullptr);
    ~TAdresowanieDruk() override;

    const reports::AddressSheets& sheets() const { return m_sheets; }
    bool singleView() const { return m_single; }
    void setSingleView(bool on);
    Zoom zoom() const { return m_zoom; }
    void setZoom(Zoom zoom);
    double scale() const;                       // screen pixels per millimetre
    int position() const { return m_position; } // page, or object in single view (0-based)
    int positions() const;
    void setPosition(int position);
    QString counterText() const; // "Strona %d z %d", "Koperta %d z %d", "Etykieta %d z %d"

    // Prints every page to a PDF file through QPrinter; written beside the target and renamed on
    // success, so a failure never leaves a partial file in its place. False with `error` set on failure.
    bool saveToPdf(const QString& fileName, QString* error = nullptr);
    // Prints every page on `printer` (its margins are measured first).
    bool printOn(QPrinter& printer);
    // The unprintable margins of `printer` for the sheet of these addresses, in millimetres.
    static reports::PrinterMargins measureMargins(QPrinter& printer, bool landscape);

public slots:
    void ActCalaStronaExecute();
    void ActSkala11Execute();
    void ActDoSzerokosciExecute();
    void ActDrukujExecute();
    void ActUstawieniaDrukarkiExecute();
    void ActZapiszPdfExecute();
    void ActPierwszyExecute();
    void ActPoprzedniExecute();
    void ActNastepnyExecute();
    void ActOstatniExecute();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void updateView();
    void preparePrinter(QPrinter& printer) const;

    Ui::TAdresowanieDruk* ui;
    reports::AddressSheets m_sheets;
    AddressPaintBox* m_box = nullptr;
    std::unique_ptr<QPrinter> m_printer;
    Zoom m_zoom = Zoom::WholePage;
    bool m_single = false;
    int m_position = 0;
};

} // namespace valdrin::printing
