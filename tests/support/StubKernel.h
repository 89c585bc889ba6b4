// A kernel that does nothing: every operation answers with a neutral value
// (false, 0, the null id, an empty text, never a null pointer). Tests derive
// from it and override only the operations their case is about.
#pragma once

#include "KernelBase.h"

class StubKernel : public KernelBase {};
