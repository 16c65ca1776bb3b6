#pragma once
#include <QList>
#include <QString>
#include <QStringList>

namespace valdrin::fb {
class Attachment;
}

namespace valdrin::data {

// The template field picker's side of the database and of its command line: which modules there
// are, which fields an object has, and the label texts dropped into a template.
namespace FieldPicker {

struct Arguments {
    QString database;
    QString user;
    QString password;
    bool usage = false;       // "/?" or a value left empty: show the usage screen and exit
    QStringList unrecognised; // arguments to report, in order
};

// `arguments` as the process got them, its own path first (never reported). "/db=", "/user=",
// "/pass=" (exact, case-sensitive prefixes; values of at most 100 characters, a pair of
// surrounding double quotes dropped) and "/?". User and password start from the given defaults.
Arguments parseArguments(const QStringList& arguments, const QString& defaultUser, const QString& defaultPassword);

// The usage screen, line by line.
QStringList usageLines();
QString unrecognisedText(const QString& argument); // "Nierozpoznany parametr: …"

struct Module {
    QString name;       // Moduly.Nazwa, shown in the list
    QString table;      // Moduly.Tabela
    QString reportName; // NazwaRaport of the table's object description; empty when it has none
};

struct Field {
    QString reportName; // the field's name in labels
    QString subObject;  // the object a reference field points to; empty for a plain field
};

// The descriptions read once at start (read-only transaction), each table in the order of its key:
// modules by Id, objects by name, the fields of an object by field name.
class Catalogue {
public:
    void load(fb::Attachment& attachment);
    const QList<Module>& modules() const { return m_modules; }
    // NazwaRaport of an object, compared without regard to case; empty when not described.
    QString objectReportName(const QString& object) const;
    // Fields of an object by field name; empty when not described.
    QList<Field> fields(const QString& object) const;

private:
    struct Object {
        QString name;
        QString reportName;
        QList<Field> fields;
    };
    const Object* find(const QString& object) const;
    QList<Module> m_modules;
    QList<Object> m_objects;
};

// "[Skanuj; Tabela=<table>]".
QString sectionText(const QString& table);
// The section label with its skeleton: header, data, footer and end, each line ending in CR LF.
QString sectionSkeleton(const QString& sectionText);
// "[<module report name>.<ancestor>. … .<field>]".
QString fieldLabel(const QString& moduleReportName, const QStringList& path);

} // namespace FieldPicker
} // namespace valdrin::data
