/*
 * Edits the address profiles of one table in a list with a name field and twelve part boxes. The
 * constructor reads the table's field names from AddressStore and fills each box with them.
 * reload() then reads the profiles and selects a row. The row on display is m_shown. Its pending
 * edit is written by post() before another row is shown, after adding a profile, and whenever
 * done() closes the dialog. m_loading stops SiatkaChange from acting on the row signals that the
 * dialog's own list rebuilding emits.
 */
#include "printing/tadresowaniedostosuj.h"
#include "ui_tadresowaniedostosuj.h"

#include "platform/messages.h"
#include "reports/addressdata.h"

namespace valdrin::printing {

TAdresowanieDostosuj::TAdresowanieDostosuj(data::TDane& dane, const QString& table, QWidget* parent)
    : QDialog(parent)
    , ui(new Ui::TAdresowanieDostosuj)
    , m_dane(dane)
    , m_table(table)
{
    ui->setupUi(this);
    // The map of field names to labels is also used to convert parts between their displayed and
    // stored forms.
    m_fields = reports::AddressStore(m_dane).fieldNames(m_table);
    // The drop-down lists offer the table's fields by their labels; anything may be typed.
    QStringList offered{QString()};
    for (const auto& [field, label] : m_fields)
        if (field.compare(QLatin1String("Id"), Qt::CaseInsensitive) != 0)
            offered << QLatin1Char('[') + (label.isEmpty() ? field : label) + QLatin1Char(']');
    for (size_t i = 0; i < 12; ++i) {
        // Box i is found by the i-th object name from partColumns(), so it edits part i of a
        // profile.
        m_boxes[i] = findChild<QComboBox*>(reports::AddressProfile::partColumns()[i]);
        m_boxes[i]->addItems(offered);
        // Typed text stays in the edit line and is not added to the list.
        m_boxes[i]->setInsertPolicy(QComboBox::NoInsert);
        m_boxes[i]->lineEdit()->setMaxLength(40);
    }
    connect(ui->BtnDodaj, &QPushButton::clicked, this, &TAdresowanieDostosuj::BtnDodajClick);
    connect(ui->BtnUsun, &QPushButton::clicked, this, &TAdresowanieDostosuj::BtnUsunClick);
    connect(ui->BtnZamknij, &QPushButton::clicked, this, &TAdresowanieDostosuj::BtnZamknijClick);
    connect(ui->Siatka, &QListWidget::currentRowChanged, this, &TAdresowanieDostosuj::SiatkaChange);
    // With no profile whose id is 0, the first row is chosen.
    reload(0);
}

TAdresowanieDostosuj::~TAdresowanieDostosuj()
{
    delete ui;
}

void TAdresowanieDostosuj::reload(qint64 currentId)
{
    // clear() and setCurrentRow() emit currentRowChanged. Without this flag, SiatkaChange would
    // post the old edit fields against the m_profiles list that was just replaced.
    m_loading = true;
    m_profiles = reports::AddressStore(m_dane).profiles(m_table);
    ui->Siatka->clear();
    // The first row is the default, or -1 when the list is empty. A matching id overrides it: with
    // ids 5 and 9 and currentId 9, row becomes 1.
    int row = m_profiles.isEmpty() ? -1 : 0;
    for (int i = 0; i < m_profiles.size(); ++i) {
        ui->Siatka->addItem(m_profiles.at(i).name);
        if (m_profiles.at(i).id == currentId)
            row = i;
    }
    ui->Siatka->setCurrentRow(row);
    m_loading = false;
    showProfile(row);
}

void TAdresowanieDostosuj::showProfile(int row)
{
    m_loading = true;
    m_shown = row;
    // An out-of-range row, such as -1, disables the panel and Delete and clears the fields from an
    // empty profile.
    const bool any = row >= 0 && row < m_profiles.size();
    ui->PanelProfilu->setEnabled(any);
    ui->BtnUsun->setEnabled(any);
    const reports::AddressProfile p = any ? m_profiles.at(row) : reports::AddressProfile{};
    ui->Nazwa->setText(p.name);
    for (size_t i = 0; i < 12; ++i)
        m_boxes[i]->setEditText(reports::partForDisplay(p.parts[i], m_fields));
    m_loading = false;
}

reports::AddressProfile TAdresowanieDostosuj::edited() const
{
    // The edit starts from a copy of the stored profile, so everything except the name and parts
    // is kept. It is called only once post() has checked m_shown.
    reports::AddressProfile p = m_profiles.at(m_shown);
    p.name = ui->Nazwa->text().trimmed();
    for (size_t i = 0; i < 12; ++i)
        p.parts[i] = reports::partForStorage(m_boxes[i]->currentText().trimmed(), m_fields);
    return p;
}

void TAdresowanieDostosuj::post()
{
    if (m_shown < 0 || m_shown >= m_profiles.size())
        return;
    reports::AddressProfile p = edited();
    const reports::AddressProfile& old = m_profiles.at(m_shown);
    // An unchanged profile is not written.
    if (p.name == old.name && p.parts == old.parts)
        return;
    if (p.name.isEmpty())
        p.name = old.name; // a profile keeps a name
    // If save throws, the cached profile and list text stay as they were, and the exception
    // reaches the caller (done() catches it).
    reports::AddressStore(m_dane).save(p);
    m_profiles[m_shown] = p;
    // Only the item's text is renamed, so the selection and the other rows are untouched.
    if (QListWidgetItem* it = ui->Siatka->item(m_shown))
        it->setText(p.name);
}

void TAdresowanieDostosuj::SiatkaChange()
{
    if (m_loading)
        return;
    // m_shown still names the previous row here, so its edit is stored before the new row is
    // shown.
    post();
    showProfile(ui->Siatka->currentRow());
}

void TAdresowanieDostosuj::BtnDodajClick()
{
    // The pending edit is stored first, because reload() rereads every profile and would drop it.
    post();
    QStringList names;
    for (const auto& p : m_profiles)
        names << p.name;
    reports::AddressProfile p;
    p.table = m_table;
    p.name = reports::newProfileName(names);
    reports::AddressStore(m_dane).save(p);
    // reload() selects the row whose id equals p.id, or otherwise the first row.
    reload(p.id);
}

void TAdresowanieDostosuj::BtnUsunClick()
{
    if (m_shown < 0 || m_shown >= m_profiles.size())
        return;
    const qint64 id = m_profiles.at(m_shown).id;
    reports::AddressStore(m_dane).remove(id);
    // An edit of the removed profile is not posted.
    m_shown = -1;
    reload(0);
}

void TAdresowanieDostosuj::BtnZamknijClick()
{
    // accept() ends in done(), which stores the pending edit.
    accept();
}

void TAdresowanieDostosuj::done(int result)
{
    // Every close that goes through done(), including reject and Escape, stores the pending edit
    // first. If storing fails, an error is shown and the dialog stays open.
    try {
        post();
    } catch (const std::exception& e) {
        Msg::error(QString::fromStdString(e.what()));
        return;
    }
    QDialog::done(result);
}

} // namespace valdrin::printing
