#include "window/paintpace.h"

namespace batchconv {

PaintPace::PaintPace(std::function<void()> show, QObject *parent) : QObject(parent), m_show(std::move(show))
{
    m_timer.setSingleShot(true);
    m_timer.setInterval(IntervalMs);
    connect(&m_timer, &QTimer::timeout, this, &PaintPace::tick);
}

void PaintPace::changed(bool now)
{
    m_waiting = true;
    if (now || !m_timer.isActive()) {
        flush();
        // The next change waits for the tick, unless nothing changes before it.
        m_timer.start();
    }
}

void PaintPace::flush()
{
    if (!m_waiting)
        return;
    m_waiting = false;
    m_show();
}

void PaintPace::tick()
{
    if (!m_waiting)
        return;
    flush();
    m_timer.start();
}

} // namespace batchconv
