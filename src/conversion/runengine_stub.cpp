// TEMPORARY: lets the window build until the engine lands.
#include "conversion/runengine.h"
namespace batchconv::conversion {
int convertersAtOnce() { return 1; }
int convertersAtOnce(const QByteArray &, int) { return 1; }
// Only the source is filled in; the destination stays as a new Job has it.
Job listEntryJob(const QString &entry, const RunSettings &) { Job j; j.source = entry; return j; }
// The parts are joined as they are, so folder must end with its separator and the extension must
// come without a dot: "/a/", "b" and "png" give "/a/b.png".
Job singleFileJob(const QString &folder, const QString &fileName, const QString &baseName, const RunSettings &s)
{ Job j; j.source = folder + fileName; j.destination = folder + baseName + "." + s.extension; return j; }
RunEngine::RunEngine(Platform &, QObject *parent) : QObject(parent) {}
RunEngine::~RunEngine() = default;
void RunEngine::start(const QList<Job> &, const RunSettings &) {}
void RunEngine::stop() {}
bool RunEngine::isRunning() const { return false; }
bool RunEngine::allJobsDone() const { return true; }
const RunReport &RunEngine::report() const { static RunReport r; return r; }
}
