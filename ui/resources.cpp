#include "ui/resources.h"

#include <QtGlobal>

// Outside any namespace, as the generated registration function is.
static void RegisterKestravoResources() { Q_INIT_RESOURCE(kestravo); }

namespace kestravo {

void LoadResources() { RegisterKestravoResources(); }

}  // namespace kestravo
