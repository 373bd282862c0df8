/*
 * Checks that postDesktopNotification delivers a notification unchanged, returns false when no
 * service accepts it, and finds the session bus from the environment it is given. The test plays
 * the notification service itself through ServiceHost and then looks at what arrived, so nobody
 * else on the bus may own that name. Two of the tests call the function in this process. The third
 * starts the poster program with an altered environment, which also shows that the message arrives
 * although the process ends at once.
 */
#include "notificationservice.h"
#include "platform/desktopnotification.h"
#include "platform/environment.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusMessage>
#include <QFileInfo>
#include <QMutex>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <memory>
#include <unistd.h>

using batchconv::postDesktopNotification;

using batchconv::test::Answer;
using batchconv::test::Notification;
using batchconv::test::notificationsName;
using batchconv::test::ServiceHost;

/** DBUS_SESSION_BUS_ADDRESS of the poster's process. */
enum class BusAddress { Session, Unset, Gone };
// Lets the enum be a column of a test table, whose values Qt Test stores by meta-type.
Q_DECLARE_METATYPE(BusAddress)

/** XDG_RUNTIME_DIR of the poster's process. */
enum class RuntimeFolder { Unset, Empty, HoldsSessionBus };
Q_DECLARE_METATYPE(RuntimeFolder)

class DesktopNotificationTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void deliversTheNotification_data();
    void deliversTheNotification();
    void givesUpWithoutAnAnswer_data();
    void givesUpWithoutAnAnswer();
    void findsTheSessionBus_data();
    void findsTheSessionBus();
};

void DesktopNotificationTest::initTestCase()
{
    // A notification daemon of the machine would take the notifications meant for the test's service.
    QVERIFY2(QDBusConnection::sessionBus().isConnected(),
             "no session bus: run through dbus-run-session with sessionbus.conf, as CTest does");
    QDBusConnectionInterface *bus = QDBusConnection::sessionBus().interface();
    // The name must be neither owned now nor startable on demand: the bus could otherwise launch a
    // real daemon at the first call, which would spoil the "no service" row.
    QVERIFY(!bus->isServiceRegistered(notificationsName).value());
    QVERIFY(!bus->activatableServiceNames().value().contains(notificationsName));
}

// Runs before every row. The pattern "." matches any warning with a character in it, so a single
// one fails the row.
void DesktopNotificationTest::init()
{
    // The poster says nothing, whatever the bus does.
    QTest::failOnWarning(QRegularExpression(QStringLiteral(".")));
}

void DesktopNotificationTest::deliversTheNotification_data()
{
    QTest::addColumn<QString>("summary");
    QTest::addColumn<QString>("body");

    QTest::newRow("counts") << "Converted 12 pictures to png"
                            << "8 re-encoded in place";
    QTest::newRow("no body") << "Converted 1 picture to tif"
                             << "";
    QTest::newRow("beyond ASCII") << QStringLiteral("Converted 3 pictures to jpg")
                                  << QStringLiteral("Ürün 写真 ✓ 🙂");
    // The text must arrive exactly as passed in: markup characters not escaped and the line break
    // kept.
    QTest::newRow("markup characters") << "Converted <2> & \"3\""
                                       << "a <b>bold</b> & 'plain' line\nand a second";
}

void DesktopNotificationTest::deliversTheNotification()
{
    QFETCH(QString, summary);
    QFETCH(QString, body);
    ServiceHost service(Answer::Id);
    QVERIFY(service.publish());

    QVERIFY(postDesktopNotification(summary, body, batchconv::readProgramEnvironment()));

    const QList<Notification> received = service.received();
    // Checked before first(), which needs a list that is not empty.
    QCOMPARE(received.size(), 1);
    const Notification &notification = received.first();
    QCOMPARE(notification.appName, QStringLiteral("batchconv"));
    // In the desktop notification specification, 0 means a new notification that replaces no
    // earlier one, and the -1 below leaves the time on screen to the service.
    QCOMPARE(notification.replacesId, 0u);
    QCOMPARE(notification.appIcon, QStringLiteral("batchconv"));
    QCOMPARE(notification.summary, summary);
    QCOMPARE(notification.body, body);
    QCOMPARE(notification.actions, QStringList());
    QCOMPARE(notification.hints, QVariantMap());
    QCOMPARE(notification.expireTimeout, -1);
}

void DesktopNotificationTest::givesUpWithoutAnAnswer_data()
{
    QTest::addColumn<bool>("serviceRuns");
    QTest::addColumn<Answer>("answer");

    // The answer is not used here, as no service is made; the column just needs a value.
    QTest::newRow("no service") << false << Answer::Id;
    QTest::newRow("error reply") << true << Answer::Error;
    QTest::newRow("no reply ever") << true << Answer::Never;
}

// The three rows must all come back with false. The last one gets there only if the call stops
// waiting by itself, since its service does not reply.
void DesktopNotificationTest::givesUpWithoutAnAnswer()
{
    QFETCH(bool, serviceRuns);
    QFETCH(Answer, answer);
    // Stays null in the "no service" row, so that nobody owns the name; otherwise it keeps the
    // service alive until the end of the test.
    std::unique_ptr<ServiceHost> service;
    if (serviceRuns) {
        service = std::make_unique<ServiceHost>(answer);
        QVERIFY(service->publish());
    }

    QVERIFY(!postDesktopNotification(QStringLiteral("Converted 2 pictures to png"), QString(),
                                     batchconv::readProgramEnvironment()));

    // The service had the call: false was its answer, not a call it could not take.
    if (service)
        QTRY_COMPARE(service->received().size(), 1);
}

void DesktopNotificationTest::findsTheSessionBus_data()
{
    QTest::addColumn<BusAddress>("address");
    QTest::addColumn<RuntimeFolder>("runtimeFolder");
    QTest::addColumn<bool>("posted");

    QTest::newRow("the session's address") << BusAddress::Session << RuntimeFolder::Empty << true;
    QTest::newRow("no address, no runtime folder") << BusAddress::Unset << RuntimeFolder::Unset << false;
    QTest::newRow("no address, no user bus") << BusAddress::Unset << RuntimeFolder::Empty << false;
    // With the address unset, the socket named "bus" in the runtime folder is used instead.
    QTest::newRow("no address, the user bus") << BusAddress::Unset << RuntimeFolder::HoldsSessionBus << true;
    // The runtime folder is empty here, so no second bus is at hand when the address fails.
    QTest::newRow("address of a bus that is gone") << BusAddress::Gone << RuntimeFolder::Empty << false;
}

void DesktopNotificationTest::findsTheSessionBus()
{
    QFETCH(BusAddress, address);
    QFETCH(RuntimeFolder, runtimeFolder);
    QFETCH(bool, posted);
    // The service runs in every row, so a false result comes from the bus not being found and not
    // from a missing service.
    ServiceHost service(Answer::Id);
    QVERIFY(service.publish());

    // The runtime folder sits beside the bus's socket, so the socket can be linked into it as its user
    // bus; the user bus is a socket of its own there, never a symbolic link.
    const QString sessionAddress = qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS");
    // Takes the path up to the first comma or semicolon: "unix:path=/tmp/bus,guid=ab" gives
    // /tmp/bus.
    const QRegularExpressionMatch socket =
        QRegularExpression(QStringLiteral("^unix:path=([^,;]+)")).match(sessionAddress);
    QVERIFY2(socket.hasMatch(), qPrintable("not a socket file: " + sessionAddress));
    const QString socketPath = socket.captured(1);
    QTemporaryDir runtime(QFileInfo(socketPath).absolutePath() + QStringLiteral("/batchconv-runtime-XXXXXX"));
    QVERIFY(runtime.isValid());
    // A hard link needs both names on one file system, which the folder beside the socket
    // provides.
    if (runtimeFolder == RuntimeFolder::HoldsSessionBus)
        QCOMPARE(::link(QFile::encodeName(socketPath).constData(),
                        QFile::encodeName(runtime.filePath(QStringLiteral("bus"))).constData()),
                 0);

    // A copy that goes to the poster alone; this process stays on the real session bus, where its
    // service listens.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (address == BusAddress::Unset)
        environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    // Nothing creates "gone" in the new folder, so the address is well formed but has no socket
    // behind it.
    if (address == BusAddress::Gone)
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                           QStringLiteral("unix:path=") + runtime.filePath(QStringLiteral("gone")));
    if (runtimeFolder == RuntimeFolder::Unset)
        environment.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    else
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());

    QProcess poster;
    poster.setProcessEnvironment(environment);
    // Joins standard error to standard output, so the empty read below covers both.
    poster.setProcessChannelMode(QProcess::MergedChannels);
    poster.start(QStringLiteral(NOTIFICATIONPOSTER_PATH),
                 {QStringLiteral("Converted 5 pictures to gif"), QStringLiteral("2 skipped")});
    QVERIFY(poster.waitForFinished(60000));
    // Checked before the exit code, which means nothing after a crash.
    QCOMPARE(poster.exitStatus(), QProcess::NormalExit);
    QCOMPARE(poster.exitCode(), posted ? 0 : 1);
    QCOMPARE(poster.readAll(), QByteArray());

    // The poster ended right after posting: what it posted had reached the service by then.
    const QList<Notification> received = service.received();
    // In the rows that expect false, nothing may have reached the service either.
    QCOMPARE(received.size(), posted ? 1 : 0);
    if (posted)
        QCOMPARE(received.first().summary, QStringLiteral("Converted 5 pictures to gif"));
}

QTEST_GUILESS_MAIN(DesktopNotificationTest)
#include "tst_desktopnotification.moc"
