#pragma once

namespace batchconv {

class Form1;

/** The window's resize handler: keeps the width and the minimum height, stretches the file list. */
void layoutOnResize(Form1 &form);

} // namespace batchconv
