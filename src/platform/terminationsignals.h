#pragma once
#include <QObject>

class QSocketNotifier;

namespace valdrin {

// Turns the requests to end the program (SIGTERM, SIGINT, SIGHUP) into a Qt signal on the thread
// that created the object, so the program ends through its own closing steps (connection, lock
// file, temporary folder, settings) instead of dying or, once the database engine has taken the
// signals for itself, not ending at all. One object per process.
class TerminationSignals : public QObject {
    Q_OBJECT
public:
    explicit TerminationSignals(QObject* parent = nullptr);
    ~TerminationSignals() override;

    // Reports `signal` as if it had arrived. Safe in a signal handler and on any thread; does
    // nothing when no object exists.
    static void report(int signal);
    // The first signal reported in this process; 0 while none was. A dialog that ends because of
    // it is no user's answer.
    static int arrived();

signals:
    void requested(int signal);

private:
    void readPending();
    QSocketNotifier* m_notifier = nullptr;
};

} // namespace valdrin
