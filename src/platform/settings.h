#pragma once
#include <QList>
#include <QPair>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <memory>
#include <optional>

namespace valdrin {

// Where a window was and how it was shown; the shell converts it to and from its widgets.
struct WindowPlacement {
    QRect geometry; // the normal (not maximised) frame geometry
    bool maximized = false;
    bool isValid() const { return geometry.isValid(); }

    // The geometry moved and shrunk so that it lies inside `available` (the screen's work area):
    // a placement saved on a larger or another screen must not open off-screen.
    static QRect fitted(const QRect& geometry, const QRect& available);
};

// The workstation settings store: an INI file "Corvalen Software/Valdrin 2.ini" in the user's config
// folder, with machine-wide values from the same path under /etc/xdg as a fallback. Section "Settings" holds the workstation settings, which are kept in memory as an ordered
// list of named values and written back only by save(); other sections ("MainForm" for the main
// window's placement, form memories of wizards) are read and written directly.
class WorkstationSettings {
public:
    static constexpr const char* SettingsSection = "Settings";
    static constexpr const char* MainFormSection = "MainForm";

    struct Files {
        QString user;    // written by save()
        QString machine; // read only; may be empty or missing
    };
    // The machine-wide file sits at one fixed path: XDG_CONFIG_DIRS is chosen by whoever starts the
    // program, and the file carries the service-code secret.
    static constexpr const char* MachineFile = "/etc/xdg/Corvalen Software/Valdrin 2.ini";
    // The user's file and the machine-wide one when it exists and is the machine administrator's.
    static Files standardFiles();
    // `path` when it is owned by root and neither it nor its folder can be written by anyone else;
    // otherwise empty, and the refusal is logged. A missing file gives an empty text silently.
    static QString trustedMachineFile(const QString& path);

    explicit WorkstationSettings(Files files = standardFiles());
    ~WorkstationSettings();
    WorkstationSettings(const WorkstationSettings&) = delete;
    WorkstationSettings& operator=(const WorkstationSettings&) = delete;

    // The process-wide store: the one installed by setInstance(), else one on the standard files.
    static WorkstationSettings& instance();
    // Makes `store` the process-wide store (not owned; nullptr returns to the default one).
    static void setInstance(WorkstationSettings* store);

    const Files& files() const { return m_files; }

    // Forgets the list, registers every value name stored in "Settings" (except "formversion",
    // compared ignoring case; blank names skipped) and loads all of them. Done by the constructor.
    void reload();
    // Registers a name with no value (it does not exist until it is assigned or loaded).
    void registerValue(const QString& name);
    QStringList names() const;

    // The value held in the list; an invalid QVariant when the name is unknown or never assigned.
    QVariant read(const QString& name) const;
    // The value, or `defaultValue` when it is unknown or never assigned.
    QVariant read(const QString& name, const QVariant& defaultValue) const;
    // An integer setting; `defaultValue` when it does not exist or is not a whole number.
    int readInt(const QString& name, int defaultValue) const;
    // True when the list holds an assigned value; a stored empty text exists.
    bool exists(const QString& name) const;
    // False when absent; otherwise true unless the value is "0" (or a false boolean).
    bool readFlag(const QString& name) const;

    void write(const QString& name, const QVariant& value);
    void writeFlag(const QString& name, bool value) { write(name, value ? QStringLiteral("1") : QStringLiteral("0")); }
    // Removes a value from the list and from the user's file at the next save().
    void remove(const QString& name);

    // Writes the whole list into the user's file, every value as text (booleans as "1" and "0").
    // False when the file cannot be written.
    bool save();

    // Direct access to other sections; `key` may be empty to address the section-less root values
    // (the registry key's own values, such as `CommonDir`). Reads fall back to the machine-wide file.
    QVariant sectionValue(const QString& section, const QString& key, const QVariant& defaultValue = {}) const;
    void setSectionValue(const QString& section, const QString& key, const QVariant& value);
    void removeSection(const QString& section);
    // A root value of the program key (for example `CommonDir`), user file first.
    QString rootValue(const QString& key) const;

    // Window placement kept in `section` (the main window uses "MainForm").
    std::optional<WindowPlacement> placement(const QString& section = QString::fromLatin1(MainFormSection)) const;
    void savePlacement(const WindowPlacement& placement, const QString& section = QString::fromLatin1(MainFormSection));

    // Text form of a value as save() writes it.
    static QString toStoredText(const QVariant& value);

private:
    int indexOf(const QString& name) const;
    QVariant fileValue(const QString& group, const QString& key, bool* found) const;

    Files m_files;
    QList<QPair<QString, QVariant>> m_values;
    QStringList m_removed;
};

} // namespace valdrin
