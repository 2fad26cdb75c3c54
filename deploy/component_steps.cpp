#include "deploy/component_steps.h"

void DeployCfgApp() {}
void DeployPlstAdmn() {}
void DeployHelpFiles() {}
void DeployBitmap() {}
void DeployDataFiles() {}
void DeploySupportFiles() {}
