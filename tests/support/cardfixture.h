#pragma once
#include "editors/common/tformtemplate.h"
#include "platform/messages.h"
#include "platform/settings.h"
#include "register/tdane.h"
#include "settings/appsettings.h"
#include "shell/tmain.h"
#include "support/schemadb.h"
#include "support/testshellservices.h"

#include <QObject>
#include <QTemporaryDir>

#include <functional>
#include <memory>

namespace valdrin::test {

// Runs `step` on the modal window once it is shown (a card's or a dialog's own loop); a dialog the
// step leaves open is rejected with a warning.
void onModal(std::function<void(QWidget*)> step);

// What the record-card suites stand on: an empty register in a program directory of its own, the
// data module connected to it, and per test the main window with every feature installed as the
// program installs them, an administrator's rights and message boxes answering "Tak".
class CardFixture : public QObject {
protected:
    // For initTestCase; false when the register could not be made.
    bool openRegister();
    // For init. `sharedSettings` connects the register's shared settings first; `show` shows the
    // window and waits for it (false when it never appeared).
    bool startProgram(bool show, bool sharedSettings = false);
    // For cleanup: the window goes and what the test left in the transaction is rolled back.
    void stopProgram();

    void run(const QString& sql); // in the data module's transaction
    // What another workstation sees (its own attachment, committed data only).
    QVariant other(const QString& sql, const QVariantList& params = {});
    QVariant mine(const QString& sql) { return m_dane->scalarValue(sql); }
    editors::CardContext cards() { return {m_dane.get(), &m_win->permissions(), m_win.get()}; }

    QTemporaryDir m_home;
    std::unique_ptr<WorkstationSettings> m_settings;
    std::unique_ptr<SchemaDatabase> m_db;
    std::unique_ptr<data::TDane> m_dane;
    std::unique_ptr<data::AppSettings> m_app;
    std::unique_ptr<TestShellServices> m_services;
    std::unique_ptr<shell::TMain> m_win;
    std::unique_ptr<ScriptedMessages> m_msgs;

private:
    bool m_sharedSettings = false;
};

} // namespace valdrin::test
