#pragma once
#include <QByteArray>
#include <QString>
#include <optional>

namespace valdrin {

class WorkstationSettings;

// The connection parameters kept in "database.inf".
struct ConnectionParameters {
    QString userName; // "user_name"
    QString password; // "password"
    QString charSet;  // "lc_ctype"
    QString roleName; // "sql_role_name"
    QString database; // "database": a local path, or host[/port]:path
    bool operator==(const ConnectionParameters&) const = default;
};

// "database.inf" in the program directory: the parameter lines (name=value) enciphered as a whole with
// RC4 keyed by the SHA-1 digest of a pass phrase, stored as Base64 text. Other installations read the
// same file, so the format stays as it is. The pass phrase and the defaults of missing values are
// workstation settings (`DatabaseInfPassPhrase`, `DefaultDbUserName`, `DefaultDbPassword`,
// `DefaultDbCharSet`, `DefaultDbRoleName`, `DefaultDatabase`), each with the program's usual default.
class DatabaseInf {
public:
    static QString defaultPath(); // program directory + "database.inf"

    static QByteArray passPhrase(const WorkstationSettings& settings);
    // user SYSDBA, the default password, WIN1250, no role, program directory + "KV_VALDRIN_2.GDB".
    static ConnectionParameters defaults(const WorkstationSettings& settings);

    // The lines "user_name", "password", "lc_ctype", "sql_role_name", "database" in this order.
    static QString toText(const ConnectionParameters& parameters);
    // Values from name=value lines; a missing or empty value takes its default.
    static ConnectionParameters fromText(const QString& text, const ConnectionParameters& defaults);

    // Whole-file cipher: a fresh RC4 state per call. Text is stored in Windows-1250 when it fits
    // (as the Windows program wrote it), in UTF-8 otherwise; reading accepts both.
    static QByteArray encipher(const QString& text, const QByteArray& passPhrase);
    // Fails (nothing, with `error` set) for text that is not Base64 or does not decipher to parameter lines.
    static std::optional<QString> decipher(const QByteArray& contents, const QByteArray& passPhrase,
                                           QString* error = nullptr);

    // Reads and deciphers the file; missing values take the defaults. Errors are Polish sentences
    // naming the file (missing, unreadable, damaged or written with another pass phrase).
    static std::optional<ConnectionParameters> read(const QString& path, const WorkstationSettings& settings,
                                                    QString* error = nullptr);
    static std::optional<ConnectionParameters> read(const QString& path, QString* error = nullptr);
    // Writes the file atomically, readable by its owner only.
    static bool write(const QString& path, const ConnectionParameters& parameters, const WorkstationSettings& settings,
                      QString* error = nullptr);
    static bool write(const QString& path, const ConnectionParameters& parameters, QString* error = nullptr);
};

} // namespace valdrin
