#pragma once

namespace batchconv {

class Form1;

/** Connects Command1's click to the conversion run. */
void wireConversionRun(Form1 &form);

/** Called when the window is asked to close: true when a running batch takes the request over. */
bool closeRequestedDuringRun(Form1 &form);

} // namespace batchconv
