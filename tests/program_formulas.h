#pragma once
// Moved to tests/support, an include folder of every test: include it as
// "program_formulas.h". Kept until no branch includes it by its old path.
#include "support/program_formulas.h"
