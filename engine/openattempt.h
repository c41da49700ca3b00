#pragma once

// Where a channel's open stands, one state rather than a flag each for who asked and what
// it waits for, so that no impossible mix can be held.
class OpenAttempt
{
public:
    enum class State {
        None,                 // no open under way
        Unattended,           // an open nobody asked for by a click, or its retry to come
        UnattendedConnecting, // that open waits for its connection in the background
        ClickWaiting,         // a click waits for its connection
        ClickStopped,         // that wait was stopped (a second click, shutdown), not failed
    };

    State state() const { return m_state; }
    void set(State state) { m_state = state; }
    void clear() { m_state = State::None; }

    bool unattended() const { return m_state == State::Unattended || m_state == State::UnattendedConnecting; }
    bool connectingInBackground() const { return m_state == State::UnattendedConnecting; }
    bool clickWaiting() const { return m_state == State::ClickWaiting || m_state == State::ClickStopped; }
    bool stopped() const { return m_state == State::ClickStopped; }

private:
    State m_state = State::None;
};
