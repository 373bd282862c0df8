#pragma once

#include "window/formstate.h"

#include <QDialog>
#include <array>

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
class Platform;

/**
 * The one window. Its controls keep the names the rest of the program knows them by; subsystems in
 * their own folders read and write them. Sizes are kept in twips and mapped to pixels by the screen's
 * dpi. A dialog, so that Enter activates Command1 (the default button) and Esc reaches Command2.
 */
class Form1 : public QDialog
{
    Q_OBJECT

public:
    /** The frame around the client area that the window's outer sizes count in, in twips. */
    static constexpr double frameWidthTwips = 120;  // two side borders of 60
    static constexpr double frameHeightTwips = 405; // caption bar and top border 345, bottom border 60
    static constexpr double designClientWidthTwips = 8715;
    static constexpr double designClientHeightTwips = 1410;

    explicit Form1(Platform &platform, QWidget *parent = nullptr);
    ~Form1() override;

    Platform &platform() const { return m_platform; }

    /** Outer size of the window (client area and the design frame), in twips. */
    double outerWidthTwips() const;
    double outerHeightTwips() const;
    void setOuterWidthTwips(double twips);
    void setOuterHeightTwips(double twips);

    /** The job kind, the text of Timer1's Tag: "0" single file, "1" list, "3" no usable job. */
    QString jobKind() const;
    void setJobKind(const QString &kind);

    /** Closes the window for good; the program then ends with status. */
    void unload(int status);

    // The controls, front to back.
    QScrollBar *HScroll1;
    QLineEdit *Text4;
    QCheckBox *DeleteCheck;
    QCheckBox *sobreescribir;
    QPlainTextEdit *Text3;
    QComboBox *Combo2;
    QTimer *Timer1;
    QComboBox *Combo1;
    QPushButton *Command2;
    QPushButton *Command1;
    QLineEdit *Text2;
    QLineEdit *Text1;
    QGroupBox *Frame1;
    std::array<QRadioButton *, 2> Option1;
    std::array<QFrame *, 1> Linea;
    AutoSizeLabel *Label3;
    AutoSizeLabel *Label2;
    AutoSizeLabel *Label1;

    FormState state;

signals:
    /** The window was closed for good; the program ends with status. */
    void unloaded(int status);

protected:
    void reject() override;
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void createControls();
    void placeControls();
    void setTabOrder();

    Platform &m_platform;
    bool m_unloaded = false;
};

/** The 19 target formats of Combo1, in list order; the first is the only one sent a quality. */
extern const std::array<const char *, 19> targetFormats;

} // namespace batchconv
