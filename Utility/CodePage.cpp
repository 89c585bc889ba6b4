#include "CodePage.h"

#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>

#include <dlfcn.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <climits>
#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <type_traits>
#include <vector>

std::atomic<unsigned> codepage_detail::g_defaultCodePage{kCodePageGbk};

namespace {

using codepage_detail::g_defaultCodePage;

unsigned ResolveCodePage(unsigned codePage) {
    return codePage == kCodePageDefault ? g_defaultCodePage.load(std::memory_order_relaxed) : codePage;
}

// ---- The code pages ----------------------------------------------------------

constexpr char16_t kUndefined = 0xFFFF;  // a noncharacter: no byte maps to it

// One byte that maps differently in Windows than in the ICU table used.
struct ByteFix {
    unsigned char byte;
    char16_t character;  // kUndefined: the byte is not defined
};

// ICU's tables of the DOS code pages are IBM's, which swap three control
// codes; Windows maps every control code to itself.
constexpr ByteFix kPcControls[] = {{0x1A, 0x001A}, {0x1C, 0x001C}, {0x7F, 0x007F}};

constexpr ByteFix kFixes437[] = {{0xE6, 0x00B5}};  // micro sign, not Greek mu
constexpr ByteFix kFixes720[] = {{0x80, 0x0080}, {0x81, 0x0081}, {0x84, 0x0084}, {0x86, 0x0086},
                                 {0x8D, 0x008D}, {0x8E, 0x008E}, {0x8F, 0x008F}, {0x90, 0x0090}};
constexpr ByteFix kFixes852[] = {{0xAA, 0x00AC}};
constexpr ByteFix kFixes864[] = {{0x25, 0x066A}, {0x9F, kUndefined}, {0xD7, 0xFEC1}, {0xD8, 0xFEC5},
                                 {0xF1, 0x0651}};
constexpr ByteFix kFixes869[] = {{0x88, 0x00B7}, {0xEF, 0x0384}};
constexpr ByteFix kFixes875[] = {{0xDC, 0x001A}, {0xE1, 0x001A}, {0xEC, 0x001A},
                                 {0xED, 0x001A}, {0xFC, 0x001A}, {0xFD, 0x001A}};
constexpr ByteFix kFixes1026[] = {{0x9A, 0x00AA}};  // IBM's table has since put the lira sign here
constexpr ByteFix kFixes1253[] = {{0xAA, kUndefined}};  // IBM's table adds U+00AA
// Single bytes Windows defines where ICU's Shift-JIS has none.
constexpr ByteFix kFixes932[] = {{0x80, 0x0080}, {0xA0, 0xF8F0}, {0xFD, 0xF8F1}, {0xFE, 0xF8F2}, {0xFF, 0xF8F3}};

enum class Engine : unsigned char {
    Icu,         // an ICU converter
    SingleByte,  // a table of our own, made from ICU's and fixed where needed
};

struct CodePageEntry {
    unsigned number;      // Windows code page number
    const char* icuName;  // the converter, or the source of the table
    Engine engine;
    bool pcControls;      // ICU's table swaps the control codes of kPcControls
    const ByteFix* fixes;
    std::size_t fixCount;
};

template <std::size_t N>
constexpr CodePageEntry Entry(unsigned number, const char* icuName, Engine engine, bool pcControls,
                              const ByteFix (&fixes)[N]) {
    return CodePageEntry{number, icuName, engine, pcControls, fixes, N};
}

constexpr CodePageEntry Entry(unsigned number, const char* icuName, Engine engine, bool pcControls = false) {
    return CodePageEntry{number, icuName, engine, pcControls, nullptr, 0};
}

constexpr Engine kIcu = Engine::Icu;
constexpr Engine kTable = Engine::SingleByte;
constexpr bool kPc = true;

// Every code page accepted, by number: the Windows code pages whose table
// ICU has (or has but for the fixes above) and that the tests can check.
// UTF-16 and UTF-32 are not here: they are no byte-oriented code pages.
constexpr CodePageEntry kCodePages[] = {
    Entry(37, "ibm-37_P100-1995", kTable),
    Entry(437, "ibm-437_P100-1995", kTable, kPc, kFixes437),
    Entry(500, "ibm-500_P100-1995", kTable),
    Entry(720, "ibm-720_P100-1997", kTable, kPc, kFixes720),
    Entry(737, "ibm-737_P100-1997", kTable, kPc),
    Entry(775, "ibm-775_P100-1996", kTable, kPc),
    Entry(850, "ibm-850_P100-1995", kTable, kPc),
    Entry(852, "ibm-852_P100-1995", kTable, kPc, kFixes852),
    Entry(855, "ibm-855_P100-1995", kTable, kPc),
    Entry(857, "ibm-857_P100-1995", kTable, kPc),
    Entry(858, "ibm-858_P100-1997", kTable, kPc),
    Entry(860, "ibm-860_P100-1995", kTable, kPc, kFixes437),
    Entry(861, "ibm-861_P100-1995", kTable, kPc, kFixes437),
    Entry(862, "ibm-862_P100-1995", kTable, kPc, kFixes437),
    Entry(863, "ibm-863_P100-1995", kTable, kPc, kFixes437),
    Entry(864, "ibm-864_X110-1999", kTable, kPc, kFixes864),
    Entry(865, "ibm-865_P100-1995", kTable, kPc, kFixes437),
    Entry(866, "ibm-866_P100-1995", kTable, kPc),
    Entry(869, "ibm-869_P100-1995", kTable, kPc, kFixes869),
    Entry(874, "windows-874-2000", kTable),
    Entry(875, "ibm-875_P100-1995", kTable, false, kFixes875),
    Entry(932, "ibm-943_P15A-2003", kIcu, kPc, kFixes932),
    // The Windows table: 0x80 is the euro sign, 0xFF is U+F8F5.
    Entry(936, "windows-936-2000", kIcu),
    Entry(949, "windows-949-2000", kIcu),
    Entry(950, "windows-950-2000", kIcu),
    Entry(1026, "ibm-1026_P100-1995", kTable, false, kFixes1026),
    Entry(1140, "ibm-1140_P100-1997", kTable),
    Entry(1250, "ibm-5346_P100-1998", kTable),
    Entry(1251, "ibm-5347_P100-1998", kTable),
    Entry(1252, "ibm-5348_P100-1997", kTable),
    Entry(1253, "ibm-5349_P100-1998", kTable, false, kFixes1253),
    Entry(1254, "ibm-5350_P100-1998", kTable),
    Entry(1255, "ibm-9447_P100-2002", kTable),
    Entry(1256, "ibm-9448_X100-2005", kTable),
    Entry(1257, "ibm-9449_P100-2002", kTable),
    Entry(1258, "ibm-5354_P100-1998", kTable),
    Entry(10000, "macos-0_2-10.2", kTable),
    Entry(10006, "macos-6_2-10.4", kTable),
    Entry(10007, "macos-7_3-10.2", kTable),
    Entry(10029, "macos-29-10.2", kTable),
    Entry(10081, "macos-35-10.2", kTable),
    Entry(20127, "US-ASCII", kTable),
    Entry(20866, "ibm-878_P100-1996", kTable),
    Entry(21866, "ibm-1168_P100-2002", kTable),
    Entry(28591, "ISO-8859-1", kTable),
    Entry(28592, "ibm-912_P100-1995", kTable),
    Entry(28593, "ibm-913_P100-2000", kTable),
    Entry(28594, "ibm-914_P100-1995", kTable),
    Entry(28595, "ibm-915_P100-1995", kTable),
    Entry(28596, "ibm-1089_P100-1995", kTable),
    Entry(28597, "ibm-9005_X110-2007", kTable),
    Entry(28598, "ibm-5012_P100-1999", kTable),
    Entry(28599, "ibm-920_P100-1995", kTable),
    Entry(28603, "ibm-921_P100-1995", kTable),
    Entry(28605, "ibm-923_P100-1998", kTable),
    Entry(54936, "gb18030", kIcu),
    Entry(65000, "UTF-7", kIcu),
    Entry(kCodePageUtf8, "UTF-8", kIcu),
};

constexpr std::size_t kCodePageCount = sizeof kCodePages / sizeof kCodePages[0];

constexpr bool SortedByNumber() {
    for (std::size_t i = 1; i < kCodePageCount; ++i) {
        if (kCodePages[i - 1].number >= kCodePages[i].number) {
            return false;
        }
    }
    return true;
}
static_assert(SortedByNumber(), "kCodePages is searched by number");

constexpr const CodePageEntry* EntryOf(unsigned number) {
    for (const CodePageEntry& entry : kCodePages) {
        if (entry.number == number) {
            return &entry;
        }
    }
    return nullptr;
}

// Null for a code page that is not accepted.
const CodePageEntry* FindCodePage(unsigned number) {
    // Nearly all text is in GBK or UTF-8: no search for them.
    constexpr const CodePageEntry* kGbk = EntryOf(kCodePageGbk);
    constexpr const CodePageEntry* kUtf8 = EntryOf(kCodePageUtf8);
    if (number == kCodePageGbk) {
        return kGbk;
    }
    if (number == kCodePageUtf8) {
        return kUtf8;
    }
    const CodePageEntry* end = kCodePages + kCodePageCount;
    const CodePageEntry* found = std::lower_bound(
        kCodePages, end, number, [](const CodePageEntry& entry, unsigned n) { return entry.number < n; });
    return found != end && found->number == number ? found : nullptr;
}

std::size_t IndexOf(const CodePageEntry& entry) {
    return static_cast<std::size_t>(&entry - kCodePages);
}

const ByteFix* FindFix(const CodePageEntry& entry, unsigned char byte) {
    for (std::size_t i = 0; i < entry.fixCount; ++i) {
        if (entry.fixes[i].byte == byte) {
            return &entry.fixes[i];
        }
    }
    return nullptr;
}

// ---- Single-byte tables --------------------------------------------------------

// A single-byte code page in both directions. Immutable once built, so any
// number of threads share one.
class SingleByteTable {
public:
    // Null when ICU cannot open the source table.
    static std::unique_ptr<SingleByteTable> Build(const CodePageEntry& entry);

    char16_t ToUnicode(unsigned char byte) const {
        const char16_t c = toUnicode_[byte];
        return c == kUndefined ? char16_t(0xFFFD) : c;
    }

    // The byte for c, or the default character when the code page lacks c.
    char FromUnicode(char16_t c) const {
        const unsigned char byte = pages_[pageOf_[c >> 8]][c & 0xFF];
        return byte != 0 || c == 0 ? static_cast<char>(byte) : defaultChar_;
    }

    char DefaultChar() const { return defaultChar_; }

private:
    void Set(unsigned char byte, char16_t c) { toUnicode_[byte] = c; }
    void BuildFromUnicode();

    char16_t toUnicode_[256];
    // From Unicode in pages of 256 characters; page 0 is all zero, the page
    // of every character that no byte maps to. A zero byte means "none"
    // except for U+0000.
    std::uint16_t pageOf_[256] = {};
    std::vector<std::array<unsigned char, 256>> pages_;
    char defaultChar_ = '?';
};

std::unique_ptr<SingleByteTable> SingleByteTable::Build(const CodePageEntry& entry) {
    UErrorCode err = U_ZERO_ERROR;
    UConverter* cnv = ucnv_open(entry.icuName, &err);
    if (U_FAILURE(err)) {
        return nullptr;
    }
    ucnv_setToUCallBack(cnv, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &err);
    std::unique_ptr<SingleByteTable> table(new SingleByteTable);
    for (int b = 0; b < 256; ++b) {
        const char in = static_cast<char>(b);
        const char* src = &in;
        UChar out[4];
        UChar* dst = out;
        UErrorCode byteErr = U_ZERO_ERROR;
        ucnv_resetToUnicode(cnv);
        ucnv_toUnicode(cnv, &dst, out + 4, &src, &in + 1, nullptr, true, &byteErr);
        table->Set(static_cast<unsigned char>(b), U_SUCCESS(byteErr) && dst - out == 1 ? out[0] : kUndefined);
    }
    ucnv_close(cnv);
    if (entry.pcControls) {
        for (const ByteFix& fix : kPcControls) {
            table->Set(fix.byte, fix.character);
        }
    }
    for (std::size_t i = 0; i < entry.fixCount; ++i) {
        table->Set(entry.fixes[i].byte, entry.fixes[i].character);
    }
    table->BuildFromUnicode();
    return table;
}

void SingleByteTable::BuildFromUnicode() {
    pages_.assign(1, {});
    // Where several bytes map to one character, the lowest wins.
    for (int b = 255; b >= 0; --b) {
        const char16_t c = toUnicode_[b];
        if (c == kUndefined) {
            continue;
        }
        std::uint16_t& page = pageOf_[c >> 8];
        if (page == 0) {
            page = static_cast<std::uint16_t>(pages_.size());
            pages_.push_back({});
        }
        pages_[page][c & 0xFF] = static_cast<unsigned char>(b);
    }
    defaultChar_ = FromUnicode(u'?');
}

// Tables are built on first use and kept until the library unloads.
class SingleByteTables {
public:
    ~SingleByteTables() {
        for (auto& slot : tables_) {
            delete slot.exchange(nullptr);
        }
    }

    const SingleByteTable* Get(const CodePageEntry& entry) {
        std::atomic<const SingleByteTable*>& slot = tables_[IndexOf(entry)];
        const SingleByteTable* table = slot.load(std::memory_order_acquire);
        if (table != nullptr) {
            return table;
        }
        std::unique_ptr<SingleByteTable> built = SingleByteTable::Build(entry);
        if (!built) {
            return nullptr;
        }
        // Two threads may build at once: the first to publish wins.
        if (slot.compare_exchange_strong(table, built.get(), std::memory_order_acq_rel)) {
            return built.release();
        }
        return table;
    }

private:
    std::atomic<const SingleByteTable*> tables_[kCodePageCount] = {};
};

SingleByteTables g_singleByteTables;

// ---- ICU converters ------------------------------------------------------------

// ICU's own substitution callback skips characters a code page lacks when
// they are "default ignorable" (zero width space, byte order mark, soft
// hyphen ...), so a text would lose them unseen. This one writes the
// substitute for every character that cannot be converted, or the byte of
// the code page's fixes (context: its entry) where one applies.
void FromUnicodeSubstitute(const void* context, UConverterFromUnicodeArgs* args, const UChar*, int32_t,
                           UChar32 codePoint, UConverterCallbackReason reason, UErrorCode* err) {
    if (reason > UCNV_IRREGULAR) {
        return;  // reset, close or clone: nothing to write
    }
    *err = U_ZERO_ERROR;
    const CodePageEntry& entry = *static_cast<const CodePageEntry*>(context);
    for (std::size_t i = 0; i < entry.fixCount; ++i) {
        if (entry.fixes[i].character == codePoint && codePoint != kUndefined) {
            const char byte = static_cast<char>(entry.fixes[i].byte);
            ucnv_cbFromUWriteBytes(args, &byte, 1, 0, err);
            return;
        }
    }
    ucnv_cbFromUWriteSub(args, 0, err);
}

// Bytes ICU cannot convert become U+FFFD, or the character of the code
// page's fixes (context: its entry) where one applies.
void ToUnicodeSubstitute(const void* context, UConverterToUnicodeArgs* args, const char* codeUnits, int32_t length,
                         UConverterCallbackReason reason, UErrorCode* err) {
    if (reason > UCNV_IRREGULAR) {
        return;
    }
    *err = U_ZERO_ERROR;
    const ByteFix* fix =
        length == 1 ? FindFix(*static_cast<const CodePageEntry*>(context), static_cast<unsigned char>(codeUnits[0]))
                    : nullptr;
    const UChar replacement = fix != nullptr && fix->character != kUndefined ? fix->character : UChar(0xFFFD);
    ucnv_cbToUWriteUChars(args, &replacement, 1, 0, err);
}

// A module that links this unit may be the only user of ICU in its host's
// process: unloading the module then unloads ICU too, with its caches still
// holding the converter data it loaded, and each load of the module loses
// that memory once more. ICU stays loaded for the life of the process
// instead, and a later load finds its caches as they were. The module
// itself remains free to unload.
void KeepIcuLoaded() {
    static const bool kept = [] {
        Dl_info icu{};
        Dl_info self{};
        if (dladdr(reinterpret_cast<void*>(&ucnv_open), &icu) == 0 ||
            dladdr(reinterpret_cast<void*>(&KeepIcuLoaded), &self) == 0 || icu.dli_fname == nullptr) {
            return false;
        }
        if (icu.dli_fbase == self.dli_fbase) {
            return false;  // ICU linked in statically goes with this code anyway
        }
        // Never closed: the handle is the reference that keeps ICU loaded.
        return dlopen(icu.dli_fname, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE) != nullptr;
    }();
    static_cast<void>(kept);
}

UConverter* OpenConverter(const CodePageEntry& entry) {
    KeepIcuLoaded();
    UErrorCode err = U_ZERO_ERROR;
    UConverter* cnv = ucnv_open(entry.icuName, &err);
    if (U_FAILURE(err)) {
        return nullptr;
    }
    ucnv_setFromUCallBack(cnv, FromUnicodeSubstitute, &entry, nullptr, nullptr, &err);
    ucnv_setToUCallBack(cnv, ToUnicodeSubstitute, &entry, nullptr, nullptr, &err);
    if (entry.number != kCodePageUtf8) {
        // A code page's missing characters become "?", also where ICU
        // would use the control character SUB (0x1A) instead. UTF-8 keeps
        // U+FFFD for the lone surrogates that are all it cannot convert.
        ucnv_setSubstChars(cnv, "?", 1, &err);
    }
    if (U_FAILURE(err)) {
        ucnv_close(cnv);
        return nullptr;
    }
    return cnv;
}

// Undoes the swap of kPcControls in what ICU wrote: it reads byte 0x1A as
// U+001C, 0x1C as U+007F and 0x7F as U+001A, and writes them back so.
void FixPcControls(char16_t* begin, char16_t* end) {
    for (char16_t* p = begin; p != end; ++p) {
        switch (*p) {
        case 0x001C: *p = 0x001A; break;
        case 0x007F: *p = 0x001C; break;
        case 0x001A: *p = 0x007F; break;
        default: break;
        }
    }
}

// The same for bytes. No second byte of a Shift-JIS character is one of
// them, so every one found stands for itself.
void FixPcControls(char* begin, char* end) {
    for (char* p = begin; p != end; ++p) {
        switch (*p) {
        case 0x7F: *p = 0x1A; break;
        case 0x1A: *p = 0x1C; break;
        case 0x1C: *p = 0x7F; break;
        default: break;
        }
    }
}

// Converters are costly to open and not thread-safe. Idle ones wait in a
// process-wide pool and each conversion leases one for its duration.
//
// The pool holds a few slots per code page, each on its own cache line, and
// a thread starts its search at a slot of its own, so threads converting at
// once neither take a lock nor touch each other's slots. Taking a converter
// marks its slot leased in one atomic exchange; only the lessee writes the
// slot again, so returning it is a plain store. A slot found empty is
// leased too, and gets the converter opened for it. With every slot leased,
// a conversion opens a converter of its own and closes it after use.
//
// Nothing here is a thread-local object with a destructor: such an object
// pins the shared library that holds it, so a module linking this unit
// could never be unloaded by its host. A thread's slot number is a plain
// thread-local integer, and the converters belong to the pool, which closes
// them when the library unloads.
class ConverterPool {
public:
    static constexpr unsigned kSlots = 8;

    class Lease;

    ~ConverterPool() {
        for (auto& row : slots_) {
            for (Slot& slot : row) {
                UConverter* cnv = slot.cnv.exchange(Leased(), std::memory_order_acquire);
                if (cnv != nullptr && cnv != Leased()) {
                    ucnv_close(cnv);
                }
            }
        }
    }

private:
    struct alignas(64) Slot {
        // Null: empty; Leased(): a conversion has its converter.
        std::atomic<UConverter*> cnv;
    };

    static UConverter* Leased() { return reinterpret_cast<UConverter*>(&leasedMark_); }

    // Threads get consecutive slot numbers in the order they first convert.
    static unsigned HomeSlot() {
        static std::atomic<unsigned> next{0};
        thread_local unsigned home = kSlots;  // kSlots: none yet
        if (home == kSlots) {
            home = next.fetch_add(1, std::memory_order_relaxed) % kSlots;
        }
        return home;
    }

    static char leasedMark_;
    Slot slots_[kCodePageCount][kSlots] = {};
};

char ConverterPool::leasedMark_;

ConverterPool g_converterPool;

// A converter for one conversion; get() is null when ICU cannot open it.
class ConverterPool::Lease {
public:
    Lease(ConverterPool& pool, const CodePageEntry& entry) {
        Slot* row = pool.slots_[IndexOf(entry)];
        const unsigned home = HomeSlot();
        for (unsigned i = 0; i < kSlots; ++i) {
            Slot& slot = row[(home + i) % kSlots];
            UConverter* cnv = slot.cnv.exchange(Leased(), std::memory_order_acquire);
            if (cnv != Leased()) {
                slot_ = &slot;
                cnv_ = cnv != nullptr ? cnv : OpenConverter(entry);
                return;
            }
        }
        cnv_ = OpenConverter(entry);  // every slot leased: one for this call only
    }

    ~Lease() {
        if (slot_ != nullptr) {
            slot_->cnv.store(cnv_, std::memory_order_release);
        } else if (cnv_ != nullptr) {
            ucnv_close(cnv_);
        }
    }

    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;

    UConverter* get() const { return cnv_; }

private:
    Slot* slot_ = nullptr;
    UConverter* cnv_ = nullptr;
};

using ConverterLease = ConverterPool::Lease;

// ---- Conversion ----------------------------------------------------------------

int Fail(CodePageStatus* status) {
    if (status != nullptr) {
        *status = CodePageStatus::Failed;
    }
    return 0;
}

int Succeed(CodePageStatus* status, long long count) {
    if (count > INT_MAX) {
        return Fail(status);
    }
    if (status != nullptr) {
        *status = CodePageStatus::Ok;
    }
    return static_cast<int>(count);
}

int TooSmall(CodePageStatus* status) {
    if (status != nullptr) {
        *status = CodePageStatus::BufferTooSmall;
    }
    return 0;
}

// Length of the input in units: the given count, or up to and including the
// terminator. -1 when it cannot be read or does not fit an int.
template <typename Unit>
long long InputLength(const Unit* src, int srcLen) {
    if (src == nullptr) {
        // Nothing to read: only an empty count is acceptable.
        return srcLen == 0 ? 0 : -1;
    }
    if (srcLen >= 0) {
        return srcLen;
    }
    const std::size_t length = std::char_traits<Unit>::length(src);
    return length >= static_cast<std::size_t>(INT_MAX) ? -1 : static_cast<long long>(length) + 1;
}

// Code page to UTF-16.
struct Decoding {
    using In = char;
    using Out = char16_t;

    static void Reset(UConverter* cnv) { ucnv_resetToUnicode(cnv); }

    // One ICU call: writes what fits, U_BUFFER_OVERFLOW_ERROR when input is left.
    static void Step(UConverter* cnv, Out** out, Out* outEnd, const In** in, const In* inEnd, UErrorCode* err) {
        ucnv_toUnicode(cnv, out, outEnd, in, inEnd, nullptr, true, err);
    }

    // Room for the result of inLength more units of input: every code page
    // gives at most one unit per byte.
    static std::size_t FirstGuess(UConverter*, std::size_t inLength) { return inLength; }
    static std::size_t MostFor(UConverter*, std::size_t inLength) { return inLength; }

    // Units the single-byte form of inLength units needs.
    static std::size_t SingleByteLength(const In*, std::size_t inLength) { return inLength; }

    // Converts until the input or the output ends.
    static void SingleBytes(const SingleByteTable& table, const In** in, const In* inEnd, Out** out, Out* outEnd) {
        const In* i = *in;
        Out* o = *out;
        for (; i != inEnd && o != outEnd; ++i, ++o) {
            *o = table.ToUnicode(static_cast<unsigned char>(*i));
        }
        *in = i;
        *out = o;
    }
};

// UTF-16 to code page. In single-byte code pages a surrogate pair gives one
// default character, as does a lone surrogate.
struct Encoding {
    using In = char16_t;
    using Out = char;

    static void Reset(UConverter* cnv) { ucnv_resetFromUnicode(cnv); }

    static void Step(UConverter* cnv, Out** out, Out* outEnd, const In** in, const In* inEnd, UErrorCode* err) {
        ucnv_fromUnicode(cnv, out, outEnd, in, inEnd, nullptr, true, err);
    }

    // Most texts fit half as many bytes again as units; CJK in UTF-8 grows
    // once, to the most the rest of the input can take.
    static std::size_t FirstGuess(UConverter* cnv, std::size_t inLength) {
        return std::min(inLength + inLength / 2, MostFor(cnv, inLength));
    }
    static std::size_t MostFor(UConverter* cnv, std::size_t inLength) {
        const std::size_t perUnit = static_cast<std::size_t>(ucnv_getMaxCharSize(cnv));
        return inLength <= SIZE_MAX / perUnit ? inLength * perUnit : SIZE_MAX;
    }

    static bool IsPair(const In* i, const In* inEnd) {
        return i[0] >= 0xD800 && i[0] <= 0xDBFF && i + 1 != inEnd && i[1] >= 0xDC00 && i[1] <= 0xDFFF;
    }

    static std::size_t SingleByteLength(const In* src, std::size_t inLength) {
        std::size_t length = 0;
        for (const In* i = src; i != src + inLength; ++i, ++length) {
            i += IsPair(i, src + inLength) ? 1 : 0;
        }
        return length;
    }

    static void SingleBytes(const SingleByteTable& table, const In** in, const In* inEnd, Out** out, Out* outEnd) {
        const In* i = *in;
        Out* o = *out;
        for (; i != inEnd && o != outEnd; ++i, ++o) {
            if (*i >= 0xD800 && *i <= 0xDFFF) {
                *o = table.DefaultChar();
                i += IsPair(i, inEnd) ? 1 : 0;
            } else {
                *o = table.FromUnicode(*i);
            }
        }
        *in = i;
        *out = o;
    }
};

// Puts back what ICU swaps in code pages with IBM's control codes.
template <typename Out>
void FixOutput(const CodePageEntry& entry, Out* begin, Out* end) {
    if (entry.pcControls) {
        FixPcControls(begin, end);
    }
}

// GBK and UTF-8 carry ASCII unchanged both ways, and a text of ASCII alone
// has no byte that could begin a longer character: it is copied unit by
// unit, without a converter, whose lease and reset cost a short text far
// more than its conversion. False, with nothing written, otherwise.
template <typename In, typename Out>
bool CopyAsciiText(const CodePageEntry& entry, const In* src, long long srcLength, Out* dst, int dstCap) {
    if (entry.number != kCodePageGbk && entry.number != kCodePageUtf8) {
        return false;
    }
    if (srcLength > dstCap) {
        return false;
    }
    using Unit = std::make_unsigned_t<In>;
    for (long long i = 0; i < srcLength; ++i) {
        if (static_cast<Unit>(src[i]) >= 0x80) {
            return false;
        }
    }
    for (long long i = 0; i < srcLength; ++i) {
        dst[i] = static_cast<Out>(static_cast<Unit>(src[i]));
    }
    return true;
}

// A text in one direction into the caller's buffer, or measured.
template <typename Dir>
int ConvertCounted(unsigned codePage, const typename Dir::In* src, int srcLen, typename Dir::Out* dst, int dstCap,
                   CodePageStatus* status) {
    using In = typename Dir::In;
    using Out = typename Dir::Out;
    static const In kEmpty[1] = {0};
    if (src == nullptr && srcLen < 0) {
        src = kEmpty;
    }
    const long long srcLength = InputLength(src, srcLen);
    if (srcLength < 0 || dstCap < 0) {
        return Fail(status);
    }
    const CodePageEntry* entry = FindCodePage(ResolveCodePage(codePage));
    if (entry == nullptr) {
        return Fail(status);
    }
    const bool measuring = dst == nullptr || dstCap == 0;
    const In* in = src;
    const In* inEnd = src + srcLength;
    if (!measuring && srcLength > 0 && CopyAsciiText(*entry, src, srcLength, dst, dstCap)) {
        return Succeed(status, srcLength);
    }

    if (entry->engine == Engine::SingleByte) {
        const SingleByteTable* table = g_singleByteTables.Get(*entry);
        if (table == nullptr) {
            return Fail(status);
        }
        if (measuring) {
            return Succeed(status, static_cast<long long>(Dir::SingleByteLength(src, srcLength)));
        }
        Out* out = dst;
        Dir::SingleBytes(*table, &in, inEnd, &out, dst + dstCap);
        return in != inEnd ? TooSmall(status) : Succeed(status, out - dst);
    }

    const ConverterLease lease(g_converterPool, *entry);
    UConverter* cnv = lease.get();
    if (cnv == nullptr) {
        return Fail(status);
    }
    if (srcLength == 0) {
        return Succeed(status, 0);
    }
    Dir::Reset(cnv);
    if (!measuring) {
        Out* out = dst;
        UErrorCode err = U_ZERO_ERROR;
        Dir::Step(cnv, &out, dst + dstCap, &in, inEnd, &err);
        FixOutput(*entry, dst, out);
        if (err == U_BUFFER_OVERFLOW_ERROR) {
            // ICU reports a full buffer while input is left, even input that
            // yields nothing (UTF-7's closing "-"): run the rest to see.
            Out rest[8];
            Out* restOut = rest;
            err = U_ZERO_ERROR;
            Dir::Step(cnv, &restOut, rest + 8, &in, inEnd, &err);
            if (restOut != rest || err == U_BUFFER_OVERFLOW_ERROR) {
                return TooSmall(status);
            }
        }
        if (U_FAILURE(err)) {
            return Fail(status);
        }
        return Succeed(status, out - dst);
    }
    // Measure: convert into a scratch buffer chunk by chunk and count.
    Out scratch[512];
    long long total = 0;
    for (;;) {
        Out* out = scratch;
        UErrorCode err = U_ZERO_ERROR;
        Dir::Step(cnv, &out, scratch + 512, &in, inEnd, &err);
        total += out - scratch;
        if (total > INT_MAX) {
            return Fail(status);
        }
        if (err == U_BUFFER_OVERFLOW_ERROR) {
            continue;
        }
        if (U_FAILURE(err)) {
            return Fail(status);
        }
        return Succeed(status, total);
    }
}

// A whole text in one direction, in one pass, into a result that grows as
// needed.
template <typename Dir>
bool ConvertWhole(unsigned codePage, const typename Dir::In* src, std::size_t srcLength,
                  std::basic_string<typename Dir::Out>& result) {
    using In = typename Dir::In;
    using Out = typename Dir::Out;
    result.clear();
    if (src == nullptr && srcLength > 0) {
        return false;
    }
    const CodePageEntry* entry = FindCodePage(ResolveCodePage(codePage));
    if (entry == nullptr) {
        return false;
    }
    const In* in = src;
    const In* inEnd = src + srcLength;

    if (entry->engine == Engine::SingleByte) {
        const SingleByteTable* table = g_singleByteTables.Get(*entry);
        if (table == nullptr) {
            return false;
        }
        result.resize(Dir::SingleByteLength(src, srcLength));
        Out* out = &result[0];
        Dir::SingleBytes(*table, &in, inEnd, &out, out + result.size());
        return true;
    }

    const ConverterLease lease(g_converterPool, *entry);
    UConverter* cnv = lease.get();
    if (cnv == nullptr) {
        return false;
    }
    if (srcLength == 0) {
        return true;
    }
    Dir::Reset(cnv);
    // Slack for what ICU holds back of a character cut by the buffer's end.
    constexpr std::size_t kSlack = 16;
    result.resize(Dir::FirstGuess(cnv, srcLength) + kSlack);
    std::size_t written = 0;
    for (;;) {
        Out* begin = &result[0];
        Out* out = begin + written;
        UErrorCode err = U_ZERO_ERROR;
        Dir::Step(cnv, &out, begin + result.size(), &in, inEnd, &err);
        FixOutput(*entry, begin + written, out);
        written = static_cast<std::size_t>(out - begin);
        if (err == U_BUFFER_OVERFLOW_ERROR) {
            // ICU keeps its state: the next call goes on where this stopped.
            const std::size_t most = Dir::MostFor(cnv, static_cast<std::size_t>(inEnd - in));
            if (most > result.max_size() - written - kSlack) {
                throw std::bad_alloc();
            }
            result.resize(std::max(written + most + kSlack, result.size() + kSlack));
            continue;
        }
        if (U_FAILURE(err)) {
            result.clear();
            return false;
        }
        result.resize(written);
        return true;
    }
}

}  // namespace

void SetDefaultCodePage(unsigned codePage) {
    g_defaultCodePage.store(codePage == kCodePageDefault ? kCodePageGbk : codePage, std::memory_order_relaxed);
}

int CodePageToUtf16(unsigned codePage, const char* src, int srcLen, char16_t* dst, int dstCap,
                    CodePageStatus* status) {
    return ConvertCounted<Decoding>(codePage, src, srcLen, dst, dstCap, status);
}

int Utf16ToCodePage(unsigned codePage, const char16_t* src, int srcLen, char* dst, int dstCap,
                    CodePageStatus* status) {
    return ConvertCounted<Encoding>(codePage, src, srcLen, dst, dstCap, status);
}

bool CodePageToUtf16String(unsigned codePage, const char* src, std::size_t srcLen, std::u16string& out) {
    return ConvertWhole<Decoding>(codePage, src, srcLen, out);
}

bool Utf16ToCodePageString(unsigned codePage, const char16_t* src, std::size_t srcLen, std::string& out) {
    return ConvertWhole<Encoding>(codePage, src, srcLen, out);
}
