#pragma once

namespace kestravo {

// Registers the embedded images and texts. The library is static, so the
// linker would otherwise drop them for want of a reference.
void LoadResources();

}  // namespace kestravo
