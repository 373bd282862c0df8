#pragma once

namespace batchconv {

class Form1;

/**
 * The window's Load handler: reads the argument, decides the job kind, presets the options from the
 * converter's settings and loads the job. Runs once, before the window is first shown.
 */
void runStartup(Form1 &form);

} // namespace batchconv
