#pragma once

#include <QLabel>

#include <algorithm>

namespace batchconv {

/**
 * A label that sizes itself to its caption whenever the caption is written through it. A caption whose
 * letters reach past where it starts or ends gets that much room inside the label, so no part of it is cut
 * off.
 */
class AutoSizeLabel : public QLabel
{
    Q_OBJECT

public:
    explicit AutoSizeLabel(QWidget *parent = nullptr) : QLabel(parent) {}
    AutoSizeLabel(const QString &caption, QWidget *parent) : QLabel(parent) { setText(caption); }

    /** Hides QLabel::setText on purpose: the window's code writes captions through this class. */
    void setText(const QString &caption)
    {
        QLabel::setText(caption);
        // The ink of a caption may reach past its advance on either side (the hook of a "J" in many fonts).
        const QRect ink = fontMetrics().boundingRect(caption);
        const int left = std::max(0, -ink.left());
        const int right = std::max(0, ink.right() + 1 - fontMetrics().horizontalAdvance(caption));
        setContentsMargins(left, 0, right, 0);
        adjustSize();
    }
};

} // namespace batchconv
