/*
 * Connects the recording service and starts its thread on construction, makes it reachable in
 * publish(), and takes it all down on destruction.
 */
#include "notificationservice.h"

namespace batchconv::test {

namespace {

// Keeps connection names distinct, since connectToBus() returns the existing connection for a name
// in use.
int hostsMade = 0;

} // namespace

ServiceHost::ServiceHost(Answer answer)
    : m_connectionName(QStringLiteral("notification-service-%1").arg(++hostsMade)), m_service(answer),
      m_connection(QDBusConnection::connectToBus(QDBusConnection::SessionBus, m_connectionName))
{
    m_service.moveToThread(&m_thread);
    m_thread.start();
}

ServiceHost::~ServiceHost()
{
    m_connection.unregisterService(notificationsName);
    m_connection.unregisterObject(notificationsPath);
    QDBusConnection::disconnectFromBus(m_connectionName);
    m_thread.quit();
    // Destroying a QThread that still runs aborts the program, so its end is awaited.
    m_thread.wait();
}

bool ServiceHost::publish()
{
    return m_connection.registerObject(notificationsPath, &m_service, QDBusConnection::ExportAllSlots) &&
           m_connection.registerService(notificationsName);
}

} // namespace batchconv::test
