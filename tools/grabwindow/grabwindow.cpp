// grabwindow WINDOW OUTPUT.png: writes what the X window WINDOW (its id, decimal or 0x-hex) shows as a PNG,
// with no time stamp in it, so that an unchanged window gives an unchanged file. The screenshots of
// tools/make-screenshot and tools/drive-headless are taken with it.
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>

#include <cstdio>

int main(int argc, char **argv)
{
    // Only an X server has windows of other programs to grab.
    qputenv("QT_QPA_PLATFORM", "xcb");
    QGuiApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() != 3) {
        std::fputs("usage: grabwindow WINDOW OUTPUT.png\n", stderr);
        return 2;
    }
    bool ok = false;
    const WId window = arguments[1].toULongLong(&ok, 0);
    QScreen *screen = QGuiApplication::primaryScreen();
    if (!ok || !screen) {
        std::fprintf(stderr, "grabwindow: no window %s on a screen\n", qPrintable(arguments[1]));
        return 1;
    }
    const QImage shot = screen->grabWindow(window).toImage();
    if (shot.isNull() || !shot.save(arguments[2], "PNG")) {
        std::fprintf(stderr, "grabwindow: cannot write %s\n", qPrintable(arguments[2]));
        return 1;
    }
    return 0;
}
