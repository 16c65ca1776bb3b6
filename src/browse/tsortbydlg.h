#pragma once
#include <QDialog>
#include <QStringList>

class QListWidget;

namespace Ui {
class TSortByDlg;
}

namespace valdrin::browse {

// "Sortuj według pól": moves column captions between the available list and the chosen list;
// the chosen list, in order, is the sort.
class TSortByDlg : public QDialog {
    Q_OBJECT
public:
    explicit TSortByDlg(QWidget* parent = nullptr);
    ~TSortByDlg() override;

    void setAvailable(const QStringList& captions);
    void setChosen(const QStringList& captions);
    QStringList available() const;
    QStringList chosen() const;

    QListWidget* srcList() const;
    QListWidget* dstList() const;

public slots:
    void IncludeBtnClick();
    void IncAllBtnClick();
    void ExcludeBtnClick();
    void ExAllBtnClick();

protected:
    void showEvent(QShowEvent* e) override;

private:
    void moveSelected(QListWidget* from, QListWidget* to);
    void moveAll(QListWidget* from, QListWidget* to);
    void setItem(QListWidget* list, int index);
    void updateButtons();

    Ui::TSortByDlg* ui;
};

} // namespace valdrin::browse
