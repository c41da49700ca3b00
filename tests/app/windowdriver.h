#pragma once

#include "frmtarvel.h"
#include "linkstate.h"
#include "messageboxdriver.h"

#include <QDeadlineTimer>
#include <QList>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

// Drives the real window. An open/close click does not return while its polling
// loop runs, and the loop only makes passes between events, so a test that needs
// an open port hands the click a script: steps that each wait for a condition and
// then act, run from a timer inside the loop, returning to it after every check.
// A step may click again; that nested click runs its own script. Steps left when
// every loop has ended run after the click returns.
class WindowDriver
{
public:
    struct Step
    {
        std::function<bool()> until; // the step acts once this holds
        std::function<void()> then;
        const char *what = "step";
    };

    static Step act(std::function<void()> then) { return { [] { return true; }, std::move(then), "act" }; }
    static Step waitFor(const char *what, std::function<bool()> until, std::function<void()> then = [] {})
    {
        return { std::move(until), std::move(then), what };
    }

    explicit WindowDriver(frmTarvel &window) : m_window(window) {}

    template<typename T>
    T *find(const char *name) const
    {
        return m_window.findChild<T *>(QString::fromLatin1(name));
    }

    void click(const char *buttonName) { find<QPushButton>(buttonName)->click(); }

    // Clicks the button and runs the steps inside the loop it enters. When the
    // steps are done (or one failed), every loop is asked to end unless keepLoops.
    void clickAndRun(const char *buttonName, QList<Step> steps, bool keepLoops = false)
    {
        clickAndRun(find<QPushButton>(buttonName), std::move(steps), keepLoops);
    }
    void clickAndRun(QPushButton *button, QList<Step> steps, bool keepLoops = false)
    {
        runWhile(std::move(steps), keepLoops, [button](const Runner &) { button->click(); });
    }

    // Runs the steps while whatever the event loop starts meanwhile runs, such as
    // the opens at start-up and their polling loops, until the steps are done.
    void run(QList<Step> steps, bool keepLoops = false)
    {
        // Every step has its own time limit, so this ends.
        runWhile(std::move(steps), keepLoops, [](const Runner &runner) {
            while (!runner.done)
                QTest::qWait(2);
        });
    }

private:
    struct Runner
    {
        Runner(frmTarvel &w, QList<Step> s, bool keep) : window(w), steps(std::move(s)), keepLoops(keep) {}
        // False when there is nothing more to do.
        bool advance()
        {
            if (done)
                return false;
            if (next < steps.size()) {
                Step &step = steps[next];
                if (!step.until()) {
                    if (!deadline.hasExpired())
                        return true;
                    QTest::qFail(qPrintable(QStringLiteral("timed out waiting for: %1").arg(QString::fromLatin1(step.what))),
                                 __FILE__, __LINE__);
                    return finish();
                }
                ++next;
                deadline = QDeadlineTimer(kStepTimeout);
                step.then();
                if (QTest::currentTestFailed())
                    return finish();
                return true;
            }
            return finish();
        }
        bool finish()
        {
            done = true;
            // A failed test must not hang on a box nobody will answer.
            if (QTest::currentTestFailed()) {
                const auto boxes = MessageBoxDriver::visibleBoxes();
                for (QMessageBox *box : boxes)
                    box->done(QMessageBox::Ok);
            }
            if (!keepLoops || QTest::currentTestFailed())
                window.linkState().StopPolling = true;
            return false;
        }
        // Only a failing step waits this long; a sanitizer build on a loaded machine
        // may need many seconds to move tens of megabytes through a pty.
        static constexpr int kStepTimeout = 30000; // milliseconds
        frmTarvel &window;
        QList<Step> steps;
        bool keepLoops = false;
        qsizetype next = 0;
        bool done = false;
        QDeadlineTimer deadline { kStepTimeout };
    };

    // Advances the steps from a timer while body runs, then runs what is left.
    template<typename Body>
    void runWhile(QList<Step> steps, bool keepLoops, Body body)
    {
        auto runner = std::make_shared<Runner>(m_window, std::move(steps), keepLoops);
        QTimer timer;
        timer.setInterval(2); // milliseconds
        QObject::connect(&timer, &QTimer::timeout, &m_window, [runner, &timer] {
            if (!runner->advance())
                timer.stop();
        });
        timer.start();
        body(*runner);
        timer.stop();
        // Whatever is left runs now that the loops have ended.
        while (runner->advance())
            QTest::qWait(2);
    }

    frmTarvel &m_window;
};
