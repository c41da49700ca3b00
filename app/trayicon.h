#pragma once

#include "capturemonitor.h"
#include "notifier.h"

#include <QIcon>
#include <QMenu>
#include <QObject>
#include <QString>
#include <QSystemTrayIcon>

#include <map>

class QAction;
class QWidget;

// The program in the desktop's tray, where there is one: a disc in the colour of
// the capture's state, with the state as its tooltip, and a menu to show the
// window, open the capture folder or quit. Quit closes the window, which ends the
// program as closing it always does.
class TrayIcon : public QObject
{
    Q_OBJECT

public:
    TrayIcon(QWidget &window, const QString &captureFolder, QObject *parent = nullptr);

    void showState(const CaptureMonitor &monitor);
    void showState(const CaptureMonitor::Texts &shown);
    QSystemTrayIcon &icon() { return m_icon; }
    QMenu &menu() { return m_menu; }
    void setCaptureFolder(const QString &folder) { m_folder = folder; }

    static QIcon iconFor(CaptureMonitor::Tone tone);

private:
    void showWindow();
    void openCaptureFolder();

    QWidget &m_window;
    QString m_folder;
    QMenu m_menu;
    QSystemTrayIcon m_icon;
    CaptureMonitor::Tone m_tone = CaptureMonitor::Tone::Off;
};

// Desktop messages through the tray's balloons, where the session bus is not the way.
class TrayNotifier : public Notifier
{
    Q_OBJECT

public:
    TrayNotifier(QSystemTrayIcon &icon, QObject *parent = nullptr) : Notifier(parent), m_icon(icon) {}

    void notify(const QString &summary, const QString &body, bool urgent) override;

private:
    QSystemTrayIcon &m_icon;
};
