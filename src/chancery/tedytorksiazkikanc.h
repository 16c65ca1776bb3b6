#pragma once
#include "editors/common/tformtemplate.h"

#include <QStringList>

class QComboBox;

namespace Ui {
class TEdytorKsiazkiKancStrony;
}

namespace valdrin::data {
class AppSettings;
}

namespace valdrin::chancery {

// The card of the old chancery book (module 23, table KsiazkaKancelaryjna): one incoming letter
// with the outgoing letter or answer that belongs to it.
class TEdytorKsiazkiKanc : public editors::TFormTemplate {
    Q_OBJECT
public:
    static inline const QString EntryExistsText = QStringLiteral("Wpis już istnieje w słowniku");
    static inline const QString DeniedText = QStringLiteral("Odmowa dostępu. Brak uprawnień.");
    static inline const QString BusyText = QStringLiteral(
        "Inne stanowisko zapisuje właśnie pismo w książce kancelaryjnej.\rProszę spróbować zapisać kartę ponownie za chwilę.");
    static inline const QString NumberChangedText =
        QStringLiteral("W międzyczasie inne stanowisko zarejestrowało pismo z numerem %1.\rPismo otrzymało numer %2.");
    static inline const QString YearChangedText =
        QStringLiteral("Rok pisma zmieniono z %1 na %2, a numer %3 był wyznaczony dla roku %1.\rPismo otrzymało "
                       "kolejny numer roku %2: %4.");
    static constexpr int RecentPlaces = 30;

    // Which half of the letter a correspondent box serves.
    enum Half { Incoming = 0, Outgoing = 1 };

    TEdytorKsiazkiKanc(const editors::CardContext& context, data::AppSettings* settings, QWidget* parent = nullptr);
    ~TEdytorKsiazkiKanc() override;

    Ui::TEdytorKsiazkiKancStrony* pages() const { return ui; }

    void setDataSet(data::DataSet* dataSet) override;
    void EnterNewRecord() override;
    void BeforeSave() override;
    void SaveFailed() override;
    void CheckDetailChanges() override {}

    // ---- the steps, callable on their own
    void numbering();
    // Places 1-10 institutions, 11-20 recent senders, 21-30 recent addressees; place 0 and unused
    // places are empty.
    QStringList recentList() const { return m_recent; }
    // The first place (above 0) of a name in the recent list, -1 when none.
    int recentPlace(const QString& name) const;
    void fillChoiceLists();
    void correspondentLeft(int half);
    void correspondentChosen(int half, const QString& text);
    void setPrevious(qint64 id, const QString& text);
    bool numberIsCounted() const { return m_autoNumber; }

public slots:
    void BtnWybierzPoprzedniaClick();
    void BtnWyczyscPoprzedniaClick();
    void BtnDodajDoSlownikaClick(int half);
    void insertAddress(int half, int source);

private:
    QComboBox* box(int half) const;
    void onFieldChanged(int field);
    void showSignatureKind();
    void showPrevious();
    void setField(const QString& name, const QVariant& value);
    QVariant value(const QString& name) const;
    qint64 intValue(const QString& name, qint64 none = -1) const;
    bool bySignature() const;

    Ui::TEdytorKsiazkiKancStrony* ui;
    data::AppSettings* m_settings;
    QMetaObject::Connection m_fieldConnection;
    QStringList m_recent;
    qint64 m_rememberedNumber = 0;
    qint64 m_rememberedSignature = -1;
    QVariant m_numberedYear; // the year the counted number was last proposed for
    bool m_autoNumber = false;
    bool m_updating = false;
};

} // namespace valdrin::chancery
