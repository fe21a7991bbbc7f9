#pragma once
// Pronto material into the program's IR code format: a pasted discrete
// Pronto code, and whole CCF files into ".cnv" files of palette records.
#include <QString>

namespace modCCF {

// code: the pasted code's bytes, one character per byte (code page text).
// The 100-byte code area (the code and its padding) as 100 characters, or
// an empty text when the code does not convert; an odd number of bytes says
// "Invalid Pronto Code!" first. The caller takes the length from the format
// check.
QString cnvDiscreteCode(const QString &code);

// The texts the converter shows.
QString InvalidProntoText();

} // namespace modCCF
