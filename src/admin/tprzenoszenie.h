#pragma once
#include <QDialog>

#include <memory>

namespace Ui {
class TPrzenoszenie;
}

namespace valdrin::admin {

// The window of the database rebuild: one step of the bar per table carried into the new database.
// It has no system buttons (closing it would not stop the work); Anuluj asks the rebuild to stop
// before the next table, and the old database then stays as it was.
class TPrzenoszenie : public QDialog {
    Q_OBJECT
public:
    explicit TPrzenoszenie(QWidget* parent = nullptr);
    ~TPrzenoszenie() override;

    // Shows the table `count` of `total` and lets the window's events run; false once Anuluj was
    // pressed.
    bool step(int count, int total, const QString& table);
    bool cancelled() const { return m_cancelled; }

public slots:
    void BtnAnulujClick();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    std::unique_ptr<Ui::TPrzenoszenie> ui;
    bool m_cancelled = false;
};

} // namespace valdrin::admin
