#pragma once
#include <QString>
#include <memory>
#include <optional>

namespace valdrin {

// Where the program keeps its files. Every folder is returned with a trailing "/".
class Paths {
public:
    static constexpr const char* ProductName = "Valdrin";
    static constexpr const char* DefaultDatabaseFile = "KV_VALDRIN_2.GDB";
    static constexpr const char* LockFileName = "working.lck";
    static constexpr const char* DatabaseInfFileName = "database.inf";

    // VALDRIN_HOME when set; else the executable's folder when it is writable (a portable copy);
    // else the user's data folder + "Valdrin". Created when missing.
    static QString programDir();
    static QString programFile(const QString& name) { return programDir() + name; }

    // "Edytory/" and "Formularze wydruków/" in the program directory, created when missing.
    static QString editorsDir();
    static QString printFormsDir();

    // The folder for workstation defaults, filters and grid layouts: the `CommonDir` setting, else
    // the user's data folder + "Valdrin". It never coincides with the program directory, because
    // the configuration wizard wipes its files: a folder equal to the program directory gets a
    // "Common" subfolder instead. Created when missing; empty when it cannot be created.
    static QString commonDir(QString* error = nullptr);

    // This process's private temporary folder (created on first use, 0700, removed at exit).
    static QString tempDir(QString* error = nullptr);
    // Deletes everything inside the private temporary folder, keeping the folder.
    static void emptyTempDir();

    // Resolves `name` (a file name from outside: a database row, a package, a command line) inside
    // `folder`. Backslashes count as separators (names written by the Windows program). The result is
    // the canonical absolute path, or nothing when it would leave the folder (".." steps, absolute
    // names, symbolic links pointing out) or the folder does not exist.
    static std::optional<QString> resolveInside(const QString& folder, const QString& name);

    // The main window's start: fixes the working folders, empties the temporary folder and makes
    // the program directory current. Failures are logged and shown with the program's texts; start-up
    // goes on. Returns false when something could not be prepared.
    static bool prepareWorkingDirectories();
};

// A per-process private temporary folder "Valdrin-<pid>-XXXXXX" below `base` (mode 0700).
// On creation it removes the folders of processes that no longer run, never those of a live copy.
class PrivateTempFolder {
public:
    explicit PrivateTempFolder(const QString& base);
    ~PrivateTempFolder(); // removes the folder with its contents
    PrivateTempFolder(const PrivateTempFolder&) = delete;
    PrivateTempFolder& operator=(const PrivateTempFolder&) = delete;

    bool isValid() const;
    QString path() const; // with a trailing "/"
    QString errorString() const;
    void empty();

    // The user's runtime folder when there is one, else the system temporary folder.
    static QString defaultBase();
    // Removes below `base` the folders of this naming scheme, owned by this user, whose process is gone.
    static void removeStale(const QString& base);

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace valdrin
