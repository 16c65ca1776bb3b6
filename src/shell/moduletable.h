#pragma once
#include "register/modulequery.h"
#include "shell/commands.h"

#include <QList>
#include <QString>

#include <functional>

class QWidget;

namespace valdrin::shell {

class TPanel;

// Everything the program knows of one module, in one place: the window, the permissions, the panels
// and the linked cards all read it.
struct ModuleDescriptor {
    int number = 0;
    QString action;          // action of the action list that opens it ("ActOsoby")
    QString name;            // shown in the title bar and the module bar
    QString table;           // main table of a table module (empty otherwise)
    QString helpKeyword;     // help page of the module
    data::ModuleQuery query; // browse query of a table module (invalid otherwise)
    Right openRight;         // what opening the module needs
    // The module's panel; the window owns it while the module is shown. Empty: not available yet.
    std::function<TPanel*(QWidget* parent)> createPanel;

    bool isTableModule() const { return number >= 10 && number < 30; }
    QString gridFile() const { return query.gridFile; }
};

class ModuleTable {
public:
    // The program's modules (1 start panel, 11-14, 21-23 table modules, 51 administration, 61 lists).
    ModuleTable();

    const ModuleDescriptor* find(int number) const;
    const ModuleDescriptor* findByAction(const QString& action) const;
    const ModuleDescriptor* findByTable(const QString& table) const;
    const QList<ModuleDescriptor>& all() const { return m_modules; }

    // The feature that builds a module's panel hands its factory over here at start-up.
    void setPanelFactory(int number, std::function<TPanel*(QWidget* parent)> factory);

private:
    QList<ModuleDescriptor> m_modules;
};

} // namespace valdrin::shell
