#pragma once
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

namespace valdrin {

// A plain INI file as the program's own files use it: section names and keys are kept verbatim
// (blanks and all, e.g. "[Osoby B64]"), values are the rest of the line after the first "=".
// Sections and keys compare case-insensitively and keep their order. Files are read as UTF-8 or,
// when they are not valid UTF-8, as Windows-1250; they are written as UTF-8.
class IniFile {
public:
    IniFile() = default;
    explicit IniFile(const QString& path) { load(path); }

    // Replaces the contents by the file's; a missing or unreadable file gives an empty one.
    bool load(const QString& path);
    // Writes the whole file (the folder is created); false when it cannot be written.
    bool save(const QString& path) const;
    void parse(const QString& text);
    QString toText() const;

    QStringList sections() const;
    bool hasSection(const QString& section) const;
    QStringList keys(const QString& section) const;
    bool hasKey(const QString& section, const QString& key) const;
    QString value(const QString& section, const QString& key, const QString& defaultValue = {}) const;
    int intValue(const QString& section, const QString& key, int defaultValue) const;
    void setValue(const QString& section, const QString& key, const QString& value);
    void removeKey(const QString& section, const QString& key);
    void removeSection(const QString& section);

private:
    struct Section {
        QString name;
        QList<QPair<QString, QString>> entries;
    };
    Section* find(const QString& section);
    const Section* find(const QString& section) const;

    QList<Section> m_sections;
};

} // namespace valdrin
