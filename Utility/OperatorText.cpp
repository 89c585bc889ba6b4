/*
 * Maps operator text to comparisons on ints, floats and narrow or wide strings, and to assignments
 * on ints and floats. Each public function looks its operator up in a fixed table. Ints and
 * strings are then judged through a three-way order, while floats and assignments use the native
 * operators. Integer arithmetic runs in 64 bits and wraps back to 32.
 */
#include "OperatorText.h"

#include <limits>

namespace {

enum class Comparison { None, Equal, GreaterEqual, LessEqual, Greater, Less, NotEqual };
enum class Assignment { None, Assign, Add, Subtract, Multiply, Divide };

// Folds only ASCII A-Z, so every other byte, including those of 0x80 and above, compares as it is.
char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// True only when both texts end at the same step, so an empty op matches no table entry.
bool EqualsIgnoreCase(const char* text, const char* symbol) {
    for (; *text != '\0' && *symbol != '\0'; ++text, ++symbol) {
        if (LowerAscii(*text) != LowerAscii(*symbol)) {
            return false;
        }
    }
    return *text == '\0' && *symbol == '\0';
}

Comparison ParseComparison(const char* op) {
    if (op == nullptr) {
        return Comparison::None;
    }
    // Tried in this order; the first match decides.
    static const struct {
        const char* text;
        Comparison kind;
    } kTable[] = {
        {"==", Comparison::Equal},   {">=", Comparison::GreaterEqual},
        {"<=", Comparison::LessEqual}, {">", Comparison::Greater},
        {"<", Comparison::Less},     {"!=", Comparison::NotEqual},
    };
    for (const auto& entry : kTable) {
        if (EqualsIgnoreCase(op, entry.text)) {
            return entry.kind;
        }
    }
    return Comparison::None;
}

Assignment ParseAssignment(const char* op) {
    if (op == nullptr) {
        return Assignment::None;
    }
    static const struct {
        const char* text;
        Assignment kind;
    } kTable[] = {
        {"=", Assignment::Assign},   {"+", Assignment::Add},    {"-", Assignment::Subtract},
        {"*", Assignment::Multiply}, {"/", Assignment::Divide},
    };
    for (const auto& entry : kTable) {
        if (EqualsIgnoreCase(op, entry.text)) {
            return entry.kind;
        }
    }
    return Assignment::None;
}

// Applies a comparison to the sign of a three-way result (<0, 0, >0).
bool FromOrder(int order, Comparison kind) {
    // None falls through to false, so an unknown operator makes every comparison false.
    switch (kind) {
        case Comparison::Equal: return order == 0;
        case Comparison::GreaterEqual: return order >= 0;
        case Comparison::LessEqual: return order <= 0;
        case Comparison::Greater: return order > 0;
        case Comparison::Less: return order < 0;
        case Comparison::NotEqual: return order != 0;
        case Comparison::None: break;
    }
    return false;
}

// Lexicographic order by unsigned code unit, a proper prefix being smaller.
template <typename Unit, typename Unsigned>
int OrderTexts(const Unit* a, const Unit* b) {
    // Null texts are replaced by a one-unit empty text, so null and "" order as equal.
    static const Unit kEmpty[1] = {0};
    if (a == nullptr) a = kEmpty;
    if (b == nullptr) b = kEmpty;
    for (;; ++a, ++b) {
        // Units are widened as unsigned, so a byte such as 0xE4 (228) sorts after 'z' (122) rather
        // than before it as a negative char would.
        const auto ua = static_cast<Unsigned>(*a);
        const auto ub = static_cast<Unsigned>(*b);
        if (ua != ub) {
            return ua < ub ? -1 : 1;
        }
        // The texts match only when both reach the terminator together; a shorter text meets its
        // terminator against a nonzero unit first, so "a" against "ab" gives -1.
        if (ua == 0) {
            return 0;
        }
    }
}

// Two's complement wrap-around without signed overflow.
std::int32_t Wrap(std::int64_t value) {
    // Keeps the low 32 bits; for example 2147483647 + 1 = 2147483648 becomes INT32_MIN.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(value)));
}

}  // namespace

bool CompareInt(const std::int32_t& a, const std::int32_t& b, const char* op) {
    const Comparison kind = ParseComparison(op);
    return FromOrder(a < b ? -1 : (a > b ? 1 : 0), kind);
}

bool CompareFloat(const float& a, const float& b, const char* op) {
    // Uses the float operators directly instead of FromOrder, because a NaN has no three-way
    // order.
    switch (ParseComparison(op)) {
        case Comparison::Equal: return a == b;
        case Comparison::GreaterEqual: return a >= b;
        case Comparison::LessEqual: return a <= b;
        case Comparison::Greater: return a > b;
        case Comparison::Less: return a < b;
        case Comparison::NotEqual: return a != b;  // true when either is NaN
        case Comparison::None: break;
    }
    return false;
}

bool CompareString(const char* a, const char* b, const char* op) {
    const Comparison kind = ParseComparison(op);
    // An unknown operator returns before the texts are scanned.
    if (kind == Comparison::None) {
        return false;
    }
    return FromOrder(OrderTexts<char, unsigned char>(a, b), kind);
}

bool CompareWideString(const char16_t* a, const char16_t* b, const char* op) {
    const Comparison kind = ParseComparison(op);
    if (kind == Comparison::None) {
        return false;
    }
    return FromOrder(OrderTexts<char16_t, char16_t>(a, b), kind);
}

bool ApplyIntOperator(std::int32_t& target, std::int32_t operand, const char* op) {
    // Both sides are widened to 64 bits, where even the largest product, 2^31 × 2^31 = 2^62,
    // cannot overflow before Wrap cuts it back.
    const std::int64_t t = target;
    const std::int64_t o = operand;
    switch (ParseAssignment(op)) {
        case Assignment::Assign: target = operand; return true;
        case Assignment::Add: target = Wrap(t + o); return true;
        case Assignment::Subtract: target = Wrap(t - o); return true;
        case Assignment::Multiply: target = Wrap(t * o); return true;
        case Assignment::Divide:
            // Both cases are refused before dividing; otherwise the result truncates toward zero,
            // so -7 / 2 gives -3.
            if (operand == 0 ||
                (operand == -1 && target == std::numeric_limits<std::int32_t>::min())) {
                return false;
            }
            target /= operand;
            return true;
        case Assignment::None: break;
    }
    return false;
}

bool ApplyFloatOperator(float& target, float operand, const char* op) {
    // Nothing is checked here, so overflow and NaN operands follow IEEE arithmetic.
    switch (ParseAssignment(op)) {
        case Assignment::Assign: target = operand; return true;
        case Assignment::Add: target = target + operand; return true;
        case Assignment::Subtract: target = target - operand; return true;
        case Assignment::Multiply: target = target * operand; return true;
        case Assignment::Divide: target = target / operand; return true;
        case Assignment::None: break;
    }
    return false;
}
