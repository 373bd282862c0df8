#pragma once

#include <QString>

namespace batchconv {

struct ProgramEnvironment;

/** How long a notification service may take to answer before the poster gives up on it. */
inline constexpr int notificationReplyTimeoutMs = 1000;

/**
 * Posts a desktop notification (freedesktop.org Notifications on the session bus) from "batchconv",
 * with its icon, the server's default expiry and no actions. summary and body are sent as they are; a
 * server that supports markup in bodies reads `<` and `&` in body as markup.
 *
 * Blocks until the service has answered, so the notification is delivered even when the program ends
 * right after; a service that does not answer is given up after notificationReplyTimeoutMs. Returns
 * whether a service took the notification; false, without any message, when there is no session bus,
 * no notification service, an error reply or no answer in time. The environment says where the session bus
 * is. Needs a QCoreApplication.
 */
bool postDesktopNotification(const QString &summary, const QString &body,
                             const ProgramEnvironment &environment);

} // namespace batchconv
