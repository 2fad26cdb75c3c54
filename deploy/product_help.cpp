#include "deploy/product_help.h"

void DeployProductHelp() {}
