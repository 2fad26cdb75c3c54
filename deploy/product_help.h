// The product help: KVRHELP.ZIP, carried inside the install archive, unzipped
// straight into HomeDir\bin.
#pragma once

#include "archive/folder_tree.h"

// Between "START: Copying KVR Help files ..." and "END: Copying KVR Help files
// ..." on the console: extracts InstallWorkDir\KVRHELP.ZIP into HomeDir\bin and,
// when that succeeded, records KVRHELP.ZIP in category I by its tag value and
// traces "After pkunzip %s to %s". An archive that did not extract is traced
// "Could not unzip: %s to %s" and counts as a failure of the run; a missing one
// gives "KVRHELP.ZIP file not found!" in the trace and on the console.
void DeployProductHelp();

// The extraction the step would make: InstallWorkDir\KVRHELP.ZIP (empty when
// there is no install work folder) as the source, HomeDir\bin as the
// destination.
TreeCopy ProductHelpExtraction();
