#pragma once
// A start check for a copied program (the portable stick's test): the real windows come up,
// the first activation applies the removable-drive rule and fills the catalogue, the rows
// the list shows are written to standard output, and the window closes as a user closes it,
// which saves the settings. Nothing is faked: it only reads what the window shows.
class TFormMain;

namespace kwui {

// Watches `form` from the running message loop; `exitCode` becomes 0 once the catalogue
// is shown, 1 when the start is refused (the message goes to standard error) or the window
// is not activated within 30 seconds.
void StartSelfTest(TFormMain& form, int& exitCode);

}  // namespace kwui
