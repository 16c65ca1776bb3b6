#pragma once
#include <QDialog>

namespace Ui {
class TEdytorKKPodglad;
}

namespace valdrin::data {
class TDane;
}

namespace valdrin::chancery {

// A letter of the register shown read-only (the letters a card links to).
class TEdytorKKPodglad : public QDialog {
    Q_OBJECT
public:
    static inline const QString Caption = QStringLiteral("Karta podglądu korespondencji");
    static inline const QString NoLinkText = QStringLiteral("Nie istnieje powiązanie między pismami korespondencji");

    explicit TEdytorKKPodglad(data::TDane* dane, QWidget* parent = nullptr);
    ~TEdytorKKPodglad() override;

    Ui::TEdytorKKPodglad* form() const { return ui; }
    // Reads the letter into the boxes; false when it is not there.
    bool load(qint64 id);

    // Opens the preview of a linked letter; a link below 1 is told instead.
    static void preview(data::TDane* dane, qint64 id, QWidget* parent);

private:
    Ui::TEdytorKKPodglad* ui;
    data::TDane* m_dane;
};

} // namespace valdrin::chancery
