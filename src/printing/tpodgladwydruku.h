#pragma once
#include <QDialog>
#include <QImage>
#include <QList>

#include <functional>
#include <memory>

class QLabel;
class QScrollArea;
class QTemporaryDir;
class QVBoxLayout;

namespace valdrin::printing {

// "Podgląd wydruku": a filled print form shown page by page inside the program. LibreOffice
// (headless) turns the document into PDF and pdftoppm draws its pages; the word processor is
// needed only to change or print the document.
class TPodgladWydruku : public QDialog {
    Q_OBJECT
public:
    static inline const QString NoOfficeText = QStringLiteral(
        "Do podglądu wydruku w programie potrzebny jest program LibreOffice, którego nie znaleziono na tym "
        "komputerze.\nDokument zostanie otwarty w edytorze tekstu.");
    static inline const QString FailedText =
        QStringLiteral("Nie udało się przygotować podglądu dokumentu „%1”.\n%2\nDokument zostanie otwarty w edytorze "
                       "tekstu.");

    // Converts `document` into a PDF in `folder`; the PDF's path, or empty with the cause in `error`.
    // `cancelled` is asked while the conversion runs.
    using Converter = std::function<QString(const QString& document, const QString& folder,
                                            const std::function<bool()>& cancelled, QString* error)>;

    explicit TPodgladWydruku(const QString& document, QWidget* parent = nullptr);
    ~TPodgladWydruku() override;

    // LibreOffice's program, empty when it is not installed.
    static QString officeProgram();
    // The conversion through LibreOffice headless (argument list, absolute paths, a private profile).
    static QString officeToPdf(const QString& document, const QString& folder, const std::function<bool()>& cancelled,
                               QString* error);

    // Makes the pages; false with the cause (nothing converted, cancelled, no pages).
    bool prepare(QString* error);
    int pageCount() const { return int(m_pages.size()); }
    QImage page(int index) const { return m_pages.value(index); }
    QString document() const { return m_document; }

    Converter toPdf = &TPodgladWydruku::officeToPdf;
    // Printing and opening in the word processor ("print", "open").
    std::function<void(const QString& verb, const QString& file)> shell;

    // How the program shows a filled document: "open" of an RTF file becomes this preview when
    // LibreOffice is installed (otherwise it says so once, kept in `told`, and opens the word
    // processor); every other verb and file goes to `fallback`.
    static void showDocument(const QString& verb, const QString& file, QWidget* parent,
                             const std::function<void(const QString&, const QString&)>& fallback, bool* told);

public slots:
    void BtnDrukujClick();
    void BtnEdytorClick();
    void zoomIn();
    void zoomOut();

private:
    void showPages();

    QString m_document;
    std::unique_ptr<QTemporaryDir> m_folder;
    QList<QImage> m_pages;
    double m_zoom = 1.0;
    QScrollArea* m_area;
    QWidget* m_sheet;
    QVBoxLayout* m_sheetLayout;
    QLabel* m_info;
};

} // namespace valdrin::printing
