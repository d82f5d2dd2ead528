// A utility that reaches up into the shared state for one of its types.
#pragma once
#include "state/state.h"
