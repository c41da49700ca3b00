#pragma once

#include <QString>

// Two COM ports joined like a null-modem cable, for the Windows build under Wine:
// socat makes a pair of pseudo-terminals on the Linux side and the prefix's
// dosdevices name them COM<n>. Wine starts Linux programs as it starts Windows
// ones, so the test sets this up, pulls the cable (ends socat) and plugs it in
// again itself. Not available on real Windows.
class WinePtyPair
{
public:
    WinePtyPair(int firstPort, int secondPort);
    ~WinePtyPair();

    // False with the reason when there is no Wine prefix or no socat.
    bool start(QString *why);
    // Ends socat: both ports' devices go away.
    bool pull();
    // A new socat on the same names: both ports can be opened again.
    bool plugIn();

    QString first() const { return QStringLiteral("COM%1").arg(m_first); }
    QString second() const { return QStringLiteral("COM%1").arg(m_second); }

private:
    // Runs a shell command line on the Linux side and waits until it has written its mark.
    bool runUnix(const QString &command);
    QString windowsPath(const QString &unixPath) const { return QStringLiteral("Z:") + unixPath; }

    int m_first;
    int m_second;
    QString m_prefix; // the Wine prefix, a Linux path
    QString m_dir;    // where socat's links and its pid live, a Linux path
    int m_runs = 0;
};
