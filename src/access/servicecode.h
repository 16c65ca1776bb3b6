#pragma once
#include <QDate>
#include <QString>

namespace valdrin {

class WorkstationSettings;

// The daily code of the service login (user Id 0). It is derived from the day and a secret kept in
// the workstation setting `ServiceCodeSecret` (machine-wide value or user value), so that each
// installation can have its own; vendor support computes the same code from the same secret.
// Form: the letter "S" followed by two signed decimal numbers, e.g. "S+123456-98765".
class ServiceCode {
public:
    static constexpr const char* SecretSetting = "ServiceCodeSecret";
    static QString defaultSecret(); // the product name, as the program always derived it
    static QString secret(const WorkstationSettings& settings);

    static QString forDate(const QDate& day, const QString& secret);
    // Constant-time comparison of `typed` with the code of `day`. An empty secret disables the login.
    static bool matches(const QString& typed, const QDate& day, const QString& secret);
};

} // namespace valdrin
