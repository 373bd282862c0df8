#include "platform/desktopnotification.h"

#include "platform/environment.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QStringList>
#include <QVariantMap>

#include <sys/stat.h>
#include <unistd.h>

namespace batchconv {

namespace {

/**
 * Whether there is a session bus to ask. Without an address libdbus falls back to the user bus in the
 * runtime folder, judged here as libdbus judges it, and then to autolaunching a bus of its own: a
 * daemon started for a notice no one would see.
 */
bool sessionBusNamed(const ProgramEnvironment &environment)
{
    if (environment.sessionBusAddressed)
        return true;
    const QByteArray &runtimeFolder = environment.runtimeFolder;
    if (runtimeFolder.isEmpty())
        return false;
    struct stat st
    {
    };
    return ::lstat((runtimeFolder + "/bus").constData(), &st) == 0 && S_ISSOCK(st.st_mode) &&
           st.st_uid == ::getuid();
}

} // namespace

bool postDesktopNotification(const QString &summary, const QString &body,
                             const ProgramEnvironment &environment)
{
    if (!QCoreApplication::instance() || !sessionBusNamed(environment))
        return false;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;

    QDBusMessage notify = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
    const QString program = QStringLiteral("batchconv");
    // replaces_id 0 asks for a new notification; expire_timeout -1 leaves the expiry to the server.
    notify << program << uint(0) << program << summary << body << QStringList() << QVariantMap()
           << qint32(-1);
    // A blocking call, not a queued send: a message still in the queue when the program ends is lost.
    const QDBusMessage reply = bus.call(notify, QDBus::Block, notificationReplyTimeoutMs);
    return reply.type() == QDBusMessage::ReplyMessage;
}

} // namespace batchconv
