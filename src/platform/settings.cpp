/*
 * Keeps the workstation settings as an ordered in-memory list of named values from the "Settings"
 * section of the user's INI file, with a root-owned machine-wide INI file as a read-only fallback,
 * and reads or writes other sections directly in the files. The constructor runs reload(). read(),
 * write() and remove() change only the list and the pending removals, which save() then applies to
 * the user file. instance() returns a store installed with setInstance(), else a default one built
 * on first use.
 */
#include "platform/settings.h"
#include "platform/programlog.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

#include <sys/stat.h>

namespace valdrin {
namespace {

const QString kRelativeFile = QStringLiteral("Corvalen Software/Valdrin 2.ini");
const QString kFormVersion = QStringLiteral("formversion");

// Not owned; set by setInstance() and cleared by the installed store's own destructor.
WorkstationSettings* g_installed = nullptr;

// QSettings reads an unquoted value with commas as a list; a hand-edited file must still give its text.
QVariant plainText(const QVariant& v)
{
    // An unquoted a,b reads as the list {a, b} and is joined back into "a,b".
    if (v.metaType().id() == QMetaType::QStringList)
        return v.toStringList().join(QLatin1Char(','));
    return v;
}

QString fullKey(const QString& section, const QString& key)
{
    // An empty section gives the bare key: ("", "CommonDir") gives "CommonDir", while ("MainForm",
    // "Left") gives "MainForm/Left".
    return section.isEmpty() ? key : section + QLatin1Char('/') + key;
}

} // namespace

QRect WindowPlacement::fitted(const QRect& geometry, const QRect& available)
{
    if (!available.isValid())
        return geometry;
    QRect r = geometry;
    // The size is clamped before any move, so the moves always fit: in a 1920x1080 area, (1800,
    // 100, 800x600) keeps its size and its right edge moves from 2599 to 1919, so left becomes
    // 1120.
    r.setWidth(qMin(r.width(), available.width()));
    r.setHeight(qMin(r.height(), available.height()));
    if (r.right() > available.right())
        r.moveRight(available.right());
    if (r.bottom() > available.bottom())
        r.moveBottom(available.bottom());
    if (r.left() < available.left())
        r.moveLeft(available.left());
    if (r.top() < available.top())
        r.moveTop(available.top());
    return r;
}

WorkstationSettings::Files WorkstationSettings::standardFiles()
{
    Files files;
    files.user =
        QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QLatin1Char('/') + kRelativeFile;
    const QString machine = QString::fromUtf8(MachineFile);
    // A machine path equal to the user path is not taken as a second, fallback file.
    if (machine != files.user)
        files.machine = trustedMachineFile(machine);
    return files;
}

QString WorkstationSettings::trustedMachineFile(const QString& path)
{
    // stat() follows links, so the file a link points to is the one checked; a missing file is
    // skipped silently, and every other refusal is logged.
    const QByteArray file = QFile::encodeName(path);
    struct stat st {};
    if (::stat(file.constData(), &st) != 0)
        return {};
    const auto refuse = [&](const QString& why) {
        ProgramLog::add(QStringLiteral("Plik ustawień komputera %1 pominięty: %2").arg(path, why));
        return QString();
    };
    if (!S_ISREG(st.st_mode))
        return refuse(QStringLiteral("to nie jest zwykły plik"));
    if (st.st_uid != 0)
        return refuse(QStringLiteral("jego właścicielem nie jest administrator (root)"));
    if (st.st_mode & (S_IWGRP | S_IWOTH))
        return refuse(QStringLiteral("mogą go zmieniać inni użytkownicy"));
    // Whoever may write the folder may put another file in its place.
    const QByteArray folder = QFile::encodeName(QFileInfo(path).absolutePath());
    struct stat dir {};
    if (::stat(folder.constData(), &dir) != 0 || dir.st_uid != 0 || (dir.st_mode & (S_IWGRP | S_IWOTH)))
        return refuse(QStringLiteral("folder, w którym leży, mogą zmieniać inni użytkownicy"));
    return path;
}

WorkstationSettings::WorkstationSettings(Files files)
    : m_files(std::move(files))
{
    reload();
}

WorkstationSettings::~WorkstationSettings()
{
    if (g_installed == this)
        g_installed = nullptr;
}

WorkstationSettings& WorkstationSettings::instance()
{
    if (g_installed)
        return *g_installed;
    // Built on first use with standardFiles(); an installed store hides it without destroying it.
    static WorkstationSettings standard;
    return standard;
}

void WorkstationSettings::setInstance(WorkstationSettings* store)
{
    g_installed = store;
}

// Opens the files afresh on every call, the user file before the machine file; `found` tells an
// absent key apart from a stored empty value.
QVariant WorkstationSettings::fileValue(const QString& group, const QString& key, bool* found) const
{
    const QString k = fullKey(group, key);
    for (const QString& path : {m_files.user, m_files.machine}) {
        if (path.isEmpty() || !QFileInfo::exists(path))
            continue;
        QSettings s(path, QSettings::IniFormat);
        if (s.contains(k)) {
            if (found)
                *found = true;
            return plainText(s.value(k));
        }
    }
    if (found)
        *found = false;
    return {};
}

void WorkstationSettings::reload()
{
    m_values.clear();
    m_removed.clear();
    // Machine-wide names first, then the user's: the order of first appearance is kept.
    for (const QString& path : {m_files.machine, m_files.user}) {
        if (path.isEmpty() || !QFileInfo::exists(path))
            continue;
        QSettings s(path, QSettings::IniFormat);
        s.beginGroup(QString::fromLatin1(SettingsSection));
        const QStringList keys = s.childKeys();
        for (const QString& key : keys) {
            if (key.trimmed().isEmpty() || key.compare(kFormVersion, Qt::CaseInsensitive) == 0)
                continue;
            // Names compare ignoring case, so a name present in both files is listed once, with
            // the machine file's spelling and place.
            registerValue(key);
        }
    }
    // A second pass fills in the values through fileValue(), so the user's value wins even where
    // the machine file set the order.
    for (auto& entry : m_values) {
        bool found = false;
        const QVariant v = fileValue(QString::fromLatin1(SettingsSection), entry.first, &found);
        if (found)
            entry.second = v.toString(); // a stored value exists even when its text is empty
    }
}

int WorkstationSettings::indexOf(const QString& name) const
{
    // Linear search ignoring case: "Foo" and "FOO" are one entry.
    for (int i = 0; i < m_values.size(); ++i)
        if (m_values[i].first.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

void WorkstationSettings::registerValue(const QString& name)
{
    if (name.trimmed().isEmpty() || indexOf(name) >= 0)
        return;
    // An invalid value marks the name as unassigned: exists() stays false until write() or
    // reload() sets it.
    m_values.append({name, QVariant()});
}

QStringList WorkstationSettings::names() const
{
    QStringList out;
    for (const auto& entry : m_values)
        out << entry.first;
    return out;
}

QVariant WorkstationSettings::read(const QString& name) const
{
    const int i = indexOf(name);
    return i < 0 ? QVariant() : m_values[i].second;
}

QVariant WorkstationSettings::read(const QString& name, const QVariant& defaultValue) const
{
    const QVariant v = read(name);
    return v.isValid() && !v.isNull() ? v : defaultValue;
}

int WorkstationSettings::readInt(const QString& name, int defaultValue) const
{
    if (!exists(name))
        return defaultValue;
    bool ok = false;
    // " 12 " gives 12, "12a" gives the default, and a stored true gives 1 through its text "1".
    const int v = toStoredText(read(name)).trimmed().toInt(&ok);
    return ok ? v : defaultValue;
}

bool WorkstationSettings::exists(const QString& name) const
{
    const QVariant v = read(name);
    return v.isValid() && !v.isNull();
}

bool WorkstationSettings::readFlag(const QString& name) const
{
    if (!exists(name))
        return false;
    // Only the exact text "0" is false: "00" and "false" both read as true.
    return toStoredText(read(name)) != QLatin1String("0");
}

void WorkstationSettings::write(const QString& name, const QVariant& value)
{
    if (name.trimmed().isEmpty())
        return;
    // Writing a name takes it off the pending removals, so save() no longer deletes it.
    m_removed.removeIf([&](const QString& n) { return n.compare(name, Qt::CaseInsensitive) == 0; });
    const int i = indexOf(name);
    if (i < 0)
        m_values.append({name, value});
    else
        m_values[i].second = value;
}

void WorkstationSettings::remove(const QString& name)
{
    // An unknown name is queued as well, so a key present only in the file is still deleted by the
    // next save().
    const int i = indexOf(name);
    if (i >= 0) {
        m_removed << m_values[i].first;
        m_values.removeAt(i);
    } else {
        m_removed << name;
    }
}

QString WorkstationSettings::toStoredText(const QVariant& value)
{
    switch (value.metaType().id()) {
    // Booleans become "1" or "0", dates and date-times become ISO 8601 text, and everything else
    // goes through QVariant::toString(), so 5 gives "5".
    case QMetaType::Bool: return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    case QMetaType::QDate: return value.toDate().toString(Qt::ISODate);
    case QMetaType::QDateTime: return value.toDateTime().toString(Qt::ISODate);
    default: return value.toString();
    }
}

bool WorkstationSettings::save()
{
    if (m_files.user.isEmpty())
        return false;
    // The folder may not exist before the first save.
    QDir().mkpath(QFileInfo(m_files.user).absolutePath());
    QSettings s(m_files.user, QSettings::IniFormat);
    s.beginGroup(QString::fromLatin1(SettingsSection));
    for (const QString& name : std::as_const(m_removed))
        s.remove(name);
    for (const auto& entry : std::as_const(m_values)) {
        // Names that are registered but never assigned write nothing.
        if (entry.second.isValid() && !entry.second.isNull())
            s.setValue(entry.first, toStoredText(entry.second));
    }
    s.endGroup();
    s.sync();
    // Pending removals are kept on failure, so the next save() tries them again.
    if (s.status() != QSettings::NoError)
        return false;
    m_removed.clear();
    return true;
}

QVariant WorkstationSettings::sectionValue(const QString& section, const QString& key,
                                           const QVariant& defaultValue) const
{
    bool found = false;
    const QVariant v = fileValue(section, key, &found);
    return found ? v : defaultValue;
}

void WorkstationSettings::setSectionValue(const QString& section, const QString& key, const QVariant& value)
{
    if (m_files.user.isEmpty())
        return;
    QDir().mkpath(QFileInfo(m_files.user).absolutePath());
    QSettings s(m_files.user, QSettings::IniFormat);
    // Written at once, without save(); QSettings flushes the value when `s` is destroyed.
    s.setValue(fullKey(section, key), toStoredText(value));
}

void WorkstationSettings::removeSection(const QString& section)
{
    // Only the user file changes; a section that is also in the machine file stays readable
    // through sectionValue().
    if (m_files.user.isEmpty() || section.isEmpty() || !QFileInfo::exists(m_files.user))
        return;
    QSettings s(m_files.user, QSettings::IniFormat);
    s.remove(section);
}

QString WorkstationSettings::rootValue(const QString& key) const
{
    return sectionValue(QString(), key).toString();
}

std::optional<WindowPlacement> WorkstationSettings::placement(const QString& section) const
{
    bool ok[4] = {};
    const char* keys[4] = {"Left", "Top", "Width", "Height"};
    int v[4] = {};
    for (int i = 0; i < 4; ++i)
        v[i] = sectionValue(section, QString::fromLatin1(keys[i])).toString().toInt(&ok[i]);
    // All four values must parse and the width and height must be positive, so a Width of "0" or a
    // missing Top gives no placement.
    if (!(ok[0] && ok[1] && ok[2] && ok[3]) || v[2] <= 0 || v[3] <= 0)
        return std::nullopt;
    WindowPlacement p;
    p.geometry = QRect(v[0], v[1], v[2], v[3]);
    // State "2" means maximised, as savePlacement() writes it; any other text means a normal
    // window.
    p.maximized = sectionValue(section, QStringLiteral("State")).toString() == QLatin1String("2");
    return p;
}

void WorkstationSettings::savePlacement(const WindowPlacement& placement, const QString& section)
{
    setSectionValue(section, QStringLiteral("Left"), placement.geometry.left());
    setSectionValue(section, QStringLiteral("Top"), placement.geometry.top());
    setSectionValue(section, QStringLiteral("Width"), placement.geometry.width());
    setSectionValue(section, QStringLiteral("Height"), placement.geometry.height());
    setSectionValue(section, QStringLiteral("State"), placement.maximized ? 2 : 0);
}

} // namespace valdrin
