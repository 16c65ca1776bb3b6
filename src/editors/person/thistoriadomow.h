#pragma once
#include <QDate>
#include <QDialog>

namespace Ui {
class THistoriaDomow;
}

namespace valdrin::data {
class TDane;
}

namespace valdrin::editors {

// The transfer of a person to another religious house: the stay in the old house goes into the
// person's stay history, the person stops being the superior or the one responsible for any
// house and community, and a community of the new house is chosen. Everything is written in the
// data module's record transaction: the card that opened the dialog commits it with its OK or
// rolls it back with its Anuluj.
class THistoriaDomow : public QDialog {
    Q_OBJECT
public:
    static inline const QString UnsavedPersonText =
        QStringLiteral("Pobyt w historii można zapisać tylko dla zapisanej karty osoby. Najpierw zapisz kartę.");

    struct Transfer {
        qint64 person = -1;
        QString personName;
        qint64 oldHouse = -1;
        qint64 newHouse = -1;
        QDate houseSince;  // DomDataOd
        QString enteredOn; // WstapienieData (partial date)
        QString functions; // Funkcje
    };

    THistoriaDomow(data::TDane* dane, const Transfer& transfer, QWidget* parent = nullptr);
    ~THistoriaDomow() override;

    Ui::THistoriaDomow* form() const { return ui; }
    // After OK: the community chosen (-1 for none) and the transfer date.
    qint64 community() const { return m_community; }
    QDate transferDate() const { return m_transferDate; }
    // The address block of a house as the dialog shows it.
    QString houseAddress(qint64 house) const;

public slots:
    void BtnOKClick();
    void WspolnotaExit();
    void DataPrzeniesieniaExit();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void loadCommunities();

    Ui::THistoriaDomow* ui;
    data::TDane* m_dane;
    Transfer m_transfer;
    qint64 m_community = -1;
    QDate m_transferDate;
};

} // namespace valdrin::editors
