#pragma once

#include <QLabel>

namespace batchconv {

/** A label that sizes itself to its caption whenever the caption is written through it. */
class AutoSizeLabel : public QLabel
{
    Q_OBJECT

public:
    using QLabel::QLabel;

    /** Hides QLabel::setText on purpose: the window's code writes captions through this class. */
    void setText(const QString &caption)
    {
        QLabel::setText(caption);
        adjustSize();
    }
};

} // namespace batchconv
