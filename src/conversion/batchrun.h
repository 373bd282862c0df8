#pragma once

namespace batchconv {

class Form1;

/** Connects Command1's click to the conversion run. */
void wireConversionRun(Form1 &form);

/**
 * Called when the window is asked to close: true when the run takes the request over. A running
 * batch finishes its current entry and then closes the window; a run that ended with failures
 * closes it with a failure status.
 */
bool closeRequestedDuringRun(Form1 &form);

/** The status the program should end with now: non-zero once a run has recorded a failure. */
int conversionExitStatus(const Form1 &form);

} // namespace batchconv
