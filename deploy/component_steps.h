// The application component steps: cfgapp.exe, plstadmn.exe, the help files, the bitmap, the data files and the support files put in place.
#pragma once

#include <string>
#include <vector>

void DeployCfgApp();
void DeployPlstAdmn();
void DeployHelpFiles();
void DeployBitmap();
void DeployDataFiles();
void DeploySupportFiles();
