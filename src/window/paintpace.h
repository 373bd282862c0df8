#pragma once

#include <QObject>
#include <QTimer>

#include <functional>

namespace batchconv {

/**
 * Lets what a run shows reach the screen at a steady rate, however fast its entries finish: a change is
 * shown at once when none was shown for a while, otherwise with the next tick, together with every change
 * made until then. Painting the window for each of 200 small pictures cost about as much as converting
 * them; 30 times a second reads the same to the eye.
 */
class PaintPace : public QObject
{
public:
    static constexpr int IntervalMs = 33;

    /** show puts the latest state into the controls. */
    PaintPace(std::function<void()> show, QObject *parent);

    /** The state changed: shown at once when the pace allows or when now, else with the next tick. */
    void changed(bool now = false);
    /** Shows a change still waiting, at once. */
    void flush();

private:
    void tick();

    std::function<void()> m_show;
    QTimer m_timer;
    bool m_waiting = false;
};

} // namespace batchconv
