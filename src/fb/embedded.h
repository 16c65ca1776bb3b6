#pragma once
#include <QString>

namespace valdrin::fb {

// Prepares the in-process Firebird engine so that several programs of this user can open the
// same database file at once (SuperClassic). Must run before the first Firebird call of the
// process; the Firebird classes call it themselves with the default base, so an explicit call
// is only needed to choose another base folder. Idempotent; later calls do nothing.
//
// Unless FIREBIRD is already set, a private Firebird root is kept under `baseDir` (default:
// the per-user data folder + "/Valdrin/firebird"): a copy of the system firebird.conf with
// ServerMode = SuperClassic, copies of the character-set module, links to everything else of
// the system root, rebuilt when the system files change. FIREBIRD and FIREBIRD_LOCK are set
// to it. Returns the root in use (empty when the system root is missing).
QString prepareEmbeddedEngine(const QString& baseDir = {});

// The system Firebird root the private one is built from.
QString systemFirebirdRoot();

// Builds (or finds, when it is current) the private root under `baseDir` from `systemRoot`
// without touching the environment; safe when several processes do it at once. Returns the
// root, or an empty string when it could not be made.
QString ensureEmbeddedRoot(const QString& baseDir, const QString& systemRoot);

// Shuts the in-process engine down (every attachment of this process ends, open transactions roll
// back), waiting at most `timeoutMs`. For a program ending on a termination signal: a program with
// handlers of its own keeps the signals (the engine does not shut itself down on them, see
// detail::EngineCall) and ends the engine here; the detaches that follow only find their
// connections gone.
void shutdownEngine(int timeoutMs = 5000);

} // namespace valdrin::fb
