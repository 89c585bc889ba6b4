// Comparisons and arithmetic chosen by an operator written as text, for game
// logic whose conditions and effects come from configuration files.
//
// Comparison operators: "==", ">=", "<=", ">", "<", "!=".
// Assignment operators: "=", "+", "-", "*", "/".
// Operator texts are matched without regard to ASCII letter case; an unknown
// or missing operator text makes a comparison false and an assignment a no-op.
#pragma once

#include <cstdint>

bool CompareInt(const std::int32_t& a, const std::int32_t& b, const char* op);
// "!=" is true when either value is not a number; the other comparisons are false then.
bool CompareFloat(const float& a, const float& b, const char* op);
// Texts are ordered by unsigned code unit; a proper prefix is the smaller text.
// A missing text reads as the empty text.
bool CompareString(const char* a, const char* b, const char* op);
bool CompareWideString(const char16_t* a, const char16_t* b, const char* op);

// Replace target by (target op operand); true when the operator was recognised
// and applied. Integer division by zero and INT32_MIN / -1 have no result:
// they return false and leave target unchanged. Integer +, - and * wrap around
// in two's complement rather than overflow.
bool ApplyIntOperator(std::int32_t& target, std::int32_t operand, const char* op);
// Float division by zero follows IEEE arithmetic (an infinity or not-a-number).
bool ApplyFloatOperator(float& target, float operand, const char* op);
