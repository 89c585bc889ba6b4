// Letter case, substrings and blank-separated words of command and
// configuration texts, narrow and wide. Each returns a new string.
//
// Words are maximal runs of characters other than the blank " " (tabs belong
// to words); runs of blanks separate words and leading blanks are skipped.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Only a-z / A-Z change; every other byte or unit (GBK bytes included) is kept.
std::string ToUpperText(std::string_view text);
std::string ToLowerText(std::string_view text);
std::u16string ToUpperWideText(std::u16string_view text);
std::u16string ToLowerWideText(std::u16string_view text);

// The count characters from start; empty when count is 0 or the range runs
// past the end of the text.
std::string SubText(std::string_view text, std::size_t start, std::size_t count);
std::u16string SubWideText(std::u16string_view text, std::size_t start, std::size_t count);

// The n-th word (1-based); empty when n is outside 1..32 or there are fewer words.
std::string GetWord(std::string_view text, int n);
std::u16string GetWideWord(std::u16string_view text, int n);

// The text from the first character of the n-th word to the end, blanks kept;
// empty when n is outside 1..128 or there are fewer words.
std::string GetTextFromWord(std::string_view text, int n);
std::u16string GetWideTextFromWord(std::u16string_view text, int n);
