#include "tarvelrig.h"

#include "mscomm.h"

#include <QDate>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

namespace {
// The date stays the one of the start, so a run across midnight keeps one day file;
// the time runs on, so the clock and the day check do their work every second.
DayClock::Source fixedDayClock()
{
    const QDate day = QDate::currentDate();
    return [day] { return QDateTime(day, QTime::currentTime()); };
}
}

TarvelRig::TarvelRig()
    : m_window(fixedDayClock())
{
    m_env.mapPort(1, m_pty1.slavePath());
    m_env.mapPort(2, m_pty2.slavePath());
    m_env.setCaptureFolder(m_env.root() + QStringLiteral("/c"));
    m_window.Form_Load();
    m_window.MSComm2.setCommPort(2); // both ports start on number 1
    m_window.clockTick();            // names and creates the day file
    // Connected after the window's own handler, so it counts chunks already handled.
    QObject::connect(&m_window.MSComm1, &MSComm::OnComm, &m_window, [this] {
        if (m_window.MSComm1.CommEvent() == MSComm::EvReceive)
            ++m_receives;
    });
    m_window.show();
    if (!QTest::qWaitForWindowExposed(&m_window))
        qWarning("the main window was not exposed");
}

QString TarvelRig::dayFilePath()
{
    const auto *box = m_window.findChild<QLineEdit *>(QStringLiteral("txtfilename"));
    return m_window.captureLog().pathFor(box->text());
}

void TarvelRig::openAndRun(std::function<void()> inLoop)
{
    QTimer::singleShot(0, &m_window, std::move(inLoop));
    m_window.findChild<QPushButton *>(QStringLiteral("cmdOnOffPort"))->click();
}
