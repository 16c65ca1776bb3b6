#pragma once
#include "reports/reportsdata.h"

#include <QDialog>
#include <QList>

namespace Ui {
class TReportParams;
}

namespace valdrin::data {
class LookupService;
}

namespace valdrin::printing {

// "Parametry dla raportu": one control per parameter the user fills in (dictionary, text, number,
// date, amount), named "ParamEdit%d" by the parameter's index.
class TReportParams : public QDialog {
    Q_OBJECT
public:
    static inline const QString BadNumber = QStringLiteral("Niepoprawnie wprowadzona wartość liczbowa.");
    static inline const QString BadDate = QStringLiteral("Wpisana data/maska daty jest nieprawidłowa.");

    TReportParams(const reports::ReportDefinition& definition, QList<reports::ReportParameter>& params,
                  data::LookupService* lookup, QWidget* parent = nullptr);
    ~TReportParams() override;

    // Shows the dialog; true when the user confirmed valid values (stored into the parameters).
    static bool ask(const reports::ReportDefinition& definition, QList<reports::ReportParameter>& params,
                    data::LookupService* lookup, QWidget* parent);

    QWidget* editOf(int index) const;

public slots:
    void BtnOKClick();

private:
    void build();
    bool checkNumber(QWidget* edit);

    Ui::TReportParams* ui;
    reports::ReportDefinition m_definition;
    QList<reports::ReportParameter>& m_params;
    data::LookupService* m_lookup;
    QList<QWidget*> m_edits; // by parameter index; nullptr for parameters without a control
};

} // namespace valdrin::printing
