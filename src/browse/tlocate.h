#pragma once
#include <QDialog>
#include <QHash>
#include <QPointer>
#include <QStringList>

class QTimer;

namespace Ui {
class TLocate;
}

namespace valdrin::data {
class TDane;
}

namespace valdrin::browse {

class BrowseGrid;
class QuickFinder;

// The modal pick dialog over the data module's second browse dataset (`ClientQuery2`): the caller
// chooses a kind of record (0-12), a layout file and a preselected Id; OK gives the chosen row's Id
// and its texts. An Id of 0 or less (or an empty list) counts as cancelled.
class TLocate : public QDialog {
    Q_OBJECT
public:
    enum Kind {
        Houses = 0,
        ParishesAndInstitutions = 1,
        Parishes = 2,
        Clergy = 3,
        OldChanceryBook = 4,
        ChanceryBook = 5,
        Schools = 6,
        Persons = 7,
        Institutions = 8,
        AllParishes = 9,
        UnlinkedFamilyMembers = 10,
        HousesWithAddresses = 11,
        HousesWithCommunities = 12,
    };

    explicit TLocate(QWidget* parent = nullptr);
    ~TLocate() override;

    void setKind(int kind) { m_kind = kind; }
    int kind() const { return m_kind; }
    // A path, or a file name in the program directory.
    void setLayoutFile(const QString& file);
    QString layoutFile() const { return m_layoutFile; }
    void setPreselectedId(qint64 id) { m_preselected = id; }
    // Kinds 1-4: leave out the row (kinds 1-2 and 4) or the parish's clergy (kind 3) of this Id.
    void setExclusion(bool on, qint64 id = 0)
    {
        m_exclude = on;
        m_excludeId = id;
    }
    void setDane(data::TDane* dane) { m_dane = dane; }
    data::TDane* dane() const;

    // The statement of a kind (empty for an unknown kind).
    static QString kindQuery(int kind, bool exclude = false, qint64 excludeId = 0);
    // The two fields shown under "Wybrany element:".
    static QStringList shownFields(int kind);

    // Results after OK.
    qint64 resultId() const { return m_resultId; }
    QString resultName() const { return m_resultName; }
    // Further texts by name: "Adres", "Adres1", "Adres2", "Kraj", "Telefon", "Miejscowosc",
    // "TematSprawy", "NrAktu", "AdresatNadawca", "NrSprawy", "Metryka" and "AdresTekst" (kinds 1-2).
    QString resultText(const QString& name) const { return m_results.value(name); }
    QHash<QString, QString> results() const { return m_results; }

    BrowseGrid* Siatka() const;
    QuickFinder* quickFinder() const { return m_finder; }
    QTimer* KeyTimer() const { return m_keyTimer; }
    QTimer* KeepLoadingTimer() const { return m_loadTimer; }

public slots:
    void BtnOKClick();
    void SortujBtnClick();
    void KeepLoadingTimerTimer();

protected:
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void openQuery();
    void closeQuery();
    void fillResults();
    void showCurrent();

    Ui::TLocate* ui;
    QTimer* m_keyTimer;
    QTimer* m_loadTimer;
    QuickFinder* m_finder;
    data::TDane* m_dane = nullptr;
    int m_kind = 0;
    QString m_layoutFile;
    qint64 m_preselected = -1;
    bool m_exclude = false;
    qint64 m_excludeId = 0;
    QStringList m_lastSort;
    bool m_open = false;
    qint64 m_resultId = 0;
    QString m_resultName;
    QHash<QString, QString> m_results;
};

// The pick dialog as the editors open it ("Wskaż").
class TWskaz : public TLocate {
    Q_OBJECT
public:
    explicit TWskaz(QWidget* parent = nullptr);
};

} // namespace valdrin::browse
