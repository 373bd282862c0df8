#include "startedwindow.h"
#include "startup/startup.h"
#include "testsupport.h"
#include "window/autosizelabel.h"
#include "window/controlprops.h"
#include "window/form1.h"
#include "window/joblisttext.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>
#include <sys/stat.h>

using namespace batchconv;
using batchconv::test::StartedWindow;
using batchconv::test::writeFile;

namespace {

const QString needFile = QStringLiteral("Please Read the Readme.txt file, Need a file");

} // namespace

class StartupTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void unusableArgument_data();
    void unusableArgument();
    void listMode_data();
    void listMode();
    void singleFileMode_data();
    void singleFileMode();
    void presetsQualityFromSettings_data();
    void presetsQualityFromSettings();
    void takesIconBesideProgram();
    void designStateAfterStartup();

private:
    QString m_root;
    QString m_program; // the program folder, with I_view32.ini when a test writes one
    QString m_pics;
};

void StartupTest::initTestCase()
{
    static QTemporaryDir dir;
    QVERIFY(dir.isValid());
    m_root = QDir(dir.path()).canonicalPath();
    m_program = m_root + "/program";
    m_pics = m_root + "/My Pics/";
    QVERIFY(QDir().mkpath(m_program));
    for (int i = 1; i <= 7; ++i)
        writeFile(m_pics + QString("pic %1.jpg").arg(i), "picture");
    writeFile(m_pics + "trip.day1.png", "picture");
    QVERIFY(QDir().mkpath(m_pics + "cmd9.tmp"));
    QVERIFY(QDir().mkpath(m_pics + "folder.d"));
    QCOMPARE(::mkfifo(QFile::encodeName(m_pics + "pipe.jpg").constData(), 0600), 0);
}

void StartupTest::unusableArgument_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("otherCopy");
    QTest::addColumn<QString>("caption");

    QTest::newRow("no argument") << QStringList{} << false << "Form1";
    QTest::newRow("missing file") << QStringList{m_pics + "none.jpg"} << false << "Form1";
    QTest::newRow("quoted path") << QStringList{'"' + m_pics + "pic 1.jpg\""} << false << "Form1";
    QTest::newRow("wildcards") << QStringList{m_pics + "*.jpg"} << false << "Form1";
    QTest::newRow("another copy runs") << QStringList{m_pics + "none.jpg"} << true << "[] Form1";
}

void StartupTest::unusableArgument()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, otherCopy);
    QFETCH(QString, caption);

    StartedWindow window(arguments, StartedWindow::TimerStopped, m_program, otherCopy);
    Form1 &form = *window.form;
    QCOMPARE(form.jobKind(), jobkind::none);
    QCOMPARE(form.outerHeightTwips(), 1185.0);
    QCOMPARE(form.windowTitle(), caption);
    QCOMPARE(form.Text1->text(), needFile);
    QVERIFY(!form.Text1->isEnabled());
    QVERIFY(!form.Text3->isEnabled());
    QVERIFY(form.Text3->toPlainText().isEmpty());
    QVERIFY(!form.Combo1->isEnabled());
    QCOMPARE(form.Combo1->currentText(), QStringLiteral("jpg"));
    QVERIFY(form.Label3->text().isEmpty());
    QCOMPARE(form.Command1->text(), QStringLiteral("[Convert]"));
    QVERIFY(form.Text4->isHidden());
    QCOMPARE(widthTwips(form.Text4), 0.0);
    QCOMPARE(form.state.FileCount, 0);
    QCOMPARE(form.state.BarStep, 0);
    QCOMPARE(form.state.BarWidth, 7635.0f);
    for (const QString &part : form.state.PathParts)
        QVERIFY(part.isEmpty());
    QCOMPARE(form.state.LongPath.size(), FormState::longPathLength);
    QVERIFY(form.state.longPathText().isEmpty());
}

void StartupTest::listMode_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QString>("listName");
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<int>("fileCount");
    QTest::addColumn<int>("barStep");

    QStringList three{m_pics + "pic 1.jpg", m_pics + "pic 2.jpg", m_pics + "trip.day1.png"};
    QStringList seven;
    for (int i = 1; i <= 7; ++i)
        seven << m_pics + QString("pic %1.jpg").arg(i);
    QTest::newRow("three files") << three << "cmd1.tmp" << three << 3 << 2545;
    QTest::newRow("seven files, upper-case list name") << seven << "CMD1A2B.TMP" << seven << 7 << 1090;
    QTest::newRow("nothing usable") << QStringList{"", m_pics + "none.jpg", m_pics + "folder.d"} << "cmd.tmp"
                                    << QStringList{} << 1 << 7635;
    QTest::newRow("mixed") << QStringList{m_pics + "none.jpg", three[0], "", m_pics} << "cmd2.tmp"
                           << QStringList{three[0]} << 1 << 7635;
}

void StartupTest::listMode()
{
    QFETCH(QStringList, lines);
    QFETCH(QString, listName);
    QFETCH(QStringList, entries);
    QFETCH(int, fileCount);
    QFETCH(int, barStep);

    const QString listPath = m_root + "/lists/" + listName;
    writeFile(listPath, lines.join("\r\n").toUtf8() + "\r\n");
    StartedWindow window({listPath}, StartedWindow::TimerStopped, m_program);
    Form1 &form = *window.form;

    QCOMPARE(form.jobKind(), jobkind::list);
    QCOMPARE(form.outerHeightTwips(), 3135.0);
    QCOMPARE(form.windowTitle(), QStringLiteral("Batch Conversion"));
    QCOMPARE(form.Text1->text(), QStringLiteral("Batch Conversion"));
    QVERIFY(!form.Text1->isEnabled());
    QVERIFY(form.Text3->isEnabled());
    QCOMPARE(jobListText(form.Text3), entries.isEmpty() ? QString() : entries.join("\r\n") + "\r\n");
    QVERIFY(form.Combo1->isEnabled());
    QCOMPARE(form.Label3->text(), QStringLiteral("Irfanview 3.91 or + required"));
    QCOMPARE(form.Command1->text(), QStringLiteral("[Convert]"));
    QVERIFY(form.Text4->isHidden());
    QCOMPARE(form.state.FileCount, fileCount);
    QCOMPARE(int(form.state.BarStep), barStep);
    QCOMPARE(form.state.PathParts[2], QString());
}

void StartupTest::singleFileMode_data()
{
    QTest::addColumn<QString>("argument");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("baseName");

    QTest::newRow("picture") << m_pics + "pic 1.jpg" << m_pics << "pic 1.jpg"
                             << "pic 1";
    QTest::newRow("several dots") << m_pics + "trip.day1.png" << m_pics << "trip.day1.png"
                                  << "trip.day1";
    QTest::newRow("unclean path") << m_pics + "folder.d/../pic 2.jpg" << m_pics << "pic 2.jpg"
                                  << "pic 2";
    QTest::newRow("folder") << m_pics + "folder.d" << m_pics << "folder.d"
                            << "folder";
    QTest::newRow("folder with trailing separator") << m_pics + "folder.d/" << m_pics + "folder.d/"
                                                    << ""
                                                    << "";
    QTest::newRow("list name that is a folder") << m_pics + "cmd9.tmp" << m_pics << "cmd9.tmp"
                                                << "cmd9";
    QTest::newRow("fifo") << m_pics + "pipe.jpg" << m_pics << "pipe.jpg"
                          << "pipe";
    QTest::newRow("device") << "/dev/null"
                            << "/dev/"
                            << "null"
                            << "null";
    QTest::newRow("relative") << "pic 3.jpg" << m_pics << "pic 3.jpg"
                              << "pic 3";
}

void StartupTest::singleFileMode()
{
    QFETCH(QString, argument);
    QFETCH(QString, folder);
    QFETCH(QString, fileName);
    QFETCH(QString, baseName);

    const QString previous = QDir::currentPath();
    QDir::setCurrent(m_pics);
    StartedWindow window({argument}, StartedWindow::TimerStopped, m_program);
    QDir::setCurrent(previous);
    Form1 &form = *window.form;

    QCOMPARE(form.jobKind(), jobkind::singleFile);
    QCOMPARE(form.outerHeightTwips(), 1185.0);
    QCOMPARE(form.state.PathParts[3], folder);
    QCOMPARE(form.state.PathParts[2], fileName);
    QCOMPARE(form.state.PathParts[0], baseName);
    QCOMPARE(form.windowTitle(), folder);
    QCOMPARE(form.Text1->text(), baseName);
    QVERIFY(form.Text1->isEnabled());
    QVERIFY(form.Text3->isEnabled());
    QVERIFY(form.Text3->toPlainText().isEmpty());
    QVERIFY(form.Label3->text().isEmpty());
    QCOMPARE(form.state.FileCount, 0);
    QCOMPARE(form.state.BarStep, 0);
    QCOMPARE(form.state.LongPath.size(), FormState::longPathLength);
    QCOMPARE(form.state.longPathText(), folder + fileName);
}

void StartupTest::presetsQualityFromSettings_data()
{
    QTest::addColumn<QByteArray>("settings"); // null: no settings file
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("comboText");

    QTest::newRow("saved 75") << QByteArray("[JPEG]\r\nSave Quality=75\r\n") << 74 << " 75";
    QTest::newRow("saved 0") << QByteArray("Save Quality=0\r\n") << 99 << " 100";
    QTest::newRow("saved 5,5") << QByteArray("Save Quality=5,5\r\n") << 4 << " 5";
    QTest::newRow("no number") << QByteArray("Save Quality=75x\r\n") << -1 << "Combo2";
    QTest::newRow("binary") << QByteArray("\x89PNG\r\n\x1A\n\x00\xFF", 10) << -1 << "Combo2";
    QTest::newRow("no settings file") << QByteArray() << -1 << "Combo2";
}

void StartupTest::presetsQualityFromSettings()
{
    QFETCH(QByteArray, settings);
    QFETCH(int, index);
    QFETCH(QString, comboText);

    QTemporaryDir program;
    if (!settings.isNull())
        writeFile(program.filePath("I_view32.ini"), settings);
    StartedWindow window({m_pics + "pic 1.jpg"}, StartedWindow::TimerStopped, program.path());
    Form1 &form = *window.form;
    QCOMPARE(form.state.SettingsPath, program.path() + "/I_view32.ini");
    QCOMPARE(form.Combo2->count(), 100);
    QCOMPARE(form.Combo2->itemText(0), QStringLiteral(" 1"));
    QCOMPARE(form.Combo2->currentIndex(), index);
    QCOMPARE(form.Combo2->currentText(), comboText);
    QCOMPARE(form.HScroll1->value(), qMax(index, 0));
}

void StartupTest::takesIconBesideProgram()
{
    QTemporaryDir program;
    const StartedWindow plain({}, StartedWindow::TimerStopped, program.path());
    const qint64 designIcon = plain.form->windowIcon().pixmap(16).toImage().pixel(8, 8);

    writeFile(program.filePath("batchconv.ico"), "not an icon at all");
    const StartedWindow broken({}, StartedWindow::TimerStopped, program.path());
    QCOMPARE(broken.form->windowIcon().pixmap(16).toImage().pixel(8, 8), designIcon);

    QImage red(16, 16, QImage::Format_RGB32);
    red.fill(Qt::red);
    QVERIFY(red.save(program.filePath("batchconv.ico"), "ICO"));
    const StartedWindow withIcon({}, StartedWindow::TimerStopped, program.path());
    QCOMPARE(QColor(withIcon.form->windowIcon().pixmap(16).toImage().pixel(8, 8)), QColor(Qt::red));
}

void StartupTest::designStateAfterStartup()
{
    StartedWindow window({m_pics + "pic 1.jpg"}, StartedWindow::TimerStopped, m_program);
    Form1 &form = *window.form;

    struct Placement
    {
        QWidget *control;
        QRectF twips;
    };
    const Placement placements[] = {
        {form.HScroll1, {5085, 315, 2280, 195}},
        {form.DeleteCheck, {2100, 330, 1140, 240}},
        {form.sobreescribir, {2100, 555, 1140, 240}},
        {form.Combo2, {6390, 495, 990, 315}},
        {form.Combo1, {7680, -15, 1020, 315}},
        {form.Command2, {5940, -795, 1215, 495}},
        {form.Command1, {7440, 360, 1260, 375}},
        {form.Text2, {330, 315, 1050, 330}},
        {form.Text1, {0, -15, 7680, 315}},
        {form.Frame1, {3240, 300, 1830, 495}},
        {form.Option1[1], {870, 225, 630, 240}},
        {form.Option1[0], {105, 225, 630, 240}},
    };
    for (const Placement &p : placements)
        QCOMPARE(twipsGeometry(p.control), p.twips);
    QCOMPARE(form.Text3->x(), 0);
    QCOMPARE(form.outerWidthTwips(), 8835.0);
    QCOMPARE(form.state.StartWidth, 8835.0f);

    // Front to back: the progress bar lies over the status line, Command2 above the client area.
    const QObjectList stack = form.children();
    QVERIFY(stack.indexOf(form.Text4) > stack.indexOf(form.Text1));
    QVERIFY(stack.indexOf(form.HScroll1) > stack.indexOf(form.Text4));
    QVERIFY(stack.indexOf(form.Label1) < stack.indexOf(form.Frame1));
    QCOMPARE(backColor(form.Text4), 0xFFC0C0u);
    QVERIFY(form.Command2->geometry().bottom() < 0);

    QVERIFY(!form.Frame1->isEnabled());
    QVERIFY(!form.Option1[0]->isEnabled() && !form.Option1[1]->isEnabled());
    QVERIFY(form.Option1[0]->isChecked() && !form.Option1[1]->isChecked());
    QVERIFY(!form.DeleteCheck->isChecked() && !form.sobreescribir->isChecked());
    QVERIFY(form.Command1->isDefault());
    QVERIFY(form.Text2->isHidden());
    QCOMPARE(form.Timer1->interval(), 100);
    QVERIFY(!form.Combo1->isEditable());
    QCOMPARE(form.Combo1->count(), 19);
    QCOMPARE(form.Combo1->itemText(4), QStringLiteral("jp2"));
    QCOMPARE(form.Combo1->itemText(18), QStringLiteral("raw"));
    QVERIFY(form.Combo2->isEditable());
    QCOMPARE(form.HScroll1->minimum(), 0);
    QCOMPARE(form.HScroll1->maximum(), 99);
    QCOMPARE(form.HScroll1->pageStep(), 1);
    QCOMPARE(form.Label1->text(), QStringLiteral("About: click here"));
    QCOMPARE(form.Label2->text(), QStringLiteral("Jpg Compression"));
    for (QObject *control :
         std::initializer_list<QObject *>{form.Timer1, form.Combo2, form.Linea[0], form.Label3})
        QVERIFY(control->property("Tag").isValid());

    // Tab order, as the user walks it: hidden Text2 and the disabled options are passed over.
    const QList<QWidget *> controls = form.findChildren<QWidget *>(Qt::FindDirectChildrenOnly) +
                                      QList<QWidget *>{form.Option1[0], form.Option1[1]};
    QList<QWidget *> walked;
    QWidget *w = form.Combo1;
    do {
        if (controls.contains(w) && w->isVisibleTo(&form) && w->isEnabled() &&
            (w->focusPolicy() & Qt::TabFocus))
            walked << w;
        w = w->nextInFocusChain();
    } while (w != form.Combo1 && walked.size() < 50);
    const QList<QWidget *> expected{form.Combo1,      form.Combo2,        form.HScroll1,
                                    form.DeleteCheck, form.sobreescribir, form.Text1,
                                    form.Command1,    form.Command2,      form.Text3};
    for (int i = 0; i < expected.size(); ++i)
        QCOMPARE(walked.value(i), expected[i]);
}

QTEST_MAIN(StartupTest)
#include "tst_startup.moc"
