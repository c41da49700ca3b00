#include "journalline.h"

namespace {
const QString kTimeFormat = QStringLiteral("yyyy-MM-ddTHH:mm:ss");

QByteArray field(const QString &text)
{
    QString clean = text;
    for (QChar &c : clean) {
        if (c == QLatin1Char('\t') || c == QLatin1Char('\n') || c == QLatin1Char('\r'))
            c = QLatin1Char(' ');
    }
    return clean.toUtf8();
}
}

QByteArray JournalLine::format() const
{
    return field(when.toString(kTimeFormat)) + '\t' + field(kind) + '\t' + field(state) + '\t' + field(detail) + '\n';
}

JournalLine JournalLine::parse(QByteArrayView text)
{
    while (!text.isEmpty() && (text.back() == '\n' || text.back() == '\r'))
        text.chop(1);
    const QList<QByteArray> parts = text.toByteArray().split('\t');
    if (parts.size() < 3)
        return {};
    JournalLine line;
    line.when = QDateTime::fromString(QString::fromUtf8(parts[0]), kTimeFormat);
    if (!line.when.isValid())
        return {};
    line.kind = QString::fromUtf8(parts[1]);
    line.state = QString::fromUtf8(parts[2]);
    if (parts.size() > 3)
        line.detail = QString::fromUtf8(parts.mid(3).join(' '));
    return line;
}

QList<JournalLine> JournalLine::parseAll(const QByteArray &bytes)
{
    QList<JournalLine> lines;
    qsizetype start = 0;
    while (start < bytes.size()) {
        const qsizetype end = bytes.indexOf('\n', start);
        if (end < 0)
            break; // torn: the writer was stopped inside the line
        const JournalLine line = parse(QByteArrayView(bytes).sliced(start, end - start));
        if (line.when.isValid())
            lines.append(line);
        start = end + 1;
    }
    return lines;
}
