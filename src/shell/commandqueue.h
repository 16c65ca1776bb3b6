#pragma once
#include <QList>
#include <QObject>
#include <QPair>
#include <QTimer>

#include <functional>

namespace valdrin::shell {

// Marks modal work that runs its own event loop without a modal window (the automatic installation
// of print forms): while any is running, commands from other copies wait.
class ModalWork {
public:
    ModalWork();
    ~ModalWork();
    ModalWork(const ModalWork&) = delete;
    ModalWork& operator=(const ModalWork&) = delete;
    static bool running();
};

// Commands handed over by other copies of the program (the local socket). One arrives whenever
// the event loop runs, also inside a question box, a card or a long task; it then waits until no
// modal window, menu or modal work is left, so it never runs in the middle of them.
class InstanceCommandQueue : public QObject {
    Q_OBJECT
public:
    explicit InstanceCommandQueue(std::function<void(int, qint64)> run, QObject* parent = nullptr);

    void receive(int command, qint64 parameter);
    qsizetype pending() const { return m_pending.size(); }
    // Whether a command would have to wait now.
    static bool busy();

private:
    void runPending();

    std::function<void(int, qint64)> m_run;
    QList<QPair<int, qint64>> m_pending;
    QTimer m_retry;
};

} // namespace valdrin::shell
