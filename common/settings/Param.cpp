#include "Param.h"
// Implementation in progress.
