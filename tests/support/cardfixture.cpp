/*
 * Builds the record-card test fixture. openRegister prepares a temporary program home, workstation
 * settings and a fresh schema database, then connects the data module to it. startProgram builds
 * the scripted messages, application settings, shell services and main window, and installs the
 * program's features. stopProgram tears these down in reverse order and rolls back the data
 * module's open transaction. openRegister must succeed before startProgram runs, since
 * startProgram uses m_settings and m_dane. onModal lets a test act on a window whose own modal
 * loop blocks the test's code.
 */
#include "support/cardfixture.h"

#include "fb/statement.h"
#include "fb/transaction.h"
#include "platform/inputguard.h"
#include "register/lookupservice.h"
#include "shell/programcontext.h"

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QTest>
#include <QTimer>

namespace valdrin::test {

void onModal(std::function<void(QWidget*)> step)
{
    // The lambda holds a shared_ptr to itself so it can reschedule itself every 5 ms until a
    // visible modal widget exists. The first try is queued with zero delay, so it runs inside the
    // modal loop that the caller opens next.
    auto attempt = std::make_shared<std::function<void()>>();
    *attempt = [step, attempt] {
        QWidget* w = QApplication::activeModalWidget();
        if (!w || !w->isVisible()) {
            QTimer::singleShot(5, *attempt);
            return;
        }
        // The QPointer becomes null if the step deletes the window, so the check below never
        // touches a destroyed widget.
        QPointer<QWidget> guard(w);
        step(w);
        // Only a QDialog can be rejected here; a modal widget of another type that stays open is
        // left as it is.
        if (guard && guard->isVisible())
            if (auto* d = qobject_cast<QDialog*>(guard.data())) {
                qWarning("modal window left open by the test step");
                d->done(QDialog::Rejected);
            }
    };
    QTimer::singleShot(0, *attempt);
}

bool CardFixture::openRegister()
{
    if (!m_home.isValid())
        return false;
    // Set before the settings and the data module are created, so anything that reads VALDRIN_HOME
    // sees the temporary folder.
    qputenv("VALDRIN_HOME", m_home.path().toUtf8());
    m_settings = std::make_unique<WorkstationSettings>(
        WorkstationSettings::Files{m_home.filePath(QStringLiteral("user.ini")), {}});
    // The instance stays owned by m_settings; the global only points at it.
    WorkstationSettings::setInstance(m_settings.get());
    m_settings->setSectionValue(QString(), QStringLiteral("CommonDir"), m_home.filePath(QStringLiteral("common")));
    m_db = std::make_unique<SchemaDatabase>();
    // On failure the data module is never created, so startProgram must not be called.
    if (!m_db->isValid()) {
        qWarning("%s", qPrintable(m_db->errorString()));
        return false;
    }
    m_dane = std::make_unique<data::TDane>();
    data::TDane::setInstance(m_dane.get());
    m_dane->setConnectionParams(m_db->params());
    m_dane->connect(true);
    return true;
}

bool CardFixture::startProgram(bool show, bool sharedSettings)
{
    m_msgs = std::make_unique<ScriptedMessages>();
    // Any message box the test has not scripted is answered Yes.
    m_msgs->setDefaultAnswer(Msg::Yes);
    InputGuard::reset();
    m_app = std::make_unique<data::AppSettings>(*m_settings);
    m_sharedSettings = sharedSettings;
    if (sharedSettings)
        m_app->connectShared(m_dane->database(), 0);
    m_services = std::make_unique<TestShellServices>(*m_dane, *m_app, m_home.path() + QLatin1Char('/'));
    m_win = std::make_unique<shell::TMain>(*m_services);
    m_win->permissions().setUser(0);
    m_win->permissions().apply(std::nullopt);
    m_win->commands().setLoggedIn(true);
    // Wired the way the program wires itself.
    shell::ProgramContext context{*m_dane, *m_app, *m_win, m_win->commands(), m_win->modules(), m_win->editors()};
    shell::installFeatures(context);
    // A missing dictionary entry is confirmed in a box here instead of the dictionary editor.
    m_dane->lookup().setDictionaryEditor({});
    // Without `show` the window is built and wired but never shown, and true is returned at once.
    if (!show)
        return true;
    m_win->resize(1000, 650);
    m_win->show();
    // Returns false when the window is not exposed within QTest's default timeout.
    return QTest::qWaitForWindowExposed(m_win.get());
}

void CardFixture::stopProgram()
{
    // Teardown runs in reverse of construction: the window was built on the services, and the
    // services on m_dane and m_app, so each goes before what it refers to.
    m_win.reset();
    m_services.reset();
    // Shared settings are disconnected only if startProgram connected them, and before m_app is
    // destroyed.
    if (m_sharedSettings)
        m_app->disconnectShared();
    m_app.reset();
    m_msgs.reset();
    m_dane->lookup().setPermissions(nullptr);
    // Anything the test wrote through run or the data module without committing is undone here.
    if (m_dane->transaction().isActive())
        m_dane->rollback(true);
}

// Runs in the data module's current transaction and does not commit, so stopProgram rolls the
// change back unless the test commits it.
void CardFixture::run(const QString& sql)
{
    fb::Statement st(m_dane->database(), m_dane->transaction(), sql);
    st.execute();
}

// Uses the SchemaDatabase's own attachment, not the data module's, in a transaction committed
// before returning.
QVariant CardFixture::other(const QString& sql, const QVariantList& params)
{
    fb::Transaction tr(m_db->attachment());
    const QVariant v = fb::scalar(m_db->attachment(), tr, sql, params);
    tr.commit();
    return v;
}

} // namespace valdrin::test
