#include "viewerframes.h"

#include <QtEndian>

namespace ViewerFrames {

QByteArray frame(const QByteArray &payload)
{
    QByteArray out(kHeaderBytes, Qt::Uninitialized);
    qToBigEndian(quint32(payload.size()), out.data());
    return out + payload;
}

bool Reader::feed(const QByteArray &bytes)
{
    if (!m_errorString.isEmpty())
        return false;
    m_buffer += bytes;
    while (m_buffer.size() >= kHeaderBytes) {
        const quint32 length = qFromBigEndian<quint32>(m_buffer.constData());
        if (length == 0 || length > kMaxPayloadBytes) {
            m_errorString = QStringLiteral("a frame of %1 bytes (the cap is %2)").arg(length).arg(kMaxPayloadBytes);
            m_buffer.clear();
            return false;
        }
        if (m_buffer.size() < kHeaderBytes + qsizetype(length))
            break;
        m_payloads.append(m_buffer.mid(kHeaderBytes, length));
        m_buffer.remove(0, kHeaderBytes + length);
    }
    return true;
}

QList<QByteArray> Reader::take()
{
    return std::exchange(m_payloads, {});
}

qint64 Reader::wanted() const
{
    if (m_buffer.size() < kHeaderBytes)
        return kHeaderBytes - m_buffer.size();
    return kHeaderBytes + qint64(qFromBigEndian<quint32>(m_buffer.constData())) - m_buffer.size();
}
}
