#pragma once
#include <QDialog>

namespace Ui {
class TAboutBox;
}

namespace valdrin::shell {

// "Valdrin - Informacje": the product, the memory, the system and the version. Typing the access
// code on the OK button shows the program log below (for support on the telephone).
class TAboutBox : public QDialog {
    Q_OBJECT
public:
    static inline const QString Caption = QStringLiteral("Valdrin - Informacje");
    static inline const QString AccessCode = QStringLiteral("LOG");

    explicit TAboutBox(QWidget* parent = nullptr);
    ~TAboutBox() override;

    bool logShown() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BtnOKKey(const QString& text);
    void showLog();

    Ui::TAboutBox* ui;
    QString m_typed{3, QChar(u' ')};
    int m_position = 0;
    bool m_grown = false;
};

} // namespace valdrin::shell
