#include "window/designtable.h"

#include "window/autosizelabel.h"
#include "window/controls.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>

namespace batchconv {

// clang-format off
const std::array<DesignPlacement, 18> designPlacements = {{
    {"HScroll1",      [](const Controls &c) -> QWidget * { return c.qualitySlider; },       {5085, 315, 2280, 195}},
    {"Text4",         [](const Controls &c) -> QWidget * { return c.progressBar; },         {15, 15, 7635, 255}},
    {"DeleteCheck",   [](const Controls &c) -> QWidget * { return c.deleteAfterCheck; },    {2100, 330, 1140, 240}},
    {"sobreescribir", [](const Controls &c) -> QWidget * { return c.overwriteCheck; },      {2100, 555, 1140, 240}},
    {"Text3",         [](const Controls &c) -> QWidget * { return c.fileList; },            {0, 840, 8715, 1905}},
    {"Combo2",        [](const Controls &c) -> QWidget * { return c.qualityList; },         {6390, 495, 990, 315}},
    {"Combo1",        [](const Controls &c) -> QWidget * { return c.formatList; },          {7680, 0, 1020, 300}},
    {"Command2",      [](const Controls &c) -> QWidget * { return c.cancelButton; },        {5940, -795, 1215, 495}},
    {"Command1",      [](const Controls &c) -> QWidget * { return c.convertButton; },       {7440, 360, 1260, 375}},
    {"Text2",         [](const Controls &c) -> QWidget * { return c.spareField; },          {330, 315, 1050, 330}},
    {"Text1",         [](const Controls &c) -> QWidget * { return c.statusLine; },          {0, 0, 7680, 300}},
    {"Frame1",        [](const Controls &c) -> QWidget * { return c.trashFrame; },          {3240, 300, 1830, 495}},
    {"Option1(1)",    [](const Controls &c) -> QWidget * { return c.deleteForGoodOption; }, {870, 225, 630, 240}},
    {"Option1(0)",    [](const Controls &c) -> QWidget * { return c.trashOption; },         {105, 225, 630, 240}},
    {"Linea(0)",      [](const Controls &c) -> QWidget * { return c.separatorLine; },       {0, 810, 8685, 15}},
    {"Label3",        [](const Controls &c) -> QWidget * { return c.qualityNoteLabel; },    {15, 345, 45, 195}},
    {"Label2",        [](const Controls &c) -> QWidget * { return c.qualityLabel; },        {5100, 525, 1200, 195}},
    {"Label1",        [](const Controls &c) -> QWidget * { return c.aboutLabel; },          {0, 540, 1200, 195}},
}};
// clang-format on

} // namespace batchconv
