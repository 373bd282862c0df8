#pragma once

namespace batchconv {

class Form1;

/** Connects the window's small handlers: the quality pair, Delete After, the about line, the buttons. */
void wireControlHandlers(Form1 &form);

} // namespace batchconv
