#pragma once

// Where the recording program throws, as KELSOR_THROW asks: "send:N" makes
// the Nth door command throw in place of being sent, "change:N" makes the
// Nth change of the cylinder throw while the panel is being changed. Each
// throws once; the program shows it in the error box and goes on.
namespace ThrowPlan {

void onSend();

} // namespace ThrowPlan
