#pragma once

#include "converters/converterrun.h"

#include <QString>
#include <QStringList>
#include <memory>

class QProcess;

namespace batchconv::converters {

/**
 * One run of a program (no shell) in the background, watched through the event loop: ended() follows
 * start() once, from the event loop, also when the program cannot be started. Its output goes nowhere
 * and its standard error to an unnamed file, so it runs on undisturbed should this process end first.
 * Destroyed while the program runs, it leaves the program running by itself.
 */
class ProcessRun : public ConverterRun
{
    Q_OBJECT

public:
    /**
     * workingFolder: where the program starts; empty: the current folder. care: what the converter
     * does to DEST before it says it is written (see outputcare.h).
     */
    ProcessRun(const QString &program, const QStringList &arguments, const QString &workingFolder = {},
               QObject *parent = nullptr, OutputCare care = OutputCare::Plain);
    ~ProcessRun() override;

    void start() override;

private:
    class ErrorFile;

    void notStarted();
    void exited();

    QProcess *m_process;
    std::unique_ptr<ErrorFile> m_errorFile;
    RunOutcome m_outcome;
};

} // namespace batchconv::converters
