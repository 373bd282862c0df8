#pragma once

#include <QStringView>

namespace batchconv {

/**
 * Where the quality slider goes when the quality list reports a change: to the quality the list
 * would send (a typed whole number 1 to 100), else to its selected entry, else it stays where it is,
 * so that the slider always shows the quality that is sent.
 */
int sliderPositionForQualityList(QStringView listText, int selectedIndex, int sliderPosition);

} // namespace batchconv
