/*
 * Turns the quality to send into a slider position one lower: 75 gives 74.
 */
#include "window/qualitypair.h"

#include "design/formats.h"

namespace batchconv {

int sliderPositionForQualityList(QStringView listText, int selectedIndex, int sliderPosition)
{
    constexpr int entries = 100;
    // Index -1, no selection, falls back to sliderPosition.
    const bool entrySelected = selectedIndex >= 0 && selectedIndex < entries;
    return design::qualityToSend(listText, entrySelected ? selectedIndex : sliderPosition) - 1;
}

} // namespace batchconv
