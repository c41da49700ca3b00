#include "servicelog.h"

#include "consoletext.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <cstring>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

namespace {
// systemd says which stream it connected to the journal as "device:inode".
bool streamIsJournal(std::FILE *stream)
{
#ifdef Q_OS_UNIX
    const QByteArray journal = qgetenv("JOURNAL_STREAM");
    if (journal.isEmpty() || !stream)
        return false;
    struct stat st {};
    if (::fstat(fileno(stream), &st) != 0)
        return false;
    return journal == QByteArray::number(quint64(st.st_dev)) + ':' + QByteArray::number(quint64(st.st_ino));
#else
    Q_UNUSED(stream);
    return false;
#endif
}

const char *priorityWord(ServiceLog::Priority priority)
{
    switch (priority) {
    case ServiceLog::Priority::Error: return "error";
    case ServiceLog::Priority::Warning: return "warning";
    case ServiceLog::Priority::Notice: return "notice";
    case ServiceLog::Priority::Info: return "info";
    }
    return "info";
}
}

ServiceLog::ServiceLog(std::FILE *stream)
    : m_stream(stream)
    , m_journal(streamIsJournal(stream))
{
}

ServiceLog::~ServiceLog()
{
    if (m_file)
        std::fclose(m_file);
}

bool ServiceLog::setFile(const QString &path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    std::FILE *file = std::fopen(QFile::encodeName(path).constData(), "ab");
    if (!file) {
        m_errorString = QStringLiteral("Cannot open the log %1: %2")
                            .arg(QDir::toNativeSeparators(path), QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    if (m_file)
        std::fclose(m_file);
    m_file = file;
    return true;
}

void ServiceLog::write(Priority priority, const QString &text)
{
    // One event, one line: a device name or a value from the store may hold line breaks.
    QString line = ConsoleText::escaped(text);
    line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    line.replace(QLatin1Char('\r'), QLatin1Char(' '));
    const QByteArray bytes = line.toUtf8();
    // Standard error has nobody to tell when it fails; the file says so in errorString().
    if (m_stream) {
        if (m_journal)
            std::fprintf(m_stream, "<%d>%s\n", int(priority), bytes.constData());
        else
            std::fprintf(m_stream, "tarvel-capture: %s\n", bytes.constData());
        std::fflush(m_stream);
    }
    if (m_file) {
        const QByteArray when = QDateTime::currentDateTime().toString(Qt::ISODate).toLatin1();
        const bool written = std::fprintf(m_file, "%s %s: %s\n", when.constData(), priorityWord(priority), bytes.constData()) > 0
                             && std::fflush(m_file) == 0;
        m_errorString = written ? QString() : QStringLiteral("Cannot write the log: ") + QString::fromLocal8Bit(std::strerror(errno));
    }
}
