/*
 * Builds and runs the report-parameter dialog. The constructor fills the header labels from the
 * report definition and calls build, which adds one form row for each parameter that takes input.
 * Each row's widget is stored in m_edits at that parameter's index. BtnOKClick reads every control
 * and validates numbers and dates, and only when all of them pass does it write the values back.
 * They go into the caller's parameter list, which the dialog holds by reference. ask wraps
 * construction and a modal exec.
 */
#include "printing/treportparams.h"
#include "ui_treportparams.h"

#include "platform/clock.h"
#include "platform/messages.h"
#include "register/lookupservice.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

namespace valdrin::printing {

using reports::ReportParameter;
using reports::TReportsData;

namespace {

// Maps the definition's filling index to its caption; any value outside 0–2 shows as an empty
// label.
const char* fillingWord(int filling)
{
    switch (filling) {
    case 0: return "automatyczne";
    case 1: return "półautomatyczne";
    case 2: return "ręczne";
    default: return "";
    }
}

// A parameter gets a control only when it is not derived and its kind lies in the enum range from
// Dictionary to Money, so the test depends on the enum's declaration order.
bool hasControl(const ReportParameter& p)
{
    return !p.derived && p.kind >= ReportParameter::Dictionary && p.kind <= ReportParameter::Money;
}

} // namespace

TReportParams::TReportParams(const reports::ReportDefinition& definition, QList<ReportParameter>& params,
                             data::LookupService* lookup, QWidget* parent)
    : QDialog(parent)
    , ui(new Ui::TReportParams)
    , m_definition(definition)
    , m_params(params)
    , m_lookup(lookup)
{
    ui->setupUi(this);
    ui->Tytul->setText(definition.title);
    ui->Plik->setText(definition.file);
    ui->Wypelnianie->setText(QString::fromUtf8(fillingWord(definition.filling)));
    ui->Format->setText(definition.format);
    connect(ui->BtnOK, &QPushButton::clicked, this, &TReportParams::BtnOKClick);
    connect(ui->BtnAnuluj, &QPushButton::clicked, this, &QDialog::reject);
    build();
}

TReportParams::~TReportParams()
{
    delete ui;
}

// The dialog lives on the stack, so params change only through BtnOKClick before exec returns; a
// cancelled dialog leaves them untouched.
bool TReportParams::ask(const reports::ReportDefinition& definition, QList<ReportParameter>& params,
                        data::LookupService* lookup, QWidget* parent)
{
    TReportParams dialog(definition, params, lookup, parent);
    return dialog.exec() == QDialog::Accepted;
}

// An index out of range gives nullptr, the same answer as for a parameter without a control.
QWidget* TReportParams::editOf(int index) const
{
    return index >= 0 && index < m_edits.size() ? m_edits.at(index) : nullptr;
}

// A nullptr is appended for each skipped parameter so that m_edits stays aligned with m_params,
// and index i means the same parameter in build, BtnOKClick and editOf.
void TReportParams::build()
{
    auto* form = ui->ParamsLayout;
    const int count = int(m_params.size());
    for (int i = 0; i < count; ++i) {
        const ReportParameter& p = m_params.at(i);
        if (!hasControl(p)) {
            m_edits.append(nullptr);
            continue;
        }
        QWidget* edit = nullptr;
        switch (p.kind) {
        case ReportParameter::Dictionary: {
            auto* combo = new QComboBox(ui->ScrollContents);
            combo->setEditable(true);
            combo->setInsertPolicy(QComboBox::NoInsert);
            QStringList names;
            // Dictionary names arrive as newline-separated text. Blank lines are dropped, padding
            // is trimmed and duplicates are removed, then the names are sorted by the user's
            // locale. For example " Kowal \n\nKowal" yields one "Kowal".
            if (m_lookup) {
                const QString list = m_lookup->listText(p.dictionary);
                for (QString line : list.split(u'\n')) {
                    line = line.trimmed();
                    if (!line.isEmpty())
                        names << line;
                }
            }
            names.removeDuplicates();
            std::sort(names.begin(), names.end(),
                      [](const QString& a, const QString& b) { return QString::localeAwareCompare(a, b) < 0; });
            // The empty first item, at index 0, lets the user choose no entry.
            combo->addItem(QString());
            combo->addItems(names);
            // A string value already stored wins over the default text. Because item 0 is blank,
            // `at > 0` sends both a text that is not found (-1) and an empty text to the blank
            // item.
            const QString current = p.value.typeId() == QMetaType::QString ? p.value.toString() : p.defaultValue;
            const int at = combo->findText(current.trimmed());
            combo->setCurrentIndex(at > 0 ? at : 0);
            edit = combo;
            break;
        }
        case ReportParameter::Text: {
            auto* line = new QLineEdit(ui->ScrollContents);
            line->setMaxLength(100);
            line->setText(p.defaultValue);
            edit = line;
            break;
        }
        case ReportParameter::Number:
        case ReportParameter::Money: {
            auto* line = new QLineEdit(ui->ScrollContents);
            line->setText(p.defaultValue);
            // editingFinished also fires on Return while the field keeps focus, so the check runs
            // only after focus has left the field and only while the dialog is shown.
            connect(line, &QLineEdit::editingFinished, this, [this, line] {
                if (line->hasFocus() || !isVisible())
                    return;
                checkNumber(line);
            });
            edit = line;
            break;
        }
        case ReportParameter::Date: {
            auto* line = new QLineEdit(ui->ScrollContents);
            // The mask allows only digits in the dd-MM-yyyy layout. The start value is the
            // parameter's default date, or today when that default is invalid.
            line->setInputMask(QStringLiteral("99-99-9999;_"));
            const QVariant d = TReportsData::defaultValueOf(p);
            line->setText((d.isValid() ? d.toDate() : Clock::today()).toString(QStringLiteral("dd-MM-yyyy")));
            edit = line;
            break;
        }
        default: break;
        }
        // Names run ParamEdit0, ParamEdit3 and so on by parameter index, so a name still maps back
        // to m_params when earlier parameters got no control.
        edit->setObjectName(QStringLiteral("ParamEdit%1").arg(i));
        auto* label = new QLabel(p.name + QStringLiteral("   "), ui->ScrollContents);
        label->setBuddy(edit);
        form->addRow(label, edit);
        m_edits.append(edit);
    }
}

// Empty text passes. Otherwise the text passes when it reads as a plain decimal after spaces are
// removed and a comma becomes a point ("1 234,50" → "1234.50"), or when parseAmount reads it.
// Anything else shows BadNumber, refocuses the field and returns false.
bool TReportParams::checkNumber(QWidget* edit)
{
    auto* line = qobject_cast<QLineEdit*>(edit);
    if (!line || line->text().trimmed().isEmpty())
        return true;
    qint64 grosze = 0;
    QString t = line->text();
    bool ok = false;
    t.remove(u' ').replace(u',', u'.').toDouble(&ok);
    if (!ok && !TReportsData::parseAmount(line->text(), grosze)) {
        Msg::error(BadNumber);
        line->setFocus();
        return false;
    }
    return true;
}

void TReportParams::BtnOKClick()
{
    // Check everything first: a failed check keeps the dialog open with nothing stored.
    QList<QVariant> values;
    QList<QPair<qint64, QString>> choices;
    for (int i = 0; i < m_edits.size(); ++i) {
        QWidget* edit = m_edits.at(i);
        values.append(QVariant());
        // {-1, empty} means "no dictionary entry chosen" and is kept for controls that are not
        // dictionaries.
        choices.append({-1, QString()});
        if (!edit)
            continue;
        const ReportParameter& p = m_params.at(i);
        switch (p.kind) {
        case ReportParameter::Dictionary: {
            auto* combo = static_cast<QComboBox*>(edit);
            QString text = combo->currentText().trimmed();
            if (!text.isEmpty()) {
                // Complete a partial entry to the first matching one.
                int at = combo->findText(text, Qt::MatchFixedString);
                // A fixed-string match here ignores case. Failing that, a prefix match is tried,
                // then a substring match. With "Nowak" and "Kowalski" listed, "kow" picks
                // "Kowalski" at the prefix step.
                if (at < 0)
                    at = combo->findText(text, Qt::MatchStartsWith);
                if (at < 0)
                    at = combo->findText(text, Qt::MatchContains);
                if (at >= 0) {
                    combo->setCurrentIndex(at);
                    text = combo->itemText(at);
                }
            }
            // With no lookup, or when the lookup gives a negative id, the name is dropped too, so
            // typed text that matches no entry ends as "no choice".
            const int id = text.isEmpty() || !m_lookup ? -1 : m_lookup->idOfName(p.dictionary, text);
            choices[i] = {id, id >= 0 ? text : QString()};
            break;
        }
        case ReportParameter::Text: values[i] = static_cast<QLineEdit*>(edit)->text(); break;
        case ReportParameter::Number:
        case ReportParameter::Money: {
            const QString text = static_cast<QLineEdit*>(edit)->text();
            // An empty number field stores an invalid QVariant, meaning no value, rather than
            // zero.
            if (text.trimmed().isEmpty()) {
                values[i] = QVariant();
                break;
            }
            qint64 grosze = 0;
            bool ok = false;
            // Spaces and no-break spaces are stripped and a comma becomes a point, so "1 250,75"
            // gives 1250.75. A Money text that is not a plain number but that parseAmount reads is
            // stored as grosze/100, so 12345 grosze gives 123.45.
            const double v = QString(text).remove(u' ').remove(QChar(0xa0)).replace(u',', u'.').toDouble(&ok);
            if (!ok && p.kind == ReportParameter::Money && TReportsData::parseAmount(text, grosze)) {
                values[i] = double(grosze) / 100.0;
                break;
            }
            if (!ok) {
                Msg::error(BadNumber);
                edit->setFocus();
                return;
            }
            values[i] = v;
            break;
        }
        case ReportParameter::Date: {
            // The date is parsed in the same layout as the mask; a partly filled field does not
            // parse, so BadDate is shown and nothing is stored.
            const QDate d = QDate::fromString(static_cast<QLineEdit*>(edit)->text(), QStringLiteral("dd-MM-yyyy"));
            if (!d.isValid()) {
                Msg::error(BadDate);
                edit->setFocus();
                return;
            }
            values[i] = d;
            break;
        }
        default: break;
        }
    }
    // The storing pass is reached only when every check above passed. Dictionary parameters go
    // through setDictionaryChoice with the whole list and the index instead of a plain value
    // assignment.
    for (int i = 0; i < m_edits.size(); ++i) {
        if (!m_edits.at(i))
            continue;
        if (m_params.at(i).kind == ReportParameter::Dictionary)
            TReportsData::setDictionaryChoice(m_params, i, choices.at(i).first, choices.at(i).second);
        else
            m_params[i].value = values.at(i);
    }
    // Accepted makes ask return true.
    accept();
}

} // namespace valdrin::printing
