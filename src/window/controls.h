#pragma once

class QCheckBox;
class QComboBox;
class QFrame;
class QGroupBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QScrollBar;
class QTimer;

namespace batchconv {

class AutoSizeLabel;

/** The window's controls, front to back; designtable.cpp names each by its design name. */
struct Controls
{
    QScrollBar *qualitySlider = nullptr;
    QLineEdit *progressBar = nullptr;
    QCheckBox *deleteAfterCheck = nullptr;
    QCheckBox *overwriteCheck = nullptr;
    QPlainTextEdit *fileList = nullptr;
    QComboBox *qualityList = nullptr;
    QTimer *statusTimer = nullptr;
    QComboBox *formatList = nullptr;
    QPushButton *cancelButton = nullptr; ///< unseen: placed above the window, clicked by Esc
    QPushButton *convertButton = nullptr;
    QLineEdit *spareField = nullptr; ///< never shown
    QLineEdit *statusLine = nullptr;
    QGroupBox *trashFrame = nullptr;
    QRadioButton *deleteForGoodOption = nullptr;
    QRadioButton *trashOption = nullptr;
    QFrame *separatorLine = nullptr;
    AutoSizeLabel *qualityNoteLabel = nullptr;
    AutoSizeLabel *qualityLabel = nullptr;
    AutoSizeLabel *aboutLabel = nullptr;
};

} // namespace batchconv
