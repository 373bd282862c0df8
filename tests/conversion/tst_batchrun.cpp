/*
 * Drives the conversion run through the window: tests write small source files, open a form on
 * them, click Command1 and compare the logged calls, the files left and the unload status. A
 * source's content is the script the test converter obeys, which decides how that entry goes. Runs
 * that wait for the converter are over when click() returns, yet handle events meanwhile, so
 * timers set before the click act in mid-run. A run without failures unloads the form with status
 * 0; a failure keeps it open with a report.
 */
#include "conversion/batchrun.h"
#include "convertertestbed.h"
#include "startup/startup.h"
#include "window/controlprops.h"
#include "window/form1.h"
#include "window/joblisttext.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace batchconv;
using test::ConverterSetup;

namespace {

QByteArray contentOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Each emission adds its status, so comparing with {0} proves that the form unloaded exactly once
// and with status 0. An empty spy means the window is still open.
QList<QVariant> unloadStatuses(const QSignalSpy &spy)
{
    QList<QVariant> statuses;
    for (const QList<QVariant> &signal : spy)
        statuses << signal.value(0);
    return statuses;
}

} // namespace

// Qt Test calls initTestCase once, then init and cleanup around each test row, so no row sees the
// pictures or log of another. A slot ending in _data fills the rows for the test of the same name.
class BatchRunTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void listRunReadsOptionsPerEntry();
    void progress_data();
    void progress();
    void existingDestination_data();
    void existingDestination();
    void twoSourcesToOneDestination();
    void failedEntryDoesNotClaimItsDestination();
    void deletion_data();
    void deletion();
    void failedEntryKeepsItsSource_data();
    void failedEntryKeepsItsSource();
    void destinationIsTheSource();
    void badEntriesFailVisibly();
    void secondClickIsIgnored();
    void closingFinishesTheCurrentEntry();
    void noJobCloses();
    void singleFileStartsBesideTheSource();
    void singleFileWithExistingDestination();
    void singleFileWithoutConverter();
    void singleFileDeleteAfter_data();
    void singleFileDeleteAfter();

private:
    QString picture(const QString &name, const QByteArray &script = "picture");
    Form1 &openList(const QStringList &sources);
    Form1 &open(const QString &argument);
    void setDeleteAfter(bool toTrash);
    QString trashed(const QString &name) const;
    QList<QStringList> calls() const { return test::loggedCalls(m_log); }

    // Lives for the whole test case and holds the trash, unlike m_dir, which init replaces for
    // each row.
    QTemporaryDir m_home;
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_pictures;
    QString m_programFolder;
    QString m_log;
    std::unique_ptr<test::ConverterPlatform> m_platform;
    std::unique_ptr<Form1> m_form;
};

void BatchRunTest::initTestCase()
{
    // A trash of our own, on the same file system as the pictures.
    QVERIFY(m_home.isValid());
    // Set before anything is trashed: the desktop trash is looked up under XDG_DATA_HOME, so the
    // user's own trash stays out of the tests.
    qputenv("HOME", QFile::encodeName(m_home.path()));
    qputenv("XDG_DATA_HOME", QFile::encodeName(m_home.filePath("data")));
    QVERIFY(QDir().mkpath(m_home.filePath("data")));
}

void BatchRunTest::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_pictures = m_dir->filePath("pictures");
    m_programFolder = m_dir->filePath("program");
    QVERIFY(QDir().mkpath(m_pictures));
    QVERIFY(QDir().mkpath(m_programFolder));
    test::installFakeConverter(m_programFolder);
    m_log = m_dir->filePath("calls.log");
    qputenv("FAKECONV_LOG", QFile::encodeName(m_log));
    // The trash may be a folder or, after the failing trash row of deletion(), a plain file.
    // removeRecursively clears only the first and QFile::remove only the second, so both calls are
    // needed.
    QDir(m_home.filePath("data/Trash")).removeRecursively();
    QFile::remove(m_home.filePath("data/Trash"));
}

void BatchRunTest::cleanup()
{
    // The form goes before the platform it was built on. This also runs after a failed check,
    // which leaves the test function early.
    m_form.reset();
    m_platform.reset();
    qunsetenv("FAKECONV_LOG");
}

// The default content "picture" is no word the test converter knows, so it converts normally;
// "sleep=300" or "exit=2" steer it. FAKECONV_SCRIPT must stay unset, as it would win over the
// content.
QString BatchRunTest::picture(const QString &name, const QByteArray &script)
{
    const QString path = m_pictures + u'/' + name;
    test::writeFile(path, script);
    return path;
}

// Writes one path per line and opens the form on that list. No sources give a file of 0 bytes;
// joining alone would leave a line break, and so a blank line.
Form1 &BatchRunTest::openList(const QStringList &sources)
{
    const QString listPath = m_dir->filePath("cmd0001.tmp");
    test::writeFile(listPath,
                    sources.isEmpty() ? QByteArray() : QFile::encodeName(sources.join('\n') + '\n'));
    return open(listPath);
}

Form1 &BatchRunTest::open(const QString &argument)
{
    m_form.reset();
    m_platform = std::make_unique<test::ConverterPlatform>(QStringList{argument}, m_programFolder);
    m_form = std::make_unique<Form1>(*m_platform);
    runStartup(*m_form);
    return *m_form;
}

void BatchRunTest::setDeleteAfter(bool toTrash)
{
    m_form->DeleteCheck->setChecked(true);
    m_form->Option1[toTrash ? 0 : 1]->setChecked(true);
}

QString BatchRunTest::trashed(const QString &name) const
{
    return m_home.filePath("data/Trash/files/" + name);
}

void BatchRunTest::listRunReadsOptionsPerEntry()
{
    const QString beach = picture("beach.bmp", "sleep=300");
    const QString spaced = picture("my photos/a.b.tif");
    const QString plain = picture("scan");
    Form1 &form = openList({beach, spaced, plain});
    QCOMPARE(form.jobKind(), jobkind::list);
    form.Combo2->setCurrentIndex(84);
    QSignalSpy unloaded(&form, &Form1::unloaded);

    // Changed while the first entry converts: the later entries follow.
    QTimer::singleShot(100, &form, [&form] { form.Combo1->setCurrentIndex(10); });
    form.Command1->click();

    const QString cwd = QDir::currentPath();
    QCOMPARE(calls(), (QList<QStringList>{
                          {cwd, beach, "/jpgq=85", "/convert=" + m_pictures + "/beach.jpg"},
                          {cwd, spaced, "/convert=" + m_pictures + "/my photos/a.b.png"},
                          {cwd, plain, "/convert=" + m_pictures + "/scan.png"},
                      }));
    QCOMPARE(form.state.ConverterPath, m_programFolder + "/i_view32.exe");
    QCOMPARE(form.state.RunCommand,
             m_programFolder + "/i_view32.exe " + plain + " /convert=" + plain + ".png");
    QVERIFY(QFile::exists(m_pictures + "/my photos/a.b.png"));
    QVERIFY(QFile::exists(beach) && QFile::exists(spaced) && QFile::exists(plain));
    QCOMPARE(unloadStatuses(unloaded), QList<QVariant>{0});
    QCOMPARE(m_platform->beeps, 0);
    QCOMPARE(form.Text1->text(), "Batch Conversion In progress.. ");
}

// The expected width is 7635 divided by the entries, cut to a whole number, times entries plus
// one: 7635 / 12 = 636.25 gives 636, and 13 * 636 = 8268. The colour is 0xFFC0C5 with no entries
// and 5 higher per entry, so 3 entries end at 0xFFC0D4. Eleven steps reach 0xFFC0FC, the twelfth
// carries over to 0xFFC101, and 13 entries end at 0xFFC0FC again.
void BatchRunTest::progress_data()
{
    QTest::addColumn<int>("entries");
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<double>("finalWidth");
    QTest::addColumn<uint>("finalColor");

    QTest::newRow("three entries") << 3 << QStringList{" 33%", " 66%", " 100%", "100%"} << 10180.0
                                   << 0xFFC0D4u;
    QTest::newRow("twelve entries: 0xFFC0FC, then one step")
        << 12 << QStringList{} << 13.0 * 636 << 0xFFC101u;
    QTest::newRow("thirteen entries: capped") << 13 << QStringList{} << 14.0 * 587 << 0xFFC0FCu;
    QTest::newRow("empty list") << 0 << QStringList{" 100%"} << 7635.0 << 0xFFC0C5u;
}

void BatchRunTest::progress()
{
    QFETCH(int, entries);
    QFETCH(QStringList, texts);
    QFETCH(double, finalWidth);
    QFETCH(uint, finalColor);

    QStringList sources;
    for (int i = 0; i < entries; ++i)
        sources << picture(QString("p%1.bmp").arg(i));
    Form1 &form = openList(sources);
    QCOMPARE(form.state.BarWidth, 7635.f);
    // Attached before the click to catch each text on the way. textChanged fires only when the
    // text differs; the last "100%" lacks the blank of " 100%", so three entries give four texts.
    QSignalSpy shown(form.Text4, &QLineEdit::textChanged);
    QSignalSpy unloaded(&form, &Form1::unloaded);
    form.Command1->click();

    QVERIFY(form.Text4->isVisibleTo(&form));
    if (!texts.isEmpty()) {
        QStringList shownTexts;
        for (const QList<QVariant> &signal : shown)
            shownTexts << signal.value(0).toString();
        QCOMPARE(shownTexts, texts);
    }
    QCOMPARE(form.Text4->text(), entries == 0 ? " 100%" : "100%");
    QCOMPARE(widthTwips(form.Text4), finalWidth);
    QCOMPARE(backColor(form.Text4), finalColor);
    QCOMPARE(calls().size(), entries);
    QCOMPARE(unloadStatuses(unloaded), QList<QVariant>{0});
}

void BatchRunTest::existingDestination_data()
{
    QTest::addColumn<bool>("overwrite");
    QTest::newRow("protected") << false;
    QTest::newRow("overwrite allowed") << true;
}

void BatchRunTest::existingDestination()
{
    QFETCH(bool, overwrite);
    const QString a = picture("a.bmp");
    const QString b = picture("b.bmp");
    const QString oldResult = picture("a.jpg", "old");
    Form1 &form = openList({a, b});
    form.sobreescribir->setChecked(overwrite);
    setDeleteAfter(false);
    QSignalSpy unloaded(&form, &Form1::unloaded);
    form.Command1->click();

    QCOMPARE(m_platform->beeps, overwrite ? 0 : 1);
    QCOMPARE(calls().size(), overwrite ? 2 : 1);
    QCOMPARE(contentOf(oldResult) == "old", !overwrite);
    QCOMPARE(QFile::exists(a), !overwrite); // a skipped entry is not deleted
    QVERIFY(!QFile::exists(b));
    QCOMPARE(unloadStatuses(unloaded), QList<QVariant>{0});
}

void BatchRunTest::twoSourcesToOneDestination()
{
    const QString png = picture("a.png");
    const QString bmp = picture("a.bmp");
    Form1 &form = openList({png, bmp});
    form.sobreescribir->setChecked(true);
    setDeleteAfter(false);
    form.Command1->click();

    QCOMPARE(calls().size(), 1);
    QCOMPARE(m_platform->beeps, 1);
    QVERIFY(!QFile::exists(png));
    QVERIFY(QFile::exists(bmp));
    QCOMPARE(contentOf(m_pictures + "/a.jpg"), "converted from " + QFile::encodeName(png) + '\n');
}

// Counterpart of the test above: a failed entry does not reserve its destination. No beep means no
// skip, and the content, which names its source, proves that a.jpg came from the second entry.
void BatchRunTest::failedEntryDoesNotClaimItsDestination()
{
    // The first source fails and writes nothing: the second may still convert to the same name.
    const QString png = picture("a.png", "exit=2");
    const QString bmp = picture("a.bmp");
    Form1 &form = openList({png, bmp});
    form.sobreescribir->setChecked(true);
    form.Command1->click();

    QCOMPARE(calls().size(), 2);
    QCOMPARE(m_platform->beeps, 0);
    QCOMPARE(contentOf(m_pictures + "/a.jpg"), "converted from " + QFile::encodeName(bmp) + '\n');
    QCOMPARE(form.Text1->text(), QStringLiteral("Converted 1, skipped 0, failed 1"));
}

void BatchRunTest::deletion_data()
{
    QTest::addColumn<bool>("toTrash");
    QTest::addColumn<bool>("trashFails");
    QTest::newRow("to the trash") << true << false;
    QTest::newRow("for good") << false << false;
    QTest::newRow("the trash fails: no deletion for good instead") << true << true;
}

// The source ends in the trash with its content intact, gone for good, or still in place when the
// trash fails. That last case keeps the window open with a report, although the picture was
// converted.
void BatchRunTest::deletion()
{
    QFETCH(bool, toTrash);
    QFETCH(bool, trashFails);
    const QString source = picture("holiday.bmp");
    Form1 &form = openList({source});
    setDeleteAfter(toTrash);
    // A plain file in place of the trash folder makes the move fail. It must be written before the
    // click; the next init removes it.
    if (trashFails)
        test::writeFile(m_home.filePath("data/Trash"), "a file where the trash folder belongs");
    QSignalSpy unloaded(&form, &Form1::unloaded);
    form.Command1->click();

    QVERIFY(QFile::exists(m_pictures + "/holiday.jpg"));
    QCOMPARE(QFile::exists(source), trashFails);
    QCOMPARE(QFile::exists(trashed("holiday.bmp")), toTrash && !trashFails);
    if (toTrash && !trashFails)
        QCOMPARE(contentOf(trashed("holiday.bmp")), "picture");
    if (trashFails) {
        QVERIFY(unloaded.isEmpty());
        QCOMPARE(jobListText(form.Text3),
                 source + ": converted, but the source could not be moved to the trash\r\n");
    } else {
        QCOMPARE(unloadStatuses(unloaded), QList<QVariant>{0});
    }
}

// In the first two rows no converter can start, so both entries fail; in the others only the first
// does, through its script. The converter's error line holds name, source and reason; the expected
// text leaves the source out, as the report line already begins with it.
void BatchRunTest::failedEntryKeepsItsSource_data()
{
    QTest::addColumn<ConverterSetup>("setup");
    QTest::addColumn<QByteArray>("script");
    QTest::addColumn<QString>("summary");
    QTest::addColumn<QString>("reason");

    const QString oneFailed = "Converted 1, skipped 0, failed 1";
    QTest::newRow("converter missing")
        << ConverterSetup::Missing << QByteArray("picture") << "Converted 0, skipped 0, failed 2"
        << "the converter could not be started";
    QTest::newRow("converter not executable")
        << ConverterSetup::NotExecutable << QByteArray("picture") << "Converted 0, skipped 0, failed 2"
        << "the converter could not be started";
    QTest::newRow("exit status") << ConverterSetup::Present << QByteArray("stderr=truncated exit=2")
                                 << oneFailed
                                 << "the converter failed with status 2: fakeconverter: truncated";
    QTest::newRow("crash") << ConverterSetup::Present << QByteArray("crash") << oneFailed
                           << "the converter crashed";
    QTest::newRow("no destination") << ConverterSetup::Present << QByteArray("nothing") << oneFailed
                                    << "the converter wrote no destination file";
    QTest::newRow("empty destination") << ConverterSetup::Present << QByteArray("empty") << oneFailed
                                       << "the converter left an empty destination file";
}

void BatchRunTest::failedEntryKeepsItsSource()
{
    QFETCH(ConverterSetup, setup);
    QFETCH(QByteArray, script);
    QFETCH(QString, summary);
    QFETCH(QString, reason);

    test::installFakeConverter(m_programFolder, setup);
    const QString failing = picture("failing.bmp", script);
    const QString good = picture("good.bmp");
    Form1 &form = openList({failing, good});
    setDeleteAfter(true);
    QSignalSpy unloaded(&form, &Form1::unloaded);
    form.Command1->click();

    QVERIFY(QFile::exists(failing));
    QVERIFY(!QFile::exists(trashed("failing.bmp")));
    QCOMPARE(QFile::exists(good), setup != ConverterSetup::Present);
    QVERIFY(unloaded.isEmpty());
    QCOMPARE(form.Text1->text(), summary);
    QVERIFY(!form.Text4->isVisibleTo(&form));
    const QString report = jobListText(form.Text3);
    QVERIFY2(report.startsWith(failing + ": " + reason), qPrintable(report));
    QCOMPARE(report.count("\r\n"), setup == ConverterSetup::Present ? 1 : 2);
    QCOMPARE(conversionExitStatus(form), 1);
    // Esc ends at once, yet still tells the caller that something failed.
    QTest::keyClick(&form, Qt::Key_Escape);
    // The test platform records the status instead of ending the program, so the test can go on
    // and close the form as well.
    QCOMPARE(m_platform->endedWith, 1);

    form.close();
    QCOMPARE(unloadStatuses(unloaded), QList<QVariant>{1});
}

// Converting photo.jpg to .jpg writes over the source itself. Deleting the source afterwards would
// destroy the only result, so it stays even with deletion for good chosen, and the status is 0.
void BatchRunTest::destinationIsTheSource()
{
    const QString source = picture("photo.jpg");
    Form1 &form = openList({source});
    form.sobreescribir->setChecked(true);
    setDeleteAfter(false);
    QSignalSpy unloaded(&form, &Form1::unloaded);
    form.Command1->click();

    QCOMPARE(calls().size(), 1);
    QCOMPARE(contentOf(source), "converted from " + QFile::encodeName(source) + '\n');
    QCOMPARE(unloadStatuses(unloaded), QList<QVariant>{0});
}

// Mixes names holding shell characters, quotes or a leading dash with four entries that cannot be
// converted. The odd names are relative, hence the change of the current folder, where a shell
// running $(touch pwned) would also leave its file.
void BatchRunTest::badEntriesFailVisibly()
{
    const QStringList oddNames{"a;b.png", "$(touch pwned).png", "q'\"uote.png", "-lead.png"};
    for (const QString &name : oddNames)
        picture(name);
    QVERIFY(QDir().mkpath(m_pictures + "/folder.d"));
    Form1 &form = openList({picture("start.bmp")});
    const QString previousFolder = QDir::currentPath();
    QDir::setCurrent(m_pictures);
    const QString longEntry = m_pictures + '/' + QString(5000, u'x') + ".png";
    const QStringList failing{m_pictures + "/folder.d", "/dev/null", m_pictures + "/missing.png", longEntry};
    // Replaces the list the form opened with. The blank first line and the last line break yield
    // no entries, so eight remain: 4 converted, 4 failed.
    setJobListText(form.Text3, "\r\n" + oddNames.join("\r\n") + "\r\n" + failing.join("\r\n") + "\r\n");
    QSignalSpy unloaded(&form, &Form1::unloaded);
    form.Command1->click();
    // Restored before the first check, because a failing check returns at once and would leave
    // later tests in the wrong folder.
    QDir::setCurrent(previousFolder);

    QCOMPARE(form.Text1->text(), "Converted 4, skipped 0, failed 4");
    const QStringList report = jobListText(form.Text3).split("\r\n", Qt::SkipEmptyParts);
    QCOMPARE(report.size(), failing.size());
    for (int i = 0; i < failing.size(); ++i)
        QVERIFY2(report[i].startsWith(failing[i] + ": "), qPrintable(report[i]));
    QCOMPARE(calls().size(), oddNames.size());
    for (const QString &name : oddNames) {
        QVERIFY2(QFile::exists(m_pictures + '/' + name), qPrintable(name));
        QVERIFY2(QFile::exists(m_pictures + '/' + name.chopped(4) + ".jpg"), qPrintable(name));
    }
    QVERIFY(!QFile::exists(m_pictures + "/pwned"));
    QVERIFY(QFile::exists("/dev/null"));
    QVERIFY(unloaded.isEmpty());

    // With the report on screen the button only closes, with the failure status.
    form.Command1->click();
    QCOMPARE(unloadStatuses(unloaded), QList<QVariant>{1});
}

// The second click lands at 100 ms, while the first converter still sleeps. Were it to start
// another run, extra calls or a second unload would show.
void BatchRunTest::secondClickIsIgnored()
{
    const QString first = picture("first.bmp", "sleep=400");
    const QString second = picture("second.bmp");
    Form1 &form = openList({first, second});
    QSignalSpy unloaded(&form, &Form1::unloaded);
    QTimer::singleShot(100, &form, [&form] { form.Command1->click(); });
    form.Command1->click();

    QCOMPARE(calls().size(), 2);
    QCOMPARE(unloadStatuses(unloaded), QList<QVariant>{0});
}

// The close request comes 100 ms into a 400 ms conversion. The run completes that entry, deletion
// included, and leaves the other two untouched. Stopping early is not a failure, so the status is
// 0.
void BatchRunTest::closingFinishesTheCurrentEntry()
{
    const QString first = picture("first.bmp", "sleep=400");
    const QString second = picture("second.bmp");
    const QString third = picture("third.bmp");
    Form1 &form = openList({first, second, third});
    setDeleteAfter(false);
    QSignalSpy unloaded(&form, &Form1::unloaded);
    QTimer::singleShot(100, &form, [&form] { form.close(); });
    form.Command1->click();

    QCOMPARE(calls().size(), 1);
    QVERIFY(QFile::exists(m_pictures + "/first.jpg"));
    QVERIFY(!QFile::exists(first)); // its deletion belongs to the current entry
    QVERIFY(QFile::exists(second) && QFile::exists(third));
    QCOMPARE(unloadStatuses(unloaded), QList<QVariant>{0});
}

// An argument naming no existing file gives no job. The click then shows the progress bar and
// closes with status 0, without starting a converter.
void BatchRunTest::noJobCloses()
{
    Form1 &form = open(m_pictures + "/nothing-here.bmp");
    QCOMPARE(form.jobKind(), jobkind::none);
    QSignalSpy unloaded(&form, &Form1::unloaded);
    form.Command1->click();

    QVERIFY(form.Text4->isVisibleTo(&form));
    QCOMPARE(unloadStatuses(unloaded), QList<QVariant>{0});
    QCOMPARE(calls().size(), 0);
}

// Without deletion the form does not wait: it unloads while the converter still sleeps for 1500
// ms. The destination is the bare name beach2.gif, which lands beside the source because the
// converter runs in the source's folder.
void BatchRunTest::singleFileStartsBesideTheSource()
{
    const QString source = picture("beach.bmp", "sleep=1500");
    Form1 &form = open(source);
    QCOMPARE(form.jobKind(), jobkind::singleFile);
    form.Text1->setText("beach2");
    form.Combo1->setCurrentIndex(1);
    QSignalSpy unloaded(&form, &Form1::unloaded);
    form.Command1->click();

    // The window closes at once; the converter finishes on its own.
    QCOMPARE(unloadStatuses(unloaded), QList<QVariant>{0});
    QVERIFY(!QFile::exists(m_pictures + "/beach2.gif"));
    QCOMPARE(form.state.RunCommand, m_programFolder + "/i_view32.exe " + source + " /convert=beach2.gif");
    QTRY_VERIFY(QFile::exists(m_pictures + "/beach2.gif"));
    QCOMPARE(calls(),
             (QList<QStringList>{{QDir(m_pictures).canonicalPath(), source, "/convert=beach2.gif"}}));
    QVERIFY(QFile::exists(source));
}

// Unlike a list run, a single file with an existing destination closes silently: no beep, no
// report, status 0, and the old file stays.
void BatchRunTest::singleFileWithExistingDestination()
{
    const QString source = picture("beach.bmp");
    const QString existing = picture("beach.gif", "old");
    Form1 &form = open(source);
    form.Combo1->setCurrentIndex(1);
    QSignalSpy unloaded(&form, &Form1::unloaded);
    form.Command1->click();

    QCOMPARE(unloadStatuses(unloaded), QList<QVariant>{0});
    QTest::qWait(300); // a converter started by mistake would log by now
    QCOMPARE(calls().size(), 0);
    QCOMPARE(contentOf(existing), "old");
    QCOMPARE(m_platform->beeps, 0);
}

// A failed start is noticed even though this kind of run does not wait for the converter's end, so
// the window stays open with the report. Closing it then passes on status 1.
void BatchRunTest::singleFileWithoutConverter()
{
    test::installFakeConverter(m_programFolder, ConverterSetup::Missing);
    const QString source = picture("beach.bmp");
    Form1 &form = open(source);
    QSignalSpy unloaded(&form, &Form1::unloaded);
    form.Command1->click();

    QVERIFY(unloaded.isEmpty());
    QCOMPARE(form.Text1->text(), "Converted 0, skipped 0, failed 1");
    QVERIFY(jobListText(form.Text3).startsWith(source + ": the converter could not be started"));
    QVERIFY(QFile::exists(source));
    form.close();
    QCOMPARE(unloadStatuses(unloaded), QList<QVariant>{1});
}

void BatchRunTest::singleFileDeleteAfter_data()
{
    QTest::addColumn<QByteArray>("script");
    QTest::addColumn<bool>("converted");
    QTest::newRow("converted") << QByteArray("sleep=200") << true;
    QTest::newRow("converter failed") << QByteArray("sleep=200 exit=1") << false;
}

// Deletion depends on the converter's result, so here the click waits for it to end. The failing
// script still writes beach.jpg before it exits with 1: an existing destination alone is no proof
// of success, and the source must stay.
void BatchRunTest::singleFileDeleteAfter()
{
    QFETCH(QByteArray, script);
    QFETCH(bool, converted);
    const QString source = picture("beach.bmp", script);
    Form1 &form = open(source);
    setDeleteAfter(true);
    QSignalSpy unloaded(&form, &Form1::unloaded);
    form.Command1->click();

    QCOMPARE(calls().value(0).value(0), QDir(m_pictures).canonicalPath());
    QVERIFY(QFile::exists(m_pictures + "/beach.jpg"));
    QCOMPARE(QFile::exists(source), !converted);
    QCOMPARE(QFile::exists(trashed("beach.bmp")), converted);
    if (converted) {
        QCOMPARE(unloadStatuses(unloaded), QList<QVariant>{0});
    } else {
        QVERIFY(unloaded.isEmpty());
        QCOMPARE(form.Text1->text(), "Converted 0, skipped 0, failed 1");
    }
}

// Supplies main() with a QApplication, which the widgets need. The moc file is included because
// the Q_OBJECT class is declared in a source file, not a header.
QTEST_MAIN(BatchRunTest)
#include "tst_batchrun.moc"
