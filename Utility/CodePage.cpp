#include "CodePage.h"

#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>

#include <atomic>
#include <climits>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

std::atomic<unsigned> g_defaultCodePage{kCodePageGbk};

unsigned ResolveCodePage(unsigned codePage) {
    return codePage == kCodePageDefault ? g_defaultCodePage.load(std::memory_order_relaxed) : codePage;
}

// UTF-16 and UTF-32 are not byte-oriented code pages (their text holds NUL
// bytes); ICU knows them under Windows and IBM numbers, so refuse them.
bool IsWideEncoding(UConverter* cnv) {
    switch (ucnv_getType(cnv)) {
    case UCNV_UTF16:
    case UCNV_UTF16_BigEndian:
    case UCNV_UTF16_LittleEndian:
    case UCNV_UTF32:
    case UCNV_UTF32_BigEndian:
    case UCNV_UTF32_LittleEndian:
        return true;
    default:
        return false;
    }
}

// ICU's own substitution callback skips characters a code page lacks when
// they are "default ignorable" (zero width space, byte order mark, soft
// hyphen ...), so a text would lose them unseen. This one writes the
// substitute for every character that cannot be converted.
void SubstituteEvery(const void*, UConverterFromUnicodeArgs* args, const UChar*, int32_t, UChar32,
                     UConverterCallbackReason reason, UErrorCode* err) {
    if (reason > UCNV_IRREGULAR) {
        return;  // reset, close or clone: nothing to write
    }
    *err = U_ZERO_ERROR;
    ucnv_cbFromUWriteSub(args, 0, err);
}

UConverter* OpenConverter(unsigned codePage) {
    std::string names[3];
    int count = 0;
    if (codePage == kCodePageGbk) {
        // The Windows table: 0x80 is the euro sign, default character 0x3F.
        names[count++] = "windows-936-2000";
    } else if (codePage == kCodePageUtf8) {
        names[count++] = "UTF-8";
    } else if (codePage == 28591) {
        // ICU knows ISO 8859-1 by no Windows or IBM number of this form.
        names[count++] = "ISO-8859-1";
    } else {
        const std::string number = std::to_string(codePage);
        names[count++] = "windows-" + number;
        names[count++] = "ibm-" + number;
        names[count++] = "cp" + number;
    }
    for (int i = 0; i < count; ++i) {
        UErrorCode err = U_ZERO_ERROR;
        UConverter* cnv = ucnv_open(names[i].c_str(), &err);
        if (U_FAILURE(err) || cnv == nullptr) {
            continue;
        }
        if (IsWideEncoding(cnv)) {
            ucnv_close(cnv);
            return nullptr;
        }
        UErrorCode callbackErr = U_ZERO_ERROR;
        ucnv_setFromUCallBack(cnv, SubstituteEvery, nullptr, nullptr, nullptr, &callbackErr);
        if (codePage != kCodePageUtf8) {
            // A code page's missing characters become "?", also where ICU
            // would use the control character SUB (0x1A) instead.
            UErrorCode substErr = U_ZERO_ERROR;
            ucnv_setSubstChars(cnv, "?", 1, &substErr);
        }
        return cnv;
    }
    return nullptr;
}

// Converters are costly to open and not thread-safe. Idle ones wait in a
// process-wide pool, per code page, and each conversion leases one for its
// duration. The pool is a plain static rather than a thread-local cache: a
// thread-local object with a destructor pins the shared library that holds
// it, so a module linking this unit could never be unloaded by its host.
class ConverterPool {
public:
    ~ConverterPool() {
        for (auto& entry : idle_) {
            for (UConverter* cnv : entry.second) {
                ucnv_close(cnv);
            }
        }
    }

    UConverter* Take(unsigned codePage) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            auto found = idle_.find(codePage);
            if (found != idle_.end() && !found->second.empty()) {
                UConverter* cnv = found->second.back();
                found->second.pop_back();
                return cnv;
            }
        }
        return OpenConverter(codePage);
    }

    void Give(unsigned codePage, UConverter* cnv) noexcept {
        if (cnv == nullptr) {
            return;
        }
        try {
            std::lock_guard<std::mutex> lock(mutex_);
            idle_[codePage].push_back(cnv);
        } catch (...) {
            ucnv_close(cnv);  // no room to keep it: open a fresh one next time
        }
    }

private:
    std::mutex mutex_;
    std::unordered_map<unsigned, std::vector<UConverter*>> idle_;
};

ConverterPool& Pool() {
    static ConverterPool pool;
    return pool;
}

// A converter for one conversion; null for a code page ICU does not know.
class ConverterLease {
public:
    explicit ConverterLease(unsigned codePage)
        : codePage_(ResolveCodePage(codePage)), cnv_(Pool().Take(codePage_)) {}
    ~ConverterLease() { Pool().Give(codePage_, cnv_); }
    ConverterLease(const ConverterLease&) = delete;
    ConverterLease& operator=(const ConverterLease&) = delete;

    UConverter* get() const { return cnv_; }

private:
    unsigned codePage_;
    UConverter* cnv_;
};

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

// One direction of conversion over ICU's streaming calls, which write only
// what fits and report the rest as U_BUFFER_OVERFLOW_ERROR.
template <typename In, typename Out, typename Step>
int Convert(const In* src, long long srcLength, Out* dst, int dstCap, CodePageStatus* status, Step step) {
    const In* in = src;
    const In* inEnd = src + srcLength;
    if (dst != nullptr && dstCap > 0) {
        Out* out = dst;
        UErrorCode err = U_ZERO_ERROR;
        step(&out, dst + dstCap, &in, inEnd, &err);
        if (err == U_BUFFER_OVERFLOW_ERROR) {
            // ICU reports a full buffer while input is left, even input that
            // yields nothing (UTF-7's closing "-"): run the rest to see.
            Out rest[8];
            Out* restOut = rest;
            err = U_ZERO_ERROR;
            step(&restOut, rest + 8, &in, inEnd, &err);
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
        step(&out, scratch + 512, &in, inEnd, &err);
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

}  // namespace

void SetDefaultCodePage(unsigned codePage) {
    g_defaultCodePage.store(codePage == kCodePageDefault ? kCodePageGbk : codePage, std::memory_order_relaxed);
}

unsigned GetDefaultCodePage() {
    return g_defaultCodePage.load(std::memory_order_relaxed);
}

namespace {

// The checks and set-up both directions share; step runs one ICU call.
template <typename In, typename Out, typename Reset, typename Step>
int ConvertIn(unsigned codePage, const In* src, int srcLen, Out* dst, int dstCap,
              CodePageStatus* status, Reset reset, Step step) {
    static const In kEmpty[1] = {0};
    if (src == nullptr && srcLen < 0) {
        src = kEmpty;
    }
    const long long srcLength = InputLength(src, srcLen);
    if (srcLength < 0 || dstCap < 0) {
        return Fail(status);
    }
    const ConverterLease lease(codePage);
    UConverter* cnv = lease.get();
    if (cnv == nullptr) {
        return Fail(status);
    }
    if (srcLength == 0) {
        return Succeed(status, 0);
    }
    reset(cnv);
    return Convert(src, srcLength, dst, dstCap, status,
                   [cnv, step](Out** out, Out* outEnd, const In** in, const In* inEnd, UErrorCode* err) {
                       step(cnv, out, outEnd, in, inEnd, err);
                   });
}

}  // namespace

int CodePageToUtf16(unsigned codePage, const char* src, int srcLen, char16_t* dst, int dstCap,
                    CodePageStatus* status) {
    return ConvertIn(codePage, src, srcLen, dst, dstCap, status, ucnv_resetToUnicode,
                     [](UConverter* cnv, char16_t** out, char16_t* outEnd, const char** in,
                        const char* inEnd, UErrorCode* err) {
                         ucnv_toUnicode(cnv, out, outEnd, in, inEnd, nullptr, true, err);
                     });
}

int Utf16ToCodePage(unsigned codePage, const char16_t* src, int srcLen, char* dst, int dstCap,
                    CodePageStatus* status) {
    return ConvertIn(codePage, src, srcLen, dst, dstCap, status, ucnv_resetFromUnicode,
                     [](UConverter* cnv, char** out, char* outEnd, const char16_t** in,
                        const char16_t* inEnd, UErrorCode* err) {
                         ucnv_fromUnicode(cnv, out, outEnd, in, inEnd, nullptr, true, err);
                     });
}
