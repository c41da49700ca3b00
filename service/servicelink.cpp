#include "servicelink.h"

#include "serviceplace.h"

namespace {
constexpr int kLookMs = 2000;           // between two looks while no service is attached
constexpr int kRefusedLookMs = 60000;   // after a refusal: membership only changes at a new login
}

ServiceLink::ServiceLink(QObject *parent)
    : QObject(parent)
{
    m_lookTimer.setSingleShot(true);
    connect(&m_lookTimer, &QTimer::timeout, this, &ServiceLink::tryNext);
    connect(&m_client, &ViewerClient::attached, this, [this] {
        m_wasAttached = true;
        m_refused = false;
        Q_EMIT attached();
    });
    connect(&m_client, &ViewerClient::refused, this, [this](const QString &text) {
        m_refused = true;
        Q_EMIT refused(text);
    });
    connect(&m_client, &ViewerClient::detached, this, &ServiceLink::onDetached);
}

QStringList ServiceLink::viewerSocketNames()
{
    QStringList names;
    for (const ServicePlace &place : ServicePlace::nearWindow())
        names.append(place.viewerSocketName);
    return names;
}

void ServiceLink::start(const QStringList &names)
{
    m_names = names;
    m_index = 0;
    m_looking = !m_names.isEmpty();
    lookAgain(0);
}

void ServiceLink::stop()
{
    m_looking = false;
    m_lookTimer.stop();
    m_client.detach();
}

void ServiceLink::lookAgain(int delayMs)
{
    if (m_looking)
        m_lookTimer.start(delayMs);
}

void ServiceLink::tryNext()
{
    if (!m_looking || m_client.isAttached())
        return;
    if (m_allowed && !m_allowed()) {
        lookAgain(kLookMs);
        return;
    }
    m_refused = false;
    m_client.attach(m_names.at(m_index));
}

void ServiceLink::onDetached()
{
    if (std::exchange(m_wasAttached, false)) {
        // Back to the same socket first: the service that went is the one to come back.
        Q_EMIT lost(m_client.errorString());
        lookAgain(kLookMs);
        return;
    }
    if (m_refused) {
        lookAgain(kRefusedLookMs);
        return;
    }
    // That socket had no service: the next one now, a new round later.
    m_index = (m_index + 1) % m_names.size();
    lookAgain(m_index == 0 ? kLookMs : 0);
}
