#include "trayicon.h"

#include "tonecolors.h"

#include <QAction>
#include <QDesktopServices>
#include <QPainter>
#include <QPixmap>
#include <QUrl>
#include <QWidget>

namespace {
constexpr int kIconSize = 32;        // pixels
constexpr int kMessageTime = 10000;  // milliseconds a notice stays; an alarm until it is clicked
}

TrayIcon::TrayIcon(QWidget &window, const QString &captureFolder, QObject *parent)
    : QObject(parent)
    , m_window(window)
    , m_folder(captureFolder)
{
    m_menu.setObjectName(QStringLiteral("mnuTray"));
    QAction *show = m_menu.addAction(QStringLiteral("&Show window"));
    QAction *folder = m_menu.addAction(QStringLiteral("&Open capture folder"));
    m_menu.addSeparator();
    QAction *quit = m_menu.addAction(QStringLiteral("&Quit"));
    connect(show, &QAction::triggered, this, &TrayIcon::showWindow);
    connect(folder, &QAction::triggered, this, &TrayIcon::openCaptureFolder);
    connect(quit, &QAction::triggered, &m_window, &QWidget::close);
    connect(&m_icon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick)
            showWindow();
    });
    m_icon.setContextMenu(&m_menu);
    m_icon.setIcon(iconFor(m_tone));
    m_icon.setToolTip(m_window.windowTitle());
}

QIcon TrayIcon::iconFor(CaptureMonitor::Tone tone)
{
    QPixmap pixmap(kIconSize, kIconSize);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Qt::white, 2));
    painter.setBrush(ToneColors::of(tone));
    painter.drawEllipse(QRectF(2, 2, kIconSize - 4, kIconSize - 4));
    painter.end();
    return QIcon(pixmap);
}

void TrayIcon::showState(const CaptureMonitor &monitor)
{
    showState(monitor.texts());
}

void TrayIcon::showState(const CaptureMonitor::Texts &shown)
{
    if (shown.tone != m_tone) {
        m_tone = shown.tone;
        m_icon.setIcon(iconFor(shown.tone));
    }
    const QString tip = QStringLiteral("tarvel: ") + shown.state;
    if (tip != m_icon.toolTip())
        m_icon.setToolTip(tip);
}

void TrayIcon::showWindow()
{
    m_window.showNormal();
    m_window.raise();
    m_window.activateWindow();
}

void TrayIcon::openCaptureFolder()
{
    QDesktopServices::openUrl(QUrl::fromLocalFile(m_folder));
}

void TrayNotifier::notify(const QString &summary, const QString &body, bool urgent)
{
    if (!m_icon.isVisible()) {
        Q_EMIT failed(QStringLiteral("No desktop notification: the desktop has no tray"));
        return;
    }
    m_icon.showMessage(summary, body, urgent ? QSystemTrayIcon::Warning : QSystemTrayIcon::Information,
                       urgent ? 0 : kMessageTime);
    Q_EMIT delivered();
}
