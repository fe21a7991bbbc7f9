#pragma once
// Pronto material into the program's IR code format: a pasted discrete
// Pronto code, and whole CCF files into ".cnv" files of palette records.
#include <QString>

namespace modCCF {

// The largest CCF file read (far above what a Pronto's memory holds).
inline constexpr qint64 kMaxCcfBytes = 32LL * 1024 * 1024;

// code: the pasted code's bytes, one character per byte (code page text).
// The 100-byte code area (the code and its padding) as 100 characters, or
// an empty text when the code does not convert; an odd number of bytes says
// "Invalid Pronto Code!" first. The caller takes the length from the format
// check.
QString cnvDiscreteCode(const QString &code);

// Converts the CCF file at path into one ".cnv" file of palette records
// per device that has IR codes, in the folder g_CcfFolderName of the Ccf
// folder, asking before an existing file is replaced. True when the device
// list was walked to its end; false after a message of its own (a
// malformed file says "Invalid CCF File"; files already written stay) or
// a Cancel.
bool ConvertCCF(const QString &path);

// The texts the converter shows.
QString InvalidProntoText();
QString ConverterTitle();
QString WrongFileText();
QString InvalidCcfText();
QString NoIrText();

} // namespace modCCF
