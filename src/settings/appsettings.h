#pragma once
#include "settings/sharedvalues.h"
#include "platform/settings.h"

#include <QFont>
#include <QList>
#include <QPair>
#include <QString>
#include <QVariant>

#include <memory>

namespace valdrin::data {

// One shared value the program knows: its key, the scope the options window writes it with, and
// its default.
struct SharedKey {
    QString key;
    SharedScope scope = SharedScope::AllUsers;
    QVariant defaultValue; // its type is the value's type (QString, int, bool)
};

// The settings as the rest of the program sees them: the workstation store (an INI file, saved
// when the options window closes and when the main window goes away) and the shared values of
// the register (table `Wartosci`, written at once). The main window holds one; panels and editors
// reach the settings through it. Without a shared store (before the connection) shared reads
// give their defaults and shared writes do nothing.
class AppSettings {
public:
    explicit AppSettings(WorkstationSettings& workstation = WorkstationSettings::instance(),
                         SharedValues* shared = nullptr);

    WorkstationSettings& workstation() { return m_ws; }
    const WorkstationSettings& workstation() const { return m_ws; }
    SharedValues* sharedValues() const { return m_shared; }
    // Uses a store owned elsewhere (nullptr: none).
    void setSharedValues(SharedValues* shared);
    // Makes and owns a store on the connection (with a transaction of its own) for the user; the
    // owner of the connection calls it after connecting and disconnectShared() before closing.
    void connectShared(fb::Attachment& database, int currentUser);
    void disconnectShared();
    // The logged-in user, whose own shared values are read and written.
    void setCurrentUser(int id);

    // ---- workstation settings
    QVariant read(const QString& name) const { return m_ws.read(name); }
    QVariant read(const QString& name, const QVariant& defaultValue) const { return m_ws.read(name, defaultValue); }
    bool exists(const QString& name) const { return m_ws.exists(name); }
    bool readFlag(const QString& name) const { return m_ws.readFlag(name); }
    void write(const QString& name, const QVariant& value) { m_ws.write(name, value); }
    void writeFlag(const QString& name, bool value) { m_ws.writeFlag(name, value); }
    // Writes the list (and the main window's placement when given) to the file.
    bool save();
    bool save(const WindowPlacement& mainWindow);

    // Background loading 0-3; 2 when absent, not a number or outside 0-3.
    int dataLoadMode() const;
    // The grids' "ID" column shows record Ids (true when absent).
    bool showRecordId() const;
    bool tutorialVisible() const { return readFlag(QStringLiteral("TutorialVisible")); }
    // The start panel does not download its information page ("1" only).
    bool infoPanelDisabled() const;
    // `Osoby` date column after which other dates are marked; empty when absent or off.
    QString markDatesAfter() const;
    // EditorFontName/EditorFontSize and TableFontName/TableFontSize ("MS Sans Serif", 8).
    QFont editorFont() const { return workstationFont("Editor"); }
    QFont tableFont() const { return workstationFont("Table"); }
    void setEditorFont(const QFont& font) { setWorkstationFont("Editor", font); }
    void setTableFont(const QFont& font) { setWorkstationFont("Table", font); }

    // ---- shared values
    QVariant readShared(const QString& key, const QVariant& defaultValue = {});
    // The key's catalogue default (see sharedKeys()) when it has no row.
    QVariant readSharedOrDefault(const QString& key);
    bool writeShared(const QString& key, SharedScope scope, const QVariant& value);
    bool sharedExists(const QString& key, SharedScope scope);
    bool writeWhereShared(const QString& key, const QVariant& value);
    QFont readFont(const QString& key);
    void writeFont(const QString& key, const QFont& font);
    // A shared flag (stored as an integer, or as text "1"/"0"): true when not zero.
    bool readSharedFlag(const QString& key, bool defaultValue);

    // A shared key of the catalogue is read from the shared store (with its catalogue default
    // when `defaultValue` is invalid), any other name from the workstation list.
    QVariant setting(const QString& name, const QVariant& defaultValue = {});

    // The names pattern in placeholders ("[IndImie] [IndDrugieImie]" by default).
    QString namesPattern();
    bool showOldChanceryBook() { return readSharedFlag(QStringLiteral("ShowOldKK"), false); }
    // "KKDefaultYear" as a year (current year when absent).
    int defaultChanceryYear();

    // Rebuilds `Osoby`.`Imiona` of every person from the pattern (placeholders) in the shared
    // store's transaction: committed (retaining) on success, rolled back (retaining) and logged on
    // failure, which returns false with the reason in `error`.
    bool rebuildPersonNames(const QString& pattern, QString* error = nullptr);

    // Id and name of every religious status (dictionary `StatusyZakonne`), ordered by name.
    QList<QPair<int, QString>> religiousStatuses();

    // ---- catalogues
    // Every shared key of the options window, the chancery book and the printing choices.
    static const QList<SharedKey>& sharedKeys();
    static const SharedKey* sharedKey(const QString& key);
    // The twelve stage keys of the religious status, in the order of the options window.
    static const QStringList& statusStageKeys();
    // The fourteen caption keys with their defaults, in the order of the options window.
    static const QList<QPair<QString, QString>>& captionKeys();
    // The chancery-book years offered: 2000 up to the current year + 1 (further when `storedYear`
    // lies beyond).
    static QList<int> chanceryYears(int storedYear = 0);

private:
    QFont workstationFont(const char* prefix) const;
    void setWorkstationFont(const char* prefix, const QFont& font);

    WorkstationSettings& m_ws;
    SharedValues* m_shared = nullptr;
    std::unique_ptr<SharedValues> m_ownShared;
};

} // namespace valdrin::data
