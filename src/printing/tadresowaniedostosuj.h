#pragma once
#include "reports/addressing.h"

#include <QComboBox>
#include <QDialog>

#include <array>

namespace Ui {
class TAdresowanieDostosuj;
}

namespace valdrin::data {
class TDane;
}

namespace valdrin::printing {

// "Dostosuj ustawienia adresowania kopert": the address profiles of one table. Field parts are
// shown as "[display label]" and stored as "[field name]"; a pending edit is stored when another
// profile is chosen and when the dialog closes.
class TAdresowanieDostosuj : public QDialog {
    Q_OBJECT
public:
    TAdresowanieDostosuj(data::TDane& dane, const QString& table, QWidget* parent = nullptr);
    ~TAdresowanieDostosuj() override;

    Ui::TAdresowanieDostosuj* form() const { return ui; }
    QComboBox* partBox(int part) const { return m_boxes[size_t(part)]; }
    const QList<reports::AddressProfile>& profiles() const { return m_profiles; }
    // Stores the shown profile when it was changed.
    void post();

public slots:
    void BtnDodajClick();
    void BtnUsunClick();
    void BtnZamknijClick();
    void SiatkaChange();

protected:
    void done(int result) override;

private:
    void reload(qint64 currentId);
    void showProfile(int row);
    reports::AddressProfile edited() const;

    Ui::TAdresowanieDostosuj* ui;
    data::TDane& m_dane;
    QString m_table;
    reports::NameMap m_fields;
    QList<reports::AddressProfile> m_profiles;
    std::array<QComboBox*, 12> m_boxes{};
    int m_shown = -1;
    bool m_loading = false;
};

} // namespace valdrin::printing
