#pragma once
#include <QDialog>
#include <QStringList>

class QListWidget;

namespace Ui {
class TSortByDlg;
}

namespace valdrin::browse {

class BrowseGrid;

// "Sortuj według pól": moves column captions between the available list and the chosen list;
// the chosen list, in order, is the sort.
class TSortByDlg : public QDialog {
    Q_OBJECT
public:
    explicit TSortByDlg(QWidget* parent = nullptr);
    ~TSortByDlg() override;

    // Offers the grid's column titles, starting from `initial`, and sorts the grid by the chosen
    // ones. Returns them; empty when the dialog was cancelled or nothing was chosen.
    static QStringList sortGrid(BrowseGrid* grid, QWidget* parent, const QStringList& initial = {});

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
