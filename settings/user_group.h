// The message-queue user group "mqm".
#pragma once

#include <string>
#include <vector>

void CreateMessageQueueGroup();
