// A module library with the right version and an empty creator list.
#include "IModule.h"

extern "C" unsigned int QvGameLogic_GetVersion() { return kLogicModuleVersion; }
extern "C" IModuleCreator* QvGameLogic_GetModuleCreator() { return nullptr; }
