// Builds a variant list in one expression, for tables of test cases:
//   List([](CVarList& l) { l << 136 << u"Bob"; })
#pragma once

#include <functional>

#include "CVarList.h"

inline CVarList List(const std::function<void(CVarList&)>& fill) {
    CVarList list;
    fill(list);
    return list;
}
