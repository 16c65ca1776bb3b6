#pragma once
#include <QDialog>

namespace Ui {
class TKreatorKoresp;
}

namespace valdrin::data {
class TDane;
}

namespace valdrin::chancery {

// The new-letter wizard: a new thread (its type and who starts it) or an answer to a registered
// letter (picked from the register).
class TKreatorKoresp : public QDialog {
    Q_OBJECT
public:
    static inline const QString Caption = QStringLiteral("Kreator korespondencji");
    static inline const QString PickTitle = QStringLiteral("Wybierz pismo");
    static inline const QString PickLayout = QStringLiteral("Kancelaria.grid");

    explicit TKreatorKoresp(data::TDane* dane, QWidget* parent = nullptr);
    ~TKreatorKoresp() override;

    Ui::TKreatorKoresp* form() const { return ui; }

    bool isReply() const;
    void setReply(bool reply);
    // 0 incoming, 1 outgoing.
    int type() const;
    void setType(int type);
    // 0 the curia, 1 the petitioner.
    int starter() const;
    void setStarter(int starter);
    // The letter answered (0 when none was chosen).
    qint64 answeredId() const { return m_answered; }
    // Shows the letter in the read-only boxes and remembers it; false when it is not there.
    bool setAnswered(qint64 id);

signals:
    void typeChosen(int type);

public slots:
    void BtnWybierzKorespClick();
    void BtnDalejClick();

private:
    void updateVisibility();

    Ui::TKreatorKoresp* ui;
    data::TDane* m_dane;
    qint64 m_answered = 0;
};

} // namespace valdrin::chancery
