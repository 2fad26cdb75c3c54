// The upgrade of the Trilogy runtime components: their folders read from the
// registry, the six copy steps (old files unregistered, new ones copied and
// queued), then one registration pass over the queue.
#pragma once

// Runs the whole upgrade; every call runs all six steps, whatever the package
// holds (a component without its archive only prints its START and END lines).
void UpgradeTrilogyRuntime();
