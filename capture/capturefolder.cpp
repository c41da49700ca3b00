/*
 * Chooses the folder by creating a real file in the preferred one and turns to the fallback when
 * that fails.
 */
#include "capturefolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

namespace CaptureFolder {
bool takesNewFiles(const QString &folder, QString *why)
{
    if (!QDir().mkpath(folder)) {
        *why = QStringLiteral("cannot create the folder");
        return false;
    }
    // The process id in the name keeps two running programs from meeting each other's probe, which
    // NewOnly would report as a refusal.
    QFile probe(QDir(folder).filePath(QStringLiteral(".tarvel-probe-%1.tmp").arg(QCoreApplication::applicationPid())));
    if (!probe.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        *why = probe.errorString();
        return false;
    }
    probe.close();
    probe.remove();
    return true;
}

Choice choose(const QString &preferred, const QString &fallback)
{
    if (fallback.isEmpty()) {
        QDir().mkpath(preferred);
        return { preferred, {} };
    }
    QString why;
    if (takesNewFiles(preferred, &why))
        return { preferred, {} };
    // The fallback is created when missing, but not tried with a file.
    QDir().mkpath(fallback);
    return { fallback,
             QStringLiteral("The day files cannot be created in %1 (%2). They are kept in %3 instead.")
                 .arg(QDir::toNativeSeparators(preferred), why, QDir::toNativeSeparators(fallback)) };
}
}
