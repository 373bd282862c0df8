#pragma once

namespace batchconv {

class Form1;

/**
 * Splits the long form of the source path into PathParts (0 base name, 2 file name, 3 folder), shows
 * the folder in the caption and the base name in Text1.
 */
void ProcLinea(Form1 &form);

} // namespace batchconv
