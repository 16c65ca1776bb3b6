#pragma once

namespace valdrin::shell {
struct ProgramContext;
}

namespace valdrin::printing {

// Envelopes and labels ("ActAdresowanieKopert"), the lists panel (module 61) and the publication
// wizard ("ActPublikuj").
void installAddressing(shell::ProgramContext& context);

} // namespace valdrin::printing
