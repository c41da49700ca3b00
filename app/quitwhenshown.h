#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>

class QWidget;

// For --quit-when-shown, which checks an installation with nobody at the desk: ends
// the program with status 0 once the main window's first frame has been painted, and
// with status 1 when a message box comes up before that (a start-up stopped at a
// failure; its text goes to standard error, since nobody would answer the box) or
// when nothing has been painted in time.
class QuitWhenShown : public QObject
{
public:
    // Watches every window from now on: make it before anything may show a box.
    explicit QuitWhenShown(QObject *parent = nullptr);
    // The window whose first paint ends the program well.
    void watch(QWidget &window);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void fail(const QString &why);

    QPointer<QWidget> m_window;
    QTimer m_giveUp;
    bool m_ended = false;
};
