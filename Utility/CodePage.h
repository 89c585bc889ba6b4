// Conversion between multibyte text in a numbered code page and UTF-16.
//
// Code page numbers follow the Windows numbering: 936 is GBK with the Windows
// mapping, 65001 is UTF-8, 0 is the process default (936 unless changed).
// Conversions run on ICU converters that are kept open, one per thread and
// code page, and reset before each use.
#pragma once

constexpr unsigned kCodePageDefault = 0;
constexpr unsigned kCodePageGbk = 936;
constexpr unsigned kCodePageUtf8 = 65001;

// Process-wide default used for code page 0; 0 restores 936.
void SetDefaultCodePage(unsigned codePage);
unsigned GetDefaultCodePage();

enum class CodePageStatus { Ok, BufferTooSmall, Failed };

// srcLen < 0: src is NUL-terminated and the terminator is converted and
// counted too; otherwise exactly srcLen units are converted and nothing is
// added. A null src reads as empty text (with srcLen > 0 it is a failure).
//
// dst == nullptr or dstCap == 0: returns the units needed (0 on failure).
// Otherwise returns the units written; when dst is too small, as much as fits
// is written, 0 is returned and *status is BufferTooSmall.
//
// Invalid input never fails a call: it is replaced (U+FFFD towards UTF-16).
// Characters a code page lacks become "?". An unknown code page, a negative
// dstCap or an input too long for an int count give 0 and Failed.
int CodePageToUtf16(unsigned codePage, const char* src, int srcLen, char16_t* dst, int dstCap,
                    CodePageStatus* status = nullptr);
int Utf16ToCodePage(unsigned codePage, const char16_t* src, int srcLen, char* dst, int dstCap,
                    CodePageStatus* status = nullptr);
