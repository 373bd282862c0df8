#pragma once

// A desktop notification service of the tests' own, for a private session bus (dbus-run-session): it records
// every Notify it receives and answers as a test tells it.
#include <QDBusConnection>
#include <QDBusContext>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QStringList>
#include <QThread>
#include <QVariantMap>

namespace batchconv::test {

inline const QString notificationsName = QStringLiteral("org.freedesktop.Notifications");
inline const QString notificationsPath = QStringLiteral("/org/freedesktop/Notifications");

/** What one call of Notify carried. */
struct Notification
{
    QString appName;
    uint replacesId = 0;
    QString appIcon;
    QString summary;
    QString body;
    QStringList actions;
    QVariantMap hints;
    int expireTimeout = 0;
};

/** How the test's notification service answers Notify. */
enum class Answer { Id, Error, Never };

/** A notification service that records every Notify and answers as told. */
class NotificationService : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    explicit NotificationService(Answer answer) : m_answer(answer) {}

    QList<Notification> received() const
    {
        QMutexLocker lock(&m_mutex);
        return m_received;
    }

public slots:
    uint Notify(const QString &appName, uint replacesId, const QString &appIcon, const QString &summary,
                const QString &body, const QStringList &actions, const QVariantMap &hints, int expireTimeout)
    {
        {
            QMutexLocker lock(&m_mutex);
            m_received.append({appName, replacesId, appIcon, summary, body, actions, hints, expireTimeout});
        }
        switch (m_answer) {
        case Answer::Id:
            break;
        case Answer::Error:
            sendErrorReply(QDBusError::AccessDenied, QStringLiteral("notifications are turned off"));
            break;
        case Answer::Never:
            setDelayedReply(true);
            break;
        }
        return 7;
    }

private:
    const Answer m_answer;
    mutable QMutex m_mutex;
    QList<Notification> m_received;
};

/**
 * Runs the service on a bus connection of its own, answering from a thread of its own: the poster's
 * call blocks the test's thread, which could never answer it.
 */
class ServiceHost
{
public:
    explicit ServiceHost(Answer answer);
    ~ServiceHost();

    /** Takes the service's name on the bus; false when that fails. */
    bool publish();

    QList<Notification> received() const { return m_service.received(); }

private:
    const QString m_connectionName;
    QThread m_thread;
    NotificationService m_service;
    QDBusConnection m_connection;
};

} // namespace batchconv::test

Q_DECLARE_METATYPE(batchconv::test::Answer)
