#pragma once

#include <QString>

// Continue-on-error mode: a failing step is skipped and its description kept; the
// record holds the most recent failure until the mode is entered again.
class FailureRecord
{
public:
    void enter() { m_failed = false; m_description.clear(); }
    void record(const QString &description) { m_failed = true; m_description = description; }
    bool failed() const { return m_failed; }
    QString description() const { return m_description; }

private:
    bool m_failed = false;
    QString m_description;
};
