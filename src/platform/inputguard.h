#pragma once

namespace valdrin {

// After a record number was typed into a grid, the Enter that usually follows it must not also
// open the current row: Enter in table panels and OK in editors are ignored for one second.
namespace InputGuard {

void start(); // from now on, for one second (by the program's clock)
bool active();
void reset();

} // namespace InputGuard

} // namespace valdrin
