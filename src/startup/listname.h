#pragma once

#include <QStringView>

namespace batchconv::startup {

/** Whether a file name, lower-cased, has the form of a file manager's list file: "cmd*.tmp". */
bool isListFileName(QStringView name);

} // namespace batchconv::startup
