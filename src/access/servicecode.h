#pragma once
#include <QDate>
#include <QString>

namespace valdrin {

class WorkstationSettings;

// The daily code of the service login (user Id 0). It is derived from the day and a secret that an
// administrator sets as the root value `ServiceCodeSecret` of the machine-wide settings file, so that
// each installation has its own; vendor support computes the same code from the same secret. There is
// no built-in secret: without the machine-wide value the service login is off, and a user's own
// settings file can neither enable it nor replace the secret.
// Form: the letter "S" followed by two signed decimal numbers, e.g. "S+123456-98765".
class ServiceCode {
public:
    static constexpr const char* SecretSetting = "ServiceCodeSecret";
    // The machine-wide secret; empty (service login off) when it is not set.
    static QString secret(const WorkstationSettings& settings);

    static QString forDate(const QDate& day, const QString& secret);
    // Constant-time comparison of `typed` with the code of `day`. An empty secret disables the login.
    static bool matches(const QString& typed, const QDate& day, const QString& secret);
};

} // namespace valdrin
