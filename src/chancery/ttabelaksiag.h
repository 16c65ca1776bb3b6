#pragma once
#include "browse/ttabelaglowna.h"

class QComboBox;
class QLabel;
class QMenu;
class QTabBar;
class QToolButton;

namespace valdrin::chancery {

// The panel of the chancery book (module 22): the register's year ("Rocznik"), the incoming,
// outgoing and filtered tabs, and the column picker.
class TTabelaKsiag : public browse::TTabelaGlowna {
    Q_OBJECT
public:
    enum Tab { Incoming = 0, Outgoing = 1, Filtered = 2 };

    // `defaultYear`: the register's default year (2000 + KKDefaultYear).
    explicit TTabelaKsiag(int defaultYear, QWidget* parent = nullptr);

    QComboBox* Rocznik() const { return m_rocznik; }
    QTabBar* Widok() const { return m_widok; }
    QMenu* MenuKolumn() const { return m_menuKolumn; }
    QToolButton* BtnKolumny() const { return m_btnColumns; }
    int defaultYear() const { return m_defaultYear; }

    // The tab shown (0 incoming, 1 outgoing, 2 filtered).
    int currentTab() const;
    // Selects a tab and refreshes the list (the new-letter wizard follows the chosen type).
    void setCurrentTab(int tab);
    // The year of the year box when it is one the register accepts (1001-2099), else 0.
    int year() const;

    QString ViewCondition() override;
    void FormShow() override;

public slots:
    void RocznikChange(const QString& text);
    void WidokChange(int index);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void followView();

    int m_defaultYear;
    QComboBox* m_rocznik = nullptr;
    QTabBar* m_widok = nullptr;
    QMenu* m_menuKolumn = nullptr;
    QToolButton* m_btnColumns = nullptr;
    bool m_tabClicked = false;
    int m_lastView = 0;
};

} // namespace valdrin::chancery
