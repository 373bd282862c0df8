#include "startedwindow.h"
#include "startup/startup.h"
#include "testsupport.h"
#include "window/autosizelabel.h"
#include "window/controlprops.h"
#include "window/form1.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>

using namespace batchconv;
using batchconv::test::StartedWindow;
using batchconv::test::writeFile;

namespace {

const QString warning = QStringLiteral("Warning, Destination file already exist ");
const QString emptyCommandLine = QStringLiteral("Command line empty !!!!!!!!!!");
const QString versionNote = QStringLiteral("Irfanview 3.91 or + required");
constexpr int pngIndex = 10;

/** Creates files, and folders for names ending in "/", under root. */
void createEntries(const QString &root, const QStringList &entries)
{
    for (const QString &entry : entries) {
        if (entry.endsWith(u'/'))
            QVERIFY(QDir().mkpath(root + entry));
        else
            writeFile(root + entry, "picture");
    }
}

/** Every entry under root with its size and modification time, to show that nothing was touched. */
QStringList snapshot(const QString &root)
{
    QStringList entries;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        entries << QString("%1 %2 %3")
                       .arg(info.filePath())
                       .arg(info.size())
                       .arg(info.lastModified().toMSecsSinceEpoch());
    }
    entries.sort();
    return entries;
}

/** Records what a run of ticks writes: caption and enabled-state changes, and the shown texts after each
 * tick. */
class TickRecorder : public QObject
{
public:
    explicit TickRecorder(Form1 &form) : m_form(form)
    {
        form.installEventFilter(this);
        for (QWidget *control : form.findChildren<QWidget *>())
            control->installEventFilter(this);
        connect(form.Timer1, &QTimer::timeout, this, [this] { shown << shownTexts(); });
    }

    QStringList shownTexts() const
    {
        return {m_form.windowTitle(), m_form.Text1->text(), m_form.Label3->text(), m_form.Command1->text()};
    }

    int changes = 0;
    QList<QStringList> shown;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::WindowTitleChange || event->type() == QEvent::EnabledChange)
            ++changes;
        return false;
    }

private:
    Form1 &m_form;
};

} // namespace

class StatusWatcherTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void destinationInCaption_data();
    void destinationInCaption();
    void destinationAppearsAndDisappears();
    void badBaseNameTouchesNothing_data();
    void badBaseNameTouchesNothing();
    void qualityControlsFollowFormat_data();
    void qualityControlsFollowFormat();
    void locksDownWithoutCommandLine();
    void argumentNamingNothing();
    void steadyTickWritesNothing_data();
    void steadyTickWritesNothing();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_pics; // the source folder, with its separator
    QString m_source;
};

void StatusWatcherTest::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_pics = QDir(m_dir->path()).canonicalPath() + "/My Pics/";
    m_source = m_pics + "holiday.jpg";
    writeFile(m_source, "picture");
}

void StatusWatcherTest::destinationInCaption_data()
{
    QTest::addColumn<QStringList>("entries"); // beside the source; a trailing "/" makes a folder
    QTest::addColumn<QString>("baseName");
    QTest::addColumn<int>("format");
    QTest::addColumn<QString>("warned"); // the name the caption warns of; empty: the caption names the source

    QTest::newRow("destination is the source") << QStringList{} << "holiday" << 0 << "holiday.jpg";
    QTest::newRow("another format, none there") << QStringList{} << "holiday" << pngIndex << "";
    QTest::newRow("another format, there")
        << QStringList{"holiday.png"} << "holiday" << pngIndex << "holiday.png";
    QTest::newRow("edited name, none there") << QStringList{} << "trip" << 0 << "";
    QTest::newRow("only a folder of that name") << QStringList{"holiday.png/"} << "holiday" << pngIndex << "";
    QTest::newRow("only a hidden file") << QStringList{".trip.png"} << ".trip" << pngIndex << "";
    QTest::newRow("only a different case") << QStringList{"HOLIDAY.png"} << "holiday" << pngIndex << "";
    QTest::newRow("star") << QStringList{"holiday-2.png"} << "hol*" << pngIndex << "hol*.png";
    QTest::newRow("question mark") << QStringList{"holidax.png"} << "holida?" << pngIndex << "holida?.png";
    QTest::newRow("star matching the source") << QStringList{} << "*" << 0 << "*.jpg";
    QTest::newRow("wildcard, only hidden files and folders")
        << QStringList{".hol.png", "hola.png/"} << "*ol*" << pngIndex << "";
    QTest::newRow("wildcard, nothing with the format")
        << QStringList{"holiday-2.gif"} << "hol*" << pngIndex << "";
}

void StatusWatcherTest::destinationInCaption()
{
    QFETCH(QStringList, entries);
    QFETCH(QString, baseName);
    QFETCH(int, format);
    QFETCH(QString, warned);

    createEntries(m_pics, entries);
    StartedWindow window({m_source});
    Form1 &form = *window.form;
    form.Combo1->setCurrentIndex(format);
    form.Text1->setText(baseName);

    QTRY_COMPARE(form.windowTitle(), warned.isEmpty() ? m_source : warning + warned);
    const QString found = tag(form.Combo2);
    QCOMPARE(found.isEmpty(), warned.isEmpty());
    if (!found.isEmpty())
        QVERIFY(QFileInfo(m_pics + found).isFile());
}

void StatusWatcherTest::destinationAppearsAndDisappears()
{
    StartedWindow window({m_source});
    Form1 &form = *window.form;
    form.Combo1->setCurrentIndex(pngIndex);
    QTRY_COMPARE(form.windowTitle(), m_source);

    writeFile(m_pics + "holiday.png", "picture");
    QTRY_COMPARE(form.windowTitle(), warning + "holiday.png");
    QCOMPARE(tag(form.Combo2), QStringLiteral("holiday.png"));

    form.Text1->setText("holiday2");
    QTRY_COMPARE(form.windowTitle(), m_source);
    QCOMPARE(tag(form.Combo2), QString());
    form.Text1->setText("holiday");
    QTRY_COMPARE(form.windowTitle(), warning + "holiday.png");

    QVERIFY(QFile::remove(m_pics + "holiday.png"));
    QTRY_COMPARE(form.windowTitle(), m_source);

    // The user picks the source's own format back: the source is its own destination.
    form.Combo1->setCurrentIndex(0);
    QTRY_COMPARE(form.windowTitle(), warning + "holiday.jpg");
}

void StatusWatcherTest::badBaseNameTouchesNothing_data()
{
    QTest::addColumn<QStringList>("entries"); // relative to the source folder
    QTest::addColumn<QString>("baseName");
    QTest::addColumn<QString>("warned");

    QTest::newRow("separator, there") << QStringList{"sub/holiday.png"} << "sub/holiday"
                                      << "sub/holiday.png";
    QTest::newRow("separator, not there") << QStringList{"sub/"} << "sub/none"
                                          << "";
    QTest::newRow("parent folder") << QStringList{"../outside.png"} << "../outside"
                                   << "../outside.png";
    QTest::newRow("folder itself") << QStringList{} << ".."
                                   << "";
    // A NUL would cut the path short on its way to the file system, naming "holiday" instead.
    QTest::newRow("NUL") << QStringList{"holiday"} << QString("holiday") + QChar(0) + "x"
                         << "";
    QTest::newRow("10,000 characters") << QStringList{} << QString(10000, u'a') << "";
    const QString longPattern = "a" + QString(9999, u'*');
    QTest::newRow("10,000 characters with a wildcard")
        << QStringList{"ab.png"} << longPattern << longPattern + ".png";
    QTest::newRow("empty") << QStringList{} << ""
                           << "";
}

void StatusWatcherTest::badBaseNameTouchesNothing()
{
    QFETCH(QStringList, entries);
    QFETCH(QString, baseName);
    QFETCH(QString, warned);

    createEntries(m_pics, entries);
    const QStringList before = snapshot(m_dir->path());
    StartedWindow window({m_source});
    Form1 &form = *window.form;
    form.Combo1->setCurrentIndex(pngIndex);
    form.Text1->setText(baseName);

    QTRY_COMPARE(form.windowTitle(), warned.isEmpty() ? m_source : warning + warned);
    QSignalSpy ticks(form.Timer1, &QTimer::timeout);
    QTRY_VERIFY(ticks.size() >= 2);
    QCOMPARE(snapshot(m_dir->path()), before);
}

void StatusWatcherTest::qualityControlsFollowFormat_data()
{
    QTest::addColumn<bool>("listMode");

    QTest::newRow("single file") << false;
    QTest::newRow("list") << true;
}

void StatusWatcherTest::qualityControlsFollowFormat()
{
    QFETCH(bool, listMode);

    const QString list = m_pics + "cmd1.tmp";
    writeFile(list, (m_source + "\r\n").toUtf8());
    StartedWindow window({listMode ? list : m_source});
    Form1 &form = *window.form;
    const QString caption = listMode ? QStringLiteral("Batch Conversion") : warning + "holiday.jpg";
    const auto qualityEnabled = [&form](bool enabled) {
        return form.Combo2->isEnabled() == enabled && form.HScroll1->isEnabled() == enabled &&
               form.Label2->isEnabled() == enabled;
    };

    QTRY_COMPARE(form.Label3->text(), versionNote);
    QVERIFY(qualityEnabled(true));

    for (int format : {pngIndex, 18, 1}) {
        form.Combo1->setCurrentIndex(format);
        QTRY_VERIFY(qualityEnabled(false));
        QCOMPARE(form.Label3->text(), QString());
    }
    form.Combo1->setCurrentIndex(-1);
    QSignalSpy ticks(form.Timer1, &QTimer::timeout);
    QVERIFY(ticks.wait());
    QVERIFY(qualityEnabled(false));

    form.Combo1->setCurrentIndex(0);
    QTRY_VERIFY(qualityEnabled(true));
    QCOMPARE(form.Label3->text(), versionNote);
    QCOMPARE(form.windowTitle(), caption);
}

void StatusWatcherTest::locksDownWithoutCommandLine()
{
    StartedWindow window({});
    Form1 &form = *window.form;
    QStringList disabledInOrder;
    const QList<QWidget *> lockedDown{form.sobreescribir, form.Text1,  form.Text2,
                                      form.Text3,         form.Text4,  form.HScroll1,
                                      form.Combo1,        form.Combo2, form.DeleteCheck};
    const char *names[] = {"sobreescribir", "Text1",  "Text2",  "Text3",      "Text4",
                           "HScroll1",      "Combo1", "Combo2", "DeleteCheck"};
    for (int i = 0; i < lockedDown.size(); ++i)
        lockedDown[i]->setObjectName(names[i]);
    struct EnabledOrder : QObject
    {
        QStringList *order;
        bool eventFilter(QObject *watched, QEvent *event) override
        {
            if (event->type() == QEvent::EnabledChange && !static_cast<QWidget *>(watched)->isEnabled())
                *order << watched->objectName();
            return false;
        }
    } recorder;
    recorder.order = &disabledInOrder;
    for (QWidget *control : lockedDown)
        control->installEventFilter(&recorder);

    QTRY_COMPARE(form.windowTitle(), emptyCommandLine);
    QCOMPARE(form.Text1->text(), emptyCommandLine);
    QVERIFY(!form.Timer1->isActive());
    QCOMPARE(form.Command1->text(), QStringLiteral("[E&xit]"));
    QCOMPARE(form.jobKind(), jobkind::none);
    for (QWidget *control : lockedDown)
        QVERIFY2(!control->isEnabled(), qPrintable(control->objectName()));
    // Start-up disabled Text1, Text3 and Combo1 already; the rest go in the lock-down's order.
    QCOMPARE(disabledInOrder,
             (QStringList{"sobreescribir", "Text2", "Text4", "HScroll1", "Combo2", "DeleteCheck"}));
    QVERIFY(form.Command1->isEnabled() && form.Command2->isEnabled());
}

void StatusWatcherTest::argumentNamingNothing()
{
    StartedWindow window({m_pics + "none.jpg"});
    Form1 &form = *window.form;
    const QString caption = form.windowTitle();
    const QString message = form.Text1->text();

    QSignalSpy ticks(form.Timer1, &QTimer::timeout);
    QTRY_VERIFY(ticks.size() >= 2);
    QCOMPARE(form.windowTitle(), caption);
    QCOMPARE(form.Text1->text(), message);
    QCOMPARE(tag(form.Combo2), QString());
    QVERIFY(form.Timer1->isActive());
    QCOMPARE(form.Command1->text(), QStringLiteral("[Convert]"));
    QCOMPARE(form.jobKind(), jobkind::none);
    QCOMPARE(form.Label3->text(), versionNote);
    QVERIFY(form.Combo2->isEnabled() && form.HScroll1->isEnabled());
}

void StatusWatcherTest::steadyTickWritesNothing_data()
{
    QTest::addColumn<QString>("argument"); // relative to the source folder
    QTest::addColumn<QString>("baseName"); // typed into Text1 in single-file mode
    QTest::addColumn<int>("format");

    QTest::newRow("warning") << "holiday.jpg"
                             << "holiday" << 0;
    QTest::newRow("source") << "holiday.jpg"
                            << "holiday" << pngIndex;
    QTest::newRow("wildcard warning") << "holiday.jpg"
                                      << "h*" << 0;
    QTest::newRow("list") << "cmd1.tmp"
                          << "" << 0;
    QTest::newRow("list, other format") << "cmd1.tmp"
                                        << "" << pngIndex;
    QTest::newRow("naming nothing") << "none.jpg"
                                    << "" << 0;
}

void StatusWatcherTest::steadyTickWritesNothing()
{
    QFETCH(QString, argument);
    QFETCH(QString, baseName);
    QFETCH(int, format);

    writeFile(m_pics + "cmd1.tmp", (m_source + "\r\n").toUtf8());
    StartedWindow window({m_pics + argument});
    Form1 &form = *window.form;
    form.Combo1->setCurrentIndex(format);
    if (form.jobKind() == jobkind::singleFile)
        form.Text1->setText(baseName);
    // Let the state settle, then watch.
    QSignalSpy ticks(form.Timer1, &QTimer::timeout);
    QTRY_VERIFY(ticks.size() >= 2);

    TickRecorder recorder(form);
    const QStringList settled = recorder.shownTexts();
    QTRY_VERIFY(recorder.shown.size() >= 3);
    QCOMPARE(recorder.changes, 0);
    for (const QStringList &texts : recorder.shown)
        QCOMPARE(texts, settled);
}

QTEST_MAIN(StatusWatcherTest)
#include "tst_statuswatcher.moc"
