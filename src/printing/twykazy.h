#pragma once
#include "reports/anniversarylist.h"
#include "shell/panel.h"

#include <QLineEdit>

#include <functional>

namespace Ui {
class TWykazy;
}

namespace valdrin::data {
class TDane;
class DataSetModel;
} // namespace valdrin::data

namespace valdrin::printing {

// "Wykazy": anniversary lists of a period, shown in a grid and saved as an RTF document filled from
// "Formularze wydruków/Wykazy1.rtf" (persons) or "Wykazy2.rtf" (parents' weddings).
class TWykazy : public shell::TPanel {
    Q_OBJECT
public:
    static inline const QString NoRowsText = QStringLiteral("Nie istnieją rekordy odpowiadające kryterium wykazu.");
    static inline const QString InUseText = QStringLiteral(
        "Plik „%1” nie może zostać zapisany, ponieważ istnieje już plik o tej nazwie, który jest w użyciu. "
        "Należy zamknąć program, w którym ten plik jest otwarty.");
    static inline const QString OverwriteText =
        QStringLiteral("Plik „%1” już istnieje. Czy zastąpić go nowym wykazem?");

    explicit TWykazy(data::TDane& dane, QWidget* parent = nullptr);
    ~TWykazy() override;

    Ui::TWykazy* form() const { return ui; }
    const reports::ListKind* chosenKind() const;
    int rowCount() const;

    // Where the document is written (tests and the save dialog); empty: cancelled.
    std::function<QString(const QString& proposed)> chooseFile;
    // Opens the written document (the desktop's handler).
    std::function<void(const QString& file)> openDocument;

    // Writes the list to `file` through the template; false when it was not written.
    bool saveRtf(const QString& file);

    void FormShow() override;
    void FormHide() override;

public slots:
    void ListaChange();
    void GenerujClick();
    void ZapiszJakoRTFClick();

private:
    void updateButtons();
    void numberLeft(QLineEdit* edit);
    void closeList();
    void layoutColumns();

    Ui::TWykazy* ui;
    data::TDane& m_dane;
    data::DataSetModel* m_model = nullptr;
};

} // namespace valdrin::printing
