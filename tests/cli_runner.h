#pragma once
// Moved to tests/support, an include folder of every test: include it as
// "cli_runner.h". Kept until no branch includes it by its old path.
#include "support/cli_runner.h"
