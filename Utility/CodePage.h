// Conversion between multibyte text in a numbered code page and UTF-16.
//
// Code page numbers follow the Windows numbering and tables: 936 is GBK with
// the Windows mapping, 65001 is UTF-8, 0 is the default code page (936
// unless changed). Only the Windows code pages listed in CodePage.cpp are
// accepted; other numbers fail.
//
// Thread safety: any thread may convert at any time. Single-byte code pages
// convert through shared read-only tables, the others through ICU
// converters that wait in one process-wide pool, a few per code page, and
// are leased without a lock by one conversion at a time and reset before
// use. No thread keeps a converter between calls, so threads may come and
// go; tables and converters are freed when the library is unloaded.
#pragma once

#include <atomic>
#include <cstddef>
#include <string>

constexpr unsigned kCodePageDefault = 0;
constexpr unsigned kCodePageGbk = 936;
constexpr unsigned kCodePageUtf8 = 65001;

// The code page that 0 stands for; setting 0 restores 936. It belongs to
// this copy of the library: a module that links its own static copy of the
// utility library (the look module does) has its own default, which the
// host's setting does not reach.
void SetDefaultCodePage(unsigned codePage);

namespace codepage_detail {
// The setting itself, read inline: the number readers ask for it on every call.
extern std::atomic<unsigned> g_defaultCodePage;
}  // namespace codepage_detail

inline unsigned GetDefaultCodePage() { return codepage_detail::g_defaultCodePage.load(std::memory_order_relaxed); }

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
// Characters a code page lacks become its question mark ("?"; 0x6F in
// EBCDIC), one for each character, invisible ones included. An unknown code
// page, a negative dstCap or an input too long for an int count give 0 and
// Failed.
int CodePageToUtf16(unsigned codePage, const char* src, int srcLen, char16_t* dst, int dstCap,
                    CodePageStatus* status = nullptr);
int Utf16ToCodePage(unsigned codePage, const char16_t* src, int srcLen, char* dst, int dstCap,
                    CodePageStatus* status = nullptr);

// The whole of src (srcLen units; a NUL among them is converted like any
// other unit) converted in one pass into out, which is replaced and grows as
// needed, so nothing is cut. Replacements as above. false, with out empty,
// for an unknown code page or a null src with srcLen > 0.
bool CodePageToUtf16String(unsigned codePage, const char* src, std::size_t srcLen, std::u16string& out);
bool Utf16ToCodePageString(unsigned codePage, const char16_t* src, std::size_t srcLen, std::string& out);
