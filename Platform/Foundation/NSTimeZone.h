#pragma once

#include <string>

// Time zones by name, as the system database names them. A name is accepted
// only when it is made of the database's characters (letters, digits, "/",
// "_", "+", "-"), has no empty, "." or ".." component, and names a TZif file
// under /usr/share/zoneinfo: names from scripts never reach other files.
// Thread safety: no state.
bool NSTimeZoneNameIsValid(const std::string& name);
// The database folder the names are looked up in (tests point it elsewhere).
void NSTimeZoneSetDatabaseFolder(const std::string& folder);
