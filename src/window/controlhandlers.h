#pragma once

class QEvent;
class QWidget;

namespace batchconv {

struct Controls;

/** The quality slider follows the quality list, so that it always shows the quality that is sent. */
void followQualityList(Controls &c);

/** The trash choice is usable only while Delete After is checked. */
void followDeleteCheck(Controls &c);

/** The about label switches between its invitation and the credit line. */
void toggleAboutLine(Controls &c);

/** The convert button shows "[>>]" from any key or mouse press until a mouse button is let go. */
void showPress(Controls &c, const QEvent *event);

/** Whether event ends a left click inside control. */
bool isLeftClick(const QWidget *control, const QEvent *event);

} // namespace batchconv
