#pragma once

#include <vector>

class Object;

// Enters loaded objects into the instance-ID map and awakens them with
// kDidLoadFromDisk in the awake order.
void IntegrateWithAwakeQueue(std::vector<Object*>& objects);
