// A module library that exports the version but not the creator list.
#include "IModule.h"

extern "C" unsigned int QvGameLogic_GetVersion() { return kLogicModuleVersion; }
