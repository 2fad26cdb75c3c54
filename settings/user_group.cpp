#include "settings/user_group.h"

void CreateMessageQueueGroup() {}
