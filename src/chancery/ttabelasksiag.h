#pragma once
#include "browse/ttabelaglowna.h"

class QComboBox;

namespace valdrin::chancery {

// The panel of the old chancery book (module 23): the table panel with the register's year.
class TTabelaSKsiag : public browse::TTabelaGlowna {
    Q_OBJECT
public:
    // `currentYear`: the newest year offered (the list runs 50 years back from it).
    explicit TTabelaSKsiag(int currentYear, QWidget* parent = nullptr);

    QComboBox* Rocznik() const { return m_rocznik; }
    // The year of the box when it is one the book accepts (1001-2099), else 0.
    int year() const;
    QString ViewCondition() override;

public slots:
    void RocznikChange(const QString& text);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QComboBox* m_rocznik = nullptr;
};

} // namespace valdrin::chancery
