#pragma once

#include "design/progress.h"
#include "startup/jobkind.h"
#include "window/controls.h"

#include <QDialog>
#include <QStringList>
#include <memory>
#include <optional>

class QMimeData;

namespace batchconv {

class Platform;
class PaintPace;

namespace lifecycle {
class RunLifecycle;
struct ChosenOptions;
struct ReportView;
enum class Phase;
} // namespace lifecycle
namespace startup {
struct StartupState;
}
namespace watcher {
class DestinationLookup;
}

/**
 * The one window, and the only code that touches widgets: it shows what start-up, the status watcher
 * and the run's life compute. Sizes are kept in twips and mapped to pixels by the screen's dpi. A
 * dialog, so that Enter activates the convert button (the default button) and Esc reaches the cancel
 * button.
 */
class Form1 : public QDialog
{
    Q_OBJECT

public:
    /** The frame around the client area that the window's outer sizes count in, in twips. */
    static constexpr double frameWidthTwips = 120;  // two side borders of 60
    static constexpr double frameHeightTwips = 405; // caption bar and top border 345, bottom border 60
    /** The outer height of a list window at start-up, in twips. */
    static constexpr double listOuterHeightTwips = 3135;

    explicit Form1(Platform &platform, QWidget *parent = nullptr);
    ~Form1() override;

    /** Shows the job start-up decided on; called once, before the window is first shown. */
    void start(const startup::StartupState &state);

    const Controls &controls() const { return m_controls; }
    startup::JobKind jobKind() const;

    /** Outer size of the window (client area and the design frame), in twips. */
    double outerWidthTwips() const;
    double outerHeightTwips() const;
    void setOuterWidthTwips(double twips);
    void setOuterHeightTwips(double twips);
    /** The lowest the window may be: every option control stays wholly in view. */
    double minimumOuterHeightTwips() const;

    /** One tick of the status watcher. */
    void watchStatus();

signals:
    /** The window was closed for good; the program ends with status. */
    void unloaded(int status);
    /** Files were dropped on a window that has not started a run: the program opens them in its place. */
    void picturesDropped(const QStringList &pictures);

protected:
    void reject() override;
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    void createControls();
    void placeControls();
    void setTabOrder();
    void wireControls();
    void wireLifecycle();
    void lockDown();
    void keepSizeOnResize();
    /** The local files a drag carries, when the window takes them now; empty otherwise. */
    /** Whether files dropped on the window are taken now. */
    bool takesDrops() const;
    QStringList droppedPictures(const QMimeData *data) const;
    /** The options a run takes, and what it may change, are usable or not as one. */
    void setOptionsEnabled(bool enabled);
    /** The file list's entries, written by the window itself: no edit of the user's. */
    void showFileList(const QStringList &lines);
    lifecycle::ChosenOptions chosenOptions() const;
    void showPhase(lifecycle::Phase phase);
    void showProgress(const design::ProgressBar &bar);
    void showCaption(const QString &caption);
    /** Puts the run's latest caption and bar into the controls. */
    void paintRun();
    void showReport(const lifecycle::ReportView &report);
    /** Closes the window for good; the program then ends with status. */
    void unload(int status);

    Platform &m_platform;
    Controls m_controls;
    std::unique_ptr<watcher::DestinationLookup> m_lookup;
    double m_startWidthTwips = 0;
    bool m_commandLineEmpty = false;
    bool m_lockedDown = false;
    QStringList m_draggedPictures; ///< what the drag over the window carries, while it does
    // The run's latest caption and bar, shown at the paint pace.
    QString m_caption;
    std::optional<design::ProgressBar> m_bar;
    bool m_captionChanged = false;
    PaintPace *m_paintPace = nullptr;
    // Declared last, so it goes first: nothing it emits reaches controls that are being destroyed.
    std::unique_ptr<lifecycle::RunLifecycle> m_lifecycle;
};

} // namespace batchconv
