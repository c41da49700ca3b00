#include "ptycable.h"

#include <QFile>

PtyCable::PtyCable(const QString &link)
    : m_link(link)
{
    plugIn();
}

bool PtyCable::pull()
{
    m_pty->closeMaster();
    return QFile::remove(m_link);
}

bool PtyCable::plugIn()
{
    m_pty = std::make_unique<PtyPair>();
    return m_pty->isValid() && QFile::link(m_pty->slavePath(), m_link);
}
