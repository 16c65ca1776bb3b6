#include "shell/commandqueue.h"

#include "platform/programlog.h"

#include <QApplication>

namespace valdrin::shell {
namespace {

int g_modalWork = 0; // user-interface thread only

} // namespace

ModalWork::ModalWork()
{
    ++g_modalWork;
}

ModalWork::~ModalWork()
{
    --g_modalWork;
}

bool ModalWork::running()
{
    return g_modalWork > 0;
}

InstanceCommandQueue::InstanceCommandQueue(std::function<void(int, qint64)> run, QObject* parent)
    : QObject(parent)
    , m_run(std::move(run))
{
    // Nothing announces the end of every kind of modal work: look again shortly.
    m_retry.setInterval(250);
    connect(&m_retry, &QTimer::timeout, this, &InstanceCommandQueue::runPending);
}

bool InstanceCommandQueue::busy()
{
    return ModalWork::running() || QApplication::activeModalWidget() || QApplication::activePopupWidget();
}

void InstanceCommandQueue::receive(int command, qint64 parameter)
{
    m_pending.append({command, parameter});
    if (busy()) {
        ProgramLog::add(QStringLiteral("Polecenie innej kopii programu czeka na zakończenie bieżącej operacji: %1 %2")
                            .arg(command)
                            .arg(parameter));
        m_retry.start();
        return;
    }
    runPending();
}

void InstanceCommandQueue::runPending()
{
    // A command may itself open a card or a question: the rest waits for it.
    while (!m_pending.isEmpty() && !busy()) {
        const QPair<int, qint64> next = m_pending.takeFirst();
        m_run(next.first, next.second);
    }
    if (m_pending.isEmpty())
        m_retry.stop();
    else if (!m_retry.isActive())
        m_retry.start();
}

} // namespace valdrin::shell
